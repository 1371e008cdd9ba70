#pragma once
// What the scene renderer keeps on the GPU: its shader programs, the meshes it uploaded, the
// smaller world's target and the sun's shadow maps. Shared by the renderer and its passes only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl.h"
#include "mesh.h"

namespace render {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    // GL_UNSIGNED_SHORT for a mesh of up to 65,536 vertices, GL_UNSIGNED_INT above.
    GLenum indexType = GL_UNSIGNED_INT;
};

// A vertex as the GPU holds it, 28 bytes instead of the 44 of MeshVertex: the position in
// floats, the rest in normalised 16-bit integers (steps of 1/32,767 and 1/65,535, far finer
// than the 8 bits a pixel ends up with): the normal with the paint share, the colour with the
// glow. Paint and glow are shares of 0..1; a colour may be a little brighter than white (dust
// lit by the paint), so its channels go up over 0..kColourRange.
inline constexpr float kColourRange = 2;
struct GpuVertex {
    float px, py, pz;
    std::int16_t nx, ny, nz, paint;
    std::uint16_t r, g, b, glow;
};
static_assert(sizeof(GpuVertex) == 28, "GpuVertex is packed as the attribute pointers say");

// -1..1 as a signed normalised 16-bit integer, 0..1 as an unsigned one (nearest, clamped).
std::int16_t ToSnorm16(float f);
std::uint16_t ToUnorm16(float f);

// What an upload sends the GPU, worked out into the caller's kept lists: the vertices as
// GpuVertex, the indices in 16 bits when they fit (`narrow` empty otherwise).
struct UploadScratch {
    std::vector<GpuVertex> vertices;
    std::vector<std::uint16_t> narrow;
    void Pack(const MeshData& data);
    // Lets go of lists grown past what a mesh changed every frame needs, once a big one is sent.
    void Trim();
};

GpuMesh Upload(const MeshData& data, UploadScratch& scratch);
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
          uSunColor = -1, uRects = -1, uVeil = -1;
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
    UploadScratch scratch_;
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
