#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/gamestate/keys.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// The purchase rule of every garage shop, written once; shop_rules.h says where the shops differ.
namespace garage {

// One shop's row of the difference table.
struct ShopRules {
    // The shop's name in developer messages.
    const char* shop;
    // Remembers the current item across runs.
    keys::IntKey selection;
    // The coins a purchase tests and spends.
    keys::IntKey balance = keys::coine;
    // Developer log line on a shortfall, or null.
    const char* shortfallLog = nullptr;
    // Developer log line after a coin purchase, or null.
    const char* purchaseLog = nullptr;
    bool refreshAfterPurchase = false;
    bool refreshAfterReward = false;
    // Analytics event after an advertisement unlock, or null.
    const char* rewardEvent = nullptr;
    // The advertising manager's entry point for this shop's unlock, or null for none.
    void (*showRewardedVideo)() = nullptr;
    // Puts a newly chosen owned item on the car on show, or null.
    void (*fit)(engine::Engine& engine, int index) = nullptr;
};

// The controls of a shop screen that the rule shows, hides and labels; any may be missing.
struct ShopScreen {
    // Shown while the current item is locked, hidden while it is owned.
    std::array<engine::Button*, 2> purchaseControls{};
    // Their labels show the current item's price.
    std::array<engine::Button*, 2> priceLabels{};
    // Shown only while the current item is owned.
    engine::GameObject* ownedControl = nullptr;
    engine::Text* noCoins = nullptr;
    engine::Text* noVideo = nullptr;
    engine::GameObject* hideAfterPurchase = nullptr;
    engine::GameObject* hideAfterReward = nullptr;
};

// A shop's record list, whatever its record type; built each frame, so it allocates nothing.
struct RecordList {
    void* list = nullptr;
    size_t count = 0;
    ShopRecord* (*at)(void* list, size_t index) = nullptr;
    size_t size() const { return count; }
    ShopRecord* operator[](size_t index) const { return at(list, index); }
};

template <class R>
RecordList Records(std::vector<R>& list) {
    return {&list, list.size(), [](void* l, size_t i) -> ShopRecord* {
                return &(*static_cast<std::vector<R>*>(l))[i];
            }};
}

// One shop as the rule sees it, built from the shop's own fields for each call.
struct Shop {
    engine::Component& self;
    const ShopRules& rules;
    ShopScreen screen;
    RecordList records;
    int current;
};

// The price's digits and "$".
std::string PriceLabel(int price);
// What a shop's notices say when the wallet is short and when no video can be shown.
inline constexpr const char* kNoCoinsNotice = "You have no coins.";
inline constexpr const char* kNoVideoNotice = "check your internet connection";

// The record of the current item, or null when the index lies outside the list.
ShopRecord* CurrentRecord(const Shop& shop);

// Unlocked flags from the store, then the stored current item (0, with a warning, if unusable).
int SetUp(Shop& shop, size_t count);

// Shows the price or the owned state of the current item.
void UpdateUi(const Shop& shop);

// The current item was chosen: the screen shows it, and an owned one is remembered and fitted.
void Choose(const Shop& shop);

// The purchase rule itself: when `balance` holds at least `price`, spends it and answers true;
// otherwise changes nothing and answers false. Every shop that sells for coins pays through it.
bool Pay(engine::Engine& engine, const keys::IntKey& balance, int price);

// Buys the current item with the balance, or shows the shortfall.
void Buy(const Shop& shop);

// Unlocks the current item without payment (an earned advertisement reward).
void UnlockFree(const Shop& shop);

// Asks the advertising manager for a rewarded video, or says there is none.
void WatchAdvert(const Shop& shop);

// Shows a notice with its text and hides it through `hideOperation` 2 seconds later.
void ShowNotice(engine::Component& self, engine::Text* notice, const char* text,
                const char* hideOperation);
void HideNotice(engine::Text* notice);

// Whether `index` is an item of a list of `count`; warns when it is not.
bool CheckIndex(engine::Component& self, int index, size_t count);

}  // namespace garage
