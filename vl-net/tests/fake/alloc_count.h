// Bytes handed out by operator new in this test program, now and at the highest point
// since the last reset. Rows that must keep memory bounded read it instead of the
// resident size, which the sanitizers inflate.
#pragma once

#include <cstddef>

namespace vl::test {

std::size_t live_heap_bytes();
std::size_t peak_heap_bytes();
// Starts a new peak at the current level.
void reset_peak_heap();

}  // namespace vl::test
