#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The source tree is laid out by dependency, lowest layer first. A folder may include its own
// files, any folder of a lower layer, and, within its layer, only the folders named below.
const std::vector<std::pair<std::string, int>> kLayers = {
    {"core", 0},
    {"servers/physics", 1}, {"servers/render", 1}, {"servers/sdk", 1},
    {"world/vehicle", 2}, {"world/character", 2}, {"world/traffic", 2}, {"world/city", 2},
    {"game/gamestate", 3}, {"game/services", 3}, {"game/frontend", 3}, {"game/garage", 3},
    {"game/gameplay", 3},
    {"app", 4},
};

// Sideways edges within one layer: traffic drives the vehicle package's cars; every game folder
// shares the run state and saved keys (gamestate) and reaches the advertising and analytics
// controllers (services); the menu's rim and text buttons and the gameplay scene's cars reach
// the garage's live loadout.
const std::set<std::pair<std::string, std::string>> kSideways = {
    {"world/traffic", "world/vehicle"},
    {"game/services", "game/gamestate"},
    {"game/frontend", "game/gamestate"}, {"game/frontend", "game/services"},
    {"game/frontend", "game/garage"},
    {"game/garage", "game/gamestate"}, {"game/garage", "game/services"},
    {"game/gameplay", "game/gamestate"}, {"game/gameplay", "game/services"},
    {"game/gameplay", "game/garage"},
};

struct Include {
    std::string file;    // the including file, from the source root
    int line;
    std::string target;  // what it names, from the source root
    bool system;         // <...>
};

// Every #include of every source file below the layered folders, quoted ones resolved from the
// including file's folder first (as the compiler does), then from the source root.
std::vector<Include> AllIncludes(const fs::path& root) {
    std::vector<Include> out;
    for (const auto& [folder, layer] : kLayers) {
        fs::path dir = root / folder;
        if (!fs::is_directory(dir)) {
            ADD_FAILURE() << "missing folder " << dir;
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            std::string file = folder + "/" + entry.path().filename().string();
            std::ifstream in(entry.path());
            std::string text;
            for (int n = 1; std::getline(in, text); ++n) {
                if (text.rfind("#include ", 0) != 0 || text.size() < 12) continue;
                char open = text[9];
                if (open != '"' && open != '<') continue;
                size_t end = text.find(open == '"' ? '"' : '>', 10);
                if (end == std::string::npos) continue;
                std::string name = text.substr(10, end - 10);
                if (open == '"' && fs::exists(dir / name))
                    name = fs::relative(fs::weakly_canonical(dir / name), fs::weakly_canonical(root)).string();
                out.push_back({file, n, name, open == '<'});
            }
        }
    }
    return out;
}

// The layered folder a path lies in, or "" for none (a system or third-party header).
std::string FolderOf(const std::string& path) {
    std::string best;
    for (const auto& entry : kLayers) {
        const std::string& folder = entry.first;
        if (path.rfind(folder + "/", 0) == 0 && folder.size() > best.size()) best = folder;
    }
    return best;
}

int LayerOf(const std::string& folder) {
    for (const auto& [f, layer] : kLayers)
        if (f == folder) return layer;
    return -1;
}

TEST(FolderDependencies, EveryIncludePointsDownALayerOrAlongANamedSidewaysEdge) {
    std::vector<std::string> wrong;
    for (const Include& inc : AllIncludes(CITYDRIVE_SOURCE_DIR)) {
        if (inc.system) continue;
        std::string from = FolderOf(inc.file), to = FolderOf(inc.target);
        if (to.empty() || from == to) continue;
        int a = LayerOf(from), b = LayerOf(to);
        if (b < a) continue;
        if (b == a && kSideways.count({from, to})) continue;
        wrong.push_back(inc.file + ":" + std::to_string(inc.line) + " includes " + inc.target +
                        (b > a ? " (a higher layer)" : " (across its layer)"));
    }
    EXPECT_TRUE(wrong.empty()) << [&] {
        std::string all;
        for (const std::string& w : wrong) all += "\n  " + w;
        return all;
    }();
}

TEST(FolderDependencies, TheSidewaysEdgesMakeNoCircle) {
    std::map<std::string, std::vector<std::string>> edges;
    for (const auto& [from, to] : kSideways) edges[from].push_back(to);
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::function<bool(const std::string&)> circle = [&](const std::string& f) {
        state[f] = 1;
        for (const std::string& to : edges[f])
            if (state[to] == 1 || (state[to] == 0 && circle(to))) return true;
        state[f] = 2;
        return false;
    };
    for (const auto& entry : edges) EXPECT_FALSE(state[entry.first] == 0 && circle(entry.first)) << entry.first;
    // The shared run state depends on no other game folder.
    EXPECT_TRUE(edges["game/gamestate"].empty());
}

// Folders whose files may still include each other in a circle (a header and the private header
// that serves it, or a registration file); every other folder's files depend one way, as its
// folders do.
const std::set<std::string> kFileCirclesAllowed = {"core", "servers/physics", "game/services"};

// The files of a folder (names such as "gamemanager.cpp").
std::set<std::string> FilesOf(const fs::path& root, const std::string& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".h" || ext == ".cpp") out.insert(entry.path().filename().string());
    }
    return out;
}

// The first circle among a folder's files, as "a -> b -> a"; "" for none. A file is a header with
// its source ("a.h" and "a.cpp" are "a"); a header with no source of its own whose name extends
// another file's ("scenario_detail.h" beside "scenario") is a part of that file, split off.
std::string FileCircle(const std::vector<Include>& includes, const std::string& folder,
                       const std::set<std::string>& files) {
    std::set<std::string> stems, sources;
    for (const std::string& f : files) {
        std::string stem = f.substr(0, f.rfind('.'));
        stems.insert(stem);
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0) sources.insert(stem);
    }
    auto unit = [&](const std::string& path) {
        std::string name = fs::path(path).filename().string();
        std::string stem = name.substr(0, name.rfind('.'));
        if (sources.count(stem)) return stem;
        std::string whole = stem;
        for (const std::string& other : stems)
            if (other != stem && stem.rfind(other + "_", 0) == 0 && (whole == stem || other.size() > whole.size()))
                whole = other;
        return whole;
    };
    std::map<std::string, std::set<std::string>> edges;
    for (const Include& inc : includes) {
        if (inc.system || FolderOf(inc.file) != folder || FolderOf(inc.target) != folder) continue;
        if (fs::path(inc.target).parent_path().string() != folder) continue;
        std::string from = unit(inc.file), to = unit(inc.target);
        if (from != to) edges[from].insert(to);
    }
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::string found;
    std::function<bool(const std::string&)> walk = [&](const std::string& f) {
        state[f] = 1;
        path.push_back(f);
        for (const std::string& to : edges[f]) {
            if (state[to] == 1) {
                for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it) found += *it + " -> ";
                found += to;
                return true;
            }
            if (state[to] == 0 && walk(to)) return true;
        }
        path.pop_back();
        state[f] = 2;
        return false;
    };
    for (const auto& entry : edges)
        if (state[entry.first] == 0 && walk(entry.first)) break;
    return found;
}

TEST(FolderDependencies, NoFileOfAFolderReachesBackToItselfThroughTheOthers) {
    const fs::path root = CITYDRIVE_SOURCE_DIR;
    const std::vector<Include> includes = AllIncludes(root);
    for (const auto& [folder, layer] : kLayers) {
        if (kFileCirclesAllowed.count(folder)) continue;
        EXPECT_EQ(FileCircle(includes, folder, FilesOf(root, folder)), "") << folder;
    }
    // The rule itself: a level component that reached back into the level's controller is found;
    // a split file's private header, included by its sources and including its header, is not.
    const std::vector<Include> circle = {
        {"game/gameplay/gamemanager.cpp", 1, "game/gameplay/level_components.h", false},
        {"game/gameplay/level_components.cpp", 1, "game/gameplay/gamemanager.h", false},
        {"game/gameplay/best_run.cpp", 1, "game/gameplay/best_run_parts.h", false},
        {"game/gameplay/best_run_parts.h", 1, "game/gameplay/best_run.h", false},
    };
    EXPECT_EQ(FileCircle(circle, "game/gameplay",
                         {"gamemanager.h", "gamemanager.cpp", "level_components.h", "level_components.cpp",
                          "best_run.h", "best_run.cpp", "best_run_parts.h"}),
              "gamemanager -> level_components -> gamemanager");
    EXPECT_EQ(FileCircle({circle[2], circle[3]}, "game/gameplay", {"best_run.h", "best_run.cpp", "best_run_parts.h"}),
              "");
}

// Where a file names Bullet: an include of its headers or a name of its own (btSomething), as
// "file:line: what". Comments count too, as a plain rule is easier to keep than a parser.
std::vector<std::string> BulletMentions(const fs::path& root, const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(root / file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        size_t open = text.rfind("#include <", 0) == 0 ? 10 : std::string::npos;
        if (open != std::string::npos) {
            std::string t = text.substr(open);
            if (t.rfind("bt", 0) == 0 || t.rfind("Bullet", 0) == 0 || t.rfind("LinearMath/", 0) == 0)
                out.push_back(file + ":" + std::to_string(n) + ": includes <" + t);
            continue;
        }
        for (size_t i = text.find("bt"); i != std::string::npos; i = text.find("bt", i + 2)) {
            bool wordStart = i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
            if (wordStart && i + 2 < text.size() && std::isupper(static_cast<unsigned char>(text[i + 2]))) {
                out.push_back(file + ":" + std::to_string(n) + ": names " + text.substr(i, 24));
                break;
            }
        }
    }
    return out;
}

// Bullet stays behind the physics server: nothing above it includes or names Bullet, and the
// server's public headers do not either (only its private header and sources may).
TEST(FolderDependencies, OnlyThePhysicsServerKnowsBullet) {
    const fs::path root = CITYDRIVE_SOURCE_DIR;
    std::vector<std::string> wrong;
    for (const auto& [folder, layer] : kLayers) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            std::string file = folder + "/" + entry.path().filename().string();
            if (folder == "servers/physics" && (ext == ".cpp" || file == "servers/physics/physics_internal.h"))
                continue;
            for (std::string& w : BulletMentions(root, file)) wrong.push_back(std::move(w));
        }
    }
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    // The rule itself: the server's own private header is found out.
    EXPECT_FALSE(BulletMentions(root, "servers/physics/physics_internal.h").empty());
}

}  // namespace
