#pragma once

#include <string>

namespace engine {
class SaveStore;
}

// One item of a shop: its saved-state key, number, price and whether it is unlocked this run.
struct ShopRecord {
    std::string name;
    int index = 0;
    int price = 0;
    bool isunlock = false;
};

// The four shops keep their records under distinct type names.
struct buycar : ShopRecord {};
struct buycargameplay : ShopRecord {};
struct buywheel : ShopRecord {};
struct buyspoiler : ShopRecord {};

// The unlock rule every shop uses at start: free items are unlocked whatever is stored; others
// when the flag saved under their name is not 0.
bool IsUnlocked(const ShopRecord& record, const engine::SaveStore& store);
