/*
 * Turns the state of one car into the pitch, volume and play state of three audio sources, once
 * per frame. Update gets the car from Driven, then reads its revs, load, velocity, wheel contact
 * and brake. Without a driven car, or with a kinematic body, it stops the engine and skid sounds
 * instead, while a thump already started plays out.
 */
#include "world/vehicle/car_audio.h"
#include "world/vehicle/follow_camera.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"

namespace vehicle {

float CarAudio::EnginePitch(float rpm, float load) {
    // 3000 rpm at full load gives 3 * 1.04 = 3.12; negative revs give 0.
    return std::max(rpm, 0.0f) / 1000.0f * (1.0f + 0.04f * engine::Clamp01(load));
}

float CarAudio::EngineVolume(float revShare, float load) {
    // The weights add up to 1, so only full load at the red line reaches full volume; idling
    // unloaded gives 0.25.
    return engine::Clamp01(0.25f + 0.3f * engine::Clamp01(load) + 0.45f * engine::Clamp01(revShare));
}

namespace {

// Whether the player is with this car: where the scene has a follow camera, it is the car that
// camera follows while it is on (a car left running while the player walks is not heard).
bool WithThePlayer(engine::Engine& e, const CarController& c) {
    bool anyCamera = false;
    bool followed = e.FindFirst<FollowCamera>([&](FollowCamera* cam) {
        // Set before the test, so a camera that is switched off still counts and the car stays
        // unheard.
        anyCamera = true;
        return cam->isActiveAndEnabled() && cam->target.get() == &c.gameObject();
    }, true) != nullptr;
    return followed || !anyCamera;
}

}  // namespace

CarController* CarAudio::Driven() {
    // A set `car` is final: if its controller is missing or off, no search follows.
    if (car) {
        auto* c = car->GetComponent<CarController>();
        return c && c->isActiveAndEnabled() ? c : nullptr;
    }
    engine::Engine& e = engine();
    if (found_ && found_->isActiveAndEnabled() && WithThePlayer(e, *found_)) return found_.get();
    found_.reset();
    if (e.frameCount() < nextSearch_) return nullptr;
    // A search at frame 100 holds off the next until 106, even if the car it found is lost sooner.
    nextSearch_ = e.frameCount() + 6;
    CarController* c = e.FindFirst<CarController>([&](CarController* c) { return c->enabled() && WithThePlayer(e, *c); });
    if (c) found_ = c;
    return c;
}

void CarAudio::Silence() {
    if (engineSound && engineSound->isPlaying()) engineSound->Stop();
    if (skidSound && skidSound->isPlaying()) skidSound->Stop();
}

void CarAudio::OnDisable() { Silence(); }

void CarAudio::Update() {
    engine::Engine& e = engine();
    // No game time, no change: the output holds the sound while the world stands still.
    const float dt = e.deltaTime();
    if (dt <= 0) return;
    CarController* driven = Driven();
    physics::Rigidbody* body = driven ? driven->body() : nullptr;
    if (driven && !body) body = driven->gameObject().GetComponent<physics::Rigidbody>();
    if (!driven || !body || body->kinematic()) {
        Silence();
        // Taken and dropped, so a knock during silence does not thump later.
        if (body) body->TakeImpact();
        return;
    }
    float speed = driven->speedKmh();
    if (engineSound) {
        const Gearbox::Setup& setup = driven->gearbox().setup();
        // The floor of 1 avoids dividing by zero when idle and red line coincide.
        float revShare = (driven->rpm - setup.idleRpm) / std::max(setup.redlineRpm - setup.idleRpm, 1.0f);
        engineSound->pitch = EnginePitch(driven->rpm, driven->engineLoad());
        engineSound->volume = EngineVolume(revShare, driven->engineLoad());
        if (!engineSound->isPlaying()) engineSound->Play();
    }

    // Sliding: the sideways part of the car's motion while its wheels are on the ground.
    engine::Vec3 v = body->velocity();
    engine::Vec3 right = driven->transform().rotation() * engine::Vec3{1, 0, 0};
    float sideways = std::fabs(v.x * right.x + v.y * right.y + v.z * right.z);
    int grounded = 0;
    for (int i = 0; i < CarController::kWheels; ++i) grounded += driven->WheelGrounded(i) ? 1 : 0;
    // Sideways 3.5 m/s gives 0.5, and 5.5 or more gives 1.
    float slide = grounded >= 2 ? engine::Clamp01((sideways - 1.5f) / 4.0f) : 0.0f;
    if (driven->CurrentControl().brake > 0.5f && std::fabs(speed) > 25 && grounded >= 2) slide = std::max(slide, 0.5f);
    if (skidSound) {
        if (slide > 0.02f) {
            skidSound->volume = slide;
            skidSound->pitch = 0.9f + 0.2f * slide;
            if (!skidSound->isPlaying()) skidSound->Play();
        } else if (skidSound->isPlaying()) {
            skidSound->Stop();
        }
    }

    sinceThump_ += dt;
    float knock = body->TakeImpact();
    // The gap keeps a scraping contact from restarting the thump every frame.
    if (thumpSound && knock >= thumpThreshold && sinceThump_ > 0.25f) {
        thumpSound->volume = engine::Clamp01(0.3f + knock / 10.0f);
        thumpSound->Play();
        sinceThump_ = 0;
    }
}

}  // namespace vehicle
