#pragma once

#include <memory>
#include <vector>

#include "core/components.h"
#include "core/mesh.h"

namespace vehicle {
class CarController;
}

namespace vehicle {

// Tyre marks on the road and puffs of dust where the driven car's wheels slide (hard braking,
// a skid, a spin). The marks stay until `maxMarks` newer ones have replaced them.
class CarEffects : public engine::Component {
public:
    int maxMarks = 600;
    float markWidth = 0.2f;
    engine::Color markColor{0.06f, 0.06f, 0.07f, 0.6f};
    engine::Color dustColor{0.86f, 0.83f, 0.76f, 1};

    int markCount() const { return static_cast<int>(marks_.size()); }
    int dustCount() const { return static_cast<int>(dust_.size()); }
    void LateUpdate() override;
    void OnDisable() override;

private:
    struct Mark {
        engine::Vec3 a, b;  // a segment of the wheel's track
    };
    struct Puff {
        engine::Vec3 position, velocity;
        float age = 0, life = 1;
    };
    void Ensure();
    void Rebuild();
    // Writes mark `slot`'s quad (four corners, two triangles) into the marks' mesh data.
    void WriteMark(engine::MeshData& d, size_t slot, const Mark& m) const;

    std::vector<Mark> marks_;
    size_t nextMark_ = 0;
    // Marks changed since the mesh was last written: `changedMark_` alone, or all of them.
    bool marksChanged_ = false, allMarksChanged_ = false;
    size_t changedMark_ = 0;
    float markMeshWidth_ = -1;  // the width the mesh's quads were made with
    static constexpr size_t kMostDust = 160;  // puffs in the air at once, at most
    std::vector<Puff> dust_;
    engine::Vec3 last_[4];
    bool tracking_[4] = {false, false, false, false};
    float spawn_[4] = {0, 0, 0, 0};
    engine::Vec3 lastPosition_;
    bool haveLast_ = false;
    engine::Ref<CarController> car_;  // found once, not looked up every frame
    // The marks' and the dust's meshes, changed in place as marks are laid and puffs move.
    std::shared_ptr<engine::Mesh> markMesh_, dustMesh_;
    engine::Ref<engine::MeshRenderer> markRenderer_, dustRenderer_;
};

}  // namespace vehicle
