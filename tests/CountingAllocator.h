#pragma once
// Replaces the global operator new/delete to count the heap allocations and frees this thread makes
// while g_countAllocs is set. Include it in exactly one source file of a test executable; GCC then
// wants -Wno-mismatched-new-delete for that executable.
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_countAllocs = false;
thread_local long g_allocs = 0;
thread_local long g_frees = 0;

void CountedFree(void* p) noexcept {
    if (p && g_countAllocs) ++g_frees;
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    if (g_countAllocs) ++g_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
