/*
 * Turns meshes into GPU buffers and makes the render targets for the shadow maps and the smaller
 * world. A mesh is packed by UploadScratch into compact vertices and, where possible, 16-bit
 * indices, sent to its buffers, and then kept by MeshCache under its id until its owners let go.
 * The two targets share one pattern: Ensure returns at once when the size fits and otherwise
 * allocates storage again under the same names. All of it needs the GL context current, the
 * destructor and the Release functions included.
 */
#include "gpu_resources.h"

#include <cmath>
#include <cstddef>

namespace render {

// The scale is the same on both sides of zero, so 0 stays exactly 0 and -32768 is not used. For
// example 0.5 gives 16383.5, which rounds to 16384.
std::int16_t ToSnorm16(float f) {
    if (!(f > -1)) return -32767;  // NaN too
    if (f >= 1) return 32767;
    return static_cast<std::int16_t>(std::lround(f * 32767.0f));
}

// The negated test sends NaN to 0 along with the negatives. A colour channel of 1 arrives here
// halved by kColourRange and is stored as 32768; one of 2 or more is stored as 65535.
std::uint16_t ToUnorm16(float f) {
    if (!(f > 0)) return 0;
    if (f >= 1) return 65535;
    return static_cast<std::uint16_t>(std::lround(f * 65535.0f));
}

void UploadScratch::Pack(const MeshData& data) {
    vertices.resize(data.vertices.size());
    for (size_t i = 0; i < data.vertices.size(); ++i) {
        const Vertex& v = data.vertices[i];
        vertices[i] = {v.px,           v.py,           v.pz,           ToSnorm16(v.nx),
                       ToSnorm16(v.ny), ToSnorm16(v.nz), ToSnorm16(v.paint), ToUnorm16(v.r / kColourRange),
                       ToUnorm16(v.g / kColourRange), ToUnorm16(v.b / kColourRange), ToUnorm16(v.glow)};
    }
    // Emptied first, so a big mesh does not leave the previous mesh's indices behind.
    narrow.clear();
    // With 65,536 vertices the highest index is 65,535, the largest a 16-bit integer holds.
    if (data.vertices.size() <= 65536) {
        narrow.resize(data.indices.size());
        for (size_t i = 0; i < data.indices.size(); ++i) narrow[i] = static_cast<std::uint16_t>(data.indices[i]);
    }
}

void UploadScratch::Trim() {
    // Lists up to this size are kept for the meshes sent again each frame, so those allocate
    // nothing: the dust at its thickest is 11,520 vertices (320 KB), the tyre marks far fewer.
    constexpr size_t kKeptBytes = 512 * 1024;
    // Swapping with an empty list gives the memory back, which clear() would not do. The limit is
    // 524,288 bytes, so room for up to 18,724 vertices or 262,144 narrow indices is kept.
    if (vertices.capacity() * sizeof(GpuVertex) > kKeptBytes) std::vector<GpuVertex>().swap(vertices);
    if (narrow.capacity() * sizeof(std::uint16_t) > kKeptBytes) std::vector<std::uint16_t>().swap(narrow);
}

namespace {

// Sends `data` (packed into `scratch`) to the buffers of `m`, which its vertex array is bound to.
void Send(GpuMesh& m, const MeshData& data, UploadScratch& scratch, GLenum usage) {
    scratch.Pack(data);
    // Has to be the same limit as in Pack, which leaves `narrow` empty above it; the 32-bit
    // indices then go straight from the mesh.
    const bool narrow = data.vertices.size() <= 65536;
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.vertices.size() * sizeof(GpuVertex)),
                 scratch.vertices.data(), usage);
    // This binding is recorded in the bound vertex array, so with another array bound that one
    // would lose its own index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    if (narrow)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(scratch.narrow.size() * sizeof(std::uint16_t)),
                     scratch.narrow.data(), usage);
    else
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), usage);
    // Set on each send, since a mesh changed in place may have a new index count or cross the
    // 16-bit limit.
    m.indexType = narrow ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    m.count = static_cast<GLsizei>(data.indices.size());
    // glBufferData has copied the lists by now, so they can be let go.
    scratch.Trim();
}

}  // namespace

GpuMesh Upload(const MeshData& data, UploadScratch& scratch) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    // Leaves the vertex buffer bound, and the attribute pointers below take their data from that
    // binding.
    Send(m, data, scratch, GL_STATIC_DRAW);
    const GLsizei stride = sizeof(GpuVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, px)));
    glEnableVertexAttribArray(1);
    // Four normalised shorts starting at nx, so the paint share travels as the fourth component of
    // the normal; the glow follows the colour the same way in attribute 2.
    glVertexAttribPointer(1, 4, GL_SHORT, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_SHORT, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, r)));
    glBindVertexArray(0);
    return m;
}

// GL ignores the name 0, so releasing an already released mesh does nothing.
void Release(GpuMesh& m) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    glDeleteVertexArrays(1, &m.vao);
    m = {};
}

MeshCache::MeshCache() {
    // Stored by enum value, the same index Primitive() reads with.
    for (int i = 0; i < kPrimitiveCount; ++i)
        primitives_[i] = Upload(BuildPrimitive(static_cast<render::Primitive>(i)), scratch_);
}

MeshCache::~MeshCache() {
    for (auto& m : primitives_) Release(m);
    for (auto& [id, m] : cache_) Release(m.gpu);
}

// `mesh` must not be null. The reference stays good while other meshes are added, as the map does
// not move its elements, but ends when ReleaseUnused drops the entry after the mesh has died.
const GpuMesh& MeshCache::MeshFor(const std::shared_ptr<const engine::Mesh>& mesh) {
    auto it = cache_.find(mesh->id());
    if (it != cache_.end()) {
        Cached& cached = it->second;
        if (cached.version != mesh->version()) {
            // Changed in place since its upload: the same buffers take the new data.
            glBindVertexArray(cached.gpu.vao);
            // The buffers keep their names, so the attribute pointers set by Upload still hold and
            // only the contents are replaced.
            Send(cached.gpu, mesh->data(), scratch_, GL_DYNAMIC_DRAW);
            glBindVertexArray(0);
            cached.version = mesh->version();
        }
        return cached.gpu;
    }
    // Meshes whose owners let go are released as new ones arrive.
    ReleaseUnused();
    Cached& cached = cache_[mesh->id()];
    // A weak pointer, so the cache does not itself keep the mesh alive and can tell when its
    // owners are gone.
    cached.source = mesh;
    cached.version = mesh->version();
    cached.gpu = Upload(mesh->data(), scratch_);
    return cached.gpu;
}

size_t MeshCache::ReleaseUnused() {
    size_t released = 0;
    for (auto e = cache_.begin(); e != cache_.end();)
        if (e->second.source.expired()) {
            Release(e->second.gpu);
            // erase answers the next entry, so the loop steps forward by itself only when it keeps
            // one.
            e = cache_.erase(e);
            ++released;
        } else {
            ++e;
        }
    return released;
}

bool ShadowMaps::Ensure(int wanted) {
    if (fbo && size == wanted) return true;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &texture);
        glGenFramebuffers(1, &staticFbo);
        glGenTextures(1, &staticTexture);
    }
    // New storage has no usable contents, so the still world's part must be drawn again before it
    // is copied.
    staticValid = false;
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        GLuint map = i == 0 ? texture : staticTexture;
        GLuint target = i == 0 ? fbo : staticFbo;
        glBindTexture(GL_TEXTURE_2D, map);
        // Sixteen bits resolve the sun's depth range to millimetres and halve what each frame's
        // copy and lookups move.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, wanted, wanted, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Lookups answer the result of a depth comparison instead of the depth, and with linear
        // filtering a blend of neighbouring results, which softens the shadow's edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map, 0);
        GLenum none = GL_NONE;
        // These framebuffers have depth only, so drawing and reading of colour are turned off.
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // After a failure the size is 0, so the next call for a real size tries again instead of
    // returning early.
    size = complete ? wanted : 0;
    return complete;
}

// Resetting the whole struct also clears staticValid and the size, so a later Ensure starts from
// nothing.
void ShadowMaps::Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
    if (staticFbo) glDeleteFramebuffers(1, &staticFbo);
    if (staticTexture) glDeleteTextures(1, &staticTexture);
    *this = {};
}

bool WorldTarget::Ensure(int w, int h) {
    if (fbo && width == w && height == h) return true;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &colorTexture);
        glGenRenderbuffers(1, &depthBuffer);
    }
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Linear filtering smooths the image when it is drawn larger, and clamping keeps the opposite
    // border from bleeding in at the edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Depth is a renderbuffer because it only serves the depth test while the world is drawn and
    // cannot be sampled as a texture.
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The size is recorded only for a complete target, so a failed one is tried again at the next
    // call.
    width = complete ? w : 0;
    height = complete ? h : 0;
    return complete;
}

void WorldTarget::Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colorTexture) glDeleteTextures(1, &colorTexture);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    *this = {};
}

}  // namespace render
