#include "app/frame_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

nlohmann::json Written(const app::FrameReport& report) {
    test_support::TempDir dir("frame-report");
    std::string path = dir.path() + "/report.json", error;
    EXPECT_TRUE(report.Write(path, error)) << error;
    std::ifstream f(path);
    return nlohmann::json::parse(f);
}

// A scene's allocations are judged once it has settled: its first second (when a level builds
// what it keeps) is left out, and the engine's share is told apart from drawing's.
TEST(FrameReport, AllocationsCountOnlyOnceTheSceneHasSettled) {
    app::FrameReport report;
    for (int i = 0; i < app::kSettleFrames + 40; ++i) {
        app::FrameSample s;
        s.frameInScene = i;
        const bool settled = i >= app::kSettleFrames;
        s.engine.allocations = settled ? (i % 10 == 0 ? 3 : 0) : 500;
        s.drawAllocations = settled && i % 20 == 0 ? 1 : 0;
        s.allocations = s.engine.allocations + s.drawAllocations;
        s.drawn = true;
        s.pixels = 100;
        s.fragments = 150;
        report.Add("gameplay", s);
    }
    nlohmann::json j = Written(report)["scenes"]["gameplay"];
    // 40 settled frames: four with 3 in the engine, two of those with 1 more in drawing.
    EXPECT_DOUBLE_EQ(j["heap_allocations_per_frame"].get<double>(), 14.0 / 40);
    EXPECT_DOUBLE_EQ(j["heap_allocations_per_frame_in_engine"].get<double>(), 12.0 / 40);
    EXPECT_DOUBLE_EQ(j["heap_allocations_per_frame_in_draw"].get<double>(), 2.0 / 40);
    EXPECT_EQ(j["heap_allocations_most_in_a_frame"].get<long>(), 4);
    EXPECT_EQ(j["frames_with_heap_allocations"].get<long>(), 4);
    EXPECT_DOUBLE_EQ(j["fragments_per_pixel"].get<double>(), 1.5);
    EXPECT_EQ(j["steps_ms"].size(), static_cast<size_t>(engine::kFrameStepCount));
}

// Where a figure cannot be had it says so instead of showing a number: the GPU's counts where
// the driver keeps none (WebGL), allocations in a sanitizer's build.
TEST(FrameReport, FiguresThatCannotBeHadReadNotAvailable) {
    app::FrameReport report;
    for (int i = 0; i < app::kSettleFrames + 5; ++i) {
        app::FrameSample s;
        s.frameInScene = i;
        s.allocations = -1;
        s.drawn = true;
        s.pixels = 100;  // fragments stay -1: not counted
        report.Add("mainmenu", s);
    }
    nlohmann::json j = Written(report)["scenes"]["mainmenu"];
    EXPECT_EQ(j["fragments_per_pixel"], "n/a");
    EXPECT_EQ(j["vertex_invocations"], "n/a");
    EXPECT_EQ(j["heap_allocations_per_frame"], "n/a");
}

}  // namespace

// The floor under the wall times is the median of the clear-only sets drawn through the run, so
// one slow (or fast) set as the first frame showed does not swing the p99 over it.
TEST(FrameReport, TheClearFloorIsTheMedianOfItsSets) {
    app::FrameReport report;
    for (double ms : {4.0, 1.0, 1.2, 0.9, 1.1}) report.AddClearFrameMs(ms);
    report.AddClearFrameMs(0);  // a window that could not draw one: left out
    for (int i = 0; i < 100; ++i) {
        app::FrameSample s;
        s.logic = 11;
        report.Add("gameplay", s);
    }
    nlohmann::json j = Written(report);
    EXPECT_DOUBLE_EQ(j["clear_frame_ms"].get<double>(), 1.1);
    EXPECT_EQ(j["clear_frame_sets"].get<long>(), 5);
    EXPECT_DOUBLE_EQ(j["clear_frame_ms_first"].get<double>(), 4.0);
    EXPECT_DOUBLE_EQ(j["scenes"]["gameplay"]["p99_over_clear_frame"].get<double>(), 10.0);
}
