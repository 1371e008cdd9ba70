#pragma once
// Figures of a frame that come out the same on every run: heap allocations counted, and the
// main thread's own CPU time beside the wall clock.

#include <chrono>

namespace engine {

// Heap allocations (every operator new) made by the process since it started; -1 in a
// sanitizer's build, where they are not counted.
long HeapAllocations();
// CPU time the calling thread has used, in milliseconds (its share of the machine, not the clock).
double ThreadCpuMs();

// The steps of Engine::RunFrame, in the order they run.
enum class FrameStep { Queue, Load, Physics, Updates, Routines, DelayedCalls, LateUpdates, SceneChange, Store, Count };
constexpr int kFrameStepCount = static_cast<int>(FrameStep::Count);
// "queue", "load", "physics", "updates", "routines", "delayed_calls", "late_updates",
// "scene_change", "store".
const char* FrameStepName(FrameStep step);

// What one frame cost: wall milliseconds of each step, the main thread's CPU milliseconds over
// them all, and the heap allocations made meanwhile (-1 where they are not counted).
struct FrameCost {
    double stepMs[kFrameStepCount] = {};
    double cpuMs = 0;
    long allocations = 0;
    double WallMs() const {
        double t = 0;
        for (double m : stepMs) t += m;
        return t;
    }
};

// Adds the time from its making to its end to one step's figure.
class StepTimer {
public:
    StepTimer(FrameCost& cost, FrameStep step)
        : into_(cost.stepMs[static_cast<int>(step)]), start_(std::chrono::steady_clock::now()) {}
    ~StepTimer() { into_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count(); }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    double& into_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
