#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
};

// Triangles wind so that (b - a) x (c - a) points out of the solid, along the vertex normals.
struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// The primitive shapes a MeshRenderer can name, plus the disc that blob shadows use.
enum class Primitive { Box, Cylinder, Sphere, Plane, Ramp, Disc };

// Answers false for a name that is not one of "box", "cylinder", "sphere", "plane", "ramp".
bool PrimitiveFromName(const std::string& name, Primitive& out);

// Unit shapes in the cube -0.5..0.5, so scale is size in metres; the ramp rises towards +z.
MeshData BuildPrimitive(Primitive primitive);

}  // namespace render
