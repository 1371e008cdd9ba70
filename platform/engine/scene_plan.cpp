/*
 * Finds nodes in a finished plan by path: an absolute path picks a root by its first segment and
 * walks down from there, while a "./" path walks down from the asking node's prefab root.
 */
#include "scene_plan.h"

namespace engine {

const std::string& PlanSceneName(const ScenePlan& plan) { return plan.name; }

const PlanNode* FindRelative(const PlanNode* base, const std::string& rel) {
    const PlanNode* cur = base;
    size_t pos = 0;
    while (cur && pos < rel.size()) {
        size_t next = rel.find('/', pos);
        std::string part = rel.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        const PlanNode* found = nullptr;
        // The scan does not stop at a match, so among children of equal name the last one wins.
        for (auto& ch : cur->children)
            if (ch->name == part) found = ch.get();
        cur = found;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return cur;
}

const PlanNode* ResolveAbsolute(const ScenePlan& plan, const std::string& path) {
    if (path.empty() || path[0] != '/') return nullptr;
    std::string rest = path.substr(1);
    size_t slash = rest.find('/');
    std::string head = rest.substr(0, slash);
    for (auto& r : plan.roots)
        if (r->name == head) return slash == std::string::npos ? r.get() : FindRelative(r.get(), rest.substr(slash + 1));
    return nullptr;
}

const PlanNode* ResolvePlanPath(const ScenePlan& plan, const PlanNode& from, const std::string& path) {
    if (path.rfind("./", 0) == 0 || path == ".") {
        const PlanNode* base = from.prefabRoot;
        std::string rest = path == "." ? "" : path.substr(2);
        // Outside a prefab "./A/B" is read as "/A/B", and "." becomes "/", which matches just a
        // root with an empty name.
        if (!base) return ResolveAbsolute(plan, "/" + rest);
        return rest.empty() ? base : FindRelative(base, rest);
    }
    return ResolveAbsolute(plan, path);
}

}  // namespace engine
