#pragma once

#include <string>

#include "frontend/keys.h"
#include "platform/engine/engine.h"

// Typed access to the saved keys of keys.h, so no key is ever spelled twice.
namespace prefs {

inline int Get(engine::Engine& e, const keys::IntKey& k) { return e.store().GetInt(k.name, k.fresh); }
inline void Set(engine::Engine& e, const keys::IntKey& k, int v) { e.store().SetInt(k.name, v); }
inline std::string Get(engine::Engine& e, const keys::StringKey& k) { return e.store().GetString(k.name); }
inline void Set(engine::Engine& e, const keys::StringKey& k, const std::string& v) {
    e.store().SetString(k.name, v);
}

}  // namespace prefs
