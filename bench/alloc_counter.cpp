/*
 * Puts malloc, aligned_alloc and free behind the global operator new and delete, adding one to a
 * shared atomic counter for each request. Each operator new goes through Allocate or
 * AllocateAligned, which return null on failure; OrThrow turns that null into std::bad_alloc,
 * while OrNull serves the nothrow forms. Memory from both allocators may be passed to free, so
 * each operator delete can ignore the size and alignment it receives. Deleting leaves the counter
 * alone, so it counts requests, not live blocks.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> allocations{0};

// Retries through the new-handler as the standard operator new does; null when there is none.
void* Allocate(std::size_t size) {
    // Counted before the attempt and outside the loop, so a failed request counts too and retries
    // add nothing. Relaxed order is enough because no other data is published through the counter.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for a failure here.
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        handler();
    }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // The rounding below turns 20 bytes at alignment 16 into (20 + 15) / 16 * 16 = 32, and 0 bytes
    // into 16.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    size = size == 0 ? align : (size + align - 1) / align * align;
    for (;;) {
        if (void* p = std::aligned_alloc(align, size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        handler();
    }
}

void* OrThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

template <class F>
void* OrNull(F allocate) noexcept {
    // A new-handler may throw, and an exception leaving a noexcept function would end the program.
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

uint64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

// --- Replacements ---

void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return OrNull([size] { return Allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return OrNull([size] { return Allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return OrNull([size, align] { return AllocateAligned(size, align); });
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return OrNull([size, align] { return AllocateAligned(size, align); });
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
