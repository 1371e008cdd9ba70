#pragma once

#include "core/components.h"
#include "core/object.h"

namespace vehicle {

class CarController;

// The sound of the car being driven, played through three audio sources of the scene: the engine
// note (its pitch and loudness follow speed and throttle), the tyres squealing when the car slides
// sideways or brakes hard at speed, and a thump on a hard knock. The car is `car` when set,
// else whichever car controller of the scene is switched on. It only sets the sources' fields
// and plays them; the sound output does the rest, so nothing here depends on a sound device.
class CarAudio : public engine::Component {
public:
    engine::Ref<engine::GameObject> car;
    engine::Ref<engine::AudioSource> engineSound, skidSound, thumpSound;
    // A knock that changes the car's speed by this much (m/s) is heard.
    float thumpThreshold = 2.5f;

    void Update() override;
    void OnDisable() override;

    // The engine's pitch (1 at idle) at a road speed and throttle (0..1): it rises with both.
    static float EnginePitch(float speedKmh, float throttle);
    // Loudness of the engine note, 0..1.
    static float EngineVolume(float speedKmh, float throttle);

private:
    CarController* Driven();
    void Silence();
    float sinceThump_ = 1;
    // The car found last; the scene is searched again only a few times a second while none is.
    engine::Ref<CarController> found_;
    long nextSearch_ = 0;
};

}  // namespace vehicle
