#include "tools/LargePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void LargePageHeap::reserve (std::size_t bytes) noexcept
{
    constexpr std::uintptr_t largePage = std::uintptr_t (2) << 20;
    constexpr int largestMmapThreshold = 32 << 20; // glibc's limit on 64-bit systems

    mallopt (M_MMAP_THRESHOLD, largestMmapThreshold);
    mallopt (M_TOP_PAD, (int) bytes);
    mallopt (M_TRIM_THRESHOLD, (int) (2 * bytes)); // freeing must not hand the advised pages back

    const auto before = (std::uintptr_t)::sbrk (0);

    // Larger than anything freed so far, so it comes from the top and the heap grows by the pad.
    auto* probe = std::malloc (largePage);
    const auto after = (std::uintptr_t)::sbrk (0);

    const auto start = (before + largePage - 1) & ~(largePage - 1);
    const auto end = after & ~(largePage - 1);

    if (probe != nullptr && end > start)
        ::madvise ((void*) start, (std::size_t) (end - start), MADV_HUGEPAGE);

    std::free (probe);
}
