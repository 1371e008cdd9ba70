#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The game's folders include one another only one way: following the includes from any folder
// never leads back to it (the shared run state and saved keys live in gamestate/).
TEST(FolderDependencies, NoGameFolderDependsOnAnotherInACircle) {
    namespace fs = std::filesystem;
    const std::set<std::string> folders = {"gamestate", "services", "frontend", "garage", "gameplay"};
    std::map<std::string, std::map<std::string, std::string>> uses;  // folder -> folder -> a file that includes it
    for (const std::string& folder : folders) {
        fs::path dir = fs::path(CITYDRIVE_SOURCE_DIR) / "game" / folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("#include \"", 0) != 0) continue;
                if (line.rfind("#include \"game/", 0) != 0) continue;
                std::string target = line.substr(15, line.find('/', 15) - 15);
                if (target != folder && folders.count(target))
                    uses[folder].emplace(target, folder + "/" + entry.path().filename().string());
            }
        }
    }
    // A depth-first walk that reports the first circle found, with the file behind each step.
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<std::string(const std::string&)> visit = [&](const std::string& f) -> std::string {
        state[f] = 1;
        path.push_back(f);
        for (auto& [to, file] : uses[f]) {
            if (state[to] == 1) {
                std::string circle;
                for (size_t i = 0; i < path.size(); ++i) circle += path[i] + " -> ";
                return circle + to + " (" + file + ")";
            }
            if (state[to] == 0)
                if (std::string c = visit(to); !c.empty()) return c;
        }
        path.pop_back();
        state[f] = 2;
        return "";
    };
    std::string circle;
    for (const std::string& f : folders)
        if (circle.empty() && state[f] == 0) circle = visit(f);
    EXPECT_EQ(circle, "");
    // The neutral folder depends on no game folder at all.
    EXPECT_TRUE(uses["gamestate"].empty());
}

}  // namespace
