/*
 * Turns the text of a scene into a checked plan and keeps finished plans for reuse. A parse reads
 * the tree through ReadSceneTree, then a Planner numbers every node and compiles each JSON field
 * into a typed value, with references stored as node and component indices. Mistakes are collected
 * in one error list, and a plan is handed out only if that list stays empty. ParseSceneFile puts a
 * cache in front of this, where an entry counts only while the stamps of all its files still
 * match. The cache and the list of forget callbacks share one mutex, which is not held while files
 * are read or callbacks run.
 */
#include "scene_plan.h"

#include "json_text.h"

#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace engine {

const std::string& PlanSceneName(const ScenePlan& plan) { return plan.name; }

// Answers false for a missing path and for anything but a regular file, such as a folder, and then
// leaves `out` untouched.
bool StampFile(const std::string& path, FileStamp& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.path = path;
    out.size = static_cast<std::uintmax_t>(st.st_size);
    // Seconds are widened to 64 bits before the multiplication so that it cannot overflow a
    // narrower time type. A time of 5 s and 20 ns becomes 5000000020.
    out.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// An empty file counts as a success with empty text: streaming nothing sets the fail bit on `ss`,
// not on `in`.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Walks down one name per step. For "B/C", the first pass takes "B" and moves `pos` to 2, and the
// second takes "C" and stops as no slash is left. An empty `rel` gives `base` itself, a trailing
// slash ("B/") gives the same node as "B", and a null `base` gives null.
const PlanNode* FindRelative(const PlanNode* base, const std::string& rel) {
    const PlanNode* cur = base;
    size_t pos = 0;
    while (cur && pos < rel.size()) {
        size_t next = rel.find('/', pos);
        std::string part = rel.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        const PlanNode* found = nullptr;
        for (auto& ch : cur->children)
            if (ch->name == part) found = ch.get();
        // A name that matches no child makes `cur` null, which ends the loop and becomes the
        // answer.
        cur = found;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return cur;
}

// Splits off the root's name and leaves the rest to FindRelative: "/A/B/C" looks for root "A",
// then for "B/C" below it. "/A" has no second slash, so the root itself is the answer. A path
// without a leading slash never resolves.
const PlanNode* ResolveAbsolute(const ScenePlan& plan, const std::string& path) {
    if (path.empty() || path[0] != '/') return nullptr;
    std::string rest = path.substr(1);
    size_t slash = rest.find('/');
    std::string head = rest.substr(0, slash);
    for (auto& r : plan.roots)
        if (r->name == head) return slash == std::string::npos ? r.get() : FindRelative(r.get(), rest.substr(slash + 1));
    return nullptr;
}

// Both "." and "./" mean the root of the prefab that `from` belongs to.
const PlanNode* ResolvePlanPath(const ScenePlan& plan, const PlanNode& from, const std::string& path) {
    if (path.rfind("./", 0) == 0 || path == ".") {
        const PlanNode* base = from.prefabRoot;
        std::string rest = path == "." ? "" : path.substr(2);
        // Outside a prefab there is no such root, so "./A/B" is looked up as "/A/B" from the
        // scene's roots.
        if (!base) return ResolveAbsolute(plan, "/" + rest);
        return rest.empty() ? base : FindRelative(base, rest);
    }
    return ResolveAbsolute(plan, path);
}

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Checks every field value of a read scene against its type, resolving each reference to the
// node (and component) it names, and keeps the result as typed values.
class Planner {
public:
    // Only the display name is copied. The plan, registry and error list are held by reference and
    // must outlive the Planner.
    Planner(ScenePlan& plan, const std::string& display, const Registry& registry, std::vector<std::string>& errors)
        : plan_(plan), display_(display), registry_(registry), errors_(errors) {}

    // Numbering has to finish before the first value is compiled, because a reference may point to
    // a node later in the tree and stores that node's index. The casts away from const are sound
    // since the nodes belong to the plan, which is held here as non-const.
    void Run() {
        plan_.nodes.clear();
        Number(plan_.roots);
        for (const PlanNode* cn : plan_.nodes) {
            auto* n = const_cast<PlanNode*>(cn);
            for (auto& pc : n->components) {
                pc.values.clear();
                // At most one value a field: the plan, kept for the run, holds no spare room.
                pc.values.reserve(pc.fields.size());
                for (auto& f : pc.fields.items()) {
                    const FieldInfo* fi = pc.type->Field(f.key());
                    // A key the component type does not know gives no value and adds no error at
                    // this point.
                    if (!fi) continue;
                    // Compile reads this list from the member instead of a parameter, so the
                    // objects inside a list field are held to the same requirements as a single
                    // object field. It is cleared again after each field so that nothing carries
                    // over.
                    required_ = fi->requiredComponents;
                    PlanField pf;
                    pf.field = fi;
                    if (Compile(*fi->type, f.value(), *n, pc.type->name + "." + f.key(), pf.value))
                        pc.values.push_back(std::move(pf));
                    required_.clear();
                }
                // The plan keeps the typed values only.
                pc.fields = nlohmann::json::object();
            }
        }
    }

private:
    // Depth first, a node before its children: root A with child B, followed by root C, get 0, 1
    // and 2. The index is the size of `nodes` before the push, so the vector must be empty when
    // the outermost call starts.
    void Number(std::vector<std::unique_ptr<PlanNode>>& nodes) {
        for (auto& n : nodes) {
            n->index = static_cast<int>(plan_.nodes.size());
            plan_.nodes.push_back(n.get());
            Number(n->children);
        }
    }

    void Error(const std::string& path, const std::string& what) {
        errors_.push_back(display_ + ": " + (path.empty() ? std::string() : path + ": ") + what);
    }

    const PlanNode* Resolve(const PlanNode& from, const std::string& path) { return ResolvePlanPath(plan_, from, path); }

    // The component on `node` that a reference "path:Type" (or just "path") means.
    int PickComponent(const PlanNode& node, const std::string& typeName, const TypeDesc* accept, std::string& why) {
        for (size_t i = 0; i < node.components.size(); ++i) {
            const PlanComponent& c = node.components[i];
            if (!typeName.empty() && c.type->name != typeName) continue;
            if (accept && accept->acceptsComponent) {
                // Fitting is tested on the type's prototype object, so a type without a prototype
                // cannot satisfy a field that has such a test.
                if (!c.type->prototype || !accept->acceptsComponent(c.type->prototype.get())) {
                    // A component asked for by name that does not fit is reported as such at once.
                    // Without a name the search just moves on to the next one.
                    if (!typeName.empty()) {
                        why = "component " + Quote(typeName) + " does not fit this field";
                        return -1;
                    }
                    continue;
                }
            }
            return static_cast<int>(i);
        }
        why = typeName.empty() ? "no fitting component on " + node.Path()
                               : "no component " + Quote(typeName) + " on " + node.Path();
        return -1;
    }

    // Splits at the last colon, so "./Door:Lock" gives "./Door" and "Lock", while "/A:B:Lock"
    // keeps "/A:B" as its path. With no colon, or with nothing after it, the type is empty, which
    // callers take as "any that fits".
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

    static bool IsInt32(const nlohmann::json& v) {
        // Unsigned values are compared as unsigned first. Read as a long long,
        // 18446744073709551615 would turn into -1 and pass the range test below. Here 2147483647
        // passes and 2147483648 does not.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
        return v.is_number_integer() && v.get<long long>() >= INT32_MIN && v.get<long long>() <= INT32_MAX;
    }

    // Checks `v` against `d`; on success fills `out` and answers true.
    bool Compile(const TypeDesc& d, const nlohmann::json& v, const PlanNode& node, const std::string& what,
                 PlanValue& out) {
        // `out` may be partly filled when the answer is false, so a caller may use it only after
        // true.
        out.kind = d.kind;
        auto bad = [&](const std::string& expected) {
            Error(node.Path(), what + ": expected " + expected + ", got " + JsonPreview(v));
            return false;
        };
        switch (d.kind) {
            case Kind::Int:
                if (!v.is_number_integer()) return bad("an integer");
                if (!IsInt32(v)) return bad("a 32-bit integer");
                out.i = v.get<int>();
                return true;
            case Kind::Float:
                // Whole numbers are accepted too: the test asks for any JSON number within float
                // range.
                if (!IsPlanFloat(v)) return bad("a number");
                out.f = v.get<float>();
                return true;
            case Kind::Bool:
                if (!v.is_boolean()) return bad("true or false");
                out.b = v.get<bool>();
                return true;
            case Kind::String:
                if (!v.is_string()) return bad("a string");
                out.s = v.get<std::string>();
                return true;
            case Kind::Color:
                if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return bad("a colour [r, g, b, a]");
                for (auto& x : v)
                    if (!IsPlanFloat(x)) return bad("a colour [r, g, b, a]");
                // The alpha may be left out and is then 1, so [1, 0, 0] becomes (1, 0, 0, 1).
                out.color = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                             v.size() > 3 ? v[3].get<float>() : 1.0f};
                return true;
            case Kind::Vec3:
                if (!v.is_array() || v.size() != 3 || !IsPlanFloat(v[0]) || !IsPlanFloat(v[1]) || !IsPlanFloat(v[2]))
                    return bad("a vector [x, y, z]");
                out.vec = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
                return true;
            case Kind::Object: {
                // Null is a valid "no object": the value is kept with its node at -1.
                if (v.is_null()) return true;
                if (!v.is_string()) return bad("an object path");
                const PlanNode* target = Resolve(node, v.get<std::string>());
                if (!target) {
                    Error(node.Path(), what + ": path " + Quote(v.get<std::string>()) + " not found");
                    return false;
                }
                bool ok = true;
                // Goes through all the needed components instead of stopping at the first one
                // missing, so each gets its own error.
                for (const std::string& need : required_)
                    if (!HasComponent(*target, need)) {
                        Error(node.Path(), what + ": " + target->Path() + " has no " + need + ", which this field needs");
                        ok = false;
                    }
                out.node = target->index;
                return ok;
            }
            case Kind::Component: {
                if (v.is_null()) return true;
                if (!v.is_string()) return bad("a component reference \"path:Type\"");
                std::string path, type, why;
                SplitRef(v.get<std::string>(), path, type);
                const PlanNode* target = Resolve(node, path);
                if (!target) {
                    Error(node.Path(), what + ": path " + Quote(path) + " not found");
                    return false;
                }
                // Checked before the search on the node, so that a misspelt type is told apart
                // from a known type the node lacks.
                if (!type.empty() && !registry_.Find(type)) {
                    Error(node.Path(), what + ": unknown component type " + Quote(type));
                    return false;
                }
                int index = PickComponent(*target, type, &d, why);
                if (index < 0) {
                    Error(node.Path(), what + ": " + why);
                    return false;
                }
                out.node = target->index;
                out.component = index;
                return true;
            }
            case Kind::List: {
                if (!v.is_array()) return bad("a list");
                bool ok = true;
                out.items.resize(v.size());
                // Compile stands to the left of `&& ok`, so it runs for every element even after
                // one has failed. The element's position is added to the name in messages, as in
                // "Type.field[2]".
                for (size_t i = 0; i < v.size(); ++i)
                    ok = Compile(*d.elem, v[i], node, what + "[" + std::to_string(i) + "]", out.items[i]) && ok;
                return ok;
            }
            case Kind::Record: {
                if (!d.record) {
                    Error(node.Path(), what + ": record type is not registered");
                    return false;
                }
                if (!v.is_object()) return bad("a " + d.record->name + " record");
                bool ok = true;
                // Goes on after a bad member, so one pass reports them all. Members the JSON
                // leaves out get no entry in `out.members`.
                for (auto& m : v.items()) {
                    const FieldInfo* fi = d.record->Field(m.key());
                    if (!fi) {
                        Error(node.Path(), what + ": " + d.record->name + " has no member " + Quote(m.key()));
                        ok = false;
                        continue;
                    }
                    PlanValue member;
                    if (Compile(*fi->type, m.value(), node, what + "." + m.key(), member))
                        out.members.push_back({fi, std::move(member)});
                    else
                        ok = false;
                }
                return ok;
            }
            case Kind::Binding: return CompileBinding(v, node, what, out);
        }
        // Reached only by a kind that has no case above.
        return false;
    }

    // Resolves a binding in steps: the target node, the component on it, the operation of that
    // component's type, then the argument. Each step needs the one before, so a failure there
    // returns at once.
    bool CompileBinding(const nlohmann::json& v, const PlanNode& node, const std::string& what, PlanValue& out) {
        if (!v.is_object() || !v.contains("target") || !v["target"].is_string() || !v.contains("op") ||
            !v["op"].is_string()) {
            Error(node.Path(), what + ": a binding is {\"target\": \"path:Type\", \"op\": \"name\"}");
            return false;
        }
        // An unknown member fails the binding in the end, but the remaining checks still run and
        // report their own mistakes.
        bool ok = true;
        for (auto& m : v.items())
            if (m.key() != "target" && m.key() != "op" && m.key() != "arg") {
                Error(node.Path(), what + ": unknown binding member " + Quote(m.key()));
                ok = false;
            }
        std::string path, type;
        SplitRef(v["target"].get<std::string>(), path, type);
        const PlanNode* target = Resolve(node, path);
        if (!target) {
            Error(node.Path(), what + ": path " + Quote(path) + " not found");
            return false;
        }
        std::string opName = v["op"].get<std::string>();
        int index = -1;
        for (size_t i = 0; i < target->components.size(); ++i) {
            const PlanComponent& c = target->components[i];
            // With a type given, the first component of that name is taken whether or not it has
            // the operation, and the check after the loop reports a missing one. Without a type,
            // components lacking the operation are passed over: for "/Door" and "Open", the first
            // component on /Door that has "Open" is chosen.
            if (!type.empty() && c.type->name != type) continue;
            if (type.empty() && !c.type->Op(opName)) continue;
            index = static_cast<int>(i);
            break;
        }
        if (index < 0) {
            Error(node.Path(), what + ": " +
                                   (type.empty() ? "no component with operation " + Quote(opName)
                                                 : "no component " + Quote(type)) +
                                   " on " + target->Path());
            return false;
        }
        const ComponentType* ct = target->components[static_cast<size_t>(index)].type;
        const OpInfo* op = ct->Op(opName);
        if (!op) {
            Error(node.Path(), what + ": " + ct->name + " has no operation " + Quote(opName));
            return false;
        }
        const nlohmann::json* arg = v.contains("arg") ? &v["arg"] : nullptr;
        bool argOk = true;
        switch (op->arg) {
            // An operation without an argument accepts a missing "arg" or a null one, but no other
            // value.
            case OpArg::Kind::None: argOk = !arg || arg->is_null(); break;
            case OpArg::Kind::Int:
                argOk = arg && IsInt32(*arg);
                if (argOk) out.i = arg->get<int>();
                break;
            case OpArg::Kind::Bool:
                argOk = arg && arg->is_boolean();
                if (argOk) out.b = arg->get<bool>();
                break;
            case OpArg::Kind::String:
                argOk = arg && arg->is_string();
                if (argOk) out.s = arg->get<std::string>();
                break;
            case OpArg::Kind::Object:
                // An explicit null is a valid "no object" and leaves `argNode` at -1. A missing
                // "arg" is not the same and falls through to the error.
                if (arg && arg->is_null()) break;
                if (const PlanNode* a = arg && arg->is_string() ? Resolve(node, arg->get<std::string>()) : nullptr)
                    out.argNode = a->index;
                else
                    argOk = false;
                break;
        }
        if (!argOk) {
            Error(node.Path(), what + ": wrong or missing argument for " + ct->name + "." + opName);
            return false;
        }
        out.node = target->index;
        out.component = index;
        out.op = op;
        return ok;
    }

    // A component type named `name`, or one derived from it, is on the node.
    bool HasComponent(const PlanNode& n, const std::string& name) const {
        const ComponentType* want = registry_.Find(name);
        for (auto& c : n.components) {
            if (c.type->name == name) return true;
            if (want && want->isInstance && c.type->prototype && want->isInstance(c.type->prototype.get())) return true;
        }
        return false;
    }

    ScenePlan& plan_;
    std::string display_;
    const Registry& registry_;
    std::vector<std::string>& errors_;
    std::vector<std::string> required_;  // what the object field being checked needs
};

// ---- the process-wide cache of plans ----

struct CachedPlan {
    std::shared_ptr<ScenePlan> plan;
    std::vector<FileStamp> files;  // the scene file, then every prefab it read
};

// Being function statics, the mutex and the containers below are made at first use, so they are
// ready even for a caller that runs during static initialisation. Hold this mutex for as long as a
// reference from Cache() or Forgetters() is in use.
std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, CachedPlan>& Cache() {
    static std::unordered_map<std::string, CachedPlan> c;
    return c;
}

// One file that is gone, is no longer a regular file or has any differing stamp member makes the
// whole list outdated.
bool StillCurrent(const std::vector<FileStamp>& files) {
    for (const FileStamp& f : files) {
        FileStamp now;
        if (!StampFile(f.path, now) || !(now == f)) return false;
    }
    return true;
}

SceneParseResult Plan(const std::string& sceneDir, const std::string& text, const std::string& displayName,
                      const Registry& registry) {
    SceneParseResult result;
    auto plan = std::make_shared<ScenePlan>();
    ReadSceneTree(sceneDir, text, displayName, registry, *plan, result.errors);
    // Values are checked even after structural errors, so one pass reports everything; but not in
    // a tree cut short by a limit, whose every copy of one bad value would be reported again.
    if (!plan->stopped) PlanFieldValues(*plan, displayName, registry, result.errors);
    // A single error of either stage withholds the plan, so a caller that gets one never has to
    // deal with a half-checked tree.
    if (result.errors.empty()) result.plan = plan;
    return result;
}

}  // namespace

// Meant to run once per tree: it empties each component's JSON fields when done, so a second run
// would clear the typed values and find nothing to refill them from.
void PlanFieldValues(ScenePlan& plan, const std::string& displayName, const Registry& registry,
                     std::vector<std::string>& errors) {
    Planner(plan, displayName, registry, errors).Run();
}

// Nothing is cached on this route, as the text comes without a file whose stamp could show a
// change.
SceneParseResult ParseSceneText(const std::string& sceneDir, const std::string& text,
                                const std::string& displayName, const Registry& registry) {
    return Plan(sceneDir, text, displayName, registry);
}

// Plans made with the process's own registry are kept, keyed by the file's path, and used again
// while the scene file and every prefab it read keep their size and modification time.
SceneParseResult ParseSceneFile(const std::string& sceneDir, const std::string& file,
                                const std::string& displayName, const Registry& registry) {
    const std::string path = sceneDir + "/" + file;
    // The cache key is the path alone and says nothing of the registry. Keeping plans from another
    // registry would hand one registry's types to users of the other.
    const bool cacheable = &registry == &GlobalRegistry();
    if (cacheable) {
        CachedPlan hit;
        {
            // The entry is copied out so that the lock is not held while the files are checked on
            // disk. The copied shared pointer keeps the plan alive even if another thread drops
            // the entry meanwhile.
            std::lock_guard<std::mutex> lock(CacheMutex());
            auto it = Cache().find(path);
            if (it != Cache().end()) hit = it->second;
        }
        if (hit.plan && StillCurrent(hit.files)) {
            SceneParseResult r;
            r.plan = hit.plan;
            return r;
        }
    }
    FileStamp stamp;
    std::string text;
    // The stamp is taken before the text is read, and this order matters. If the file changes in
    // between, the entry carries the older stamp, fails the next check and is read again. The
    // other way round, old text could be kept under the new stamp.
    if (!StampFile(path, stamp) || !ReadWholeFile(path, text)) {
        SceneParseResult r;
        r.errors.push_back(displayName + ": cannot be read");
        return r;
    }
    // Runs without the lock, so two threads that both miss may each plan the same scene. Both get
    // a valid result, and the later one stays in the cache.
    SceneParseResult result = Plan(sceneDir, text, displayName, registry);
    if (cacheable) {
        std::lock_guard<std::mutex> lock(CacheMutex());
        if (result.plan) {
            CachedPlan entry;
            entry.plan = result.plan;
            entry.files.push_back(stamp);
            entry.files.insert(entry.files.end(), result.plan->files.begin(), result.plan->files.end());
            Cache()[path] = std::move(entry);
        } else {
            // A scene that now has errors loses its earlier entry, so its outdated plan is not
            // kept in memory.
            Cache().erase(path);
        }
    }
    return result;
}

// Plans already handed out stay valid, since their holders share ownership of them.
void ClearSceneCache() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Cache().clear();
}

namespace {
std::vector<std::function<void()>>& Forgetters() {
    static std::vector<std::function<void()>> f;
    return f;
}
}  // namespace

// Nothing in this code removes a callback again, so `forget` and whatever it captures must stay
// usable for the rest of the process.
void KeepsForProcess(std::function<void()> forget) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Forgetters().push_back(std::move(forget));
}

// The callbacks are copied, not moved out, so a later call runs them again.
void ForgetEverythingKept() {
    ClearSceneCache();
    std::vector<std::function<void()>> forget;
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        forget = Forgetters();
    }
    // Called with the mutex released. It is not recursive, so a callback that itself clears the
    // scene cache or registers another callback would otherwise deadlock.
    for (auto& f : forget) f();
}

}  // namespace engine
