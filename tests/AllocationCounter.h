// Replaces the global operator new and delete of a test executable with ones
// that count allocations while `allocationCounting` is set. Include it in
// exactly one source file of the executable.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> allocationCounting{false};
inline std::atomic<long> allocationCount{0};

void* operator new(std::size_t size)
{
    if (allocationCounting.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
