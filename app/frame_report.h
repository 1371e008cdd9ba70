#pragma once
// The frame report (--frame-report FILE): per scene visited, what its frames cost. Counts that
// come out the same on every run (fragments shaded, vertices, triangles, draw calls, heap
// allocations) beside the times, which move with the machine's load.

#include <map>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/frame_budget.h"

namespace app {

struct FrameSample {
    // Wall milliseconds: the game's logic and its physics steps (the engine's frame), then the
    // world and the UI drawn (windowed only).
    double logic = 0, physics = 0, scene = 0, ui = 0;
    // The main thread's CPU milliseconds over the same frame.
    double cpuMs = 0;
    // Heap allocations made over the frame; -1 where they are not counted. `drawAllocations`:
    // those of drawing it (windowed), the GL driver's own included.
    long allocations = 0, drawAllocations = 0;
    // Frames since this visit of the scene began (0 for its first).
    int frameInScene = 0;
    engine::FrameCost engine;
    bool drawn = false;  // windowed: the drawing figures below are the frame's
    int drawCalls = 0, meshes = 0, quality = 0;
    long triangles = 0;
    // From the GL's pipeline statistics, over the whole frame; -1 where the driver keeps none
    // (WebGL). `pixels`: the window's.
    double fragments = -1, vertices = -1, primitives = -1;
    long pixels = 0;
    bool covered = false;  // under a full-screen advertisement: the world was not drawn
    double Total() const { return logic + physics + scene + ui; }
};

class FrameReport {
public:
    // Frames under a full-screen advertisement are counted apart: the game stands still behind
    // it and draws no world, so they would flatter the figures of play.
    void Add(const std::string& scene, const FrameSample& s);
    // A set of frames that only clear the window (their median), drawn by the program once the
    // first frame is shown and again every so often through the run: the floor the frames' wall
    // times are divided by is the median of the sets, so it meets the same load as the frames.
    void AddClearFrameMs(double ms) {
        if (ms > 0) clearFrames_.push_back(ms);
    }
    // Start-up: milliseconds from the program's start to the end of its first drawn frame.
    void SetFirstFrameMs(double ms) { firstFrameMs_ = ms; }
    // Game steps the window's clock dropped rather than owe (more than four behind a frame).
    void SetDroppedSteps(long steps) { droppedSteps_ = steps; }
    bool Write(const std::string& path, std::string& error) const;

private:
    std::map<std::string, std::vector<FrameSample>> samples_;
    std::map<std::string, int> covered_;
    std::vector<double> clearFrames_;
    double firstFrameMs_ = 0;
    long droppedSteps_ = 0;
};

// Which frame of its scene's visit the engine's last one was: a new scene, or a new engine (the
// app restarted), starts a new visit.
class SceneVisit {
public:
    int Next(const engine::Engine& e) {
        if (e.activeScene() != scene_ || e.frameCount() < lastFrame_ || &e != engine_) {
            scene_ = e.activeScene();
            frames_ = 0;
            engine_ = &e;
        }
        lastFrame_ = e.frameCount();
        return frames_++;
    }

private:
    std::string scene_;
    const engine::Engine* engine_ = nullptr;
    long lastFrame_ = 0;
    int frames_ = 0;
};

// The figures of a headless frame: the engine's own.
FrameSample HeadlessSample(const engine::Engine& e, int frameInScene);

// Frames of a scene visit within its first second are left out of the allocation figures: a
// level builds what it keeps then.
constexpr int kSettleFrames = 60;

}  // namespace app
