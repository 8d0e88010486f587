#pragma once
// Counts the allocations of the test program (operator new), per thread.

#include <cstddef>

std::size_t allocations_on_this_thread();
