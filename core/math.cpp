#include "math.h"

#include <algorithm>

namespace engine {

Quat Quat::AxisAngle(const Vec3& axis, float degrees) {
    Vec3 n = axis.Normalized();
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

namespace {

// AxisAngle about an axis of unit length, which normalising leaves exactly as it is; a zero
// angle's sine is the (signed) zero itself and its cosine 1, as the library gives them.
Quat AboutUnitAxis(const Vec3& n, float degrees) {
    float h = degrees * kDegToRad * 0.5f;
    float s = h == 0 ? h : std::sin(h);
    float c = h == 0 ? 1.0f : std::cos(h);
    return {n.x * s, n.y * s, n.z * s, c};
}

}  // namespace

Quat Quat::Euler(float pitchDeg, float yawDeg, float rollDeg) {
    return AboutUnitAxis({0, 1, 0}, yawDeg) * AboutUnitAxis({1, 0, 0}, pitchDeg) *
           AboutUnitAxis({0, 0, 1}, rollDeg);
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): R = Ry * Rx * Rz.
    float sinPitch = 2.0f * (w * x - y * z);
    sinPitch = std::clamp(sinPitch, -1.0f, 1.0f);
    float pitch = std::asin(sinPitch);
    float yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
    float roll = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
    auto deg = [](float r) {
        float d = r / kDegToRad;
        return d < 0 ? d + 360.0f : d;
    };
    return {deg(pitch), deg(yaw), deg(roll)};
}

Quat Slerp(const Quat& a, const Quat& b0, float t) {
    t = Clamp01(t);
    Quat b = b0;
    float cosTheta = a.Dot(b);
    if (cosTheta < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    if (cosTheta > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(cosTheta);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

float Angle(const Quat& a, const Quat& b) {
    float d = std::min(std::fabs(a.Dot(b)), 1.0f);
    return 2.0f * std::acos(d) / kDegToRad;
}

}  // namespace engine
