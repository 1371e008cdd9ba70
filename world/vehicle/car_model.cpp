/*
 * Turns side outlines and a few sizes into car and wheel meshes, and animates the lamps and body
 * of a car that has a controller. CarModel's Awake checks the body outline, gets chassis, cabin
 * and light meshes under text keys made from the model's numbers and hands them to the renderers;
 * LateUpdate then reads the CarController to recolour the lamps and lean the body. WheelModel does
 * the same for one tyre or rim, and WearCarModel gives a renderer a whole car baked into one mesh.
 * Outline points keep the car's z in x and the height in y, which the slicing helpers rely on.
 */
#include "world/vehicle/car_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/engine.h"
#include "core/registry.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_face.h"

namespace vehicle {

using engine::Color;
using engine::MeshBuilder;
using engine::MeshData;
using engine::Placement;
using engine::Quat;
using engine::Surface;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265358979323846f;

const Color kGlass{0.114f, 0.165f, 0.227f, 1};
const Color kTyre{0.106f, 0.106f, 0.114f, 1};
const Color kArch{0.07f, 0.07f, 0.08f, 1};
const Color kChrome{0.81f, 0.83f, 0.84f, 1};
const Color kMirrorGlass{0.55f, 0.62f, 0.7f, 1};

// Colour of the lights: lit, then unlit.
const Color kBrakeLit{1.0f, 0.165f, 0.165f, 1};
const Color kBrakeOff{0.48f, 0.063f, 0.063f, 1};
const Color kReverseLit{1.0f, 1.0f, 0.95f, 1};
const Color kReverseOff{0.62f, 0.62f, 0.6f, 1};

// Starts inside out, so the first value taken in sets both ends and an extent that met nothing
// stays invalid. Callers test valid() before using lo and hi, which are otherwise huge numbers.
struct Extent {
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    bool valid() const { return lo <= hi; }
};

// Where a horizontal line at height y crosses the outline: the rearmost and frontmost z.
Extent ZAt(const std::vector<Vec3>& profile, float y) {
    Extent e;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3 &p = profile[i], &q = profile[(i + 1) % profile.size()];
        // An edge with both ends on the same side of the line is skipped, while one that only
        // touches it counts. Level edges are skipped to avoid dividing by zero; their end points
        // still come in through the neighbouring edges. An edge from (2, 0.5) to (1.8, 0.9) cut at
        // y 0.7 has t 0.5 and gives z 1.9.
        if ((p.y - y) * (q.y - y) > 0 || p.y == q.y) continue;
        float t = (y - p.y) / (q.y - p.y);
        float z = p.x + (q.x - p.x) * t;
        e.lo = std::min(e.lo, z), e.hi = std::max(e.hi, z);
    }
    return e;
}

// Where a vertical line at z crosses the outline: the lowest and highest y.
Extent YAt(const std::vector<Vec3>& profile, float z) {
    Extent e;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3 &p = profile[i], &q = profile[(i + 1) % profile.size()];
        // The same test turned by a quarter: upright edges are the ones that would divide by zero,
        // and their ends are found through the edges next to them.
        if ((p.x - z) * (q.x - z) > 0 || p.x == q.x) continue;
        float t = (z - p.x) / (q.x - p.x);
        float y = p.y + (q.y - p.y) * t;
        e.lo = std::min(e.lo, y), e.hi = std::max(e.hi, y);
    }
    return e;
}

// The outline's full span, in height when ys is true and along the car otherwise. An empty outline
// gives an invalid extent, which is how BuildChassis notices a car without a cabin.
Extent Range(const std::vector<Vec3>& profile, bool ys) {
    Extent e;
    for (const auto& p : profile) {
        float v = ys ? p.y : p.x;
        e.lo = std::min(e.lo, v), e.hi = std::max(e.hi, v);
    }
    return e;
}

// Three decimals make sizes that differ by less than a millimetre or so fall together in a key:
// 0.8751 and 0.8754 both become "0.875,". The comma keeps neighbouring numbers from running into
// each other.
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f,", v);
    return buf;
}

std::string ColourKey(const Color& c) { return Num(c.r) + Num(c.g) + Num(c.b); }

// The outline must be a polygon of at least three points with an area.
bool Usable(const std::vector<Vec3>& profile) {
    // The sum below is twice the enclosed area, signed by the winding, so fabs accepts outlines
    // drawn either way round. Points on one straight line sum to about zero and are refused, as
    // are infinite or NaN coordinates. The limit of 0.001 stands for an area of 0.0005.
    if (profile.size() < 3) return false;
    float area = 0;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3 &p = profile[i], &q = profile[(i + 1) % profile.size()];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        area += p.x * q.y - q.x * p.y;
    }
    return std::fabs(area) > 1e-3f;
}

// One step of a damped spring. The rate is updated first and the new rate moves the value, which
// stays stable at longer frames than using the old rate would. From rest at 0 with target 6, dt
// 0.02, stiffness 90 and damping 11, the acceleration is 540, the rate becomes 10.8 and the value
// 0.216.
float SpringTo(float& value, float& rate, float target, float dt, float stiffness, float damping) {
    float accel = stiffness * (target - value) - damping * rate;
    rate += accel * dt;
    value += rate * dt;
    return value;
}

}  // namespace

// Models with equal keys share a mesh, so a field that changes the geometry or a baked colour must
// be part of this text; otherwise a car could wear another's shape. The bars keep a point at the
// end of the body outline from reading as the first point of the cabin.
std::string CarModel::Key() const {
    std::string k;
    for (const auto& p : bodyProfile) k += Num(p.x) + Num(p.y);
    k += "|";
    for (const auto& p : cabinProfile) k += Num(p.x) + Num(p.y);
    k += "|" + Num(bodyWidth) + Num(cabinWidth) + Num(cabinTopWidth) + Num(bevel) +
         Num(wheelRadius) + Num(frontAxle) + Num(rearAxle) + Num(lightHeight) +
         Num(bumperHeight) + Num(bedLength) + (roofRails ? "r" : "-") + ColourKey(trimColor) +
         ColourKey(plateColor) + ColourKey(rearPlateColor) + "|" + headLights + "," + grille + "," + bumpers +
         "," + tailLights;
    return k;
}

// Measures the body outline once for all the face and tail builders, so lights and bumpers sit on
// the surface at their own heights even where the nose or tail slopes.
CarEnds CarModel::Ends() const {
    CarEnds at;
    const Extent span = Range(bodyProfile, false), height = Range(bodyProfile, true);
    at.halfWidth = bodyWidth * 0.5f;
    at.lightHeight = lightHeight;
    at.bumperHeight = bumperHeight;
    at.bottom = height.lo;
    at.trim = trimColor;
    Extent lights = ZAt(bodyProfile, lightHeight), bumper = ZAt(bodyProfile, bumperHeight);
    // A height above or below the whole outline crosses nothing; the car's full length then stands
    // in, so the parts are still placed at its ends.
    if (!lights.valid()) lights = span;
    if (!bumper.valid()) bumper = span;
    at.lightFront = lights.hi, at.lightRear = lights.lo;
    at.bumperFront = bumper.hi, at.bumperRear = bumper.lo;
    // The faces reach up to where the outline has leant back (or forward) by 4 cm.
    Extent front = YAt(bodyProfile, lights.hi - 0.04f), rear = YAt(bodyProfile, lights.lo + 0.04f);
    // With a bonnet edge running from (2, 0.7) to (1.9, 0.9) and lights at z 2, the cut is made at
    // z 1.96 and the front face ends at height 0.78. If the cut misses, the outline's top is used.
    at.frontTop = front.valid() ? front.hi : height.hi;
    at.rearTop = rear.valid() ? rear.hi : height.hi;
    return at;
}

MeshData CarModel::BuildChassis() const {
    MeshBuilder b;
    // An unusable outline yields an empty mesh, which WearCarModel reports as nothing to draw.
    if (!Usable(bodyProfile)) return b.Take();
    const float hw = bodyWidth * 0.5f;
    const Surface paint = engine::Painted();
    const Surface trim = engine::Fixed(trimColor);

    MeshBuilder::Extrusion body;
    body.profile = bodyProfile;
    body.halfWidth = hw;
    body.bevel = bevel;
    b.Extrude(body, paint, paint);

    const Extent span = Range(bodyProfile, false), height = Range(bodyProfile, true);
    const float bottom = height.lo;

    // Wheel arches: dark half rounds on each side around the wheels, cut at the body's bottom.
    for (float axle : {frontAxle, rearAxle})
        for (float side : {-1.0f, 1.0f}) {
            std::vector<Vec3> arch;
            // The arch is centred on a wheel standing on y 0 and leaves 7 cm around it. A wheel
            // radius of 0.33 gives r 0.4, and the highest of the ten points comes to about 0.72.
            const float r = wheelRadius + 0.07f;
            const int steps = 9;
            for (int i = 0; i <= steps; ++i) {
                float t = kPi * static_cast<float>(i) / steps;
                float y = std::max(bottom, wheelRadius + r * std::sin(t));
                // The 6 mm outside the body's side keep the dark shape from flickering against the
                // paint in the same plane.
                arch.push_back({side * (hw + 0.006f), y, axle + r * std::cos(t)});
            }
            if (arch.front().y >= bottom + r * 0.99f) continue;
            // Seen from outside: wound to face along ±x.
            std::vector<Vec3> ring = arch;
            Vec3 n = (ring[1] - ring[0]).Cross(ring[2] - ring[0]);
            // Both sides list their points from front to rear, so the same order that faces
            // outward on one side faces inward on the other and has to be turned round.
            if (n.x * side < 0) std::reverse(ring.begin(), ring.end());
            b.Polygon(ring, engine::Fixed(kArch));
        }

    // Sills between the arches.
    const float sillFront = frontAxle - wheelRadius - 0.12f, sillRear = rearAxle + wheelRadius + 0.12f;
    // A short wheelbase with large wheels can leave no room between the arches, and a sill of
    // negative length must not be built. Axles at 1.3 and -1.3 with radius 0.33 leave a sill from
    // -0.85 to 0.85.
    if (sillFront > sillRear)
        for (float side : {-1.0f, 1.0f})
            b.Box({side * (hw - 0.01f), bottom + 0.06f, (sillFront + sillRear) * 0.5f},
                  {0.06f, 0.12f, sillFront - sillRear}, trim, 0.02f);

    // The car's own face and tail: bumpers, grille and head lights.
    const CarEnds ends = Ends();
    BuildBumpers(b, bumpers, ends);
    BuildHeadLights(b, headLights, ends);
    BuildGrille(b, grille, ends);
    // Only the housings belong to the chassis mesh. The lamps come from BuildLights as meshes of
    // their own, so that ShowLights can recolour them without touching the body.
    BuildTailLights(b, tailLights, ends, TailPart::Housings);

    // Door seams and handles along the sides.
    Extent glassSpan = Range(cabinProfile, false);
    // The belt is the cabin's lowest point; without a cabin it falls back to the top of the body.
    const float belt = cabinProfile.empty() ? height.hi : Range(cabinProfile, true).lo;
    if (glassSpan.valid()) {
        float seams[3] = {glassSpan.hi - 0.05f, (glassSpan.lo + glassSpan.hi) * 0.5f, glassSpan.lo + 0.15f};
        int count = (glassSpan.hi - glassSpan.lo) > 1.7f ? 3 : 2;
        // Only the first count entries are used, so with two seams the middle one is moved to the
        // rear of the glass. A cabin from -0.6 to 0.8 gets seams at 0.75 and -0.5; one from -1.2
        // to 0.8 gets three, at 0.75, -0.2 and -1.05.
        if (count == 2) seams[1] = glassSpan.lo + 0.1f;
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < count; ++i) {
                Extent ys = YAt(bodyProfile, seams[i]);
                if (!ys.valid()) continue;
                // The seam stays 12 cm above the body's bottom and 4 cm below the belt or the
                // body's own top, whichever is lower. Where the outline is too shallow for that,
                // the seam and its handle are left out.
                float lo = std::max(ys.lo, bottom + 0.12f), hi = std::min(ys.hi, belt) - 0.04f;
                if (hi <= lo) continue;
                b.Box({side * (hw + 0.002f), (lo + hi) * 0.5f, seams[i]}, {0.012f, hi - lo, 0.012f},
                      engine::Fixed(kArch));
                // The last seam closes the rearmost door and has no handle of its own, so three
                // seams give two handles on each side.
                if (i + 1 < count)
                    b.Box({side * (hw + 0.01f), belt - 0.12f, seams[i] - 0.2f}, {0.03f, 0.035f, 0.14f},
                          trim, 0.01f);
            }
    }

    // The load bed of a pickup: an open box behind the cabin.
    if (bedLength > 0 && glassSpan.valid()) {
        // The bed stops 8 cm short of the body's rear end however long it is asked to be. With the
        // glass ending at -0.2 and the body at -2, a length of 1.5 reaches back to -1.75, while a
        // length of 2 is held at -1.92.
        float front = glassSpan.lo - 0.05f, back = std::max(span.lo + 0.08f, front - bedLength);
        // The height is sampled at the bed's middle only, and one flat dark panel is laid there,
        // so the outline should be level along the bed.
        Extent deck = YAt(bodyProfile, (front + back) * 0.5f);
        if (deck.valid())
            b.Box({0, deck.hi + 0.004f, (front + back) * 0.5f}, {bodyWidth - 0.16f, 0.012f, front - back},
                  engine::Fixed({0.12f, 0.12f, 0.13f, 1}));
    }

    // Number plates where the plate objects stand.
    for (const auto& ref : plates) {
        engine::GameObject* plate = ref.get();
        if (!plate) continue;
        // The plate objects may hang anywhere in the hierarchy, so their world positions are
        // brought into the car's frame. The sign of z then tells front from rear and picks the
        // colour.
        Vec3 at = transform().InverseTransformPoint(plate->transform.position());
        bool rear = at.z < 0;
        // The backing is moved 12 mm towards the car's middle, about half its depth, so that its
        // outer face lies at the plate object's own position.
        b.Box(at - Vec3{0, 0, rear ? -0.012f : 0.012f}, {0.52f, 0.13f, 0.025f},
              engine::Fixed(rear ? rearPlateColor : plateColor), 0.008f);
    }
    return b.Take();
}

// Builds the glasshouse in the same frame as the chassis: the tapered shell first, then the parts
// set on it, and last a pass over the finished vertices that tints the glass.
MeshData CarModel::BuildCabin() const {
    MeshBuilder b;
    if (!Usable(cabinProfile)) return b.Take();
    const Surface paint = engine::Painted();
    const Surface glass{kGlass, 0, 0.12f};
    const Extent ys = Range(cabinProfile, true), zs = Range(cabinProfile, false);
    const float roof = ys.hi, belt = ys.lo;
    MeshBuilder::Extrusion e;
    e.profile = cabinProfile;
    e.halfWidth = cabinWidth * 0.5f;
    e.topHalfWidth = cabinTopWidth * 0.5f;
    e.baseY = belt;
    e.topY = roof;
    e.bevel = bevel * 0.8f;
    e.windowFrame = 0.07f;
    e.window = glass;
    // Roof edges are painted; the windscreen and rear window are glass.
    for (size_t i = 0; i < cabinProfile.size(); ++i) {
        const Vec3 &p = cabinProfile[i], &q = cabinProfile[(i + 1) % cabinProfile.size()];
        // Surfaces are pushed in outline order, one per edge from point i to the next. An edge is
        // painted only if both its ends lie near the roof or both near the belt; a windscreen has
        // one end at each and so becomes glass.
        bool top = p.y > roof - 0.06f && q.y > roof - 0.06f;
        bool base = p.y < belt + 0.02f && q.y < belt + 0.02f;
        e.edgeSurfaces.push_back(top || base ? paint : glass);
    }
    b.Extrude(e, paint, paint);

    // The cabin's half width at a height, following the taper given to the extrusion; parts placed
    // by it would sink into the glass or float off it if the two differed. With half widths of 0.8
    // at the belt and 0.6 at the roof, halfway up gives 0.7. The lower limit on the height avoids
    // a division by zero for a flat cabin.
    auto halfAt = [&](float y) {
        float t = engine::Clamp01((y - belt) / std::max(roof - belt, 0.01f));
        return e.halfWidth + (e.topHalfWidth - e.halfWidth) * t;
    };
    // The middle pillar, over the side glass.
    const float length = zs.hi - zs.lo;
    // A short cabin has a single side window and needs no pillar to divide it.
    if (length > 1.2f) {
        float z = zs.lo + length * 0.5f;
        Extent at = YAt(cabinProfile, z);
        if (at.valid())
            for (float side : {-1.0f, 1.0f}) {
                float lo = at.lo + 0.02f, hi = at.hi - 0.04f;
                // Using the half width at each end leans the pillar with the glass, and the extra
                // 1.5 cm keeps it in front of the pane.
                std::vector<Vec3> q{{side * (halfAt(lo) + 0.015f), lo, z - 0.05f},
                                    {side * (halfAt(lo) + 0.015f), lo, z + 0.05f},
                                    {side * (halfAt(hi) + 0.015f), hi, z + 0.05f},
                                    {side * (halfAt(hi) + 0.015f), hi, z - 0.05f}};
                Vec3 n = (q[1] - q[0]).Cross(q[2] - q[0]);
                // The point order is the same for both sides, so one of them is reversed to face
                // outward, as with the wheel arches.
                if (n.x * side < 0) std::reverse(q.begin(), q.end());
                b.Polygon(q, paint);
            }
    }
    // Door mirrors at the foot of the windscreen pillars.
    Extent atBelt = ZAt(cabinProfile, belt + 0.1f);
    if (atBelt.valid())
        for (float side : {-1.0f, 1.0f}) {
            Vec3 c{side * (e.halfWidth + 0.13f), belt + 0.1f, atBelt.hi - 0.18f};
            b.Box(c, {0.17f, 0.12f, 0.1f}, paint, 0.025f);
            // The housing is 10 cm deep, so its rear face lies 5 cm behind the centre; the glass
            // sits just past that, where the driver sees it.
            b.Box(c + Vec3{0, 0, -0.052f}, {0.14f, 0.09f, 0.01f}, engine::Fixed(kMirrorGlass));
            // The stalk is offset against side, back towards the door, to bridge the gap between
            // mirror and cabin.
            b.Box(c + Vec3{-side * 0.1f, -0.02f, 0.01f}, {0.06f, 0.04f, 0.06f}, engine::Fixed(trimColor));
        }
    // A bright strip under the side windows, so the glass stands apart from any paint.
    {
        // Just above the painted frame at the window's foot. The strip is 22 cm shorter than the
        // cabin at this height, and the check below keeps it from shrinking to less than about 18
        // cm.
        const float y = belt + e.windowFrame + 0.006f;
        Extent along = ZAt(cabinProfile, y);
        if (along.valid() && along.hi - along.lo > 0.4f)
            for (float side : {-1.0f, 1.0f})
                b.Box({side * (halfAt(y) + 0.02f), y, (along.lo + along.hi) * 0.5f},
                      {0.012f, 0.03f, along.hi - along.lo - 0.22f}, engine::Fixed(kChrome));
    }
    // Roof rails over the flat of the roof, standing on it on three feet each.
    if (roofRails) {
        // Cut 3 cm under the top, because a slightly domed roof may touch its highest level at one
        // point only and would give no length.
        Extent flat = ZAt(cabinProfile, roof - 0.03f);
        if (flat.valid() && flat.hi - flat.lo > 0.6f) {
            const float front = flat.hi - 0.12f, back = flat.lo + 0.12f;
            const float x = e.topHalfWidth - 0.12f;
            auto roofAt = [&](float z) {
                Extent at = YAt(cabinProfile, z);
                return at.valid() ? at.hi : roof;
            };
            // The rail is straight, so its height comes from the lower of its two ends, and the
            // feet make up the difference to the roof.
            const float railY = std::min(roofAt(front), roofAt(back)) + 0.065f;
            const Surface rail = engine::Fixed(trimColor), foot = engine::Fixed(kArch);
            for (float side : {-1.0f, 1.0f}) {
                b.Box({side * x, railY, (front + back) * 0.5f}, {0.045f, 0.035f, front - back}, rail, 0.012f);
                for (float z : {front - 0.04f, (front + back) * 0.5f, back + 0.04f}) {
                    // Each foot starts 1 cm inside the roof so no gap shows where the surface
                    // curves. Under a rail at 1.465, a roof height of 1.42 gives a foot from 1.41
                    // that is 0.055 tall.
                    float base = roofAt(z) - 0.01f;
                    b.Box({side * x, (base + railY) * 0.5f, z}, {0.05f, railY - base, 0.08f}, foot);
                }
            }
        }
    }
    MeshData out = b.Take();
    // Glass catches the sky: lighter towards the top of each pane.
    const Color sky{0.62f, 0.78f, 0.92f, 1};
    for (auto& v : out.vertices) {
        // Glass is recognised by its exact colour and glow and by having no paint share. Another
        // cabin part given the very same values would be tinted as well, so those values must stay
        // unique to the glass.
        if (v.paint != 0 || v.glow != glass.glow || v.r != kGlass.r || v.g != kGlass.g || v.b != kGlass.b) continue;
        float t = engine::Clamp01((v.py - belt) / std::max(roof - belt, 0.01f));
        // Squaring t keeps the lower glass dark: halfway up it takes 15 percent of the sky colour,
        // at the roof 60 percent.
        float k = 0.6f * t * t;
        v.r += (sky.r - v.r) * k, v.g += (sky.g - v.g) * k, v.b += (sky.b - v.b) * k;
    }
    return out;
}

// Shape only: the renderer's colour, set by ShowLights, decides whether these lamps look lit.
MeshData CarModel::BuildLights(bool brake) const {
    MeshBuilder b;
    if (!Usable(bodyProfile)) return b.Take();
    BuildTailLights(b, tailLights, Ends(), brake ? TailPart::Brake : TailPart::Reverse);
    return b.Take();
}

// BuildChassis adds a backing at each plate object, so their positions join the key; otherwise two
// cars of one shape with plates in different places would share a mesh.
std::shared_ptr<const engine::Mesh> CarModel::ChassisMesh() {
    std::string where;
    for (const auto& ref : plates)
        if (engine::GameObject* plate = ref.get()) {
            Vec3 at = transform().InverseTransformPoint(plate->transform.position());
            where += Num(at.x) + Num(at.y) + Num(at.z);
        }
    return engine().meshes().GetOrBuild("car.chassis:" + Key() + where, [&] { return BuildChassis(); });
}

std::shared_ptr<const engine::Mesh> CarModel::CabinMesh() {
    return engine().meshes().GetOrBuild("car.cabin:" + Key(), [&] { return BuildCabin(); });
}

// The whole car as one mesh with its wheels included. The prefix keeps the detailed and the plain
// version apart, as both come from the same key.
std::shared_ptr<const engine::Mesh> CarModel::WholeMesh(bool plain) {
    return engine().meshes().GetOrBuild((plain ? "car.whole.plain:" : "car.whole:") + Key(), [&] {
        MeshBuilder b;
        b.Append(BuildChassis());
        b.Append(BuildCabin());
        Surface brakeOff = engine::Fixed(kBrakeOff), reverseOff = engine::Fixed(kReverseOff);
        // A merged mesh has no separate lamp renderers to recolour, so the unlit colours are baked
        // in here.
        b.Append(BuildLights(true), &brakeOff);
        b.Append(BuildLights(false), &reverseOff);
        WheelModel tyre, rim;
        tyre.radius = rim.radius = wheelRadius;
        rim.style = "steel";
        // Slightly under the tyre's bore of 0.64 of the radius, so the rim fits inside: a 0.33
        // wheel has a rim of about 0.205 in a bore of about 0.211.
        rim.radius = wheelRadius * 0.62f;
        // The wheels stand 8 cm inside the body's sides: a body 1.75 wide puts their centres at
        // 0.795.
        const float track = bodyWidth * 0.5f - 0.08f;
        for (float axle : {frontAxle, rearAxle})
            for (float side : {-1.0f, 1.0f}) {
                tyre.side = rim.side = side;
                // What is appended next is moved to this wheel. The centre lies one radius up, so
                // the tyre touches y 0.
                b.SetPlacement({{side * track, wheelRadius, axle}, {}, {1, 1, 1}});
                if (plain) {
                    // A tyre and the disc of its rim: the wheel's outline is what shows from afar.
                    b.Append(tyre.BuildPlain());
                    b.CylinderX({side * (tyre.width * 0.5f + 0.002f), 0, 0}, rim.radius, 0.004f, 8,
                                engine::Fixed(rim.color));
                } else {
                    b.Append(tyre.Build());
                    b.Append(rim.Build());
                }
            }
        return b.Take();
    });
}

void CarModel::Awake() {
    // The flag is set before the outline is checked, so a bad outline is warned about once and not
    // tried again.
    if (built_) return;
    built_ = true;
    if (!Usable(bodyProfile)) {
        // An empty outline counts as a car without a built body and passes silently; only points
        // that form no area are worth a warning.
        if (!bodyProfile.empty())
            engine().log().Warning("CarModel on " + gameObject().Path() +
                                   ": bodyProfile is no outline (three or more points round an area); "
                                   "the body is not built");
        return;
    }
    const std::pair<const std::string*, bool (*)(const std::string&)> styles[] = {
        {&headLights, KnownHeadLights}, {&grille, KnownGrille}, {&bumpers, KnownBumpers}, {&tailLights, KnownTailLights}};
    for (const auto& [style, known] : styles)
        if (!known(*style))
            engine().log().Warning("CarModel on " + gameObject().Path() + ": no style \"" + *style +
                                   "\"; the plain one is built");
    if (auto* r = chassis.get()) r->generated = ChassisMesh();
    if (auto* r = cabin.get()) r->generated = CabinMesh();
    brakeMesh_ = engine().meshes().GetOrBuild("car.brake:" + Key(), [&] { return BuildLights(true); });
    reverseMesh_ = engine().meshes().GetOrBuild("car.reverse:" + Key(), [&] { return BuildLights(false); });
    if (auto* r = brakeLights.get()) r->generated = brakeMesh_;
    if (auto* r = reverseLights.get()) r->generated = reverseMesh_;
    // Runs after the meshes are handed out, so the lamps start in their unlit colours and not in
    // whatever the renderers held.
    ShowLights(false, false);
}

void CarModel::ShowLights(bool brake, bool reverse) {
    // Called each frame, so it leaves when nothing changed. lightsShown_ lets the very first call
    // through, when both flags still match their starting values.
    if (lightsShown_ && brake == brakeLit_ && reverse == reverseLit_) return;
    lightsShown_ = true;
    brakeLit_ = brake, reverseLit_ = reverse;
    if (auto* r = brakeLights.get()) {
        r->color = brake ? kBrakeLit : kBrakeOff;
        // The brake lamps double as tail lights and keep a faint glow when unlit; the reversing
        // lamps go fully dark.
        r->glow = brake ? 1.0f : 0.25f;
        r->castShadows = false;
    }
    if (auto* r = reverseLights.get()) {
        r->color = reverse ? kReverseLit : kReverseOff;
        r->glow = reverse ? 1.0f : 0.0f;
        r->castShadows = false;
    }
}

void CarModel::LateUpdate() {
    CarController* car = car_.get();
    // Looked up until a controller is found and then kept. A model without one shows its meshes
    // and has no lamp or lean updates.
    if (!car && (car = gameObject().GetComponent<CarController>())) car_ = car;
    if (!car) return;
    // Comes before the checks for a leaning body and a running clock, so the lamps stay right
    // without either.
    ShowLights(car->braking(), car->reversing());

    engine::GameObject* leaning = body.get();
    float dt = engine().deltaTime();
    if (!leaning || dt <= 0) return;
    // The body's own acceleration, in the car's frame, leans it on its springs.
    Vec3 pos = transform().position();
    // One position gives no speed, so the first frame only records where the car is.
    if (!haveLast_) {
        lastPosition_ = pos;
        lastVelocity_ = {};
        haveLast_ = true;
        return;
    }
    // Acceleration is taken from two successive differences of position: going from 20 to 19.9 m/s
    // within 0.02 s reads as -5 m/s². The check on dt above keeps both divisions valid.
    Vec3 velocity = (pos - lastPosition_) / dt;
    Vec3 accel = (velocity - lastVelocity_) / dt;
    lastPosition_ = pos;
    // The jump itself is stored too, so the frame after a teleport shows an equally false change
    // back to normal speed; the limit on acceleration below drops that one as well.
    lastVelocity_ = velocity;
    // A teleport (a reset, a respawn) is no acceleration the body feels.
    if (velocity.Length() > 120 || accel.Length() > 60) accel = {};
    Vec3 local = transform().rotation().Inverse() * accel;
    const float g = 9.81f;
    bool grounded = false;
    for (int i = 0; i < CarController::kWheels; ++i) grounded = grounded || car->WheelGrounded(i);
    // The lean is measured in shares of gravity: braking at 4.905 m/s² with a bodyPitch of 4 asks
    // for a pitch of 2. With no wheel on the ground the target is 0, and the body settles level in
    // flight.
    float targetPitch = grounded ? engine::Clamp(-local.z / g * bodyPitch, -6, 6) : 0;
    float targetRoll = grounded ? engine::Clamp(local.x / g * bodyRoll, -8, 8) : 0;
    // The angles chase their targets through springs instead of jumping to them. Both are damped a
    // little below critical, so the body swings slightly past its target and comes back.
    SpringTo(pitch_, pitchRate_, targetPitch, dt, 90, 11);
    SpringTo(roll_, rollRate_, targetRoll, dt, 70, 9);
    // Written whole each frame, so any other local rotation given to this object is lost. Only the
    // visible body turns, not the car's own transform.
    leaning->transform.localRotation = Quat::Euler(pitch_, 0, roll_);
}

// Holds the fields that Build reads, so wheels of equal looks share one mesh while left and right
// ones, differing in side, each get their own.
std::string WheelModel::Key() const {
    return "wheel:" + style + ":" + Num(radius) + Num(width) + Num(side) + std::to_string(spokes) +
           ColourKey(color) + ColourKey(accent);
}

MeshData WheelModel::Build() const {
    MeshBuilder b;
    const int segments = 18;
    const float s = side < 0 ? -1.0f : 1.0f;
    // The floor of 5 cm keeps a zero or negative size from the prefab from turning the shapes
    // inside out.
    const float r = std::max(radius, 0.05f), w = std::max(width, 0.05f);
    if (style == "tyre") {
        // Tread with chamfered shoulders and a dark sidewall ring; the rim sits in the bore.
        b.TubeX({0, 0, 0}, r * 0.64f, r * 0.93f, w, segments, engine::Fixed(kTyre));
        b.TubeX({0, 0, 0}, r * 0.9f, r, w * 0.82f, segments, engine::Fixed(kTyre));
        // Closes the bore towards the car's middle (-s is inward), so one cannot look through the
        // wheel behind the rim.
        b.CylinderX({-s * w * 0.3f, 0, 0}, r * 0.64f, w * 0.35f, segments, engine::Fixed(kArch));
        return b.Take();
    }
    // Rims: drawn for a right-hand wheel, mirrored for a left one.
    b.SetPlacement({{}, {}, {s, 1, 1}});
    const float face = w * 0.5f - 0.03f;  // the outer face of the rim, just inside the tyre wall
    const float rr = r;                   // the rim's radius (the tyre's bore)
    const Surface main = engine::Fixed(color), second = engine::Fixed(accent);
    // Adds one spoke: a box standing up from the axle, turned by angle in degrees and moved out to
    // x. The box is made in a builder of its own because the turn is applied when it is appended.
    // The placement is set back to the plain mirrored one afterwards, or the hub that follows
    // would take the last spoke's turn and offset.
    auto spokeBox = [&](float angle, float innerR, float outerR, float thick, float depth,
                        const Surface& surf, float x) {
        float mid = (innerR + outerR) * 0.5f;
        Placement p;
        p.scale = {s, 1, 1};
        p.rotation = Quat::AxisAngle({1, 0, 0}, angle);
        MeshBuilder part;
        part.Box({0, mid, 0}, {depth, outerR - innerR, thick}, surf, 0.008f);
        b.SetPlacement({{x * s, 0, 0}, p.rotation, {s, 1, 1}});
        b.Append(part.data());
        b.SetPlacement({{}, {}, {s, 1, 1}});
    };
    if (style == "steel") {
        // A dished disc, a ring of round holes, a domed cap.
        b.CylinderX({face - 0.03f, 0, 0}, rr, 0.05f, segments, main);
        b.TubeX({face, 0, 0}, rr * 0.86f, rr, 0.04f, segments, main);
        const int holes = std::max(4, spokes);
        for (int i = 0; i < holes; ++i) {
            float a = 360.0f * static_cast<float>(i) / holes;
            float t = a * engine::kDegToRad;
            // The holes are not cut: thin discs in the accent colour lie on the face, evenly
            // spaced. Five of them stand 72 degrees apart at 0.6 of the radius.
            b.CylinderX({face - 0.002f, rr * 0.6f * std::cos(t), rr * 0.6f * std::sin(t)}, rr * 0.12f, 0.012f,
                        8, second);
        }
        b.CylinderX({face + 0.005f, 0, 0}, rr * 0.3f, 0.03f, 12, engine::Fixed(kChrome));
    } else if (style == "sport") {
        // Dark barrel, broad spokes and a coloured centre ring.
        b.CylinderX({face - 0.07f, 0, 0}, rr, 0.03f, segments, engine::Fixed(kArch));
        b.TubeX({face, 0, 0}, rr * 0.9f, rr, 0.035f, segments, main);
        // The spokes start inside the centre ring (0.2 against 0.28) and end inside the outer ring
        // (0.92 against 0.9), which hides both their ends.
        for (int i = 0; i < std::max(3, spokes); ++i)
            spokeBox(360.0f * static_cast<float>(i) / std::max(3, spokes), rr * 0.2f, rr * 0.92f,
                     rr * 0.34f, 0.035f, main, face - 0.01f);
        b.CylinderX({face + 0.005f, 0, 0}, rr * 0.28f, 0.04f, 12, second);
    } else if (style == "spokes") {
        // Many thin spokes between a polished lip and a small hub.
        b.CylinderX({face - 0.07f, 0, 0}, rr, 0.03f, segments, engine::Fixed(kArch));
        b.TubeX({face, 0, 0}, rr * 0.84f, rr, 0.045f, segments, main);
        for (int i = 0; i < std::max(6, spokes); ++i)
            spokeBox(360.0f * static_cast<float>(i) / std::max(6, spokes) + 9, rr * 0.15f, rr * 0.86f,
                     rr * 0.09f, 0.03f, main, face - 0.015f);
        b.CylinderX({face + 0.003f, 0, 0}, rr * 0.2f, 0.04f, 10, second);
    } else {
        // "chrome": a bright dish with a star of twin spokes.
        b.CylinderX({face - 0.05f, 0, 0}, rr, 0.03f, segments, second);
        b.TubeX({face, 0, 0}, rr * 0.88f, rr, 0.04f, segments, main);
        int arms = std::max(3, spokes);
        for (int i = 0; i < arms; ++i) {
            float a = 360.0f * static_cast<float>(i) / arms;
            // Each arm is a pair 6 degrees either side of its angle: with five arms the second
            // pair lies at 66 and 78 degrees.
            spokeBox(a - 6, rr * 0.25f, rr * 0.9f, rr * 0.12f, 0.03f, main, face - 0.01f);
            spokeBox(a + 6, rr * 0.25f, rr * 0.9f, rr * 0.12f, 0.03f, main, face - 0.01f);
        }
        b.CylinderX({face + 0.004f, 0, 0}, rr * 0.3f, 0.04f, 12, main);
    }
    return b.Take();
}

// An eight-sided drum under the same size limits as Build. It is alike on both sides, so side
// plays no part.
MeshData WheelModel::BuildPlain() const {
    MeshBuilder b;
    b.CylinderX({0, 0, 0}, std::max(radius, 0.05f), std::max(width, 0.05f), 8, engine::Fixed(kTyre));
    return b.Take();
}

void WheelModel::Awake() {
    auto* r = gameObject().GetComponent<engine::MeshRenderer>();
    if (!r) {
        engine().log().Warning("WheelModel on " + gameObject().Path() +
                               ": no MeshRenderer on the object to draw the wheel with");
        return;
    }
    r->generated = engine().meshes().GetOrBuild(Key(), [&] { return Build(); });
    // A rim sits inside its tyre: the tyre's shadow is the wheel's, cast by a plain drum.
    if (style != "tyre") {
        r->castShadows = false;
    } else {
        // The suffix keeps the drum from being found under the full tyre's key.
        r->simpler = engine().meshes().GetOrBuild(Key() + ":plain", [&] { return BuildPlain(); });
    }
}

void register_car_model_types(engine::Registry& r) {
    r.type<CarEffects>("CarEffects")
        .field("maxMarks", &CarEffects::maxMarks)
        .field("markWidth", &CarEffects::markWidth)
        .field("markColor", &CarEffects::markColor)
        .field("dustColor", &CarEffects::dustColor);
    // Only fields listed here can be set by name; stuckSeconds and stuckMetres are not, and keep
    // their defaults unless code sets them. Recover is registered as an operation so that a button
    // can call it.
    r.type<FlipRecovery>("FlipRecovery")
        .field("button", &FlipRecovery::button)
        .field("seconds", &FlipRecovery::seconds)
        .op("Recover", &FlipRecovery::Recover);
    // A new handling number needs an entry here to be set from a prefab, and a line in
    // CarHandling::Awake to reach the controller or body.
    r.type<CarHandling>("CarHandling")
        .field("mass", &CarHandling::mass)
        .field("centerOfMassHeight", &CarHandling::centerOfMassHeight)
        .field("motorForce", &CarHandling::motorForce)
        .field("maxSpeed", &CarHandling::maxSpeed)
        .field("brakeForce", &CarHandling::brakeForce)
        .field("wheelFriction", &CarHandling::wheelFriction)
        .field("maxSteerAngle", &CarHandling::maxSteerAngle)
        .field("rollInfluence", &CarHandling::rollInfluence)
        .field("suspensionStiffness", &CarHandling::suspensionStiffness)
        .field("suspensionDamping", &CarHandling::suspensionDamping)
        .field("wheelRadius", &CarHandling::wheelRadius)
        .field("track", &CarHandling::track)
        .field("frontAxle", &CarHandling::frontAxle)
        .field("rearAxle", &CarHandling::rearAxle)
        .field("wheelHeight", &CarHandling::wheelHeight)
        .field("gears", &CarHandling::gears)
        .field("idleRpm", &CarHandling::idleRpm)
        .field("redlineRpm", &CarHandling::redlineRpm);
    r.type<CarModel>("CarModel")
        .field("bodyProfile", &CarModel::bodyProfile)
        .field("cabinProfile", &CarModel::cabinProfile)
        .field("bodyWidth", &CarModel::bodyWidth)
        .field("cabinWidth", &CarModel::cabinWidth)
        .field("cabinTopWidth", &CarModel::cabinTopWidth)
        .field("bevel", &CarModel::bevel)
        .field("wheelRadius", &CarModel::wheelRadius)
        .field("frontAxle", &CarModel::frontAxle)
        .field("rearAxle", &CarModel::rearAxle)
        .field("lightHeight", &CarModel::lightHeight)
        .field("bumperHeight", &CarModel::bumperHeight)
        .field("bedLength", &CarModel::bedLength)
        .field("roofRails", &CarModel::roofRails)
        .field("headLights", &CarModel::headLights)
        .field("grille", &CarModel::grille)
        .field("bumpers", &CarModel::bumpers)
        .field("tailLights", &CarModel::tailLights)
        .field("trimColor", &CarModel::trimColor)
        .field("plateColor", &CarModel::plateColor)
        .field("rearPlateColor", &CarModel::rearPlateColor)
        .field("chassis", &CarModel::chassis)
        .field("cabin", &CarModel::cabin)
        .field("brakeLights", &CarModel::brakeLights)
        .field("reverseLights", &CarModel::reverseLights)
        .field("plates", &CarModel::plates)
        .field("body", &CarModel::body)
        .field("bodyRoll", &CarModel::bodyRoll)
        .field("bodyPitch", &CarModel::bodyPitch);
    r.type<WheelModel>("WheelModel")
        .field("style", &WheelModel::style)
        .field("radius", &WheelModel::radius)
        .field("width", &WheelModel::width)
        .field("side", &WheelModel::side)
        .field("spokes", &WheelModel::spokes)
        .field("color", &WheelModel::color)
        .field("accent", &WheelModel::accent);
}


// Dresses a renderer in one of the listed models. The index wraps round, so any number will do: 7
// among three models picks the second. An empty list, an empty reference or an object without a
// CarModel leaves the renderer as it was.
bool WearCarModel(engine::MeshRenderer& mesh, const std::vector<engine::Ref<engine::GameObject>>& models,
                  size_t index) {
    CarModel* model = nullptr;
    if (!models.empty())
        if (engine::GameObject* from = models[index % models.size()].get()) model = from->GetComponent<CarModel>();
    if (model) {
        mesh.generated = model->WholeMesh();
        // Past this, a wheel is a few pixels across and its spokes and tread do not show.
        mesh.simpler = model->WholeMesh(true);
        mesh.simplerBeyond = 25;
    }
    // Tells whether there is anything to draw, whichever mesh the renderer holds now; a model with
    // unusable outlines can still return true, since its wheels are built regardless.
    return mesh.generated && !mesh.generated->data().indices.empty();
}

}  // namespace vehicle
