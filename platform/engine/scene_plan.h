#pragma once
// The plan of a scene: what a scene file and its prefabs describe, checked, before any object
// exists. Shared by the parsing, the planning and the building of scenes.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "math.h"
#include "registry.h"
#include "scene_loader.h"

namespace engine {

struct PlanComponent {
    const ComponentType* type = nullptr;
    bool enabled = true;
    nlohmann::json fields = nlohmann::json::object();
};

struct PlanNode {
    std::string name, tag;
    bool active = true;
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    std::vector<PlanComponent> components;
    std::vector<std::unique_ptr<PlanNode>> children;
    PlanNode* parent = nullptr;
    PlanNode* prefabRoot = nullptr;  // "./" paths start here

    std::string Path() const { return (parent ? parent->Path() : std::string()) + "/" + name; }
};

struct ScenePlan {
    std::string name;
    std::vector<std::unique_ptr<PlanNode>> roots;
};


// Paths name plan nodes: "/A/B" from the scene root, "./A/B" from the enclosing prefab's root.
const PlanNode* FindRelative(const PlanNode* base, const std::string& rel);
const PlanNode* ResolveAbsolute(const ScenePlan& plan, const std::string& path);
const PlanNode* ResolvePlanPath(const ScenePlan& plan, const PlanNode& from, const std::string& path);

}  // namespace engine
