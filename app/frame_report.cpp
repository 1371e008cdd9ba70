/*
 * Collects what each frame cost and turns it into a JSON document of figures per scene. Samples
 * come in one at a time through Add, which files each under its scene's name, whole or, when
 * covered, as a bare count. Write then reduces the stored lists to percentiles, means and shares
 * without changing them, so the samples and the clear-frame times must be in before it is called.
 * Without a window, HeadlessSample builds the samples from the engine's own cost record.
 */
#include "app/frame_report.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace app {

FrameSample HeadlessSample(const engine::Engine& e, int frameInScene) {
    // The fields not set here keep their defaults: `covered` false, so Add stores the sample
    // whole, and `drawn` false, so Write leaves out the drawing figures.
    FrameSample s;
    s.engine = e.lastFrameCost();
    s.physics = s.engine.stepMs[static_cast<int>(engine::FrameStep::Physics)];
    // Logic is what is left of the wall time once physics is taken out: 5 ms with 2 ms of physics
    // gives 3. Held at zero so that a physics time above the total cannot turn the shares
    // negative.
    s.logic = std::max(0.0, s.engine.WallMs() - s.physics);
    s.cpuMs = s.engine.cpuMs;
    s.allocations = s.engine.allocations;
    s.frameInScene = frameInScene;
    s.quality = e.qualityLevel;
    return s;
}

void FrameReport::Add(const std::string& scene, const FrameSample& s) {
    if (s.covered)
        ++covered_[scene];
    else
        samples_[scene].push_back(s);
}

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

bool FrameReport::Write(const std::string& path, std::string& error) const {
    nlohmann::ordered_json doc;
    doc["renderer_note"] =
        "times in milliseconds; shares of the frame's measured work; fragments per window pixel "
        "from the GL's pipeline statistics (\"n/a\" where the driver keeps none)";
    doc["dropped_steps"] = droppedSteps_;
    // Zero here means that no set was recorded, since AddClearFrameMs keeps positive times only;
    // the ratio per scene is then left out too.
    const double clearFrameMs = Percentile(clearFrames_, 0.5);
    if (clearFrameMs > 0) {
        doc["clear_frame_ms"] = clearFrameMs;
        doc["clear_frame_sets"] = clearFrames_.size();
        // The first set alone (drawn as the first frame is shown), and how far the sets spread.
        doc["clear_frame_ms_first"] = clearFrames_.front();
        doc["clear_frame_ms_p10_p90"] = {Percentile(clearFrames_, 0.1), Percentile(clearFrames_, 0.9)};
    }
    if (firstFrameMs_ > 0) doc["first_frame_ms"] = firstFrameMs_;
    // The most memory the process has held (resident), where the system says (Linux).
    std::ifstream status("/proc/self/status");
    // A line such as "VmHWM: 204800 kB" gives 200: the offset 6 skips the label, and atof skips
    // blanks and stops at the unit. Where the file does not exist the loop never runs and the key
    // is absent.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) doc["peak_rss_mb"] = std::atof(line.c_str() + 6) / 1024.0;
    nlohmann::ordered_json scenes = nlohmann::ordered_json::object();
    // Only scenes without a single uncovered frame get their entry here; the loop below adds the
    // covered count to the others.
    for (auto& [name, count] : covered_)
        if (!samples_.count(name)) scenes[name] = {{"frames", 0}, {"frames_under_fullscreen_ad", count}};
    for (auto& [name, list] : samples_) {
        // The means divide by the list's size, and front() and back() need an element.
        if (list.empty()) continue;
        const double n = static_cast<double>(list.size());
        std::vector<double> totals, cpu;
        // Used as an accumulator for the four wall times alone, so that Total() gives the sum over
        // the scene.
        FrameSample sum;
        double steps[engine::kFrameStepCount] = {};
        for (auto& s : list) {
            totals.push_back(s.Total());
            cpu.push_back(s.cpuMs);
            sum.logic += s.logic;
            sum.physics += s.physics;
            sum.scene += s.scene;
            sum.ui += s.ui;
            for (int i = 0; i < engine::kFrameStepCount; ++i) steps[i] += s.engine.stepMs[i];
        }
        // With no time measured, dividing by 1 gives shares of 0 instead of NaN.
        double all = sum.Total() > 0 ? sum.Total() : 1;
        nlohmann::ordered_json j;
        j["frames"] = list.size();
        auto under = covered_.find(name);
        j["frames_under_fullscreen_ad"] = under == covered_.end() ? 0 : under->second;
        j["median_ms"] = Percentile(totals, 0.5);
        j["p95_ms"] = Percentile(totals, 0.95);
        j["p99_ms"] = Percentile(totals, 0.99);
        if (clearFrameMs > 0) j["p99_over_clear_frame"] = Percentile(totals, 0.99) / clearFrameMs;
        j["cpu_median_ms"] = Percentile(cpu, 0.5);
        j["cpu_p99_ms"] = Percentile(cpu, 0.99);
        j["share"] = {{"logic", sum.logic / all}, {"physics", sum.physics / all},
                      {"scene_draw", sum.scene / all}, {"ui_draw", sum.ui / all}};
        // Each step of the engine's frame, mean milliseconds.
        nlohmann::ordered_json stepJson = nlohmann::ordered_json::object();
        for (int i = 0; i < engine::kFrameStepCount; ++i)
            stepJson[engine::FrameStepName(static_cast<engine::FrameStep>(i))] = steps[i] / n;
        j["steps_ms"] = stepJson;
        // Heap allocations once the scene has settled (its first second left out).
        long settled = 0, allocations = 0, most = 0, withAny = 0, inEngine = 0, inDraw = 0;
        bool counted = true;
        for (auto& s : list) {
            // Tested before the settling check, so one uncounted frame anywhere in the list makes
            // the figures "n/a", and the sums that took in its -1 are not written.
            if (s.allocations < 0) counted = false;
            if (s.frameInScene < kSettleFrames) continue;
            ++settled;
            allocations += s.allocations;
            inEngine += s.engine.allocations;
            inDraw += s.drawAllocations;
            most = std::max(most, s.allocations);
            if (s.allocations > 0) ++withAny;
        }
        // When allocations were counted but no visit got past its first 60 frames, none of these
        // keys is written.
        if (!counted) {
            j["heap_allocations_per_frame"] = "n/a";
        } else if (settled > 0) {
            j["heap_allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(settled);
            j["heap_allocations_most_in_a_frame"] = most;
            j["frames_with_heap_allocations"] = withAny;
            // Of them, the engine's frame (the game's logic and physics) and, windowed, drawing.
            j["heap_allocations_per_frame_in_engine"] = static_cast<double>(inEngine) / static_cast<double>(settled);
            if (list.front().drawn)
                j["heap_allocations_per_frame_in_draw"] = static_cast<double>(inDraw) / static_cast<double>(settled);
        }
        if (list.front().drawn) {
            // What the whole UI costs: a frame with it against the same frame without it.
            double withoutUi = all - sum.ui;
            // With 10 ms in all and 2 ms of UI this is 10 / 8 = 1.25.
            j["ui_cost_ratio"] = withoutUi > 0 ? all / withoutUi : 0;
            // The world's draw calls (sky, shadow map and scene) and meshes drawn, on average.
            double calls = 0, meshes = 0, triangles = 0, fragments = 0, vertices = 0, primitives = 0;
            bool stats = true;
            for (auto& s : list) {
                calls += s.drawCalls, meshes += s.meshes, triangles += static_cast<double>(s.triangles);
                // One frame without statistics drops these three means for the whole scene, as
                // `stats` never turns true again. Draw calls, meshes and triangles are added above
                // this test, so they still cover every frame.
                if (s.fragments < 0 || s.pixels <= 0) stats = false;
                if (!stats) continue;
                // Divided by the frame's own window size before summing, so frames drawn at
                // different sizes can be averaged: 1843200 fragments at 1280x720 count as 2.
                fragments += s.fragments / static_cast<double>(s.pixels);
                vertices += s.vertices;
                primitives += s.primitives;
            }
            j["triangles"] = triangles / n;
            j["draw_calls"] = calls / n;
            j["meshes_drawn"] = meshes / n;
            if (stats) {
                j["fragments_per_pixel"] = fragments / n;
                j["vertex_invocations"] = vertices / n;
                j["primitives"] = primitives / n;
            } else {
                j["fragments_per_pixel"] = "n/a";
                j["vertex_invocations"] = "n/a";
                j["primitives"] = "n/a";
            }
            // A level is not averaged; the last frame's stands for the scene.
            j["quality"] = list.back().quality;
        }
        scenes[name] = j;
    }
    doc["scenes"] = scenes;
    // Opening replaces an earlier report but creates no folders, so a path into a missing folder
    // ends in the error below.
    std::ofstream f(path);
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    f << doc.dump(2) << "\n";
    return true;
}

}  // namespace app
