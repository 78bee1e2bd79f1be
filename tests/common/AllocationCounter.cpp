/*
 * Counts heap allocations per thread by replacing the global new and delete operators and, in
 * builds without a sanitizer, glibc's malloc, calloc and realloc. The running total rises only
 * while a ScopedAllocationCounter lives on the thread, and each counter reports the growth since
 * its own construction, so counters can be nested.
 */
#include "common/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(realtime_sanitizer)
// Sanitizers bring their own malloc, so the replacements below are left out and allocate() does
// the counting itself.
#define VEXATONE_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXATONE_SANITIZED_HEAP 1
#endif

namespace
{
// Never reset, because an outer counter may still be measuring from an earlier value.
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int countersOnThisThread = 0;

// Asks for at least one byte, since malloc (0) may return null and look like a failure. Aborts
// instead of throwing, so the nothrow operators can share it.
void* allocate (std::size_t size)
{
#if VEXATONE_SANITIZED_HEAP
    if (countersOnThisThread > 0)
        ++allocationsOnThisThread;
#endif

    // Counted by the malloc replacement below.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    std::abort();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    // Counted here in every build, as aligned_alloc is not among the replaced functions.
    if (countersOnThisThread > 0)
        ++allocationsOnThisThread;

    const auto a = (std::size_t) alignment;
    // Rounds up to a multiple of the alignment: 20 bytes at 16 gives 35 / 16 * 16 = 32.
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;

    if (auto* p = std::aligned_alloc (a, rounded))
        return p;

    std::abort();
}
} // namespace

#if ! VEXATONE_SANITIZED_HEAP
// JUCE's HeapBlock calls malloc directly, so the C allocator is counted too. glibc allows these to
// be replaced and exports its own under the __libc_ names.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        if (countersOnThisThread > 0)
            ++allocationsOnThisThread;
        // Calling malloc here would recurse.
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (countersOnThisThread > 0)
            ++allocationsOnThisThread;
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        if (countersOnThisThread > 0)
            ++allocationsOnThisThread;
        return __libc_realloc (p, size);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Memory from malloc and aligned_alloc can both go to free, so size and alignment are ignored.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace testing_support
{
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocationsOnThisThread)
{
    ++countersOnThisThread;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --countersOnThisThread;
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    // Must be called on the thread that created the counter, because the total is thread-local.
    return allocationsOnThisThread - startCount;
}
} // namespace testing_support
