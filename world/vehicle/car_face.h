#pragma once

#include <string>

#include "core/mesh.h"

namespace vehicle {

// The parts that give each car its own face and tail: head lights, grille, bumpers and tail
// lights in a few styles each, placed on the body's front and rear faces. The styles a car wears
// are named in its prefab (CarModel's headLights, grille, bumpers, tailLights).
struct CarEnds {
    float halfWidth = 0.875f;
    float lightHeight = 0.7f, bumperHeight = 0.4f;
    float lightFront = 2, lightRear = -2;    // the body's front and rear faces at light height
    float bumperFront = 2, bumperRear = -2;  // ... and at bumper height
    float frontTop = 1, rearTop = 1;         // how high the body's front and rear faces reach
    float bottom = 0.25f;
    engine::Color trim{0.17f, 0.18f, 0.2f, 1};
};

// Whether a style name is one of the styles of that part ("" is the plain one of each).
bool KnownHeadLights(const std::string& style);
bool KnownGrille(const std::string& style);
bool KnownBumpers(const std::string& style);
bool KnownTailLights(const std::string& style);

void BuildHeadLights(engine::MeshBuilder& b, const std::string& style, const CarEnds& at);
void BuildGrille(engine::MeshBuilder& b, const std::string& style, const CarEnds& at);
void BuildBumpers(engine::MeshBuilder& b, const std::string& style, const CarEnds& at);
// The brake lights or the reversing lights, painted so the renderer's colour lights them, or the
// dark housings round them all (part of the body).
enum class TailPart { Brake, Reverse, Housings };
void BuildTailLights(engine::MeshBuilder& b, const std::string& style, const CarEnds& at, TailPart part);

}  // namespace vehicle
