/*
 * Describes the driving components to the engine's registry, pairing a string name with a pointer
 * to each listed member. The on-screen controls and the car model types are added through their
 * own functions first, then the car, its sound, the camera and the panel switcher through chained
 * calls here. Everything goes into the one registry passed in by reference.
 */
#include "world/vehicle/driving_register.h"

#include "world/vehicle/touch_controls.h"

#include "world/vehicle/car_audio.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"
#include "world/vehicle/driving_controls.h"
#include "world/vehicle/follow_camera.h"

namespace vehicle {

void register_driving_types(engine::Registry& r) {
    // Adds DrivingButton, SteeringWheel and TiltSteering; the panels that DrivingControls switches
    // are plain object references, so nothing here ties them to those types.
    register_touch_controls(r);
    register_car_model_types(r);
    using C = CarController;
    // The compiler checks the member pointers but not the strings, so a renamed member fails to
    // build here while a mistyped or swapped name does not.
    r.type<C>("CarController")
        .field("frontLeftWheel", &C::frontLeftWheel)
        .field("frontRightWheel", &C::frontRightWheel)
        .field("rearLeftWheel", &C::rearLeftWheel)
        .field("rearRightWheel", &C::rearRightWheel)
        .field("wheelRadius", &C::wheelRadius)
        .field("suspensionRestLength", &C::suspensionRestLength)
        .field("suspensionStiffness", &C::suspensionStiffness)
        .field("suspensionCompression", &C::suspensionCompression)
        .field("suspensionDamping", &C::suspensionDamping)
        .field("wheelFriction", &C::wheelFriction)
        .field("rollInfluence", &C::rollInfluence)
        .field("motorForce", &C::motorForce)
        .field("brakeForce", &C::brakeForce)
        .field("handbrakeForce", &C::handbrakeForce)
        .field("maxSteerAngle", &C::maxSteerAngle)
        .field("steerSpeed", &C::steerSpeed)
        .field("maxSpeed", &C::maxSpeed)
        .field("maxReverseSpeed", &C::maxReverseSpeed)
        .field("gears", &C::gears)
        .field("idleRpm", &C::idleRpm)
        .field("redlineRpm", &C::redlineRpm)
        .field("frontLeftWheelVisual", &C::frontLeftWheelVisual)
        .field("frontRightWheelVisual", &C::frontRightWheelVisual)
        .field("rearLeftWheelVisual", &C::rearLeftWheelVisual)
        .field("rearRightWheelVisual", &C::rearRightWheelVisual)
        .field("playerInput", &C::playerInput)
        .field("speed", &C::speed)
        .field("rpm", &C::rpm)
        .field("gear", &C::gear);
    r.type<CarAudio>("CarAudio")
        .field("car", &CarAudio::car)
        .field("engineSound", &CarAudio::engineSound)
        .field("skidSound", &CarAudio::skidSound)
        .field("thumpSound", &CarAudio::thumpSound)
        .field("thumpThreshold", &CarAudio::thumpThreshold);
    // Snap is registered as an operation beside the fields. The private snap_ flag can't be named
    // from here, so calling Snap is how a jump is requested through these entries.
    r.type<FollowCamera>("FollowCamera")
        .field("target", &FollowCamera::target)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("lookHeight", &FollowCamera::lookHeight)
        .field("smoothing", &FollowCamera::smoothing)
        .op("Snap", &FollowCamera::Snap);
    // A panel left unset is allowed: Apply skips null entries and still switches the others.
    r.type<DrivingControls>("DrivingControls")
        .field("touchPanel", &DrivingControls::touchPanel)
        .field("tiltPanel", &DrivingControls::tiltPanel)
        .field("wheelPanel", &DrivingControls::wheelPanel)
        .field("joystickPanel", &DrivingControls::joystickPanel);
}

}  // namespace vehicle
