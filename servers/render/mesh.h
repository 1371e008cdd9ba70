#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mesh.h"

namespace render {

// The primitives share the vertex layout of meshes built by components.
using Vertex = engine::MeshVertex;
using MeshData = engine::MeshData;

// The primitive shapes a MeshRenderer can name, plus the disc that blob shadows use.
enum class Primitive { Box, Cylinder, Sphere, Plane, Ramp, Disc };

// Answers false for a name that is not one of "box", "cylinder", "sphere", "plane", "ramp".
bool PrimitiveFromName(const std::string& name, Primitive& out);

// Unit shapes in the cube -0.5..0.5, so scale is size in metres; the ramp rises towards +z.
MeshData BuildPrimitive(Primitive primitive);

}  // namespace render
