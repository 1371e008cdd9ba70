/*
 * Turns scene JSON into a ScenePlan, or into a list of messages saying what is wrong with it.
 * Parser::Run works in two passes: the first builds the node tree, loading prefabs and laying the
 * instances' overrides over them, and the second compares field values with the registered types.
 * References wait for the second pass because they may name objects that come later in the text.
 * Both passes add to one shared error list and carry on where they can, and the plan is handed out
 * only if that list is empty.
 */
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "registry.h"
#include "scene_plan.h"

namespace engine {

using nlohmann::json;

namespace {

// Opened in binary mode so the bytes arrive without newline translation. When the file cannot be
// opened, out is left as it was.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Holds the state of a single parse: the errors found so far, the plan being built and the prefabs
// already read.
class Parser {
public:
    Parser(const std::string& sceneDir, const std::string& display, const Registry& registry)
        : dir_(sceneDir), display_(display), registry_(registry) {}

    SceneParseResult Run(const std::string& text) {
        SceneParseResult result;
        // With exceptions switched off, broken text gives a discarded value, which is tested next.
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded()) {
            Error("", "not valid JSON");
            result.errors = errors_;
            return result;
        }
        auto plan = std::make_shared<ScenePlan>();
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
            Error("", "a scene is an object with \"name\" and an \"objects\" array");
            result.errors = errors_;
            return result;
        }
        if (doc.contains("name") && doc["name"].is_string()) plan->name = doc["name"].get<std::string>();
        for (auto& key : doc.items())
            if (key.key() != "name" && key.key() != "objects") Error("", "unknown member " + Quote(key.key()));
        // Resolve needs the whole plan, so this is set before CheckValues runs. The local
        // shared_ptr keeps the plan alive meanwhile.
        plan_ = plan.get();
        BuildList(doc["objects"], nullptr, nullptr, plan->roots, 0);
        // Values are checked even after structural errors, so one pass reports everything.
        CheckValues(plan->roots);
        result.errors = errors_;
        // A plan with even one error is dropped, so InstantiatePlan can read values without
        // testing them again.
        if (errors_.empty()) result.plan = plan;
        return result;
    }

private:
    // With display name "main", path "Car" and text "x" the message is "main: Car: x"; an empty
    // path gives "main: x".
    void Error(const std::string& path, const std::string& what) {
        errors_.push_back(display_ + ": " + (path.empty() ? std::string() : path + ": ") + what);
    }

    // Appends to out, which for a prefab instance already holds the prefab's children, so names
    // added by the instance are compared with those too. An entry that Build refuses is left out
    // and its siblings are still read.
    void BuildList(const json& arr, PlanNode* parent, PlanNode* prefabRoot,
                   std::vector<std::unique_ptr<PlanNode>>& out, int depth) {
        std::string where = parent ? parent->Path() : std::string();
        if (!arr.is_array()) {
            Error(where, "\"children\" must be an array");
            return;
        }
        for (auto& item : arr) {
            auto node = Build(item, parent, prefabRoot, depth);
            if (!node) continue;
            for (auto& sibling : out)
                if (sibling->name == node->name) {
                    // The duplicate stays in the tree so that its own values are checked in the
                    // same run; the error alone is enough to stop the plan.
                    Error(node->Path(), "duplicate object name " + Quote(node->name));
                    break;
                }
            out.push_back(std::move(node));
        }
    }

    // Reads a prefab relative to the scene directory and keeps the parsed JSON, so repeated
    // instances read the file once. Only successful reads are cached. Returns false without a
    // message; Build reports the failure, since it knows which object asked for the prefab.
    bool LoadPrefab(const std::string& rel, json& out) {
        auto it = prefabCache_.find(rel);
        if (it != prefabCache_.end()) {
            out = it->second;
            return true;
        }
        // A name that is empty, starts with '/' or contains ".." anywhere is refused, even one
        // such as "a..b.json".
        if (rel.find("..") != std::string::npos || rel.empty() || rel[0] == '/') return false;
        std::string text;
        if (!ReadFile(dir_ + "/" + rel, text)) return false;
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        prefabCache_[rel] = j;
        out = j;
        return true;
    }

    // Makes one node and, through Fill, its subtree. Plain objects inherit the prefabRoot they are
    // given, while a prefab instance becomes the root for its own descendants. A null result makes
    // BuildList skip the entry.
    std::unique_ptr<PlanNode> Build(const json& j, PlanNode* parent, PlanNode* prefabRoot, int depth) {
        std::string parentPath = parent ? parent->Path() : std::string();
        if (!j.is_object()) {
            Error(parentPath, "an object entry must be a JSON object");
            return nullptr;
        }
        // Ends the recursion of a prefab that contains itself. Each such level adds 2, one for the
        // prefab's content and one for its child list, so depths 0, 2 and so on up to 32 are built
        // and 34 is refused.
        if (depth > 32) {
            Error(parentPath, "objects or prefabs nested too deeply (a prefab that includes itself?)");
            return nullptr;
        }
        std::unique_ptr<PlanNode> node;
        if (j.contains("prefab")) {
            if (!j["prefab"].is_string()) {
                Error(parentPath, "\"prefab\" must be a file name");
                return nullptr;
            }
            std::string rel = j["prefab"].get<std::string>();
            json prefab;
            if (!LoadPrefab(rel, prefab)) {
                Error(parentPath + "/" + j.value("name", rel), "prefab " + Quote(rel) + " cannot be read");
                return nullptr;
            }
            node = std::make_unique<PlanNode>();
            node->parent = parent;
            node->prefabRoot = node.get();
            // The prefab is filled in first, so that ApplyInstance finds the components and
            // children it has to override.
            if (!Fill(*node, prefab, depth + 1, true)) return nullptr;
            // The instance's own members override the prefab's.
            if (!ApplyInstance(*node, j, depth)) return nullptr;
        } else {
            node = std::make_unique<PlanNode>();
            node->parent = parent;
            node->prefabRoot = prefabRoot;
            if (!Fill(*node, j, depth, false)) return nullptr;
        }
        return node;
    }

    // Used for plain objects and again for instance overrides. A part that is missing keeps its
    // current value, so an instance that gives only "position" keeps the prefab's rotation and
    // scale.
    bool ReadTransform(PlanNode& node, const json& t) {
        if (!t.is_object()) {
            Error(node.Path(), "\"transform\" must be an object");
            return false;
        }
        // Writes out only when the key is present and well formed; a missing key is not an error.
        auto vec = [&](const char* key, Vec3& out) {
            if (!t.contains(key)) return;
            const json& v = t[key];
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
                Error(node.Path(), std::string("transform ") + Quote(key) + " must be [x, y, z]");
                return;
            }
            out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        };
        for (auto& it : t.items())
            if (it.key() != "position" && it.key() != "rotation" && it.key() != "scale")
                Error(node.Path(), "unknown transform member " + Quote(it.key()));
        vec("position", node.position);
        vec("scale", node.scale);
        // Scenes give rotation as three Euler angles, while the node stores a quaternion. The test
        // keeps an absent rotation from replacing the one already there.
        if (t.contains("rotation")) {
            Vec3 e;
            vec("rotation", e);
            node.rotation = Quat::Euler(e.x, e.y, e.z);
        }
        return true;
    }

    // Appends to the node's components, so on a prefab instance the new ones come after the
    // prefab's. A bad entry is reported and skipped, and the rest of the list is still read.
    bool ReadComponents(PlanNode& node, const json& list) {
        if (!list.is_array()) {
            Error(node.Path(), "\"components\" must be an array");
            return false;
        }
        for (auto& c : list) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                Error(node.Path(), "a component entry needs a \"type\"");
                continue;
            }
            std::string typeName = c["type"].get<std::string>();
            const ComponentType* type = registry_.Find(typeName);
            if (!type) {
                Error(node.Path(), "unknown component type " + Quote(typeName));
                continue;
            }
            // A type can be registered without a factory, and then there would be nothing for
            // InstantiatePlan to create it with.
            if (!type->factory) {
                Error(node.Path(), "component type " + Quote(typeName) + " cannot be placed in a scene");
                continue;
            }
            PlanComponent pc;
            pc.type = type;
            for (auto& it : c.items()) {
                if (it.key() == "type") continue;
                if (it.key() == "enabled") {
                    if (!it.value().is_boolean()) Error(node.Path(), "\"enabled\" must be true or false");
                    else pc.enabled = it.value().get<bool>();
                } else if (it.key() == "fields") {
                    if (!it.value().is_object()) Error(node.Path(), typeName + ": \"fields\" must be an object");
                    else pc.fields = it.value();
                } else {
                    Error(node.Path(), typeName + ": unknown member " + Quote(it.key()));
                }
            }
            // Only names are checked here. Values wait for CheckValues, because a reference may
            // point at an object not yet built. An unknown field stays in pc.fields and is passed
            // over there.
            for (auto& f : pc.fields.items())
                if (!type->Field(f.key())) {
                    if (type->SharedField(f.key()))
                        Error(node.Path(), typeName + ": " + Quote(f.key()) + " is a shared value, not a field");
                    else
                        Error(node.Path(), typeName + ": unknown field " + Quote(f.key()));
                }
            node.components.push_back(std::move(pc));
        }
        return true;
    }

    // References use '/' between objects and ':' before a component type, so a name containing
    // either could not be addressed. The parameter is the node being named; the message goes to
    // its parent's path because the node has no usable name yet.
    bool ValidName(const PlanNode& parentish, const std::string& name) {
        if (name.empty() || name.find('/') != std::string::npos || name.find(':') != std::string::npos ||
            name == "." || name == "..") {
            Error(parentish.parent ? parentish.parent->Path() : "",
                  "invalid object name " + Quote(name) + " (names are not empty and have no '/' or ':')");
            return false;
        }
        return true;
    }

    // Reads an object's members into the node. With fromPrefab set, a "prefab" member at the top
    // of the prefab's JSON is passed over; in other objects Build has already handled that member.
    bool Fill(PlanNode& node, const json& j, int depth, bool fromPrefab) {
        if (!j.contains("name") || !j["name"].is_string()) {
            Error(node.parent ? node.parent->Path() : "", "every object needs a \"name\"");
            return false;
        }
        // Taken before the loop, because messages for the other members use node.Path() and the
        // JSON library visits keys in alphabetical order, with "active" and "children" ahead of
        // "name".
        node.name = j["name"].get<std::string>();
        if (!ValidName(node, node.name)) return false;
        for (auto& it : j.items()) {
            const std::string& k = it.key();
            if (k == "name") continue;
            if (k == "tag") {
                if (!it.value().is_string()) Error(node.Path(), "\"tag\" must be a string");
                else node.tag = it.value().get<std::string>();
            } else if (k == "active") {
                if (!it.value().is_boolean()) Error(node.Path(), "\"active\" must be true or false");
                else node.active = it.value().get<bool>();
            } else if (k == "transform") {
                ReadTransform(node, it.value());
            } else if (k == "components") {
                ReadComponents(node, it.value());
            } else if (k == "children") {
                // Children get this node's prefabRoot, so nodes inside a prefab keep pointing at
                // the instance's root.
                BuildList(it.value(), &node, node.prefabRoot, node.children, depth + 1);
            } else if (!(fromPrefab && k == "prefab")) {
                Error(node.Path(), "unknown member " + Quote(k));
            }
        }
        return true;
    }

    // Lays the instance's own members over the filled prefab. Keys come in alphabetical order, so
    // "children" and "components" are applied before "fields", and overrides can also reach what
    // the instance itself added. "name" comes after these, so messages from them still show the
    // prefab's name.
    bool ApplyInstance(PlanNode& node, const json& j, int depth) {
        for (auto& it : j.items()) {
            const std::string& k = it.key();
            if (k == "prefab") continue;
            if (k == "name") {
                if (!it.value().is_string() || !ValidName(node, it.value().get<std::string>())) return false;
                node.name = it.value().get<std::string>();
            } else if (k == "tag") {
                if (!it.value().is_string()) Error(node.Path(), "\"tag\" must be a string");
                else node.tag = it.value().get<std::string>();
            } else if (k == "active") {
                if (!it.value().is_boolean()) Error(node.Path(), "\"active\" must be true or false");
                else node.active = it.value().get<bool>();
            } else if (k == "transform") {
                ReadTransform(node, it.value());
            } else if (k == "children") {
                BuildList(it.value(), &node, node.prefabRoot, node.children, depth + 1);
            } else if (k == "fields") {
                // {"Type": {...}} for the prefab's root, {"Child/Path:Type": {...}} below it.
                if (!it.value().is_object()) {
                    Error(node.Path(), "prefab \"fields\" must be an object");
                    continue;
                }
                for (auto& ov : it.value().items()) {
                    std::string key = ov.key();
                    // A key without a colon is a type on the instance's root, unlike in
                    // references, where text without a colon is a path. "Body/Door:Text" means the
                    // Text component on the object Body/Door.
                    size_t colon = key.rfind(':');
                    std::string rel = colon == std::string::npos ? "" : key.substr(0, colon);
                    std::string typeName = colon == std::string::npos ? key : key.substr(colon + 1);
                    PlanNode* target = rel.empty() ? &node : const_cast<PlanNode*>(FindRelative(&node, rel));
                    if (!target) {
                        Error(node.Path(), "prefab override: no object " + Quote(rel));
                        continue;
                    }
                    PlanComponent* pc = nullptr;
                    // There is no break, so if the object has several components of this type, the
                    // last one takes the override.
                    for (auto& c : target->components)
                        if (c.type->name == typeName) pc = &c;
                    if (!pc) {
                        Error(target->Path(), "prefab override: no component " + Quote(typeName));
                        continue;
                    }
                    if (!ov.value().is_object()) {
                        Error(target->Path(), "prefab override of " + typeName + " must be an object");
                        continue;
                    }
                    for (auto& f : ov.value().items()) {
                        // Inside an override "enabled" sits beside the fields. A boolean sets the
                        // component's switch; another kind of value is looked up as a field of
                        // that name.
                        if (f.key() == "enabled" && f.value().is_boolean()) {
                            pc->enabled = f.value().get<bool>();
                            continue;
                        }
                        if (!pc->type->Field(f.key())) {
                            Error(target->Path(), typeName + ": unknown field " + Quote(f.key()));
                            continue;
                        }
                        // Replaces the prefab's value as a whole, so a list is not merged item by
                        // item. CheckValues runs later and sees only the final value.
                        pc->fields[f.key()] = f.value();
                    }
                }
            } else if (k == "components") {
                ReadComponents(node, it.value());
            } else {
                Error(node.Path(), "unknown member " + Quote(k));
            }
        }
        return true;
    }

    // ---- value checks (second pass, with the whole tree known) ----

    const PlanNode* Resolve(const PlanNode& from, const std::string& path) { return ResolvePlanPath(*plan_, from, path); }

    // Runs on the finished tree, each node before its children. Overridden prefab values are
    // checked on the node that holds them, so their paths start from there.
    void CheckValues(std::vector<std::unique_ptr<PlanNode>>& nodes) {
        for (auto& n : nodes) {
            for (auto& pc : n->components) {
                for (auto& f : pc.fields.items()) {
                    const FieldInfo* fi = pc.type->Field(f.key());
                    // Already reported by ReadComponents.
                    if (!fi) continue;
                    // Set around each field's check so that object references nested in its lists
                    // or records meet the same requirement, and cleared so the next field does not
                    // inherit it.
                    required_ = fi->requiredComponents;
                    Check(*fi->type, f.value(), *n, pc.type->name + "." + f.key());
                    required_.clear();
                }
            }
            CheckValues(n->children);
        }
    }

    // The component on `node` that a reference "path:Type" (or just "path") means.
    const PlanComponent* PickComponent(const PlanNode& node, const std::string& typeName,
                                       const TypeDesc* accept, std::string& why) {
        // Takes the first match in component order. ComponentAt searches the live components in
        // the same order, and the two must agree for the checked component to be the one that gets
        // assigned.
        for (auto& c : node.components) {
            if (!typeName.empty() && c.type->name != typeName) continue;
            if (accept && accept->acceptsComponent) {
                // No live component exists yet, so the type's prototype stands in for it in the
                // fit test.
                if (!c.type->prototype || !accept->acceptsComponent(c.type->prototype.get())) {
                    // A named type that does not fit ends the search with its own reason; without
                    // a name the next component is tried.
                    if (!typeName.empty()) {
                        why = "component " + Quote(typeName) + " does not fit this field";
                        return nullptr;
                    }
                    continue;
                }
            }
            return &c;
        }
        why = typeName.empty() ? "no fitting component on " + node.Path()
                               : "no component " + Quote(typeName) + " on " + node.Path();
        return nullptr;
    }

    // The last colon divides the text: "Menu/Buy:Text" gives path "Menu/Buy" and type "Text",
    // while "Menu/Buy" gives an empty type, meaning that the component is chosen by what fits.
    static void SplitRef(const std::string& s, std::string& path, std::string& type) {
        size_t colon = s.rfind(':');
        if (colon == std::string::npos) {
            path = s;
            type.clear();
        } else {
            path = s.substr(0, colon);
            type = s.substr(colon + 1);
        }
    }

    // Follows the type description down through lists and records, extending what on the way, so a
    // message can name a spot such as "Shop.items[2].price". Its cases have to match what Assign
    // reads, because Assign does not report mismatches.
    void Check(const TypeDesc& d, const json& v, const PlanNode& node, const std::string& what) {
        auto bad = [&](const std::string& expected) {
            Error(node.Path(), what + ": expected " + expected + ", got " + v.dump());
        };
        switch (d.kind) {
            case Kind::Int:
                // 2.0 is refused because JSON holds it as a floating-point number. 3000000000 is
                // an integer but lies above 2147483647, so it is refused as well.
                if (!v.is_number_integer()) bad("an integer");
                else if (v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX) bad("a 32-bit integer");
                break;
            case Kind::Float:
                if (!v.is_number()) bad("a number");
                break;
            case Kind::Bool:
                if (!v.is_boolean()) bad("true or false");
                break;
            case Kind::String:
                if (!v.is_string()) bad("a string");
                break;
            case Kind::Color:
                if (!v.is_array() || (v.size() != 3 && v.size() != 4)) bad("a colour [r, g, b, a]");
                else
                    for (auto& x : v)
                        if (!x.is_number()) bad("a colour [r, g, b, a]");
                break;
            case Kind::Vec3:
                if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                    bad("a vector [x, y, z]");
                break;
            case Kind::Object:
                // Null is a valid value and means no object.
                if (v.is_null()) break;
                if (!v.is_string()) bad("an object path");
                else if (const PlanNode* target = Resolve(node, v.get<std::string>()); !target)
                    Error(node.Path(), what + ": path " + Quote(v.get<std::string>()) + " not found");
                else
                    for (const std::string& need : required_)
                        if (!HasComponent(*target, need))
                            Error(node.Path(), what + ": " + target->Path() + " has no " + need +
                                                   ", which this field needs");
                break;
            case Kind::Component: {
                if (v.is_null()) break;
                if (!v.is_string()) {
                    bad("a component reference \"path:Type\"");
                    break;
                }
                std::string path, type, why;
                SplitRef(v.get<std::string>(), path, type);
                const PlanNode* target = Resolve(node, path);
                if (!target) {
                    Error(node.Path(), what + ": path " + Quote(path) + " not found");
                    break;
                }
                // Tested separately so that a misspelt type is reported as unknown, not merely as
                // missing from the target.
                if (!type.empty() && !registry_.Find(type)) {
                    Error(node.Path(), what + ": unknown component type " + Quote(type));
                    break;
                }
                if (!PickComponent(*target, type, &d, why)) Error(node.Path(), what + ": " + why);
                break;
            }
            case Kind::List:
                if (!v.is_array()) {
                    bad("a list");
                    break;
                }
                for (size_t i = 0; i < v.size(); ++i) Check(*d.elem, v[i], node, what + "[" + std::to_string(i) + "]");
                break;
            case Kind::Record:
                // A field may name a record type that was not registered, so this test must come
                // before d.record is used.
                if (!d.record) {
                    Error(node.Path(), what + ": record type is not registered");
                    break;
                }
                if (!v.is_object()) {
                    bad("a " + d.record->name + " record");
                    break;
                }
                // Only members that are present are checked; one left out is not an error and
                // keeps its default when the scene is built.
                for (auto& m : v.items()) {
                    const FieldInfo* fi = d.record->Field(m.key());
                    if (!fi) Error(node.Path(), what + ": " + d.record->name + " has no member " + Quote(m.key()));
                    else Check(*fi->type, m.value(), node, what + "." + m.key());
                }
                break;
            case Kind::Binding:
                CheckBinding(v, node, what);
                break;
        }
    }

    // Checks that a binding finds its target component, that the component has the operation and
    // that the argument suits it. It stops at the first of these steps that fails, since each
    // depends on the one before.
    void CheckBinding(const json& v, const PlanNode& node, const std::string& what) {
        if (!v.is_object() || !v.contains("target") || !v["target"].is_string() || !v.contains("op") ||
            !v["op"].is_string()) {
            Error(node.Path(), what + ": a binding is {\"target\": \"path:Type\", \"op\": \"name\"}");
            return;
        }
        for (auto& m : v.items())
            if (m.key() != "target" && m.key() != "op" && m.key() != "arg")
                Error(node.Path(), what + ": unknown binding member " + Quote(m.key()));
        std::string path, type, why;
        SplitRef(v["target"].get<std::string>(), path, type);
        const PlanNode* target = Resolve(node, path);
        if (!target) {
            Error(node.Path(), what + ": path " + Quote(path) + " not found");
            return;
        }
        std::string opName = v["op"].get<std::string>();
        const PlanComponent* pc = nullptr;
        for (auto& c : target->components) {
            // With a type, the first component of that type is taken and must have the operation,
            // which is tested below. Without one, the first component that has the operation is
            // taken.
            if (!type.empty() && c.type->name != type) continue;
            if (type.empty() && !c.type->Op(opName)) continue;
            pc = &c;
            break;
        }
        if (!pc) {
            Error(node.Path(), what + ": " +
                                   (type.empty() ? "no component with operation " + Quote(opName)
                                                 : "no component " + Quote(type)) +
                                   " on " + target->Path());
            return;
        }
        const OpInfo* op = pc->type->Op(opName);
        if (!op) {
            Error(node.Path(), what + ": " + pc->type->name + " has no operation " + Quote(opName));
            return;
        }
        const json* arg = v.contains("arg") ? &v["arg"] : nullptr;
        bool argOk = true;
        // An operation without a parameter accepts a missing or null "arg". An Object parameter
        // must be given explicitly, either as null or as a path that resolves from this node.
        switch (op->arg) {
            case OpArg::Kind::None: argOk = !arg || arg->is_null(); break;
            case OpArg::Kind::Int: argOk = arg && arg->is_number_integer(); break;
            case OpArg::Kind::Bool: argOk = arg && arg->is_boolean(); break;
            case OpArg::Kind::String: argOk = arg && arg->is_string(); break;
            case OpArg::Kind::Object: argOk = arg && (arg->is_null() || (arg->is_string() && Resolve(node, arg->get<std::string>()))); break;
        }
        if (!argOk) Error(node.Path(), what + ": wrong or missing argument for " + pc->type->name + "." + opName);
    }

    // A component type named `name`, or one derived from it, is on the node.
    bool HasComponent(const PlanNode& n, const std::string& name) const {
        // want is null when the name is not registered, and then only an exact name match counts.
        // Derived types are recognised by testing their prototype.
        const ComponentType* want = registry_.Find(name);
        for (auto& c : n.components) {
            if (c.type->name == name) return true;
            if (want && want->isInstance && c.type->prototype && want->isInstance(c.type->prototype.get())) return true;
        }
        return false;
    }

    std::vector<std::string> required_;  // what the object field being checked needs
    // dir_ is where prefabs are read from; display_ only appears in messages.
    std::string dir_, display_;
    const Registry& registry_;
    ScenePlan* plan_ = nullptr;
    std::vector<std::string> errors_;
    std::unordered_map<std::string, json> prefabCache_;
};


}  // namespace

// Takes the directory as well as the text because the scene may name prefab files. Each call uses
// a new Parser, so errors and cached prefabs do not carry over, and a changed prefab file is read
// again.
SceneParseResult ParseSceneText(const std::string& sceneDir, const std::string& text,
                                const std::string& displayName, const Registry& registry) {
    Parser p(sceneDir, displayName, registry);
    return p.Run(text);
}

// A file that cannot be opened gives a result with that one error and no plan.
SceneParseResult ParseSceneFile(const std::string& sceneDir, const std::string& file,
                                const std::string& displayName, const Registry& registry) {
    std::string text;
    if (!ReadFile(sceneDir + "/" + file, text)) {
        SceneParseResult r;
        r.errors.push_back(displayName + ": cannot be read");
        return r;
    }
    return ParseSceneText(sceneDir, text, displayName, registry);
}

}  // namespace engine
