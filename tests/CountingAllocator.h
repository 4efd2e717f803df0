#pragma once
// Replaces every form of the global operator new/delete to count the heap allocations and frees
// this thread makes while g_countAllocs is set. Every form, so that nothing the library allocates
// with one form (std::stable_sort takes its buffer with the nothrow one) is freed by another that
// this file did not replace. Include it in exactly one source file of a test or bench executable;
// GCC then wants -Wno-mismatched-new-delete for that executable.
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_countAllocs = false;
thread_local long g_allocs = 0;
thread_local long g_frees = 0;

void* CountedAlloc(std::size_t n) noexcept {
    if (g_countAllocs) ++g_allocs;
    return std::malloc(n ? n : 1);
}
void* CountedAlignedAlloc(std::size_t n, std::align_val_t a) noexcept {
    if (g_countAllocs) ++g_allocs;
    const auto align = static_cast<std::size_t>(a);
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    const std::size_t rounded = n == 0 ? align : (n + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}
void CountedFree(void* p) noexcept {
    if (p && g_countAllocs) ++g_frees;
    std::free(p);
}
void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

// Scoped counting: starts from zero, stops when it goes.
struct CountAllocations {
    CountAllocations() { g_allocs = g_frees = 0, g_countAllocs = true; }
    ~CountAllocations() { g_countAllocs = false; }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    long allocs() const { return g_allocs; }
    long frees() const { return g_frees; }
};

void* operator new(std::size_t n) { return OrThrow(CountedAlloc(n)); }
void* operator new[](std::size_t n) { return OrThrow(CountedAlloc(n)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return OrThrow(CountedAlignedAlloc(n, a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return OrThrow(CountedAlignedAlloc(n, a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return CountedAlignedAlloc(n, a);
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(p); }
