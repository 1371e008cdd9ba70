/*
 * Replaces the global operator new so that a shared counter rises before malloc serves a request,
 * and gives whoever measures a frame that counter, the calling thread's CPU time and the names of
 * the steps. The counter runs over all threads and is not reset, so the cost of a stretch of work
 * is the difference between two readings. The CPU time belongs to the calling thread alone, so
 * both of its readings must come from the same thread.
 */
#include "core/frame_budget.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

// Under a sanitizer, whose runtime keeps new and delete for itself, allocations go uncounted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CITYDRIVE_NO_HEAP_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CITYDRIVE_NO_HEAP_COUNT 1
#endif

#if !defined(CITYDRIVE_NO_HEAP_COUNT)
namespace {
// Constant-initialised, so allocations made by other files' static constructors are counted too.
// Relaxed order is enough because no other data is published through it.
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the loop below would take for a lack of memory.
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        // The handler may free memory, so the request is tried again after it; the loop ends by
        // success, by bad_alloc once no handler is set, or by what the handler throws.
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    if (a < sizeof(void*)) a = sizeof(void*);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 64 become 163 /
    // 64 * 64 = 128. Zero stays zero here and is raised to one full unit below.
    size = (size + a - 1) / a * a;
    if (size == 0) size = a;
    for (;;) {
        if (void* p = std::aligned_alloc(a, size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
}  // namespace

// Every allocation through new is counted; memory still comes from malloc and goes back through
// the library's own delete, which frees it.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Nothing may leave a noexcept function, so bad_alloc and whatever a handler throws both
    // become null.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
#endif

namespace engine {

long HeapAllocations() {
#if defined(CITYDRIVE_NO_HEAP_COUNT)
    return -1;
#else
    return gAllocations.load(std::memory_order_relaxed);
#endif
}

double ThreadCpuMs() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

const char* FrameStepName(FrameStep step) {
    switch (step) {
        case FrameStep::Queue: return "queue";
        case FrameStep::Load: return "load";
        case FrameStep::Physics: return "physics";
        case FrameStep::Updates: return "updates";
        case FrameStep::Routines: return "routines";
        case FrameStep::DelayedCalls: return "delayed_calls";
        case FrameStep::LateUpdates: return "late_updates";
        case FrameStep::SceneChange: return "scene_change";
        case FrameStep::Store: return "store";
        // Count is the number of steps, not a step; it shares the "?" of values outside the enum.
        case FrameStep::Count: break;
    }
    return "?";
}

}  // namespace engine
