#include "world/vehicle/car_face.h"

#include <algorithm>

namespace vehicle {

using engine::Color;
using engine::MeshBuilder;
using engine::Placement;
using engine::Quat;
using engine::Surface;
using engine::Vec3;

namespace {

const Color kHeadlight{1.0f, 0.965f, 0.835f, 1};
const Color kChrome{0.81f, 0.83f, 0.84f, 1};
const Color kBlack{0.07f, 0.07f, 0.08f, 1};
const Color kGloss{0.12f, 0.13f, 0.15f, 1};
const Color kSkid{0.62f, 0.64f, 0.66f, 1};
const Color kAccent{0.85f, 0.12f, 0.1f, 1};

// A round lamp or pipe facing along z.
void Disc(MeshBuilder& b, const Vec3& centre, float radius, float depth, int segments, const Surface& s) {
    Placement before = b.placement();
    b.SetPlacement({before.Apply(centre), before.rotation * Quat::AxisAngle({0, 1, 0}, 90), before.scale});
    b.CylinderX({}, radius, depth, segments, s);
    b.SetPlacement(before);
}

// A box turned about z (a swept lamp), at `centre`.
void TiltedBox(MeshBuilder& b, const Vec3& centre, const Vec3& size, float rollDeg, const Surface& s) {
    Placement before = b.placement();
    b.SetPlacement({before.Apply(centre), before.rotation * Quat::AxisAngle({0, 0, 1}, rollDeg), before.scale});
    b.Box({}, size, s);
    b.SetPlacement(before);
}

bool OneOf(const std::string& s, std::initializer_list<const char*> names) {
    if (s.empty()) return true;
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

}  // namespace

bool KnownHeadLights(const std::string& s) { return OneOf(s, {"lozenge", "round", "square", "strip", "swept", "wide"}); }
bool KnownGrille(const std::string& s) { return OneOf(s, {"slot", "smile", "frame", "bars", "mesh", "mouth", "intake", "bar"}); }
bool KnownBumpers(const std::string& s) { return OneOf(s, {"plain", "chrome", "painted", "rugged", "sport"}); }
bool KnownTailLights(const std::string& s) { return OneOf(s, {"block", "tall", "bar", "round", "wide"}); }

void BuildHeadLights(MeshBuilder& b, const std::string& style, const CarEnds& at) {
    const float hw = at.halfWidth, y = at.lightHeight, z = at.lightFront - 0.035f;
    const Surface lamp = engine::Glowing(kHeadlight), chrome = engine::Fixed(kChrome), dark = engine::Fixed(kBlack);
    for (float side : {-1.0f, 1.0f}) {
        if (style == "round") {
            // A big round lamp in a chrome ring, a small one beside it.
            Disc(b, {side * (hw - 0.27f), y, z}, 0.1f, 0.1f, 10, chrome);
            Disc(b, {side * (hw - 0.27f), y, z + 0.01f}, 0.08f, 0.1f, 10, lamp);
            Disc(b, {side * (hw - 0.1f), y - 0.02f, z - 0.01f}, 0.035f, 0.1f, 8, engine::Glowing({1, 0.7f, 0.25f, 1}));
        } else if (style == "square") {
            // Tall square lamps in a dark housing with a chrome edge.
            float top = std::min(y + 0.11f, at.frontTop - 0.04f);
            float h = top - (y - 0.11f), cy = (top + y - 0.11f) * 0.5f;
            b.Box({side * (hw - 0.24f), cy, z - 0.005f}, {0.42f, h + 0.04f, 0.1f}, chrome);
            b.Box({side * (hw - 0.24f), cy, z + 0.005f}, {0.38f, h, 0.1f}, dark);
            b.Box({side * (hw - 0.3f), cy, z + 0.012f}, {0.2f, h * 0.75f, 0.1f}, lamp);
            b.Box({side * (hw - 0.12f), cy, z + 0.012f}, {0.08f, h * 0.75f, 0.1f}, engine::Glowing({1, 0.7f, 0.25f, 1}));
        } else if (style == "strip") {
            // A slim strip of light, and a thin light line across the whole nose.
            b.Box({side * (hw - 0.27f), y + 0.03f, z}, {0.44f, 0.05f, 0.1f}, lamp);
            b.Box({side * (hw - 0.27f), y - 0.01f, z - 0.005f}, {0.44f, 0.05f, 0.1f}, engine::Fixed(kGloss));
        } else if (style == "swept") {
            // Narrow lamps swept up to the wings, over a dark brow.
            TiltedBox(b, {side * (hw - 0.25f), y + 0.01f, z}, {0.4f, 0.075f, 0.1f}, side * 11, lamp);
            TiltedBox(b, {side * (hw - 0.25f), y - 0.035f, z - 0.005f}, {0.42f, 0.05f, 0.1f}, side * 11, dark);
        } else if (style == "wide") {
            // Big lamps that wrap round the corners onto the wings.
            b.Box({side * (hw - 0.24f), y, z}, {0.46f, 0.14f, 0.1f}, lamp);
            b.Box({side * (hw - 0.008f), y, z - 0.12f}, {0.03f, 0.12f, 0.24f}, lamp);
        } else {
            b.Box({side * (hw - 0.26f), y, z}, {0.34f, 0.12f, 0.1f}, lamp);
        }
    }
    if (style == "strip") b.Box({0, y + 0.035f, z}, {2 * hw - 1.0f, 0.022f, 0.1f}, lamp);
}

void BuildGrille(MeshBuilder& b, const std::string& style, const CarEnds& at) {
    const float hw = at.halfWidth, w = 2 * hw, y = at.lightHeight, z = at.lightFront - 0.035f;
    const float bz = at.bumperFront + 0.0f, by = at.bumperHeight;
    const Surface dark = engine::Fixed(kBlack), chrome = engine::Fixed(kChrome), gloss = engine::Fixed(kGloss);
    if (style == "smile") {
        // A small grin under the lamps and a badge above it.
        b.Box({0, y - 0.09f, z}, {0.5f, 0.06f, 0.08f}, dark);
        b.Box({0, y + 0.01f, z + 0.01f}, {0.09f, 0.06f, 0.08f}, chrome);
    } else if (style == "frame") {
        // A wide grille in a chrome frame, with upright slats.
        float gw = w - 0.9f;
        b.Box({0, y - 0.01f, z - 0.005f}, {gw + 0.05f, 0.17f, 0.08f}, chrome);
        b.Box({0, y - 0.01f, z + 0.002f}, {gw, 0.12f, 0.08f}, dark);
        for (int i = -3; i <= 3; ++i)
            b.Box({gw * 0.14f * static_cast<float>(i), y - 0.01f, z + 0.006f}, {0.015f, 0.12f, 0.08f}, chrome);
    } else if (style == "bars") {
        // Three chrome bars the whole width between the lamps.
        float gw = w - 0.8f;
        b.Box({0, y - 0.01f, z}, {gw, 0.22f, 0.08f}, dark);
        for (float dy : {-0.07f, 0.0f, 0.07f}) b.Box({0, y - 0.01f + dy, z + 0.008f}, {gw, 0.03f, 0.08f}, chrome);
        b.Box({0, y - 0.01f, z + 0.012f}, {0.16f, 0.1f, 0.08f}, chrome);
    } else if (style == "mesh") {
        // A tall grille filling the nose, chrome framed, with heavy bars.
        float gw = w - 0.88f, top = std::min(y + 0.14f, at.frontTop - 0.03f), bot = y - 0.2f;
        float gh = top - bot, cy = (top + bot) * 0.5f;
        b.Box({0, cy, z - 0.005f}, {gw + 0.06f, gh + 0.05f, 0.08f}, chrome);
        b.Box({0, cy, z + 0.002f}, {gw, gh, 0.08f}, dark);
        for (int i = 0; i < 4; ++i)
            b.Box({0, bot + gh * (0.16f + 0.23f * static_cast<float>(i)), z + 0.008f}, {gw, 0.035f, 0.08f}, chrome);
    } else if (style == "mouth") {
        // A thin slot above and a big open mouth in the bumper, edged in red.
        b.Box({0, y, z}, {w - 1.1f, 0.04f, 0.08f}, dark);
        b.Box({0, by, bz + 0.005f}, {w * 0.62f, 0.14f, 0.08f}, dark);
        b.Box({0, by + 0.08f, bz + 0.004f}, {w * 0.62f, 0.018f, 0.08f}, engine::Fixed(kAccent));
    } else if (style == "intake") {
        // A chrome strip between the lamps and a broad intake low in the bumper.
        b.Box({0, y + 0.01f, z}, {w - 1.0f, 0.05f, 0.08f}, dark);
        b.Box({0, y + 0.045f, z + 0.004f}, {w - 1.0f, 0.02f, 0.08f}, chrome);
        b.Box({0, by - 0.02f, bz + 0.005f}, {w * 0.7f, 0.12f, 0.08f}, dark, 0.03f);
    } else if (style == "bar") {
        // Gloss black between the lamps, a wide lower grille below.
        b.Box({0, y + 0.01f, z}, {w - 0.9f, 0.06f, 0.08f}, gloss);
        b.Box({0, by, bz + 0.005f}, {w * 0.76f, 0.11f, 0.08f}, dark, 0.025f);
    } else {
        b.Box({0, y - 0.03f, z}, {std::max(0.2f, w - 1.28f), 0.14f, 0.08f}, dark);
    }
}

void BuildBumpers(MeshBuilder& b, const std::string& style, const CarEnds& at) {
    const float w = 2 * at.halfWidth, y = at.bumperHeight;
    const Surface trim = engine::Fixed(at.trim), chrome = engine::Fixed(kChrome), paint = engine::Painted(),
                  dark = engine::Fixed(kBlack);
    const float ends[2] = {at.bumperFront - 0.09f, at.bumperRear + 0.09f};
    if (style == "chrome") {
        for (float end : ends) {
            b.Box({0, y, end}, {w + 0.04f, 0.13f, 0.2f}, chrome, 0.04f);
            b.Box({0, y, end}, {w + 0.05f, 0.03f, 0.21f}, dark);
        }
    } else if (style == "painted") {
        for (float end : ends) {
            b.Box({0, y, end}, {w + 0.01f, 0.22f, 0.22f}, paint, 0.05f);
            b.Box({0, std::max(at.bottom, y - 0.13f), end}, {w - 0.12f, 0.05f, 0.2f}, dark);
        }
    } else if (style == "rugged") {
        // Thick unpainted bumpers, a skid plate under the nose and a step at the back.
        for (float end : ends) b.Box({0, y, end}, {w + 0.06f, 0.26f, 0.26f}, trim, 0.04f);
        b.Box({0, std::max(at.bottom, y - 0.17f), ends[0] + 0.02f}, {w * 0.6f, 0.05f, 0.3f}, engine::Fixed(kSkid));
        b.Box({0, y + 0.02f, ends[1] - 0.1f}, {w * 0.45f, 0.05f, 0.16f}, engine::Fixed(kSkid));
    } else if (style == "sport") {
        // A splitter under the nose, a diffuser and twin pipes at the back.
        for (float end : ends) b.Box({0, y, end}, {w + 0.01f, 0.2f, 0.22f}, paint, 0.05f);
        float low = std::max(at.bottom - 0.02f, y - 0.12f);
        b.Box({0, low, ends[0] + 0.06f}, {w * 0.94f, 0.025f, 0.3f}, dark);
        b.Box({0, low + 0.02f, ends[1] - 0.02f}, {w * 0.7f, 0.07f, 0.24f}, dark);
        for (float x : {-0.2f, 0.2f}) b.Box({x, low + 0.02f, ends[1] - 0.03f}, {0.02f, 0.08f, 0.26f}, engine::Fixed(kGloss));
        for (float x : {-0.45f, -0.33f, 0.33f, 0.45f})
            Disc(b, {x * w / 1.75f, low + 0.03f, ends[1] - 0.1f}, 0.04f, 0.12f, 6, chrome);
    } else {
        for (float end : ends) b.Box({0, y, end}, {w + 0.03f, 0.2f, 0.22f}, trim, 0.05f);
    }
}

void BuildTailLights(MeshBuilder& b, const std::string& style, const CarEnds& at, TailPart part) {
    const float hw = at.halfWidth, y = at.lightHeight, z = at.lightRear + 0.03f;
    const bool housing = part == TailPart::Housings;
    // Lamps take the renderer's colour; their dark housings, a little larger and just behind
    // them, belong to the body and frame them on any paint.
    const Surface lit = housing ? engine::Fixed(kBlack) : engine::Painted();
    auto lamp = [&](bool brakeLamp, const Vec3& c, const Vec3& size) {
        if (housing) b.Box(c + Vec3{0, 0, 0.006f}, size + Vec3{0.04f, 0.04f, 0}, lit);
        else if (brakeLamp == (part == TailPart::Brake)) b.Box(c, size, lit);
    };
    auto round = [&](bool brakeLamp, const Vec3& c, float r, int segments) {
        if (brakeLamp == (part == TailPart::Brake)) Disc(b, c, r, 0.08f, segments, lit);
    };
    for (float side : {-1.0f, 1.0f}) {
        if (style == "tall") {
            // Upright lamps at the corners, the reversing light under each.
            float top = std::min(y + 0.2f, at.rearTop - 0.04f), bot = y - 0.12f;
            lamp(true, {side * (hw - 0.1f), (top + bot) * 0.5f, z}, {0.15f, top - bot, 0.08f});
            lamp(false, {side * (hw - 0.1f), bot - 0.07f, z}, {0.12f, 0.07f, 0.07f});
        } else if (style == "bar") {
            lamp(true, {side * (hw - 0.16f), y, z}, {0.28f, 0.1f, 0.08f});
            lamp(false, {side * 0.3f, y - 0.09f, z}, {0.14f, 0.04f, 0.07f});
        } else if (style == "round") {
            // Two round lamps a side and a small reversing lamp, on one dark panel.
            if (housing) {
                b.Box({side * (hw - 0.33f), y, z + 0.006f}, {0.52f, 0.18f, 0.08f}, lit);
                continue;
            }
            round(true, {side * (hw - 0.16f), y, z}, 0.07f, 8);
            round(true, {side * (hw - 0.35f), y, z}, 0.07f, 8);
            round(false, {side * (hw - 0.52f), y, z}, 0.045f, 8);
        } else if (style == "wide") {
            // Broad lamps reaching in towards the plate, the reversing light at their inner end.
            lamp(true, {side * (hw - 0.26f), y, z}, {0.46f, 0.15f, 0.08f});
            lamp(false, {side * (hw - 0.58f), y, z + 0.002f}, {0.14f, 0.15f, 0.08f});
        } else {
            lamp(true, {side * (hw - 0.2f), y, z}, {0.3f, 0.13f, 0.08f});
            lamp(false, {side * (hw - 0.44f), y - 0.01f, z}, {0.14f, 0.08f, 0.07f});
        }
    }
    // A light bar the width of the tail between the lamps.
    if (style == "bar" && part == TailPart::Brake) b.Box({0, y + 0.02f, z - 0.003f}, {2 * hw - 0.5f, 0.04f, 0.08f}, lit);
}

}  // namespace vehicle
