#pragma once

#include <functional>

namespace engine {
class Engine;
}

// Latency counts in unscaled engine time: headless runs repeat, and a pause holds no request.
namespace sdk {

// Never runs `fn` inside the call, so a callback cannot re-enter the game code that asked.
void RunAfter(engine::Engine& engine, double seconds, std::function<void()> fn);

// The delay is chosen on the main thread, where service state can be read without a race.
void RunAfterChosenDelay(engine::Engine& engine, std::function<double(double requestTime)> delay,
                         std::function<void()> fn);

}  // namespace sdk
