#pragma once

#include "core/components.h"
#include "core/object.h"

namespace vehicle {

class CarController;

// The sound of the car being driven, played through three audio sources of the scene: the engine
// note (its pitch follows the engine's revs, so it climbs through each gear and drops at the
// shift; its loudness follows the revs and how hard the engine works), the tyres squealing when the car slides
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

    // The engine's pitch at these revs (1 at 1000 rpm), a little higher under load (0..1).
    static float EnginePitch(float rpm, float load);
    // Loudness of the engine note, 0..1: louder with the revs (share of idle to red line) and load.
    static float EngineVolume(float revShare, float load);

private:
    CarController* Driven();
    void Silence();
    float sinceThump_ = 1;
    // The car found last; the scene is searched again only a few times a second while none is.
    engine::Ref<CarController> found_;
    long nextSearch_ = 0;
};

}  // namespace vehicle
