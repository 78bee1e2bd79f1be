/*
 * Puts its own lock functions in front of the C library's and keeps two numbers per thread: a
 * running total of lock calls and how many counters are alive. A counter notes the total when it
 * is made and reports the difference, so counters can be nested. Where a sanitizer intercepts the
 * same functions, the definitions are left out and the counts stay at 0.
 */
#include "realtime/LockWaitCounter.h"

#include <dlfcn.h>
#include <pthread.h>

// ThreadSanitizer and RealtimeSanitizer intercept these functions themselves; a definition here
// would replace their interceptors.
#if VEXATONE_REALTIME_SANITIZER
#define VEXATONE_COUNT_LOCK_WAITS 0
#elif defined(__SANITIZE_THREAD__)
#define VEXATONE_COUNT_LOCK_WAITS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXATONE_COUNT_LOCK_WAITS 0
#endif
#endif
#ifndef VEXATONE_COUNT_LOCK_WAITS
#define VEXATONE_COUNT_LOCK_WAITS 1
#endif

namespace
{
thread_local std::size_t lockWaitsOnThisThread = 0;
thread_local int countersOnThisThread = 0;
} // namespace

#if VEXATONE_COUNT_LOCK_WAITS
namespace
{
void countLockWait() noexcept
{
    // Lock calls made while this thread has no live counter leave the total alone.
    if (countersOnThisThread > 0)
        ++lockWaitsOnThisThread;
}

template <typename Function>
Function findNext (const char* name) noexcept
{
    // RTLD_NEXT searches the libraries after this one; a plain lookup could find the definitions
    // below, which would then call themselves.
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}
} // namespace

// Definitions in the program take precedence over the C library's, for JUCE (linked in
// statically) and for the shared libraries alike.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Function = int (*) (pthread_mutex_t*);
        static const auto next = findNext<Function> ("pthread_mutex_lock");
        // Counted before forwarding, so a lock that is free counts as well as one that blocks.
        countLockWait();
        return next (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* rwlock)
    {
        using Function = int (*) (pthread_rwlock_t*);
        static const auto next = findNext<Function> ("pthread_rwlock_rdlock");
        countLockWait();
        return next (rwlock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* rwlock)
    {
        using Function = int (*) (pthread_rwlock_t*);
        static const auto next = findNext<Function> ("pthread_rwlock_wrlock");
        countLockWait();
        return next (rwlock);
    }
}
#endif

namespace realtime_testing
{
ScopedLockWaitCounter::ScopedLockWaitCounter() : startCount (lockWaitsOnThisThread)
{
    ++countersOnThisThread;
}

ScopedLockWaitCounter::~ScopedLockWaitCounter()
{
    --countersOnThisThread;
}

std::size_t ScopedLockWaitCounter::getCount() const noexcept
{
    // Both values belong to a thread, so this must be called on the thread that made the counter.
    return lockWaitsOnThisThread - startCount;
}

bool ScopedLockWaitCounter::isAvailable() noexcept
{
    return VEXATONE_COUNT_LOCK_WAITS != 0;
}
} // namespace realtime_testing
