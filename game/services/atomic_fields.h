#pragma once

#include <atomic>
#include <type_traits>

#include "core/registry.h"

// The analytics bootstrap's status fields are atomics, since a worker thread writes them. Scene
// files and scenario checks reach them as the plain bool and int they wrap: that access happens on
// the main thread between frames, when no dependency check is running (the frame waits for it).
static_assert(sizeof(std::atomic<bool>) == sizeof(bool) &&
                  std::is_standard_layout_v<std::atomic<bool>> &&
                  std::atomic<bool>::is_always_lock_free,
              "an atomic bool is stored as a bool");
static_assert(sizeof(std::atomic<int>) == sizeof(int) &&
                  std::is_standard_layout_v<std::atomic<int>> &&
                  std::atomic<int>::is_always_lock_free,
              "an atomic int is stored as an int");

namespace engine {

template <>
struct DescribeType<std::atomic<bool>> {
    static const TypeDesc& Get() { return Describe<bool>(); }
};

template <>
struct DescribeType<std::atomic<int>> {
    static const TypeDesc& Get() { return Describe<int>(); }
};

}  // namespace engine
