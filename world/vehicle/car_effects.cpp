/*
 * Turns the sliding of a car's wheels into flat dark quads on the ground and short-lived
 * translucent puffs. Each frame LateUpdate measures the car's motion, decides for each wheel
 * whether it slides, and adds to two stores: a ring of mark segments and a capped list of puffs.
 * Rebuild then writes those stores into two meshes, which Ensure's renderers must already exist to
 * show. The change flags set while laying marks tell Rebuild whether one quad or the whole mark
 * mesh needs writing, while the dust mesh is written anew whenever there are puffs.
 */
#include "world/vehicle/car_effects.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"

// Tyre marks and dust behind a car.
namespace vehicle {

using engine::MeshData;
using engine::Surface;
using engine::Vec3;

namespace {
constexpr float kDustAlpha = 0.3f;
}  // namespace

void CarEffects::Ensure() {
    if (markRenderer_ && dustRenderer_) return;
    // World-space meshes on an object of their own, so the marks stay where they were laid.
    engine::GameObject* holder = engine().CreateObject(gameObject().name + "Effects");
    engine::GameObject* marks = engine().CreateObject("TyreMarks", holder);
    auto* mr = marks->AddComponent<engine::MeshRenderer>();
    mr->color = markColor;
    mr->castShadows = false;
    markRenderer_ = mr;
    // Hidden until the first mark is laid: a renderer with no mesh built draws a unit box, which
    // stood at the world's origin, in the middle of the central junction.
    marks->SetActive(false);
    engine::GameObject* dust = engine().CreateObject("Dust", holder);
    auto* dr = dust->AddComponent<engine::MeshRenderer>();
    dr->color = dustColor;
    // Translucent, so the layers of a puff add up to a soft cloud.
    dr->color.a = std::min(dustColor.a, kDustAlpha);
    dr->castShadows = false;
    dustRenderer_ = dr;
}

// Forgetting the tracks makes each wheel start from a fresh point after re-enabling, instead of
// joining a mark to wherever it last slid.
void CarEffects::OnDisable() {
    for (bool& t : tracking_) t = false;
}

void CarEffects::LateUpdate() {
    CarController* car = car_.get();
    if (!car && (car = gameObject().GetComponent<CarController>())) car_ = car;
    float dt = engine().deltaTime();
    // A zero step must stop here, because the velocity below divides by dt.
    if (!car || dt <= 0) return;
    const bool driven = car->enabled();
    // A disabled car lays nothing new, but the frames go on until its last puffs have aged out.
    if (!driven && dust_.empty()) {
        for (bool& t : tracking_) t = false;
        return;
    }
    Ensure();
    // How much the whole car slides: sideways motion, or braking hard at speed.
    Vec3 right = transform().right(), fwd = transform().forward();
    Vec3 now = transform().position();
    // Velocity comes from the change in position, so the first frame has none to compare with and
    // counts as standing still.
    Vec3 velocity = haveLast_ ? (now - lastPosition_) / dt : Vec3{};
    lastPosition_ = now;
    haveLast_ = true;
    // A jump such as PlaceAt would read as an enormous speed; anything above 120 units a second is
    // taken as no motion, so it raises no slide or dust.
    if (velocity.Length() > 120) velocity = {};
    float sideways = std::fabs(velocity.Dot(right));
    float along = std::fabs(velocity.Dot(fwd));
    // Sideways speed up to 1.5 counts as no slide and 5.5 or more as a full one; 3.5 gives 0.5.
    float carSlide = engine::Clamp01((sideways - 1.5f) / 4.0f);
    // braking() is also true for throttle against the motion, so the brake itself is checked too.
    // The 0.6 lies above the 0.3 threshold below, so every grounded wheel then marks.
    if (car->braking() && along > 7 && car->CurrentControl().brake > 0.5f) carSlide = std::max(carSlide, 0.6f);
    for (int i = 0; i < CarController::kWheels; ++i) {
        bool grounded = driven && car->WheelGrounded(i);
        float slide = grounded ? std::max(car->WheelSlide(i), carSlide) : 0;
        // The small lift keeps the mark from lying in the same plane as the road.
        Vec3 contact = car->WheelContact(i) + Vec3{0, 0.025f, 0};
        if (slide < 0.3f || !grounded) {
            tracking_[i] = false;
            continue;
        }
        // The first sliding frame only notes a start point. A segment follows once the wheel is
        // more than 0.3 away, and its end becomes the next one's start, so the track is unbroken.
        if (!tracking_[i]) {
            tracking_[i] = true;
            last_[i] = contact;
        } else if (Distance(contact, last_[i]) > 0.3f) {
            Mark m{last_[i], contact};
            size_t slot = marks_.size();
            if (static_cast<int>(marks_.size()) < std::max(1, maxMarks)) {
                if (marks_.capacity() == 0) marks_.reserve(static_cast<size_t>(std::max(1, maxMarks)));
                marks_.push_back(m);
            } else {
                // Once full, the store is a ring: with 600 marks laid, the next overwrites slot 0,
                // the oldest, and nextMark_ moves to 1.
                slot = nextMark_;
                marks_[nextMark_] = m;
                nextMark_ = (nextMark_ + 1) % marks_.size();
            }
            // One mark a frame is the rule (a wheel lays one at most); a second one rewrites all.
            if (marksChanged_ && changedMark_ != slot) allMarksChanged_ = true;
            changedMark_ = slot;
            last_[i] = contact;
            marksChanged_ = true;
        }
        // Dust from the sliding wheels, more the faster they go.
        spawn_[i] += dt * 30 * slide * engine::Clamp01(along / 10 + sideways / 6);
        if (dust_.capacity() == 0) dust_.reserve(kMostDust);
        while (spawn_[i] >= 1 && dust_.size() < kMostDust) {
            spawn_[i] -= 1;
            Puff p;
            p.position = contact + Vec3{0, 0.1f, 0};
            // One random number sets drift, rise and life together, so the puffs that rise fastest
            // also last longest.
            float k = static_cast<float>(engine().RandomRange(0, 1000)) / 1000.0f;
            p.velocity = velocity * -0.08f + right * ((k - 0.5f) * 1.5f) + Vec3{0, 0.6f + k * 0.6f, 0};
            p.life = 0.8f + 0.6f * k;
            dust_.push_back(p);
        }
    }
    for (auto& p : dust_) {
        p.age += dt;
        p.position += p.velocity * dt;
        p.velocity = p.velocity * (1 - 1.5f * dt);
    }
    dust_.erase(std::remove_if(dust_.begin(), dust_.end(), [](const Puff& p) { return p.age >= p.life; }),
                dust_.end());
    Rebuild();
}

void CarEffects::WriteMark(engine::MeshData& d, size_t slot, const Mark& m) const {
    Vec3 dir = m.b - m.a;
    Vec3 side = Vec3{0, 1, 0}.Cross(dir).Normalized() * (markWidth * 0.5f);
    Vec3 q[4] = {m.a - side, m.a + side, m.b + side, m.b - side};
    // Corners are ordered to face up. For a track along +z, side points along +x and the cross
    // product's y is negative, so the order is reversed.
    if ((q[1] - q[0]).Cross(q[2] - q[0]).y < 0) std::reverse(q, q + 4);
    Vec3 n = (q[1] - q[0]).Cross(q[2] - q[0]);
    n = n.Length() > 1e-12f ? n.Normalized() : Vec3{0, 1, 0};
    const engine::Surface paint = engine::Painted();
    // A slot's place in the mesh is fixed, which lets one mark be rewritten alone: slot 5 owns
    // vertices 20 to 23 and indices 30 to 35.
    const size_t v0 = slot * 4, i0 = slot * 6;
    if (d.vertices.size() < v0 + 4) d.vertices.resize(v0 + 4);
    if (d.indices.size() < i0 + 6) d.indices.resize(i0 + 6);
    for (int k = 0; k < 4; ++k) {
        engine::MeshVertex& v = d.vertices[v0 + static_cast<size_t>(k)];
        v.px = q[k].x, v.py = q[k].y, v.pz = q[k].z;
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
        v.r = paint.color.r, v.g = paint.color.g, v.b = paint.color.b;
        v.paint = paint.paint;
        v.glow = paint.glow;
    }
    const auto base = static_cast<std::uint32_t>(v0);
    const std::uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    std::copy(quad, quad + 6, d.indices.begin() + static_cast<std::ptrdiff_t>(i0));
}

void CarEffects::Rebuild() {
    // The width is baked into the quads, so a new markWidth means rewriting them all. The starting
    // value of -1 makes the first call do so too.
    if (markMeshWidth_ != markWidth) {
        markMeshWidth_ = markWidth;
        allMarksChanged_ = marksChanged_ = true;
    }
    if (marksChanged_ && markRenderer_) {
        const size_t room = static_cast<size_t>(std::max(1, maxMarks));
        if (!markMesh_) markMesh_ = std::make_shared<engine::Mesh>(engine::MeshData{});
        markMesh_->Change([&](engine::MeshData& d) {
            if (d.vertices.capacity() < room * 4) d.vertices.reserve(room * 4);
            if (d.indices.capacity() < room * 6) d.indices.reserve(room * 6);
            if (allMarksChanged_) {
                d.vertices.clear();
                d.indices.clear();
                for (size_t k = 0; k < marks_.size(); ++k) WriteMark(d, k, marks_[k]);
            } else if (changedMark_ < marks_.size()) {
                WriteMark(d, changedMark_, marks_[changedMark_]);
            }
        });
        if (markRenderer_->generated != markMesh_) markRenderer_->generated = markMesh_;
        if (!markRenderer_->gameObject().activeSelf()) markRenderer_->gameObject().SetActive(true);
        marksChanged_ = allMarksChanged_ = false;
    }
    if (dustRenderer_) {
        // Hiding the object also covers the time before the first puff, when its renderer has no
        // mesh yet.
        if (dust_.empty()) {
            dustRenderer_->gameObject().SetActive(false);
            return;
        }
        dustRenderer_->gameObject().SetActive(true);
        // Each puff a few translucent discs facing the camera, one inside the other, so it is
        // dense in the middle and soft at the edge; it grows, then thins out layer by layer.
        Vec3 right{1, 0, 0}, up{0, 1, 0}, toward{0, 0, -1};
        engine::Camera* view = nullptr;
        engine().ForEachFound<engine::Camera>([&](engine::Camera* c) {
            // Among active cameras the one with the greatest depth wins; without any, the discs
            // face -z.
            if (c->isActiveAndEnabled() && (!view || c->depth > view->depth)) view = c;
        });
        if (view) {
            right = view->transform().right();
            up = view->transform().up();
            toward = -view->transform().forward();
        }
        constexpr int kSides = 8, kMostLayers = 3;
        constexpr float kLayers[kMostLayers] = {1.0f, 0.68f, 0.38f};
        if (!dustMesh_) {
            // Room for the most puffs there can be, made once.
            engine::MeshData room;
            room.vertices.reserve(static_cast<size_t>(kMostDust) * kMostLayers * kSides * 3);
            room.indices.reserve(static_cast<size_t>(kMostDust) * kMostLayers * kSides * 3);
            dustMesh_ = std::make_shared<engine::Mesh>(std::move(room));
        }
        dustMesh_->Change([&](engine::MeshData& out) {
            out.vertices.clear();
            out.indices.clear();
            auto corner = [&](const Vec3& at, float shade) {
                engine::MeshVertex v;
                v.px = at.x, v.py = at.y, v.pz = at.z;
                v.nx = toward.x, v.ny = toward.y, v.nz = toward.z;
                v.r = v.g = v.b = shade;
                v.paint = 1;
                v.glow = 0.45f;
                out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
                out.vertices.push_back(v);
            };
            for (const auto& p : dust_) {
                float t = p.age / p.life;
                // Puffs with age at or past life are already gone, so t stays below 1. The size
                // runs from 0.22 at birth through about 0.52 at half life, then shrinks towards 0.
                float size = (0.22f + 0.75f * t) * (1 - t * t * t);
                int layers = t < 0.45f ? 3 : t < 0.75f ? 2 : 1;
                for (int l = 0; l < layers; ++l) {
                    float r = size * kLayers[l], shade = 1 - 0.1f * t + 0.04f * l;
                    // Each inner disc sits slightly nearer the camera, so the layers do not share
                    // a plane.
                    Vec3 c = p.position + toward * (0.01f * l);
                    for (int k = 0; k < kSides; ++k) {
                        float a0 = 6.2831853f * k / kSides, a1 = 6.2831853f * (k + 1) / kSides;
                        Vec3 e0 = c + (right * std::cos(a0) + up * std::sin(a0)) * r;
                        Vec3 e1 = c + (right * std::cos(a1) + up * std::sin(a1)) * r;
                        // Swapping keeps each triangle wound towards the camera; with the default
                        // axes, right cross up points away from it, so the swap happens.
                        if ((e0 - c).Cross(e1 - c).Dot(toward) < 0) std::swap(e0, e1);
                        corner(c, shade);
                        corner(e0, shade);
                        corner(e1, shade);
                    }
                }
            }
        });
        if (dustRenderer_->generated != dustMesh_) dustRenderer_->generated = dustMesh_;
    }
}

}  // namespace vehicle
