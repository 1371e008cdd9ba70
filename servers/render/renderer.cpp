#include "renderer.h"

#include "gl.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mesh.h"
#include "core/components.h"
#include "core/text_mesh.h"

namespace render {

using engine::Color;
using engine::Component;
using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {
// How much the upscale of Low's smaller world sharpens its edges (0: a plain bilinear stretch).
constexpr float kUpscaleSharpen = 0.6f;
}  // namespace

QualitySettings QualityFor(int level) {
    level = std::clamp(level, 0, 2);
    static const QualitySettings kLevels[3] = {
        {80, true, 0, 0, 0.65f}, {200, false, 1024, 40, 1.0f}, {500, false, 1024, 55, 1.0f}};
    return kLevels[level];
}

namespace {

// The body of each shader; the version line in front makes it GL 3.3 core or GL ES 3.0.
#if defined(__EMSCRIPTEN__)
const char* const kVersionLine = "#version 300 es\n";
#else
const char* const kVersionLine = "#version 330 core\n";
#endif

// The world's shader, in three builds: lit, lit with the sun's shadow map (SHADOWS) and the soft
// disc of a blob shadow (BLOB). Light is worked out per vertex: the world is flat-shaded low-poly,
// so a face's light is the same at each of its corners and the fragments only add the shadow
// lookup and the fog, which keeps the per-pixel cost low on software and phone GPUs alike.
const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in vec2 aPaintGlow;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
out vec3 vEye;
#ifdef BLOB
out vec2 vLocal;
#else
uniform mat3 uNormalMatrix;
uniform vec4 uColor;
uniform float uGlow;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
// The colour the sky's light gives (all of it where the surface glows), and what the sun adds
// where it reaches.
out vec3 vBase;
out vec3 vSun;
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
out vec3 vShadow;
#endif
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vEye = world.xyz - uCameraPosition;
    gl_Position = uViewProjection * world;
#ifdef BLOB
    vLocal = aPosition.xz;
#else
    vec3 n = normalize(uNormalMatrix * aNormal);
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 base = mix(aColor, aColor * uColor.rgb, aPaintGlow.x);
    float glow = max(aPaintGlow.y, uGlow);
    vBase = base * mix(ambient, vec3(1.0), glow);
    vSun = base * uLightColor * (diffuse * (1.0 - glow));
#ifdef SHADOWS
    // The sun's map is an orthographic view: no divide. Faces turned from the sun get more bias.
    vShadow = (uShadowMatrix * world).xyz;
    vShadow.z -= 0.0012 + 0.002 * (1.0 - diffuse);
#endif
#endif
}
)";

const char* kFragmentShader = R"(
precision highp float;
in vec3 vEye;
uniform vec4 uColor;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
#ifdef BLOB
in vec2 vLocal;
#else
in vec3 vBase;
in vec3 vSun;
#ifdef SHADOWS
in vec3 vShadow;
uniform lowp sampler2DShadow uShadowMap;
#endif
#endif
out vec4 fragColor;
void main() {
    float fog = clamp((length(vEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
#ifdef BLOB
    float r = length(vLocal) * 2.0;
    fragColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(0.3, 1.0, r)) * (1.0 - fog));
#else
    vec3 lit = vBase + vSun;
#ifdef SHADOWS
    // One lookup: the map's linear filter softens the edge over a texel. Outside the map, lit.
    bool inside = all(greaterThan(vShadow, vec3(0.0))) && all(lessThan(vShadow, vec3(1.0)));
    if (inside && vSun.r + vSun.g + vSun.b > 0.0) lit = vBase + vSun * texture(uShadowMap, vShadow);
#endif
    fragColor = vec4(mix(lit, uFogColor, fog), uColor.a);
#endif
}
)";

// The sky: a gradient from the horizon to the zenith with the sun's disc and glow, drawn behind
// everything from one triangle covering the screen.
const char* kSkyVertexShader = R"(
// The view ray through each corner; linear across the screen, so interpolation keeps it exact.
uniform vec3 uRayForward;
uniform vec3 uRayRight;
uniform vec3 uRayUp;
out vec3 vRay;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vRay = uRayForward + uRayRight * p.x + uRayUp * p.y;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";

const char* kSkyFragmentShader = R"(
precision mediump float;
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(vRay);
    // Saturated from about halfway up the view, so the top of the screen shows the zenith's blue.
    vec3 sky = mix(uHorizon, uZenith, sqrt(clamp(dir.y * 1.8, 0.0, 1.0)));
    if (dir.y < 0.0) sky = uHorizon * (1.0 - min(-dir.y * 0.6, 0.15));
    float sun = max(dot(dir, uSunDirection), 0.0);
    float glow = sun * sun;
    glow *= glow;
    glow *= glow;
    glow *= glow;
    sky += uSunColor * (smoothstep(0.9993, 0.9997, sun) * 1.5 + glow * 0.25);
    fragColor = vec4(sky, 1.0);
}
)";

// Low quality's world, drawn smaller, brought up to the window: a bilinear stretch with an unsharp
// mask, which gives the edges back the contrast the stretch takes, from one triangle.
const char* kUpscaleVertexShader = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kUpscaleFragmentShader = R"(
precision mediump float;
in vec2 vUv;
uniform sampler2D uImage;
uniform vec2 uTexel;
uniform float uSharpen;
out vec4 fragColor;
void main() {
    // Two filtered taps half a texel off on the diagonal each average a 2x2 block: together a
    // blur round the point for three reads a pixel, which a software renderer can afford.
    vec3 c = texture(uImage, vUv).rgb;
    vec3 around = texture(uImage, vUv + uTexel * 0.5).rgb + texture(uImage, vUv - uTexel * 0.5).rgb;
    fragColor = vec4(clamp(c + (c - around * 0.5) * uSharpen, 0.0, 1.0), 1.0);
}
)";

// Depth only, from the sun.
const char* kDepthVertexShader = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProjection;
void main() {
    gl_Position = uLightViewProjection * (uModel * vec4(aPosition, 1.0));
}
)";

const char* kDepthFragmentShader = R"(
precision mediump float;
out vec4 fragColor;
void main() {
    fragColor = vec4(1.0);
}
)";

constexpr int kPrimitiveCount = 6;

// How far the sun's shadow map moves at a time, as a share of its range: each move redraws the
// still world's shadows, so long steps keep that to about once a second at driving speeds.
constexpr float kShadowStep = 0.08f;

}  // namespace

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

namespace {

struct Aabb {
    Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
    Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max()};
    void Add(const Vec3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    bool valid() const { return min.x <= max.x; }
};

struct DrawItem {
    const GpuMesh* mesh = nullptr;
    // The renderer's simpler mesh, if it has one: drawn beyond its distance, and always into the
    // sun's shadow map (the outline is what a shadow shows).
    const GpuMesh* simplerMesh = nullptr;
    Vec3 localMin{-0.5f, -0.5f, -0.5f}, localMax{0.5f, 0.5f, 0.5f};
    float glow = 0;
    Mat4 model, normal;
    Color color;
    Vec3 centre;
    float radius;
    bool flipped;
    // The moving body this mesh belongs to, if any: shadows are cast per body.
    GameObject* body;
    bool castShadows = true;
    Aabb bounds;
};

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsBody(const GameObject& o) {
    for (auto& c : o.components()) {
        const char* name = c->TypeName();
        if (std::strcmp(name, "Rigidbody") == 0 || std::strcmp(name, "CarController") == 0 ||
            std::strcmp(name, "CharacterController") == 0)
            return true;
    }
    return false;
}

GameObject* BodyOf(GameObject* o) {
    for (; o; o = o->parent())
        if (IsBody(*o)) return o;
    return nullptr;
}

Aabb CornersBounds(const Mat4& model, const Vec3& lo, const Vec3& hi,
                   std::vector<Vec3>* corners = nullptr) {
    Aabb box;
    for (int i = 0; i < 8; ++i) {
        Vec3 p = model.TransformPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        box.Add(p);
        if (corners) corners->push_back(p);
    }
    return box;
}

}  // namespace

struct CachedMesh {
    std::weak_ptr<const engine::Mesh> source;
    std::uint64_t version = 0;
    GpuMesh gpu;
};

// One build of the world's shader and where its uniforms are.
struct WorldProgram {
    GLuint id = 0;
    GLint uModel = -1, uViewProjection = -1, uNormalMatrix = -1, uColor = -1, uLightDirection = -1,
          uLightColor = -1, uSkyAmbient = -1, uGroundAmbient = -1, uCameraPosition = -1,
          uFogColor = -1, uFogRange = -1, uGlow = -1, uShadowMatrix = -1, uShadowMap = -1;
};

struct SceneRenderer::Gpu {
    // Lit; lit with the shadow map; the blob shadows' discs.
    WorldProgram lit, shadowed, blob;
    GpuMesh meshes[kPrimitiveCount];
    // Meshes built by components, uploaded once and kept while their mesh lives.
    std::unordered_map<std::uint64_t, CachedMesh> cache;
    GLuint fbo = 0, colorBuffer = 0, depthBuffer = 0;
    int targetWidth = 0, targetHeight = 0;
    GLuint skyProgram = 0, depthProgram = 0, emptyVao = 0;
    // The smaller world's colour as a texture, and the pass that brings it up to the window.
    GLuint colorTexture = 0, upscaleProgram = 0;
    GLint uUpscaleImage = -1, uUpscaleTexel = -1, uUpscaleSharpen = -1;
    GLint uSkyForward = -1, uSkyRight = -1, uSkyUp = -1, uSkyHorizon = -1, uSkyZenith = -1, uSkySun = -1, uSkySunColor = -1;
    GLint uDepthModel = -1, uDepthLight = -1;
    GLuint shadowFbo = 0, shadowTexture = 0, shadowColor = 0;
    int shadowSize = 0;
    // The still world's shadows, kept while the map's place and the casters stay the same; each
    // frame starts from a copy of it and adds the moving bodies.
    GLuint staticFbo = 0, staticTexture = 0;
    bool staticValid = false;
    float staticKey[6] = {0, 0, 0, 0, 0, 0};
};

struct SceneRenderer::Lists {
    std::vector<engine::MeshRenderer*> renderers;
    std::vector<engine::TextMesh*> texts;
    std::vector<DrawItem> opaque, transparent, all;
    std::vector<const DrawItem*> still, moving, ground;
    // Blob shadows: each moving body's parts, sorted by body.
    std::vector<std::pair<GameObject*, const DrawItem*>> bodyParts;
    std::vector<Vec3> corners;
    // Each 3D text's letters, built when its text changes and dropped once it is gone.
    struct Letters {
        std::string text;
        std::shared_ptr<const engine::Mesh> mesh;
        long seen = 0;
    };
    std::unordered_map<const engine::TextMesh*, Letters> letters;
    long frame = 0;
};

namespace {

GLuint Compile(GLenum kind, const char* body, const char* defines, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* parts[3] = {kVersionLine, defines, body};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("a shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GpuMesh Upload(const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(9 * sizeof(float)));
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(data.indices.size());
    return m;
}

void Release(GpuMesh& m) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    glDeleteVertexArrays(1, &m.vao);
    m = {};
}

void Normal3(const Mat4& n, float out[9]) {
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = n.at(row, col);
}

}  // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() {
    Shutdown();
}

namespace {

GLuint Link(const char* vertex, const char* fragment, const char* what, std::string& error,
            const char* defines = "") {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, defines, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, defines, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("the ") + what + " shader does not link: " + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

namespace {

bool LinkWorld(const char* defines, const char* what, WorldProgram& p, std::string& error) {
    p.id = Link(kVertexShader, kFragmentShader, what, error, defines);
    if (!p.id) return false;
    auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.uModel = u("uModel");
    p.uViewProjection = u("uViewProjection");
    p.uNormalMatrix = u("uNormalMatrix");
    p.uColor = u("uColor");
    p.uLightDirection = u("uLightDirection");
    p.uLightColor = u("uLightColor");
    p.uSkyAmbient = u("uSkyAmbient");
    p.uGroundAmbient = u("uGroundAmbient");
    p.uCameraPosition = u("uCameraPosition");
    p.uFogColor = u("uFogColor");
    p.uFogRange = u("uFogRange");
    p.uGlow = u("uGlow");
    p.uShadowMatrix = u("uShadowMatrix");
    p.uShadowMap = u("uShadowMap");
    return true;
}

}  // namespace

bool SceneRenderer::Init(std::string& error) {
    Shutdown();
    WorldProgram lit, shadowed, blob;
    GLuint sky = 0, depth = 0, upscale = 0;
    bool ok = LinkWorld("", "world", lit, error) &&
              LinkWorld("#define SHADOWS\n", "shadowed world", shadowed, error) &&
              LinkWorld("#define BLOB\n", "blob shadow", blob, error) &&
              (sky = Link(kSkyVertexShader, kSkyFragmentShader, "sky", error)) != 0 &&
              (depth = Link(kDepthVertexShader, kDepthFragmentShader, "shadow", error)) != 0 &&
              (upscale = Link(kUpscaleVertexShader, kUpscaleFragmentShader, "upscale", error)) != 0;
    if (!ok) {
        for (GLuint p : {lit.id, shadowed.id, blob.id, sky, depth, upscale})
            if (p) glDeleteProgram(p);
        return false;
    }
    gpu_ = new Gpu;
    gpu_->lit = lit;
    gpu_->shadowed = shadowed;
    gpu_->blob = blob;
    gpu_->skyProgram = sky;
    gpu_->depthProgram = depth;
    gpu_->upscaleProgram = upscale;
    gpu_->uUpscaleImage = glGetUniformLocation(upscale, "uImage");
    gpu_->uUpscaleTexel = glGetUniformLocation(upscale, "uTexel");
    gpu_->uUpscaleSharpen = glGetUniformLocation(upscale, "uSharpen");
    gpu_->uSkyForward = glGetUniformLocation(sky, "uRayForward");
    gpu_->uSkyRight = glGetUniformLocation(sky, "uRayRight");
    gpu_->uSkyUp = glGetUniformLocation(sky, "uRayUp");
    gpu_->uSkyHorizon = glGetUniformLocation(sky, "uHorizon");
    gpu_->uSkyZenith = glGetUniformLocation(sky, "uZenith");
    gpu_->uSkySun = glGetUniformLocation(sky, "uSunDirection");
    gpu_->uSkySunColor = glGetUniformLocation(sky, "uSunColor");
    gpu_->uDepthModel = glGetUniformLocation(depth, "uModel");
    gpu_->uDepthLight = glGetUniformLocation(depth, "uLightViewProjection");
    glGenVertexArrays(1, &gpu_->emptyVao);
    for (int i = 0; i < kPrimitiveCount; ++i)
        gpu_->meshes[i] = Upload(BuildPrimitive(static_cast<Primitive>(i)));
    return true;
}

void SceneRenderer::Shutdown() {
    lists_.reset();
    if (!gpu_) return;
    for (auto& m : gpu_->meshes) Release(m);
    for (auto& [id, m] : gpu_->cache) Release(m.gpu);
    gpu_->cache.clear();
    if (gpu_->fbo) glDeleteFramebuffers(1, &gpu_->fbo);
    if (gpu_->colorBuffer) glDeleteRenderbuffers(1, &gpu_->colorBuffer);
    if (gpu_->colorTexture) glDeleteTextures(1, &gpu_->colorTexture);
    glDeleteProgram(gpu_->upscaleProgram);
    if (gpu_->depthBuffer) glDeleteRenderbuffers(1, &gpu_->depthBuffer);
    if (gpu_->shadowFbo) glDeleteFramebuffers(1, &gpu_->shadowFbo);
    if (gpu_->shadowTexture) glDeleteTextures(1, &gpu_->shadowTexture);
    if (gpu_->shadowColor) glDeleteRenderbuffers(1, &gpu_->shadowColor);
    if (gpu_->staticFbo) glDeleteFramebuffers(1, &gpu_->staticFbo);
    if (gpu_->staticTexture) glDeleteTextures(1, &gpu_->staticTexture);
    glDeleteVertexArrays(1, &gpu_->emptyVao);
    glDeleteProgram(gpu_->skyProgram);
    glDeleteProgram(gpu_->depthProgram);
    for (GLuint p : {gpu_->lit.id, gpu_->shadowed.id, gpu_->blob.id}) glDeleteProgram(p);
    delete gpu_;
    gpu_ = nullptr;
}

bool SceneRenderer::EnsureShadowMap(int size) {
    if (gpu_->shadowFbo && gpu_->shadowSize == size) return true;
    if (!gpu_->shadowFbo) {
        glGenFramebuffers(1, &gpu_->shadowFbo);
        glGenTextures(1, &gpu_->shadowTexture);
        glGenFramebuffers(1, &gpu_->staticFbo);
        glGenTextures(1, &gpu_->staticTexture);
    }
    gpu_->staticValid = false;
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        GLuint texture = i == 0 ? gpu_->shadowTexture : gpu_->staticTexture;
        GLuint fbo = i == 0 ? gpu_->shadowFbo : gpu_->staticFbo;
        glBindTexture(GL_TEXTURE_2D, texture);
        // Sixteen bits resolve the sun's depth range to millimetres and halve what each frame's
        // copy and lookups move.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gpu_->shadowSize = complete ? size : 0;
    return complete;
}

bool SceneRenderer::EnsureTarget(int width, int height) {
    if (gpu_->fbo && gpu_->targetWidth == width && gpu_->targetHeight == height) return true;
    if (!gpu_->fbo) {
        glGenFramebuffers(1, &gpu_->fbo);
        glGenTextures(1, &gpu_->colorTexture);
        glGenRenderbuffers(1, &gpu_->depthBuffer);
    }
    glBindTexture(GL_TEXTURE_2D, gpu_->colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, gpu_->depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu_->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu_->colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              gpu_->depthBuffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gpu_->targetWidth = complete ? width : 0;
    gpu_->targetHeight = complete ? height : 0;
    return complete;
}

const GpuMesh& SceneRenderer::MeshFor(const std::shared_ptr<const engine::Mesh>& mesh) {
    auto it = gpu_->cache.find(mesh->id());
    if (it != gpu_->cache.end()) {
        CachedMesh& cached = it->second;
        if (cached.version != mesh->version()) {
            // Changed in place since its upload: the same buffers take the new data.
            const MeshData& data = mesh->data();
            glBindVertexArray(cached.gpu.vao);
            glBindBuffer(GL_ARRAY_BUFFER, cached.gpu.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                         data.vertices.data(), GL_DYNAMIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cached.gpu.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                         data.indices.data(), GL_DYNAMIC_DRAW);
            glBindVertexArray(0);
            cached.gpu.count = static_cast<GLsizei>(data.indices.size());
            cached.version = mesh->version();
        }
        return cached.gpu;
    }
    // Meshes whose owners let go are released as new ones arrive.
    for (auto e = gpu_->cache.begin(); e != gpu_->cache.end();)
        if (e->second.source.expired()) {
            Release(e->second.gpu);
            e = gpu_->cache.erase(e);
        } else {
            ++e;
        }
    CachedMesh& cached = gpu_->cache[mesh->id()];
    cached.source = mesh;
    cached.version = mesh->version();
    cached.gpu = Upload(mesh->data());
    return cached.gpu;
}

void SceneRenderer::ReleaseUnused() {
    if (!gpu_) return;
    size_t released = 0;
    for (auto e = gpu_->cache.begin(); e != gpu_->cache.end();)
        if (e->second.source.expired()) {
            Release(e->second.gpu);
            e = gpu_->cache.erase(e);
            ++released;
        } else {
            ++e;
        }
#if defined(__GLIBC__)
    // A scene went: hand the memory its meshes held back to the system, not just to the heap.
    if (released > 16) malloc_trim(0);
#endif
}

SceneStats SceneRenderer::Draw(engine::Engine& engine, int width, int height) {
    SceneStats stats;
    view_.valid = false;
    if (!gpu_ || width <= 0 || height <= 0) return stats;
    ReleaseUnused();

    if (!lists_) lists_ = std::make_unique<Lists>();
    Lists& lists = *lists_;
    ++lists.frame;
    // One walk gathers the camera, the light and the meshes, in scene order.
    struct Found {
        engine::Camera* camera = nullptr;
        engine::Light* light = nullptr;
        Lists* lists = nullptr;
    } found;
    found.lists = &lists;
    lists.renderers.clear();
    lists.texts.clear();
    // One pointer captured: the walk's function holds it without allocating.
    engine.ForEachComponent(
        [f = &found](Component* c) {
            if (!c->enabled()) return;
            if (auto* cam = dynamic_cast<engine::Camera*>(c)) {
                if (!f->camera || cam->depth > f->camera->depth) f->camera = cam;
            } else if (auto* l = dynamic_cast<engine::Light*>(c)) {
                if (!f->light) f->light = l;
            } else if (auto* r = dynamic_cast<engine::MeshRenderer*>(c)) {
                f->lists->renderers.push_back(r);
            } else if (auto* t = dynamic_cast<engine::TextMesh*>(c)) {
                if (!t->text.empty() && t->size > 0) f->lists->texts.push_back(t);
            }
        },
        false);
    engine::Camera* camera = found.camera;
    engine::Light* light = found.light;
    const std::vector<engine::MeshRenderer*>& renderers = lists.renderers;
    const std::vector<engine::TextMesh*>& texts = lists.texts;

    QualitySettings quality = QualityFor(engine.qualityLevel);
    stats.drawDistance = quality.drawDistance;
    int targetW = width, targetH = height;
    // Dynamic resolution takes the quality level's scale down, to half the window's at the least.
    const float resolution = std::max(std::min(quality.resolutionScale, DynamicResolution::kLowest),
                                      quality.resolutionScale * dynamicScale_);
    bool offscreen = resolution < 0.999f;
    if (offscreen) {
        targetW = std::max(1, static_cast<int>(std::lround(width * resolution)));
        targetH = std::max(1, static_cast<int>(std::lround(height * resolution)));
        if (!EnsureTarget(targetW, targetH)) {
            offscreen = false;
            targetW = width, targetH = height;
        }
    }
    stats.width = targetW, stats.height = targetH;
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? gpu_->fbo : 0);
    glViewport(0, 0, targetW, targetH);

    Color sky = camera ? camera->background : Color{0.08f, 0.09f, 0.12f, 1};
    glClearColor(sky.r, sky.g, sky.b, 1);
    glDepthMask(GL_TRUE);
    // With a camera the sky covers every pixel the world leaves, so only depth needs clearing.
    glClear(camera && Finite(camera->transform().position()) ? GL_DEPTH_BUFFER_BIT
                                                              : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Vec3 camPos = camera ? camera->transform().position() : Vec3{};
    Quat camRot = camera ? camera->transform().rotation() : Quat{};
    if (camera && Finite(camPos)) {
        stats.hasCamera = true;
        Mat4 viewProjection =
            ProjectionMatrix(camera->fieldOfView, static_cast<float>(targetW) / targetH, 0.1f,
                             quality.drawDistance) *
            ViewMatrix(camPos, camRot);
        view_ = {true,
                 viewProjection,
                 camPos,
                 camRot * Vec3{0, 0, 1},
                 camera->fieldOfView,
                 quality.drawDistance};
        Frustum frustum(viewProjection);

        std::vector<DrawItem>& opaque = lists.opaque;
        std::vector<DrawItem>& transparent = lists.transparent;
        std::vector<DrawItem>& all = lists.all;
        opaque.clear();
        transparent.clear();
        all.clear();
        for (auto* r : renderers) {
            DrawItem item;
            std::shared_ptr<const engine::Mesh> built = r->generated;
            Primitive primitive = Primitive::Box;
            if (!built && !PrimitiveFromName(r->mesh, primitive)) {
                built = engine.meshes().Find(r->mesh);
                if (!built) {
                    if (warnedMeshes_.insert(r->mesh).second)
                        engine.log().Warning("render: " + r->gameObject().Path() +
                                             ": unknown mesh \"" + r->mesh +
                                             "\" (box, cylinder, sphere, plane, ramp or a built "
                                             "mesh's name); not drawn");
                    continue;
                }
            }
            if (built) {
                if (built->data().indices.empty()) continue;
                item.mesh = &MeshFor(built);
                if (r->simpler && r->simpler != built && !r->simpler->data().indices.empty())
                    item.simplerMesh = &MeshFor(r->simpler);
                item.localMin = built->boundsMin();
                item.localMax = built->boundsMax();
            } else {
                item.mesh = &gpu_->meshes[static_cast<int>(primitive)];
                if (primitive == Primitive::Plane) item.localMin.y = item.localMax.y = 0;
            }
            auto& t = r->transform();
            Vec3 pos = t.position(), scale = t.lossyScale();
            Quat rot = t.rotation();
            if (!Finite(pos) || !Finite(scale)) continue;
            item.model = ModelMatrix(pos, rot, scale);
            item.normal = NormalMatrix(rot, scale);
            item.color = r->material ? r->material->color : r->color;
            item.glow = r->glow;
            Vec3 localCentre = (item.localMin + item.localMax) * 0.5f;
            Vec3 half = (item.localMax - item.localMin) * 0.5f;
            item.centre = item.model.TransformPoint(localCentre);
            item.radius = half.Length() *
                          std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
            // The simpler mesh (same outline, same bounds) beyond its distance, measured to the
            // nearest of the bounds, so a large mesh changes over only when all of it is that far.
            if (item.simplerMesh && r->simplerBeyond > 0 &&
                Distance(item.centre, camPos) - item.radius > r->simplerBeyond)
                item.mesh = item.simplerMesh;
            item.flipped = item.model.Determinant3() < 0;
            item.body = BodyOf(&r->gameObject());
            item.castShadows = r->castShadows && r->glow < 0.5f;
            item.bounds = CornersBounds(item.model, item.localMin, item.localMax);
            if (item.model.Determinant3() == 0 && !(primitive == Primitive::Plane && !built)) continue;
            all.push_back(item);
            if (item.color.a <= 0) continue;
            if (Distance(item.centre, camPos) - item.radius > quality.drawDistance) {
                ++stats.culledByDistance;
                continue;
            }
            if (!frustum.IntersectsSphere(item.centre, item.radius)) {
                ++stats.culledByView;
                continue;
            }
            (item.color.a < 1 ? transparent : opaque).push_back(item);
        }
        // Texts in the world (number plates, the windscreen strip) are flat letters drawn with
        // the scene, so whatever stands in front of them hides them.
        for (auto* t : texts) {
            // Kept while the text is in the scene, near or far, so one coming back into view
            // finds its letters built.
            Lists::Letters& built = lists.letters[t];
            built.seen = lists.frame;
            auto& tr = t->transform();
            Vec3 pos = tr.position(), scale = tr.lossyScale();
            if (!Finite(pos) || !Finite(scale) || t->color.a <= 0) continue;
            float letters = t->size;
            float width = letters * static_cast<float>(engine::TextColumns(t->text)) / 7.0f;
            if (t->maxWidth > 0 && width > t->maxWidth) letters *= t->maxWidth / width;
            if (Distance(pos, camPos) > quality.drawDistance * 0.5f) continue;
            if (!built.mesh || built.text != t->text) {
                built.text = t->text;
                built.mesh = engine.meshes().GetOrBuild("text:" + t->text, [&] {
                    engine::MeshBuilder b;
                    engine::AppendText(b, t->text, 1.0f, engine::Painted());
                    return b.Take();
                });
            }
            const std::shared_ptr<const engine::Mesh>& mesh = built.mesh;
            if (mesh->data().indices.empty()) continue;
            DrawItem item;
            item.mesh = &MeshFor(mesh);
            item.localMin = mesh->boundsMin();
            item.localMax = mesh->boundsMax();
            Vec3 size = scale * letters;
            item.model = ModelMatrix(pos, tr.rotation(), size);
            item.normal = NormalMatrix(tr.rotation(), size);
            item.color = t->color;
            item.glow = 0.7f;
            item.centre = pos;
            item.radius = (item.localMax - item.localMin).Length() * 0.5f * std::fabs(size.x);
            item.flipped = item.model.Determinant3() < 0;
            item.body = nullptr;
            item.castShadows = false;
            item.bounds = CornersBounds(item.model, item.localMin, item.localMax);
            if (!frustum.IntersectsSphere(item.centre, item.radius)) continue;
            (item.color.a < 1 ? transparent : opaque).push_back(item);
        }
        // The letters of texts gone from view (or from the scene) are let go.
        for (auto it = lists.letters.begin(); it != lists.letters.end();)
            it = it->second.seen == lists.frame ? std::next(it) : lists.letters.erase(it);

        Vec3 lightDir{0.3f, -1, 0.4f};
        Vec3 lightColor{0, 0, 0};
        if (light) {
            lightDir = light->transform().forward();
            float k = std::max(0.0f, light->intensity);
            // Diffuse stays below 1 so lit faces, with ambient added, keep their colour.
            lightColor = {light->color.r * k * 0.7f, light->color.g * k * 0.7f,
                          light->color.b * k * 0.7f};
        }
        lightDir = lightDir.Normalized();
        // The sky: the camera's colour at the zenith, paler towards the horizon (the default
        // #5aa7e6 overhead comes down to about #cee5f8 there).
        Vec3 zenith{sky.r, sky.g, sky.b};
        Vec3 horizon = zenith + (Vec3{1, 1, 1} - zenith) * 0.7f;

        // The sun's shadow map: every caster near the view, drawn from the sun's side.
        bool shadowMap = light && quality.shadowMapSize > 0 && EnsureShadowMap(quality.shadowMapSize);
        Mat4 shadowMatrix;
        if (shadowMap) {
            const float range = quality.shadowRange;
            Vec3 flat{view_.forward.x, 0, view_.forward.z};
            flat = flat.Length() > 1e-3f ? flat.Normalized() : Vec3{0, 0, 1};
            Vec3 centre = camPos + flat * (range * 0.55f);
            Vec3 f = lightDir;
            Vec3 up = std::fabs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
            Vec3 r = up.Cross(f).Normalized();
            Vec3 u = f.Cross(r);
            // The map moves in steps of whole texels, some metres at a time, so shadow edges do
            // not crawl as the view moves and the still world's part can be kept between steps.
            const int size = quality.shadowMapSize;
            float texel = 2 * range / static_cast<float>(size);
            float step = texel * std::max(1.0f, std::round(range * kShadowStep / texel));
            float cr = std::round(r.Dot(centre) / step) * step, cu = std::round(u.Dot(centre) / step) * step;
            float cf = std::round(f.Dot(centre) / step) * step;
            centre = r * cr + u * cu + f * cf;
            const float depth = range + 80;
            Mat4 lightVp;
            const Vec3 rows[3] = {r * (1 / range), u * (1 / range), f * (1 / depth)};
            const float offsets[3] = {-cr / range, -cu / range, -cf / depth};
            for (int row = 0; row < 3; ++row) {
                lightVp.at(row, 0) = rows[row].x;
                lightVp.at(row, 1) = rows[row].y;
                lightVp.at(row, 2) = rows[row].z;
                lightVp.at(row, 3) = offsets[row];
            }
            Mat4 bias;
            for (int i = 0; i < 3; ++i) bias.at(i, i) = 0.5f, bias.at(i, 3) = 0.5f;
            shadowMatrix = bias * lightVp;

            const float reach = range * 1.45f;
            std::vector<const DrawItem*>& still = lists.still;
            std::vector<const DrawItem*>& moving = lists.moving;
            still.clear();
            moving.clear();
            float stillSum = 0;
            for (const auto& item : all) {
                if (!item.castShadows || item.color.a < 1) continue;
                Vec3 d = item.centre - centre;
                if (std::sqrt(d.x * d.x + d.z * d.z) - item.radius > reach) continue;
                if (item.body) {
                    moving.push_back(&item);
                } else {
                    still.push_back(&item);
                    stillSum += item.centre.x * 0.37f + item.centre.y * 0.71f + item.centre.z * 0.53f +
                                static_cast<float>(item.mesh->count) * 1e-3f;
                }
            }
            const float key[6] = {cr, cu, cf, f.x + 3 * f.z, static_cast<float>(still.size()), stillSum};
            bool keep = gpu_->staticValid;
            for (int i = 0; i < 6; ++i) keep = keep && std::fabs(key[i] - gpu_->staticKey[i]) < 1e-3f;

            glViewport(0, 0, size, size);
            glDepthMask(GL_TRUE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            // Only the faces turned to the sun: for closed shapes the map is the same, at half the
            // triangles. The sun's view keeps the engine's handedness, as the camera's does.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(gpu_->depthProgram);
            glUniformMatrix4fv(gpu_->uDepthLight, 1, GL_FALSE, lightVp.m);
            auto cast = [&](const DrawItem& item) {
                const GpuMesh& mesh = item.simplerMesh ? *item.simplerMesh : *item.mesh;
                glFrontFace(item.flipped ? GL_CCW : GL_CW);
                glUniformMatrix4fv(gpu_->uDepthModel, 1, GL_FALSE, item.model.m);
                glBindVertexArray(mesh.vao);
                glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
                ++stats.shadowCasters;
                ++stats.drawCalls;
            };
            if (!keep) {
                glBindFramebuffer(GL_FRAMEBUFFER, gpu_->staticFbo);
                glClear(GL_DEPTH_BUFFER_BIT);
                for (const DrawItem* item : still) cast(*item);
                std::copy(key, key + 6, gpu_->staticKey);
                gpu_->staticValid = true;
                ++stats.shadowRedraws;
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_->staticFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu_->shadowFbo);
            glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, gpu_->shadowFbo);
            for (const DrawItem* item : moving) cast(*item);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? gpu_->fbo : 0);
            glViewport(0, 0, targetW, targetH);
            stats.shadowMapSize = quality.shadowMapSize;
        }


        // The sky, where nothing else was drawn: after the opaque world, so the depth test
        // spares every pixel it covers.
        auto drawSky = [&] {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glUseProgram(gpu_->skyProgram);
            float tanY = std::tan(engine::Clamp(camera->fieldOfView, 1, 179) * engine::kDegToRad * 0.5f);
            float tanX = tanY * static_cast<float>(targetW) / static_cast<float>(targetH);
            Vec3 forward = camRot * Vec3{0, 0, 1}, right = camRot * Vec3{1, 0, 0} * tanX,
                 up = camRot * Vec3{0, 1, 0} * tanY;
            glUniform3f(gpu_->uSkyForward, forward.x, forward.y, forward.z);
            glUniform3f(gpu_->uSkyRight, right.x, right.y, right.z);
            glUniform3f(gpu_->uSkyUp, up.x, up.y, up.z);
            glUniform3f(gpu_->uSkyHorizon, horizon.x, horizon.y, horizon.z);
            glUniform3f(gpu_->uSkyZenith, zenith.x, zenith.y, zenith.z);
            glUniform3f(gpu_->uSkySun, -lightDir.x, -lightDir.y, -lightDir.z);
            Vec3 sunColour = light ? Vec3{light->color.r, light->color.g, light->color.b} : Vec3{};
            glUniform3f(gpu_->uSkySunColor, sunColour.x, sunColour.y, sunColour.z);
            glBindVertexArray(gpu_->emptyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats.drawCalls;
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
        };

        // The frame's uniforms, the same in every build of the world's shader.
        // Without a light the world is lit by the sky alone, brighter so it still reads.
        float ambientLevel = light ? 0.5f : 0.85f;
        auto useWorld = [&](const WorldProgram& p) {
            glUseProgram(p.id);
            glUniformMatrix4fv(p.uViewProjection, 1, GL_FALSE, viewProjection.m);
            glUniformMatrix4fv(p.uShadowMatrix, 1, GL_FALSE, shadowMatrix.m);
            glUniform1i(p.uShadowMap, 0);
            glUniform3f(p.uLightDirection, lightDir.x, lightDir.y, lightDir.z);
            glUniform3f(p.uLightColor, lightColor.x, lightColor.y, lightColor.z);
            glUniform3f(p.uSkyAmbient, ambientLevel * (0.6f + 0.4f * sky.r),
                        ambientLevel * (0.6f + 0.4f * sky.g), ambientLevel * (0.6f + 0.4f * sky.b));
            glUniform3f(p.uGroundAmbient, ambientLevel * 0.55f, ambientLevel * 0.5f,
                        ambientLevel * 0.45f);
            glUniform3f(p.uCameraPosition, camPos.x, camPos.y, camPos.z);
            // Fog in the horizon's colour closes in over the last part of the draw distance.
            glUniform3f(p.uFogColor, horizon.x, horizon.y, horizon.z);
            glUniform2f(p.uFogRange, quality.drawDistance * 0.45f, quality.drawDistance * 0.97f);
        };
        const WorldProgram& world = shadowMap ? gpu_->shadowed : gpu_->lit;
        const WorldProgram* current = &world;
        useWorld(world);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadowMap ? gpu_->shadowTexture : 0);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);

        auto drawItem = [&](const DrawItem& item) {
            // Eye space flips the engine's z, so outward triangles reach the screen clockwise.
            glFrontFace(item.flipped ? GL_CCW : GL_CW);
            float normal[9];
            Normal3(item.normal, normal);
            glUniformMatrix4fv(current->uModel, 1, GL_FALSE, item.model.m);
            glUniformMatrix3fv(current->uNormalMatrix, 1, GL_FALSE, normal);
            glUniform4f(current->uColor, item.color.r, item.color.g, item.color.b, item.color.a);
            glUniform1f(current->uGlow, item.glow);
            glBindVertexArray(item.mesh->vao);
            glDrawElements(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            stats.triangles += item.mesh->count / 3;
        };

        // Nearest first, so the depth test spares the pixels hidden behind.
        std::sort(opaque.begin(), opaque.end(), [&](const DrawItem& a, const DrawItem& b) {
            return Distance(a.centre, camPos) - a.radius < Distance(b.centre, camPos) - b.radius;
        });
        for (const auto& item : opaque) drawItem(item);
        drawSky();
        useWorld(world);
        stats.drawn = static_cast<int>(opaque.size() + transparent.size());

        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        if (quality.blobShadows) {
            // One soft disc under each moving body, on the highest still surface beneath it.
            std::vector<std::pair<GameObject*, const DrawItem*>>& parts = lists.bodyParts;
            std::vector<const DrawItem*>& ground = lists.ground;
            parts.clear();
            ground.clear();
            for (const auto& item : all) {
                if (item.body)
                    parts.emplace_back(item.body, &item);
                else
                    ground.push_back(&item);
            }
            // Each body's parts side by side, in the order they were gathered (their places in
            // `all` run in that order); std::sort needs no room of its own, unlike a stable sort.
            std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first) return std::less<GameObject*>()(a.first, b.first);
                return std::less<const DrawItem*>()(a.second, b.second);
            });
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-2, -2);
            current = &gpu_->blob;
            useWorld(gpu_->blob);
            for (size_t first = 0, next = 0; first < parts.size(); first = next) {
                GameObject* body = parts[first].first;
                next = first;
                while (next < parts.size() && parts[next].first == body) ++next;
                Vec3 bodyPos = body->transform.position();
                Vec3 f = body->transform.forward();
                float yaw = std::atan2(f.x, f.z);
                Quat toBody = Quat::AxisAngle({0, 1, 0}, -yaw / engine::kDegToRad);
                Aabb local, world;
                std::vector<Vec3>& corners = lists.corners;
                for (size_t k = first; k < next; ++k) {
                    const DrawItem* p = parts[k].second;
                    corners.clear();
                    world.Add(p->bounds.min);
                    world.Add(p->bounds.max);
                    CornersBounds(p->model, p->localMin, p->localMax, &corners);
                    for (const Vec3& c : corners) local.Add(toBody * (c - bodyPos));
                }
                if (!local.valid()) continue;
                Vec3 localCentre = (local.min + local.max) * 0.5f;
                Vec3 centre = bodyPos + toBody.Inverse() * Vec3{localCentre.x, 0, localCentre.z};
                float bottom = world.min.y, groundY = -std::numeric_limits<float>::max();
                // A city block's mesh holds its buildings over the street: its lowest point is
                // the street, where nothing lower-topped lies under the body.
                float floorY = -std::numeric_limits<float>::max();
                for (const DrawItem* g : ground) {
                    const Aabb& b = g->bounds;
                    if (centre.x < b.min.x || centre.x > b.max.x || centre.z < b.min.z || centre.z > b.max.z)
                        continue;
                    if (b.max.y <= bottom + 0.25f)
                        groundY = std::max(groundY, b.max.y);
                    else if (b.min.y <= bottom + 0.25f && b.min.y >= bottom - 2)
                        floorY = std::max(floorY, b.min.y);
                }
                if (groundY == -std::numeric_limits<float>::max()) groundY = floorY;
                if (groundY == -std::numeric_limits<float>::max()) continue;
                float height = bottom - groundY;
                float alpha = 0.6f * engine::Clamp01(1.0f - height / 6.0f);
                if (alpha <= 0.01f || Distance(centre, camPos) > quality.drawDistance) continue;
                DrawItem blob;
                blob.mesh = &gpu_->meshes[static_cast<int>(Primitive::Disc)];
                Vec3 size{(local.max.x - local.min.x) * 1.3f, 1,
                          (local.max.z - local.min.z) * 1.25f};
                blob.model =
                    ModelMatrix({centre.x, groundY + 0.02f, centre.z}, toBody.Inverse(), size);
                blob.normal = Mat4{};
                blob.color = {0, 0, 0, alpha};
                blob.flipped = false;
                drawItem(blob);
                ++stats.shadows;
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            current = &world;
            useWorld(world);
        }
        std::sort(transparent.begin(), transparent.end(),
                  [&](const DrawItem& a, const DrawItem& b) {
                      return Distance(a.centre, camPos) > Distance(b.centre, camPos);
                  });
        for (const auto& item : transparent) drawItem(item);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
    }

    if (offscreen) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(gpu_->upscaleProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, gpu_->colorTexture);
        glUniform1i(gpu_->uUpscaleImage, 0);
        glUniform2f(gpu_->uUpscaleTexel, 1.0f / targetW, 1.0f / targetH);
        glUniform1f(gpu_->uUpscaleSharpen, kUpscaleSharpen);
        glBindVertexArray(gpu_->emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    return stats;
}

float DynamicResolution::Frame(double workMs, double budgetMs, double seconds) {
    if (!(seconds > 0) || !(budgetMs > 0) || !(workMs >= 0)) return scale_;
    // Long: over the frame time. Room to spare: under 60 % of it, enough for a tenth more pixels.
    if (workMs > budgetMs) {
        longFor_ += seconds;
        shortFor_ = 0;
    } else if (workMs < budgetMs * 0.6) {
        shortFor_ += seconds;
        longFor_ = 0;
    } else {
        longFor_ = shortFor_ = 0;
    }
    if (longFor_ >= kWindowSeconds && scale_ > kLowest) {
        scale_ = std::max(kLowest, scale_ - kStep);
        longFor_ = 0;
    } else if (shortFor_ >= kWindowSeconds && scale_ < 1) {
        scale_ = std::min(1.0f, scale_ + kStep);
        shortFor_ = 0;
    }
    return scale_;
}

}  // namespace render
