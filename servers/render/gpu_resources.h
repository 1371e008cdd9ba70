#pragma once
// What the scene renderer keeps on the GPU: its shader programs, the meshes it uploaded, the
// smaller world's target and the sun's shadow maps. Shared by the renderer and its passes only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "gl.h"
#include "mesh.h"

namespace render {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

GpuMesh Upload(const MeshData& data);
void Release(GpuMesh& mesh);

// One build of the world's shader and where its uniforms are.
struct WorldProgram {
    GLuint id = 0;
    GLint uModel = -1, uViewProjection = -1, uNormalMatrix = -1, uColor = -1, uLightDirection = -1,
          uLightColor = -1, uSkyAmbient = -1, uGroundAmbient = -1, uCameraPosition = -1,
          uFogColor = -1, uFogRange = -1, uGlow = -1, uShadowMatrix = -1, uShadowMap = -1, uVeil = -1;
};

struct SkyProgram {
    GLuint id = 0;
    GLint uForward = -1, uRight = -1, uUp = -1, uHorizon = -1, uZenith = -1, uSun = -1,
          uSunColor = -1, uShape = -1, uVeil = -1;
};

struct UpscaleProgram {
    GLuint id = 0;
    GLint uImage = -1, uTexel = -1, uSharpen = -1;
};

struct DepthProgram {
    GLuint id = 0;
    GLint uModel = -1, uLightViewProjection = -1;
};

// The programs, one bit each, for asking which a frame needs.
enum ProgramBit : unsigned {
    kProgramLit = 1,
    kProgramShadowed = 2,
    kProgramBlob = 4,
    kProgramSky = 8,
    kProgramDepth = 16,
    kProgramUpscale = 32,
};

// Every program the scene is drawn with (shaders.cpp). Each is built the first time a frame needs
// it: a software GL keeps several megabytes of compiled code and state per program, and a quality
// level uses only some of them (High's shadowed world and depth, Low's blob shadows and upscale).
struct Programs {
    // Lit; lit with the shadow map; the blob shadows' discs.
    WorldProgram lit, shadowed, blob;
    SkyProgram sky;
    DepthProgram depth;
    UpscaleProgram upscale;
    // No vertices: the sky and the upscale make their shapes in the vertex shader.
    GLuint emptyVao = 0;
    // ProgramBits: built, and tried without success (not tried again).
    unsigned built = 0, failed = 0;
};

// Builds the programs of `wanted` that are not built yet and answers which of `wanted` are ready
// to draw with. One that does not build is tried only once: `error` then says why (and is left
// as it was otherwise).
unsigned EnsurePrograms(Programs& programs, unsigned wanted, std::string& error);
void DeletePrograms(Programs& programs);

// The unit primitives and the meshes built by components, uploaded once and kept while their
// mesh lives; a mesh changed in place goes up again into the same buffers.
class MeshCache {
public:
    MeshCache();
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    const GpuMesh& Primitive(render::Primitive primitive) const {
        return primitives_[static_cast<int>(primitive)];
    }
    // The upload of a built mesh, made on first use and cached under the mesh's id.
    const GpuMesh& MeshFor(const std::shared_ptr<const engine::Mesh>& mesh);
    // Frees the uploads of meshes nobody holds any more; answers how many went.
    size_t ReleaseUnused();

private:
    static constexpr int kPrimitiveCount = 6;
    struct Cached {
        std::weak_ptr<const engine::Mesh> source;
        std::uint64_t version = 0;
        GpuMesh gpu;
    };
    GpuMesh primitives_[kPrimitiveCount];
    std::unordered_map<std::uint64_t, Cached> cache_;
};

// The sun's shadow map and the copy of the still world's part of it, kept while the map's place
// and the casters stay the same; each frame starts from that copy and adds the moving bodies.
struct ShadowMaps {
    GLuint fbo = 0, texture = 0;
    GLuint staticFbo = 0, staticTexture = 0;
    int size = 0;
    bool staticValid = false;
    float staticKey[6] = {0, 0, 0, 0, 0, 0};

    // Makes (or remakes) both maps at `size` texels a side; false when the GL refuses them.
    bool Ensure(int size);
    void Release();
};

// The world drawn smaller than the window: its colour as a texture, with its depth.
struct WorldTarget {
    GLuint fbo = 0, colorTexture = 0, depthBuffer = 0;
    int width = 0, height = 0;

    bool Ensure(int width, int height);
    void Release();
};

}  // namespace render
