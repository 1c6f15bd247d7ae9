// The sizes of the run's blocks and buffers on a host with memory to spare: large enough that
// reading and writing cost a few requests per MiB, small enough that the run's memory stays the
// same whatever the size of the log. A host's host_sizes.h gives these, or sizes of its own.
#pragma once

#include <cstddef>

namespace touchlog {

// A file system takes fewer, larger writes at a lower cost, where larger reads measured no
// faster: the copy's buffer is the larger one.
constexpr std::size_t READ_BLOCK_SIZE = 64 * 1024;
constexpr std::size_t COPY_BUFFER_SIZE = 256 * 1024;
// The most lines of one block of the copy that work waits for until the block is written (the
// new records of the record loop): a block that has as many is written before it is full.
constexpr std::size_t MAX_WAITING_LINES = 1024;
// Far more than an exception and a Failure take, each about a hundred bytes with the runtime's
// own bookkeeping; small enough to be had while a tight limit still lets the program start.
constexpr std::size_t FAILURE_RESERVE_SIZE = 16 * 1024;

}  // namespace touchlog
