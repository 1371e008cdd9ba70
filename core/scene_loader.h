#pragma once

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "math.h"

namespace engine {

class Engine;
class Registry;
struct ComponentType;

// A scene file read and checked, not yet turned into objects. Built on any thread.
struct ScenePlan;

struct SceneParseResult {
    std::shared_ptr<ScenePlan> plan;   // null when there were errors
    std::vector<std::string> errors;   // "scenes/x.json: /Path: what is wrong"
};

// Reads a scene file (and the prefabs it names), and checks every type, field, operation, path
// and value kind before anything is created. `displayName` prefixes every error message.
// A file's plan is kept for the process (with the global registry) and used again while the file
// and its prefabs keep their size and modification time, so a reload skips the reading.
SceneParseResult ParseSceneFile(const std::string& sceneDir, const std::string& file,
                                const std::string& displayName, const Registry& registry);
SceneParseResult ParseSceneText(const std::string& sceneDir, const std::string& text,
                                const std::string& displayName, const Registry& registry);

// Creates the plan's objects as new roots of `engine` (inactive until the engine activates them),
// with every field assigned. Returns the new roots in file order.
std::vector<class GameObject*> InstantiatePlan(const ScenePlan& plan, Engine& engine);

const std::string& PlanSceneName(const ScenePlan& plan);

// Forgets every kept plan (the next load of each scene reads its files again).
void ClearSceneCache();

// What else a load keeps for the process (a city's build, the traffic's lanes) registers how to
// forget it; ForgetEverythingKept forgets that and the plans, so the next load is a first one.
void KeepsForProcess(std::function<void()> forget);
void ForgetEverythingKept();

}  // namespace engine
