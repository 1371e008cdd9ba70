#pragma once
// The plan of a scene: what a scene file and its prefabs describe, checked, before any object
// exists. Parsing (scene_parse.cpp) reads the files into plan nodes; planning (scene_plan.cpp)
// checks every field value and turns it into a typed value with its references resolved; building
// (scene_build.cpp) creates the objects from the plan, with no JSON left to read.

#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "math.h"
#include "registry.h"
#include "scene_loader.h"

namespace engine {

// The most objects a scene may expand to, prefabs included, so a load stays bounded in time and
// memory whatever the files say.
constexpr int kMaxSceneObjects = 100000;
// ...the most components, and the most bytes of text (names, tags, text and other values of the
// fields), for the same reason: a few prefab files used many times over multiply both.
constexpr int kMaxSceneComponents = 200000;
constexpr size_t kMaxSceneTextBytes = 32u << 20;

struct PlanMember;

// A field value, checked and ready to assign.
struct PlanValue {
    Kind kind = Kind::Int;
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    Color color;
    Vec3 vec;
    // Object: the node (-1 none). Component and Binding: the node and the component's index on it.
    int node = -1;
    int component = -1;
    // Binding: the operation and its argument (in i, b, s, or argNode for an object).
    const OpInfo* op = nullptr;
    int argNode = -1;
    std::vector<PlanValue> items;                                   // List
    // Record. Its own type rather than a std::pair: clang's standard library checks may not see a
    // pair of this still incomplete type as complete.
    std::vector<PlanMember> members;
};

struct PlanMember {
    const FieldInfo* field = nullptr;
    PlanValue value;
};

struct PlanField {
    const FieldInfo* field = nullptr;
    PlanValue value;
};

struct PlanComponent {
    const ComponentType* type = nullptr;
    bool enabled = true;
    nlohmann::json fields = nlohmann::json::object();  // as read; emptied once planned
    std::vector<PlanField> values;                     // the planned fields, in file order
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
    int index = -1;                  // place in ScenePlan::nodes

    std::string Path() const { return (parent ? parent->Path() : std::string()) + "/" + name; }
};

// A file a plan was read from, as it was then.
struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::uint64_t inode = 0;    // a file saved by replacing it is a new one
    bool operator==(const FileStamp& o) const {
        return path == o.path && size == o.size && modified == o.modified && inode == o.inode;
    }
};
bool StampFile(const std::string& path, FileStamp& out);

struct ScenePlan {
    std::string name;
    std::vector<std::unique_ptr<PlanNode>> roots;
    std::vector<const PlanNode*> nodes;  // every node, parents before children
    std::vector<FileStamp> files;        // the prefab files read (the scene's own is the cache's)
    bool stopped = false;                // a limit was reached: the tree is partial
};

// A number a float field can hold: finite and within the float range.
inline bool IsPlanFloat(const nlohmann::json& v) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    return std::isfinite(d) && std::fabs(d) <= 3.402823466e38;
}

bool ReadWholeFile(const std::string& path, std::string& out);

// Paths name plan nodes: "/A/B" from the scene root, "./A/B" from the enclosing prefab's root.
const PlanNode* FindRelative(const PlanNode* base, const std::string& rel);
const PlanNode* ResolveAbsolute(const ScenePlan& plan, const std::string& path);
const PlanNode* ResolvePlanPath(const ScenePlan& plan, const PlanNode& from, const std::string& path);

// Parsing: the scene text and the prefabs it names into `plan`, every structural mistake into
// `errors` ("DISPLAY: /Path: what is wrong").
void ReadSceneTree(const std::string& sceneDir, const std::string& text, const std::string& displayName,
                   const Registry& registry, ScenePlan& plan, std::vector<std::string>& errors);

// Planning: checks every field value against its type and fills PlanComponent::values.
void PlanFieldValues(ScenePlan& plan, const std::string& displayName, const Registry& registry,
                     std::vector<std::string>& errors);

}  // namespace engine
