// Every input a fuzzer once crashed on, replayed through its target in the ordinary test run;
// the real files the fuzzers start from go through too, so each target is known to work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "targets.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as the fuzzer stored them. A file that cannot be opened reads as an
// empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    // With an error code a missing folder gives an empty list instead of an exception, so a target
    // with no kept crashes passes.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    // Directory order is unspecified; sorting makes each run replay the files in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

const fuzz::Target& TargetNamed(const std::string& name) {
    for (const fuzz::Target& t : fuzz::kTargets)
        if (name == t.name) return t;
    // A misspelt name fails the test loudly instead of replaying nothing.
    throw std::runtime_error("no fuzz target " + name);
}

void Replay(const fuzz::Target& target, const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
        // Adds the file's path to any failure reported below.
        SCOPED_TRACE(f.string());
        const std::string bytes = Read(f);
        // The targets return 0 whatever they read; a broken rule shows as an abort or a sanitizer
        // report.
        EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

// The parameter is a target's name and also the name of its folder under regressions.
class FuzzRegressions : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzRegressions, KeptCrashInputsRunClean) {
    Replay(TargetNamed(GetParam()),
           FilesIn(fs::path(CITYDRIVE_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / GetParam()));
}

// This list is kept by hand: a target added to kTargets must be named here too. The names become
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions,
                         ::testing::Values("scene", "scenario", "loadout", "remote_config", "ad_network", "ghost", "tuning"),
                         [](const auto& info) { return std::string(info.param); });

// Scenario and ghost seeds are whole folders, so a file added there is replayed without a change
// here.
TEST(FuzzSeeds, TheRealFilesRunThroughEveryTarget) {
    const fs::path root = CITYDRIVE_SOURCE_DIR;
    Replay(TargetNamed("scene"), {root / "scenes" / "start.json", root / "scenes" / "mainmenu.json"});
    Replay(TargetNamed("scenario"), FilesIn(root / "tests" / "scenarios"));
    Replay(TargetNamed("remote_config"), {root / "config" / "remote_config.json"});
    Replay(TargetNamed("ad_network"), {root / "config" / "ad_network.json"});
    Replay(TargetNamed("tuning"), {root / "config" / "tuning.json"});
    Replay(TargetNamed("ghost"), FilesIn(root / "tests" / "fuzz" / "seeds" / "ghost"));
}

}  // namespace
