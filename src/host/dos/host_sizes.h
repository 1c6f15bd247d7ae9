// The sizes of the run's blocks and buffers on DOS, where the data, the heap and the stack share
// one segment of 64 KB. The heap (45 056 bytes, src/host/dos/CMakeLists.txt) must hold at once
// three of the log's blocks (a leftover, or the complete copy of a run stopped half way, is read
// beside the log, with the log's own block), the copy's buffer, the reserve for a failure, and
// the names and list of a run: 41 KB at the most, whatever the size of the log. Blocks of 8 KB ran
// about a tenth faster in DOSBox than blocks of 4 KB; three of 12 KB would not fit.
#pragma once

#include <cstddef>

namespace touchlog {

constexpr std::size_t READ_BLOCK_SIZE = 8 * 1024;
// The buffer and its table of line ends take three times this.
constexpr std::size_t COPY_BUFFER_SIZE = 4 * 1024;
// The records of one block of the copy whose uploads wait until it is written: a block with as
// many is written before it is full. The shortest record takes 28 bytes with its CR LF, so 4 KB
// hold at most 146, and this never writes a block early; its table takes 640 bytes.
constexpr std::size_t MAX_WAITING_LINES = 160;
// An exception and a Failure take a few hundred bytes with the runtime's bookkeeping.
constexpr std::size_t FAILURE_RESERVE_SIZE = 2 * 1024;

}  // namespace touchlog
