/*
 * Holds the renderer's GLSL sources and builds them into programs on demand. EnsurePrograms goes
 * through the wanted bits and hands each untried one to BuildOne, which picks sources and defines,
 * has them compiled and linked through Link, and stores the uniform locations. The `built` and
 * `failed` bits in Programs remember each outcome, so a program is tried once until DeletePrograms
 * clears them. Building and deleting need a current GL context.
 */
#include <string>

#include "gpu_resources.h"

namespace render {

namespace {

// The body of each shader; the version line in front makes it GL 3.3 core or GL ES 3.0.
#if defined(__EMSCRIPTEN__)
const char* const kVersionLine = "#version 300 es\n";
#else
// GLSL wants #version ahead of everything but blanks and comments, so Compile passes it as the
// first string and the defines after it.
const char* const kVersionLine = "#version 330 core\n";
#endif

// The world's shader, in three builds: lit, lit with the sun's shadow map (SHADOWS) and the soft
// disc of a blob shadow (BLOB). Light is worked out per vertex: the world is flat-shaded low-poly,
// so a face's light is the same at each of its corners and the fragments only add the shadow
// lookup and the fog, which keeps the per-pixel cost low on software and phone GPUs alike.
const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
// The normal with the paint share in w; the colour (over 0..2: GpuVertex) with the glow in a.
layout(location = 1) in vec4 aNormal;
layout(location = 2) in vec4 aColor;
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
    vec3 n = normalize(uNormalMatrix * aNormal.xyz);
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 colour = aColor.rgb * 2.0;
    vec3 base = mix(colour, colour * uColor.rgb, aNormal.w);
    float glow = max(aColor.a, uGlow);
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

// The shadow lookup scales only vSun, so a shaded spot keeps its sky light. Fog grows with
// distance from the camera: for a range of (40, 80), a point 60 away is half fog; the two ends
// must differ, as their difference is the divisor. A blob's r is 1 at 0.5 from its centre: full
// strength up to 0.3, gone at 1, with fog thinning its alpha instead of tinting it. The shadow
// sampler states a precision because GL ES has no default for that type.
const char* kFragmentShader = R"(
precision highp float;
in vec3 vEye;
uniform vec4 uColor;
// A translucent full-screen panel's colour and opacity, laid over the world here instead of
// being drawn over every pixel again (the blend is linear, so blended layers come out the same).
uniform vec4 uVeil;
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
    fragColor = vec4(mix(uColor.rgb, uVeil.rgb, uVeil.a), uColor.a * (1.0 - smoothstep(0.3, 1.0, r)) * (1.0 - fog));
#else
    vec3 lit = vBase + vSun;
#ifdef SHADOWS
    // One lookup: the map's linear filter softens the edge over a texel. Outside the map, lit.
    bool inside = all(greaterThan(vShadow, vec3(0.0))) && all(lessThan(vShadow, vec3(1.0)));
    if (inside && vSun.r + vSun.g + vSun.b > 0.0) lit = vBase + vSun * texture(uShadowMap, vShadow);
#endif
    fragColor = vec4(mix(mix(lit, uFogColor, fog), uVeil.rgb, uVeil.a), uColor.a);
#endif
}
)";

// The sky: a gradient from the horizon to the zenith with the sun's disc and glow, drawn behind
// everything over the part of the screen that looks up (below it the ground hides the sky, and
// the clear colour stands in where it does not).
const char* kSkyVertexShader = R"(
// The view ray through each corner; linear across the screen, so interpolation keeps it exact.
uniform vec3 uRayForward;
uniform vec3 uRayRight;
uniform vec3 uRayUp;
// The part of the screen above (and just below) the horizon where no solid stands in front, as
// rectangles (x0, y0, x1, y1), two triangles each.
uniform vec4 uRects[24];
out vec3 vRay;
void main() {
    vec4 r = uRects[gl_VertexID / 6];
    int k = gl_VertexID % 6;
    vec2 p = vec2(k == 1 || k == 2 || k == 4 ? r.z : r.x, k == 2 || k == 4 || k == 5 ? r.w : r.y);
    vRay = uRayForward + uRayRight * p.x + uRayUp * p.y;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";

// The zenith's colour is reached at dir.y = 1 / 1.8, about 0.56; at 0.2 the mix is sqrt(0.36) =
// 0.6. Below the horizon the colour darkens by at most 15%, reached at dir.y = -0.25. Four
// squarings make `glow` the 16th power of the cosine to the sun, a wide halo, while the smoothstep
// draws a disc that is full within about 1.4 degrees and gone by about 2.1. The ray is normalized
// per pixel because interpolation does not keep its length.
const char* kSkyFragmentShader = R"(
precision mediump float;
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec4 uVeil;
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
    fragColor = vec4(mix(sky, uVeil.rgb, uVeil.a), 1.0);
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

// Adds back the difference between the pixel and its surroundings: with c = 0.6, a mean round it
// of 0.5 and uSharpen 0.5, the result is 0.65. Flat areas stay as they are, and the clamp keeps
// strong edges within 0..1.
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

// GL ES does not link a program without a fragment shader, so this one writes a constant; the
// depth comes from the vertex positions alone.
const char* kDepthFragmentShader = R"(
precision mediump float;
out vec4 fragColor;
void main() {
    fragColor = vec4(1.0);
}
)";

// Joins version line, defines and body into one shader. On failure the shader object is deleted,
// `error` gets the driver's log cut to the buffer's size, and 0 comes back; on success the caller
// owns the shader.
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

// Returns a program the caller owns, or 0 with the reason in `error`. `defines` goes to both
// stages, so the outputs of one and the inputs of the other switch together.
GLuint Link(const char* vertex, const char* fragment, const char* what, std::string& error,
            const char* defines = "") {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, defines, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, defines, error);
    if (!fs) {
        // The vertex shader did compile, so it has to be deleted here; a failed one was already
        // deleted by Compile.
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // GL only marks an attached shader for deletion and frees it with the program, so this can be
    // done right after linking, whether that worked or not.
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

// Builds one variant of the world shader. A uniform that the defines leave out, such as uShadowMap
// without SHADOWS or uNormalMatrix with BLOB, gets location -1, and GL ignores values set there,
// so drawing code can treat the variants alike.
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
    p.uVeil = u("uVeil");
    return true;
}

bool BuildOne(Programs& p, ProgramBit which, std::string& error) {
    switch (which) {
        case kProgramLit:
            return LinkWorld("", "world", p.lit, error);
        case kProgramShadowed:
            return LinkWorld("#define SHADOWS\n", "shadowed world", p.shadowed, error);
        case kProgramBlob:
            return LinkWorld("#define BLOB\n", "blob shadow", p.blob, error);
        case kProgramSky: {
            GLuint id = p.sky.id = Link(kSkyVertexShader, kSkyFragmentShader, "sky", error);
            if (!id) return false;
            p.sky.uForward = glGetUniformLocation(id, "uRayForward");
            p.sky.uRight = glGetUniformLocation(id, "uRayRight");
            p.sky.uUp = glGetUniformLocation(id, "uRayUp");
            p.sky.uHorizon = glGetUniformLocation(id, "uHorizon");
            p.sky.uZenith = glGetUniformLocation(id, "uZenith");
            p.sky.uSun = glGetUniformLocation(id, "uSunDirection");
            p.sky.uSunColor = glGetUniformLocation(id, "uSunColor");
            // The plain array name gives the location of its first element. The shader reads 6
            // vertices per rectangle, so all 24 rectangles take 144 vertices.
            p.sky.uRects = glGetUniformLocation(id, "uRects");
            p.sky.uVeil = glGetUniformLocation(id, "uVeil");
            return true;
        }
        case kProgramDepth: {
            GLuint id = p.depth.id = Link(kDepthVertexShader, kDepthFragmentShader, "shadow", error);
            if (!id) return false;
            p.depth.uModel = glGetUniformLocation(id, "uModel");
            p.depth.uLightViewProjection = glGetUniformLocation(id, "uLightViewProjection");
            return true;
        }
        case kProgramUpscale: {
            GLuint id = p.upscale.id = Link(kUpscaleVertexShader, kUpscaleFragmentShader, "upscale", error);
            if (!id) return false;
            p.upscale.uImage = glGetUniformLocation(id, "uImage");
            p.upscale.uTexel = glGetUniformLocation(id, "uTexel");
            p.upscale.uSharpen = glGetUniformLocation(id, "uSharpen");
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns which of the wanted programs are usable: if lit and shadowed are asked for and shadowed
// failed, only the lit bit comes back. `error` is written when a build fails in this call, not for
// one that failed earlier; if several fail, it tells of the last.
unsigned EnsurePrograms(Programs& p, unsigned wanted, std::string& error) {
    // The sky and upscale shaders make their vertices from gl_VertexID and read no attributes, yet
    // core GL wants a vertex array bound for any draw.
    if (!p.emptyVao) glGenVertexArrays(1, &p.emptyVao);
    for (ProgramBit which : {kProgramLit, kProgramShadowed, kProgramBlob, kProgramSky, kProgramDepth,
                             kProgramUpscale}) {
        if (!(wanted & which) || ((p.built | p.failed) & which)) continue;
        if (BuildOne(p, which, error))
            p.built |= which;
        else
            p.failed |= which;
    }
    return wanted & p.built;
}

void DeletePrograms(Programs& p) {
    for (GLuint id : {p.lit.id, p.shadowed.id, p.blob.id, p.sky.id, p.depth.id, p.upscale.id})
        if (id) glDeleteProgram(id);
    if (p.emptyVao) glDeleteVertexArrays(1, &p.emptyVao);
    // Resetting the struct clears the `failed` bits too, so EnsurePrograms will try every program
    // afresh, for instance in a new context.
    p = {};
}

}  // namespace render
