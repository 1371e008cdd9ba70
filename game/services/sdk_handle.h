#pragma once

#include <memory>
#include <string>
#include <utility>

// A field that holds an object of a service SDK (a banner view, a loaded advertisement) or none.
// Besides the object it keeps two plain members that scenario checks and `print` read by name,
// kept in step by Set and Clear: whether an object is held, and the ad unit it came from.
template <class T>
struct SdkHandle {
    std::shared_ptr<T> object;
    bool filled = false;
    std::string adUnitId;

    void Set(std::shared_ptr<T> value) {
        object = std::move(value);
        filled = object != nullptr;
        adUnitId.clear();
        if constexpr (requires(const T& t) { t.adUnitId(); })
            if (object) adUnitId = object->adUnitId();
    }
    void Clear() { Set(nullptr); }
    SdkHandle& operator=(std::shared_ptr<T> value) {
        Set(std::move(value));
        return *this;
    }

    T* get() const { return object.get(); }
    T* operator->() const { return object.get(); }
    explicit operator bool() const { return object != nullptr; }
};
