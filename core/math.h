#pragma once

#include <cmath>

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    bool operator==(const Vec3& o) const = default;

    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const { return std::sqrt(Dot(*this)); }
    Vec3 Normalized() const {
        float l = Length();
        return l > 1e-8f ? *this / l : Vec3{};
    }
    Vec3 Scaled(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
};

inline float Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }

// Rotation quaternion (x, y, z, w); identity by default.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static Quat AxisAngle(const Vec3& axis, float degrees);
    // Pitch about x, then yaw about the vertical axis, then roll about z, in degrees; applied to a
    // vector as roll first, then pitch, then yaw (the engine's Euler order y-x-z).
    static Quat Euler(float pitchDeg, float yawDeg, float rollDeg = 0);

    Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vec3 operator*(const Vec3& v) const {
        Vec3 q{x, y, z};
        Vec3 t = q.Cross(v) * 2.0f;
        return v + t * w + q.Cross(t);
    }
    Quat Inverse() const { return {-x, -y, -z, w}; }
    float Dot(const Quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    Quat Normalized() const {
        float l = std::sqrt(Dot(*this));
        return l > 1e-8f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
    }
    // Euler angles in degrees (pitch x, yaw y, roll z) of this rotation.
    Vec3 EulerAngles() const;
};

// Spherical interpolation; t is clamped to 0..1.
Quat Slerp(const Quat& a, const Quat& b, float t);
// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // Two colours count as equal when the squared distance of their components is below 1e-10.
    bool operator==(const Color& o) const {
        float dr = r - o.r, dg = g - o.g, db = b - o.b, da = a - o.a;
        return dr * dr + dg * dg + db * db + da * da < 1e-10f;
    }
};

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

}  // namespace engine
