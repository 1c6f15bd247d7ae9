// How much of the heap and the stack a program uses, for measuring what a DOS build needs.
#pragma once

#include <cstddef>

namespace dos {

/// The heap's size, the bytes now allocated in it, and the most that ever were, with the blocks'
/// headers.
std::size_t heapSize();
std::size_t heapInUse();
std::size_t heapPeak();

/// The stack's size, and the deepest it has been so far: the bytes below its top that no longer
/// hold the start stub's fill.
std::size_t stackSize();
std::size_t stackPeak();

}  // namespace dos
