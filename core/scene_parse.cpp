/*
 * Turns a scene's JSON text into a tree of plan nodes, expanding prefabs in place and collecting
 * problems as messages. ReadSceneTree runs one Parser, whose Run checks the document and hands its
 * object list to BuildList. That calls Build for each entry, and Build calls Fill, followed by
 * ApplyInstance for a prefab instance; both go back to BuildList for children. The counters and
 * the stop flag are shared by the whole recursion, so limits apply to the expanded scene and not
 * to one file. Component fields are checked by name here, but their values stay JSON.
 */
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "json_text.h"
#include "registry.h"
#include "scene_plan.h"

namespace engine {

using nlohmann::json;

namespace {

// A name or key quoted for a message, cut to about 80 characters.
std::string Quote(const std::string& s) {
    // Sizes are in bytes: an 80-byte name is quoted whole, an 81-byte one is cut and followed by
    // its full size.
    if (s.size() <= 80) return "\"" + s + "\"";
    return JsonPreview(json(s.substr(0, 80)), 80) + "… (" + std::to_string(s.size()) + " characters)";
}

// A name as an entry spells it, for messages about an entry that is not built.
std::string NameOf(const json& j, const std::string& fallback) {
    // The checks must come in this order, because indexing a const json object with a key it lacks
    // is undefined behaviour.
    return j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : fallback;
}

class Parser {
public:
    Parser(const std::string& sceneDir, const std::string& display, const Registry& registry, ScenePlan& plan,
           std::vector<std::string>& errors)
        : dir_(sceneDir), display_(display), registry_(registry), plan_(plan), errors_(errors) {}

    void Run(const std::string& text) {
        // Nesting is measured on the raw text, so a document that is too deep is turned away
        // before any json value is built from it.
        if (std::string deep = JsonTooDeep(text); !deep.empty()) return Error("", deep);
        // With exceptions switched off, bad text comes back as a discarded value, which has to be
        // tested before anything else is asked of it.
        json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded()) return Error("", "not valid JSON");
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
            return Error("", "a scene is an object with \"name\" and an \"objects\" array");
        if (doc.contains("name")) {
            if (doc["name"].is_string()) plan_.name = doc["name"].get<std::string>();
            else Error("", "\"name\" must be a string");
        }
        // An unknown member is reported without ending the run, so one load can list the mistakes
        // in the objects as well.
        for (auto& key : doc.items())
            if (key.key() != "name" && key.key() != "objects") Error("", "unknown member " + Quote(key.key()));
        BuildList(doc["objects"], nullptr, nullptr, plan_.roots, 0);
        // Tells the plan's user that a limit cut the tree short, so what it holds may be only part
        // of the scene.
        plan_.stopped = tooMany_;
    }

private:
    // Only records the message; whether to skip the entry, drop the object or carry on is up to
    // the caller.
    void Error(const std::string& path, const std::string& what) {
        errors_.push_back(display_ + ": " + (path.empty() ? std::string() : path + ": ") + what);
    }

    // Appends to `out`, which may already hold nodes: the children a prefab instance adds land
    // behind those of the prefab itself. An entry that cannot be built is skipped and its siblings
    // are still read, unless a limit was reached.
    void BuildList(const json& arr, PlanNode* parent, PlanNode* prefabRoot,
                   std::vector<std::unique_ptr<PlanNode>>& out, int depth) {
        std::string where = parent ? parent->Path() : std::string();
        if (!arr.is_array()) {
            Error(where, "\"children\" must be an array");
            return;
        }
        for (auto& item : arr) {
            if (tooMany_) return;
            auto node = Build(item, parent, prefabRoot, depth);
            if (!node) continue;
            // Names are compared once the node is built, when an instance's own name has replaced
            // the prefab's. A duplicate is reported once and the node is still kept, so later
            // entries are checked against it too.
            for (auto& sibling : out)
                if (sibling->name == node->name) {
                    Error(node->Path(), "duplicate object name " + Quote(node->name));
                    break;
                }
            out.push_back(std::move(node));
        }
    }

    // The prefab file's document, read once per scene; null with `why` set when it cannot be used.
    const json* LoadPrefab(const std::string& rel, std::string& why) {
        auto it = prefabs_.find(rel);
        // The returned pointer is held while nested prefabs are loaded and added to the same map.
        // That works because unordered_map keeps its elements in place when it grows; a container
        // that moves them would leave Build with a dangling pointer.
        if (it != prefabs_.end()) return &it->second;
        // Tested before the disk is touched. Two dots are refused anywhere in the name, so
        // "a..b.json" fails as well as "../b.json".
        if (rel.find("..") != std::string::npos || rel.empty() || rel[0] == '/') {
            why = "prefab " + Quote(rel) + " is outside the scene folder";
            return nullptr;
        }
        FileStamp stamp;
        std::string text;
        // The stamp is taken before the text is read. If the file changes in between, the plan
        // carries the older stamp and will not match the file later, whereas the other order could
        // pair old text with a new stamp.
        if (!StampFile(dir_ + "/" + rel, stamp) || !ReadWholeFile(dir_ + "/" + rel, text)) {
            why = "prefab " + Quote(rel) + " cannot be read";
            return nullptr;
        }
        if (std::string deep = JsonTooDeep(text); !deep.empty()) {
            why = "prefab " + Quote(rel) + ": " + deep;
            return nullptr;
        }
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            why = "prefab " + Quote(rel) + " is not valid JSON";
            return nullptr;
        }
        if (!j.is_object()) {
            why = "prefab " + Quote(rel) + " is not an object";
            return nullptr;
        }
        // Only a prefab that passed the checks above is stamped and kept. One that failed is read
        // again for the next instance, which then gets its own message.
        plan_.files.push_back(stamp);
        return &prefabs_.emplace(rel, std::move(j)).first->second;
    }

    // Stops the load at the first limit reached, saying which in one line.
    void Stop(const std::string& where, const std::string& what) {
        // The first limit wins. The flag makes the loops above return as the recursion unwinds, so
        // later limits add no further messages.
        if (tooMany_) return;
        tooMany_ = true;
        Error(where, what + "; the load stops here");
    }

    // Counts the text in a value (keys included) against the scene's limit; false once it is over.
    bool CountText(const json& v, const std::string& where) {
        // Uses its own stack instead of recursion and leaves the loop once the limit is passed.
        // The total runs on across calls, so a prefab used ten times is counted ten times. A value
        // {"a": "xyz"} adds 1 byte for the key and 3 for the string; numbers and booleans add
        // nothing.
        std::vector<const json*> todo = {&v};
        while (!todo.empty() && textBytes_ <= kMaxSceneTextBytes) {
            const json* x = todo.back();
            todo.pop_back();
            if (x->is_string()) {
                textBytes_ += x->get_ref<const std::string&>().size();
            } else if (x->is_object()) {
                for (auto it = x->begin(); it != x->end(); ++it) {
                    textBytes_ += it.key().size();
                    todo.push_back(&it.value());
                }
            } else if (x->is_array()) {
                for (const json& e : *x) todo.push_back(&e);
            }
        }
        if (textBytes_ <= kMaxSceneTextBytes) return true;
        Stop(where, "the scene expands to more than " + std::to_string(kMaxSceneTextBytes >> 20) +
                        " MB of text (prefabs included)");
        return false;
    }

    // A new plan node, counted against the scene's limit.
    std::unique_ptr<PlanNode> NewNode(const std::string& where) {
        // Counting comes before the test, so exactly kMaxSceneObjects nodes are allowed and the
        // next one stops the load.
        if (++objects_ > kMaxSceneObjects) {
            Stop(where, "the scene expands to more than " + std::to_string(kMaxSceneObjects) +
                            " objects (prefabs included)");
            return nullptr;
        }
        return std::make_unique<PlanNode>();
    }

    // Returns null when the entry is unusable, with the reason already recorded. The parent must
    // be set before Fill or ApplyInstance runs, because messages take the node's path through it.
    std::unique_ptr<PlanNode> Build(const json& j, PlanNode* parent, PlanNode* prefabRoot, int depth) {
        std::string parentPath = parent ? parent->Path() : std::string();
        if (!j.is_object()) {
            Error(parentPath, "an object entry must be a JSON object");
            return nullptr;
        }
        // Top-level entries have depth 0 and 32 is still accepted. A prefab costs an extra level:
        // for an instance at depth 0, the prefab's own children are at depth 2, while children
        // added by the instance are at depth 1.
        if (depth > 32) {
            // Said once: every leaf of a prefab bomb would say it again.
            Stop(parentPath, "objects or prefabs nested too deeply");
            return nullptr;
        }
        std::unique_ptr<PlanNode> node;
        if (j.contains("prefab")) {
            if (!j["prefab"].is_string()) {
                Error(parentPath + "/" + NameOf(j, "?"), "\"prefab\" must be a file name");
                return nullptr;
            }
            std::string rel = j["prefab"].get<std::string>();
            std::string where = parentPath + "/" + NameOf(j, rel);
            if (j.contains("name") && !j["name"].is_string()) {
                Error(parentPath, "the instance of prefab " + Quote(rel) + ": \"name\" must be a string, got " +
                                      JsonPreview(j["name"]));
                return nullptr;
            }
            std::string why;
            const json* prefab = LoadPrefab(rel, why);
            if (!prefab) {
                Error(where, why);
                return nullptr;
            }
            where = parentPath + "/" + NameOf(j, NameOf(*prefab, rel));
            // A prefab that includes itself, directly or through others, would never end.
            for (size_t i = 0; i < including_.size(); ++i)
                if (including_[i] == rel) {
                    // The chain starts at the earlier use of the same file. With x, a and b being
                    // read and b naming a, the message shows "a -> b -> a" and leaves out x.
                    std::string chain;
                    for (size_t k = i; k < including_.size(); ++k) chain += including_[k] + " -> ";
                    Error(where, "prefab " + Quote(rel) + " includes itself (" + chain + rel + ")");
                    return nullptr;
                }
            if (!prefab->contains("name") || !(*prefab)["name"].is_string()) {
                Error(where, "prefab " + Quote(rel) + ": \"name\" must be a string" +
                                 (prefab->contains("name") ? ", got " + JsonPreview((*prefab)["name"]) : std::string()));
                return nullptr;
            }
            node = NewNode(where);
            if (!node) return nullptr;
            node->parent = parent;
            // An instance is its own prefab root, and Fill passes that on to the nodes below it. A
            // prefab nested inside sets a new root for its own part.
            node->prefabRoot = node.get();
            // The file counts as being read only during Fill. Children added by ApplyInstance
            // belong to the file that holds the instance, so they may use the same prefab again
            // without being taken for a cycle.
            including_.push_back(rel);
            bool ok = Fill(*node, *prefab, depth + 1, true);
            including_.pop_back();
            // The instance's own members override the prefab's.
            if (!ok || !ApplyInstance(*node, j, depth)) return nullptr;
        } else {
            node = NewNode(parentPath + "/" + NameOf(j, "?"));
            if (!node) return nullptr;
            node->parent = parent;
            node->prefabRoot = prefabRoot;
            if (!Fill(*node, j, depth, false)) return nullptr;
        }
        return node;
    }

    bool ReadTransform(PlanNode& node, const json& t) {
        if (!t.is_object()) {
            Error(node.Path(), "\"transform\" must be an object");
            return false;
        }
        auto vec = [&](const char* key, Vec3& out) {
            if (!t.contains(key)) return;
            const json& v = t[key];
            // The size is tested before the elements, since reading past the end of a const array
            // is undefined. A vector that fails leaves `out` as it was.
            if (!v.is_array() || v.size() != 3 || !IsPlanFloat(v[0]) || !IsPlanFloat(v[1]) || !IsPlanFloat(v[2])) {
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
        if (t.contains("rotation")) {
            Vec3 e;
            vec("rotation", e);
            node.rotation = Quat::Euler(e.x, e.y, e.z);
        }
        return true;
    }

    // Appends to the node, so components listed on an instance follow those from its prefab. A bad
    // entry is reported and skipped; false means that the list is no array or that a limit was
    // reached.
    bool ReadComponents(PlanNode& node, const json& list) {
        if (!list.is_array()) {
            Error(node.Path(), "\"components\" must be an array");
            return false;
        }
        for (auto& c : list) {
            if (tooMany_) return false;
            // Entries are counted before they are checked, so malformed ones use up the limit too.
            if (++components_ > kMaxSceneComponents) {
                Stop(node.Path(), "the scene expands to more than " + std::to_string(kMaxSceneComponents) +
                                      " components (prefabs included)");
                return false;
            }
            if (!CountText(c, node.Path())) return false;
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
            // InstantiatePlan calls the factory without testing it, so a type that has none must
            // be refused here.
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
                    // The values are kept as raw JSON, which lets ApplyInstance replace single
                    // fields by name afterwards.
                    if (!it.value().is_object()) Error(node.Path(), typeName + ": \"fields\" must be an object");
                    else pc.fields = it.value();
                } else {
                    Error(node.Path(), typeName + ": unknown member " + Quote(it.key()));
                }
            }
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

    // `parentish` is the node being named; the message uses its parent's path because its own name
    // is not usable. '/' and ':' are reserved since override keys such as "Child/Path:Type" are
    // split on them.
    bool ValidName(const PlanNode& parentish, const std::string& name) {
        if (name.empty() || name.find('/') != std::string::npos || name.find(':') != std::string::npos ||
            name == "." || name == "..") {
            Error(parentish.parent ? parentish.parent->Path() : "",
                  "invalid object name " + Quote(name) + " (names are not empty and have no '/' or ':')");
            return false;
        }
        return true;
    }

    bool Fill(PlanNode& node, const json& j, int depth, bool fromPrefab) {
        if (!j.contains("name")) {
            Error(node.parent ? node.parent->Path() : "", "every object needs a \"name\"");
            return false;
        }
        if (!j["name"].is_string()) {
            Error(node.parent ? node.parent->Path() : "", "\"name\" must be a string, got " + JsonPreview(j["name"]));
            return false;
        }
        // The name is set ahead of the loop because json objects iterate in key order: "children"
        // and "components" come before "name", and their messages already need the node's path.
        node.name = j["name"].get<std::string>();
        if (!ValidName(node, node.name)) return false;
        for (auto& it : j.items()) {
            const std::string& k = it.key();
            if (tooMany_) return false;
            // Components and children are left out because ReadComponents and the nested Fill
            // calls count them piece by piece; counting them here too would add the same text
            // again at each level.
            if (k != "components" && k != "children" && !CountText(it.value(), node.Path())) return false;
            if (k == "name" || ReadPlacement(node, k, it.value())) continue;
            if (k == "components") {
                ReadComponents(node, it.value());
            } else if (k == "children") {
                BuildList(it.value(), &node, node.prefabRoot, node.children, depth + 1);
            } else if (!(fromPrefab && k == "prefab")) {
                Error(node.Path(), "unknown member " + Quote(k));
            }
        }
        return true;
    }

    // The members an object and a prefab instance share: its tag, whether it is shown, and its
    // placement. False when `k` is none of them.
    bool ReadPlacement(PlanNode& node, const std::string& k, const json& v) {
        // A known key with a bad value still gives true: the error is recorded, and false would
        // make the caller report an unknown member on top of it.
        if (k == "tag") {
            if (!v.is_string()) Error(node.Path(), "\"tag\" must be a string");
            else node.tag = v.get<std::string>();
        } else if (k == "active") {
            if (!v.is_boolean()) Error(node.Path(), "\"active\" must be true or false");
            else node.active = v.get<bool>();
        } else if (k == "transform") {
            ReadTransform(node, v);
        } else {
            return false;
        }
        return true;
    }

    // Runs after Fill, so what it sets replaces the prefab's values. Keys come in sorted order,
    // which puts "children" and "components" before "fields", so an override can also reach
    // objects and components that this same instance adds.
    bool ApplyInstance(PlanNode& node, const json& j, int depth) {
        for (auto& it : j.items()) {
            const std::string& k = it.key();
            if (tooMany_) return false;
            if (k == "prefab") continue;
            if (k != "components" && k != "children" && !CountText(it.value(), node.Path())) return false;
            if (k == "name") {
                // A non-string name is refused before the prefab is read (Build).
                if (!ValidName(node, it.value().get<std::string>())) return false;
                node.name = it.value().get<std::string>();
            } else if (ReadPlacement(node, k, it.value())) {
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
                    // Splits at the last colon: "Arm/Hand:Light" gives the path "Arm/Hand" and the
                    // type "Light", while plain "Light" has an empty path and means the instance's
                    // root.
                    size_t colon = key.rfind(':');
                    std::string rel = colon == std::string::npos ? "" : key.substr(0, colon);
                    std::string typeName = colon == std::string::npos ? key : key.substr(colon + 1);
                    PlanNode* target = rel.empty() ? &node : const_cast<PlanNode*>(FindRelative(&node, rel));
                    if (!target) {
                        Error(node.Path(), "prefab override: no object " + Quote(rel));
                        continue;
                    }
                    PlanComponent* pc = nullptr;
                    // The loop runs to the end, so if the object has two components of this type,
                    // the later one takes the override.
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
                        // A boolean "enabled" sets the component's own switch; with another kind
                        // of value the key is looked up as an ordinary field name.
                        if (f.key() == "enabled" && f.value().is_boolean()) {
                            pc->enabled = f.value().get<bool>();
                            continue;
                        }
                        if (!pc->type->Field(f.key())) {
                            Error(target->Path(), typeName + ": unknown field " + Quote(f.key()));
                            continue;
                        }
                        // Replaces the whole value, lists and records included, without merging.
                        // Fields that the override does not name keep what the prefab gave them.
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

    std::string dir_, display_;
    // This and the two references below belong to the caller and must outlive the parser.
    const Registry& registry_;
    ScenePlan& plan_;
    std::vector<std::string>& errors_;
    // Parsed documents by the name an entry gives, kept as long as this parser lives.
    std::unordered_map<std::string, json> prefabs_;
    std::vector<std::string> including_;  // the prefabs being read, outermost first
    int objects_ = 0;
    int components_ = 0;
    size_t textBytes_ = 0;
    bool tooMany_ = false;  // a limit was reached: nothing more is read
};


}  // namespace

// The plan and the error list are filled in place. After errors the plan may still hold the nodes
// that could be built, so check `errors` before using it.
void ReadSceneTree(const std::string& sceneDir, const std::string& text, const std::string& displayName,
                   const Registry& registry, ScenePlan& plan, std::vector<std::string>& errors) {
    Parser(sceneDir, displayName, registry, plan, errors).Run(text);
}

}  // namespace engine
