#include "gpu_resources.h"

namespace render {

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

MeshCache::MeshCache() {
    for (int i = 0; i < kPrimitiveCount; ++i)
        primitives_[i] = Upload(BuildPrimitive(static_cast<render::Primitive>(i)));
}

MeshCache::~MeshCache() {
    for (auto& m : primitives_) Release(m);
    for (auto& [id, m] : cache_) Release(m.gpu);
}

const GpuMesh& MeshCache::MeshFor(const std::shared_ptr<const engine::Mesh>& mesh) {
    auto it = cache_.find(mesh->id());
    if (it != cache_.end()) {
        Cached& cached = it->second;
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
    ReleaseUnused();
    Cached& cached = cache_[mesh->id()];
    cached.source = mesh;
    cached.version = mesh->version();
    cached.gpu = Upload(mesh->data());
    return cached.gpu;
}

size_t MeshCache::ReleaseUnused() {
    size_t released = 0;
    for (auto e = cache_.begin(); e != cache_.end();)
        if (e->second.source.expired()) {
            Release(e->second.gpu);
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    size = complete ? wanted : 0;
    return complete;
}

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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
