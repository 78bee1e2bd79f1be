#pragma once

#include <cstddef>

namespace realtime_testing
{
/**
    Counts the calls on the calling thread, while an instance is alive, that can wait for a lock:
    pthread_mutex_lock (behind juce::CriticalSection and std::mutex) and the read and write locks
    of pthread_rwlock. The program's own definitions of those functions count and then forward to
    the C library's.
*/
class ScopedLockWaitCounter
{
public:
    ScopedLockWaitCounter();
    ~ScopedLockWaitCounter();

    std::size_t getCount() const noexcept;

    /** False in the RealtimeSanitizer and ThreadSanitizer builds, whose runtimes intercept the
        same functions (RealtimeSanitizer reports them on the audio path itself). */
    static bool isAvailable() noexcept;

private:
    std::size_t startCount;
};
} // namespace realtime_testing
