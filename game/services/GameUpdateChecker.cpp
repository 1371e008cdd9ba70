/*
 * At scene start, when an update prompt is due, searches the object tree for the tagged object and
 * has the RemoteConfig at or below it raise its panel again.
 */
#include "game/services/GameUpdateChecker.h"

#include "core/engine.h"
#include "game/services/RemoteConfig.h"

namespace {
engine::GameObject* FindTagged(engine::GameObject* o, const std::string& tag) {
    // Depth first, parent before children; an object awaiting destruction is passed over, but its
    // children are still searched.
    if (o->CompareTag(tag) && !o->destroyPending()) return o;
    for (auto& child : o->children())
        if (engine::GameObject* found = FindTagged(child.get(), tag)) return found;
    return nullptr;
}
}  // namespace

void GameUpdateChecker::Start() {
    // Nothing to look for until the prompt has been raised in this run.
    if (!RemoteConfig::AppUpdateRequire) return;
    engine::GameObject* tagged = nullptr;
    // The first match ends the search, so later roots are not looked at.
    for (auto& root : engine().roots())
        if ((tagged = FindTagged(root.get(), "Firebase"))) break;
    RemoteConfig* rc = tagged ? tagged->GetComponentInChildren<RemoteConfig>(true) : nullptr;
    if (!rc) {
        engine().log().Warning(
            "GameUpdateChecker: no object tagged \"Firebase\" with a RemoteConfig; "
            "the update prompt cannot be shown again");
        return;
    }
    rc->ShowUpdatePanel();
    engine().log().Info("UpdateNow");
}
