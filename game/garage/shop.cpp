/*
 * Carries out the choosing, buying and unlocking for the garage's shops. A Shop bundles the
 * calling component, the rules of its kind, its controls, its records and the current index, so
 * the differences between shops lie in data. SetUp comes first, as it fills the unlocked flags and
 * the index that the other steps read. Buy and UnlockFree both go through Own, which writes the
 * store and the flag before the screen is refreshed. Controls and optional rules may be null and
 * are then skipped.
 */
#include "game/garage/shop.h"

#include <climits>

#include "game/gamestate/menu_view.h"
#include "game/gamestate/prefs.h"
#include "servers/sdk/analytics.h"
#include "game/services/ads_access.h"

namespace garage {

namespace {

constexpr float kNoticeSeconds = 2.0f;

void Show(engine::GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

void SetCash(engine::Engine& e) {
    if (auto* menu = e.service<gamestate::MenuView>()) menu->WalletChanged();
}

// Owns the current item: its flag, the selection and this run's unlocked state.
void Own(const Shop& shop, ShopRecord& r) {
    engine::Engine& e = shop.self.engine();
    e.store().SetInt(r.name, 1);
    prefs::Set(e, shop.rules.selection, shop.current);
    r.isunlock = true;
}

}  // namespace

std::string PriceLabel(int price) {
    return std::to_string(price) + "$";
}

// Null for an index outside the records, which can happen for a valid item because the record list
// may be shorter than the item list.
ShopRecord* CurrentRecord(const Shop& shop) {
    if (shop.current < 0 || static_cast<size_t>(shop.current) >= shop.records.size())
        return nullptr;
    return shop.records[static_cast<size_t>(shop.current)];
}

bool CheckIndex(engine::Component& self, int index, size_t count) {
    if (index >= 0 && static_cast<size_t>(index) < count) return true;
    self.engine().log().Warning(std::string(self.TypeName()) + ": item " + std::to_string(index) +
                                " is not in its list of " + std::to_string(count));
    return false;
}

// `count` is the number of items, not of records. A stored 7 in a list of 5 shows item 0.
int SetUp(Shop& shop, size_t count) {
    engine::Engine& e = shop.self.engine();
    for (size_t i = 0; i < shop.records.size(); ++i)
        shop.records[i]->isunlock = IsUnlocked(*shop.records[i], e.store());
    int stored = prefs::Get(e, shop.rules.selection);
    if (stored < 0 || static_cast<size_t>(stored) >= count) {
        // The stored value stays until the player chooses again.
        e.log().Warning(std::string(shop.rules.shop) + ": the stored \"" +
                        shop.rules.selection.name + "\" " + std::to_string(stored) +
                        " is not in the list of " + std::to_string(count) + "; showing item 0");
        stored = 0;
    }
    shop.current = stored;
    return stored;
}

void UpdateUi(const Shop& shop) {
    const ShopRecord* r = CurrentRecord(shop);
    const ShopScreen& s = shop.screen;
    if (!r) {
        // An item without a record can be neither bought nor used.
        for (engine::Button* b : s.purchaseControls)
            if (b) b->gameObject().SetActive(false);
        Show(s.ownedControl, false);
        return;
    }
    for (engine::Button* b : s.purchaseControls)
        if (b) b->gameObject().SetActive(!r->isunlock);
    if (!r->isunlock) {
        std::string label = PriceLabel(r->price);
        for (engine::Button* b : s.priceLabels)
            if (engine::Text* t = b ? b->Label() : nullptr) t->text = label;
    }
    Show(s.ownedControl, r->isunlock);
}

// An owned item becomes the saved selection and is fitted; a locked one is only shown with its
// price.
void Choose(const Shop& shop) {
    // The screen follows the choice at once rather than at the next frame's refresh.
    UpdateUi(shop);
    const ShopRecord* r = CurrentRecord(shop);
    if (!r || !r->isunlock) return;
    engine::Engine& e = shop.self.engine();
    prefs::Set(e, shop.rules.selection, shop.current);
    if (shop.rules.fit) shop.rules.fit(e, shop.current);
}

bool Pay(engine::Engine& e, const keys::IntKey& balance, int price) {
    // A balance equal to the price is enough: 3000 coins buy an item of 3000 and leave 0.
    if (prefs::Get(e, balance) < price) return false;
    // A price from a scene file may be anything; the wallet never wraps (-INT_MIN does not exist).
    prefs::Add(e, balance, price == INT_MIN ? INT_MAX : -price);
    return true;
}

void Buy(const Shop& shop) {
    ShopRecord* r = CurrentRecord(shop);
    if (!r) return;
    engine::Engine& e = shop.self.engine();
    const ShopRules& rules = shop.rules;
    // Payment comes first, so a refusal leaves ownership and selection unchanged.
    if (!Pay(e, rules.balance, r->price)) {
        ShowNotice(shop.self, shop.screen.noCoins, kNoCoinsNotice, "nocoinetextoff");
        if (rules.shortfallLog) e.log().Info(rules.shortfallLog);
        return;
    }
    // Has to precede UpdateUi, which reads the unlocked flag set here.
    Own(shop, *r);
    Show(shop.screen.hideAfterPurchase, false);
    SetCash(e);
    if (rules.refreshAfterPurchase) UpdateUi(shop);
    if (rules.purchaseLog) e.log().Info(rules.purchaseLog);
    if (rules.fit) rules.fit(e, shop.current);
}

// Grants the current item as Buy does, but neither reads nor changes the balance.
void UnlockFree(const Shop& shop) {
    ShopRecord* r = CurrentRecord(shop);
    if (!r) return;
    engine::Engine& e = shop.self.engine();
    Own(shop, *r);
    if (shop.rules.refreshAfterReward) UpdateUi(shop);
    Show(shop.screen.hideAfterReward, false);
    if (shop.rules.rewardEvent) sdk::LogEvent(e, shop.rules.rewardEvent);
    if (shop.rules.fit) shop.rules.fit(e, shop.current);
}

// Only starts the video or shows a notice; granting the item is left to UnlockFree. A shop whose
// rules have no video function does nothing here.
void WatchAdvert(const Shop& shop) {
    if (!shop.rules.showRewardedVideo) return;
    if (ads::RewardedVideoReady()) {
        shop.rules.showRewardedVideo();
        return;
    }
    ShowNotice(shop.self, shop.screen.noVideo, kNoVideoNotice, "internettextoff");
}

void ShowNotice(engine::Component& self, engine::Text* notice, const char* text,
                const char* hideOperation) {
    // A missing notice is tolerated, but the hide operation is scheduled all the same.
    if (notice) {
        notice->gameObject().SetActive(true);
        notice->text = text;
    }
    // An earlier hide stays scheduled: a notice shown twice goes 2 s after the first showing.
    self.Invoke(hideOperation, kNoticeSeconds);
}

void HideNotice(engine::Text* notice) {
    if (notice) notice->gameObject().SetActive(false);
}

}  // namespace garage
