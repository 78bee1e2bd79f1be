#pragma once

#include <cstddef>

namespace testing_support
{
/** Counts heap allocations (operator new and malloc-family calls through operator new) made on
    the calling thread while an instance is alive. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const noexcept;

private:
    std::size_t startCount;
};
} // namespace testing_support
