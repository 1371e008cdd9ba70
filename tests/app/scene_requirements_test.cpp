#include <gtest/gtest.h>

#include "app/game.h"
#include "core/registry.h"
#include "core/scene_loader.h"

namespace {

// A car slot without the parts the controllers drive is refused when the scene loads, not found
// out when the player gets in.
TEST(SceneRequirements, ACarSlotWithoutItsControllerIsRefused) {
    app::RegisterAllTypes();
    const char* scene = R"({"name": "gameplay", "objects": [
        {"name": "Cars", "children": [
            {"name": "ok", "components": [{"type": "Rigidbody"}, {"type": "CarController"}]},
            {"name": "bare", "components": [{"type": "Rigidbody"}]}]},
        {"name": "Manager", "components": [{"type": "gamemanager", "fields": {
            "torvane": "/Cars/ok", "hilux": "/Cars/bare"}}]}]})";
    engine::SceneParseResult r =
        engine::ParseSceneText("scenes", scene, "scenes/gameplay.json", engine::GlobalRegistry());
    EXPECT_FALSE(r.plan);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0],
              "scenes/gameplay.json: /Manager: gamemanager.hilux: /Cars/bare has no CarController, which this "
              "field needs");
}

}  // namespace
