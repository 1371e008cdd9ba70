#pragma once

#include <algorithm>
#include <climits>
#include <string>

#include "game/gamestate/keys.h"
#include "core/engine.h"

// Typed access to the saved keys of keys.h, so no key is ever spelled twice.
namespace prefs {

inline int Get(engine::Engine& e, const keys::IntKey& k) { return e.store().GetInt(k.name, k.fresh); }
inline void Set(engine::Engine& e, const keys::IntKey& k, int v) { e.store().SetInt(k.name, v); }
// Adds `amount` to a count such as the coin wallet and returns the new value. The count stops at
// the largest (or smallest) value a key can hold instead of wrapping round.
inline int Add(engine::Engine& e, const keys::IntKey& k, int amount) {
    const long long sum = static_cast<long long>(Get(e, k)) + amount;
    const int v = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
    Set(e, k, v);
    return v;
}
inline std::string Get(engine::Engine& e, const keys::StringKey& k) { return e.store().GetString(k.name); }
inline void Set(engine::Engine& e, const keys::StringKey& k, const std::string& v) {
    e.store().SetString(k.name, v);
}

// How the wallet and progress keys meet another writer's changes on disk: the coins this run
// earned or spent are applied to what the disk holds, and progress never goes back.
inline void DeclareMerges(engine::SaveStore& s) {
    s.SetMerge(keys::coine.name, engine::Merge::Add);
    s.SetMerge(keys::money.name, engine::Merge::Add);
    s.SetMerge(keys::levels.name, engine::Merge::Max);
    s.SetMerge(keys::black.name, engine::Merge::Max);
    s.SetMerge(keys::nardo.name, engine::Merge::Max);
}

}  // namespace prefs
