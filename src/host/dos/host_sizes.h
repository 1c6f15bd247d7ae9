// The sizes of the run's blocks and buffers on DOS, where the data, the heap and the stack share
// one segment of 64 KB.
#pragma once

#include <cstddef>

namespace touchlog {

constexpr std::size_t READ_BLOCK_SIZE = 8 * 1024;
constexpr std::size_t COPY_BUFFER_SIZE = 4 * 1024;
constexpr std::size_t FAILURE_RESERVE_SIZE = 2 * 1024;

}  // namespace touchlog
