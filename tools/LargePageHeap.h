#pragma once

#include <cstddef>

/**
    Lets a short-lived program's heap use 2 MB pages. Constructing and preparing the processor
    first touches several megabytes, and on virtual machines each 4 kB page fault is dear: with
    large pages that start-up takes a fraction of the time. Large blocks are then taken from the
    heap too, instead of mappings of their own, so they share its pages. Call it first in main(),
    before the heap has grown; where the system offers no large pages it changes nothing.
*/
struct LargePageHeap
{
    /** Grows the heap by at least the given size at once and asks for large pages across it. */
    static void reserve (std::size_t bytes) noexcept;
};
