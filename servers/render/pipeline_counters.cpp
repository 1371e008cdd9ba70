#include "pipeline_counters.h"

#include "gl.h"

#include <cstring>

namespace render {

#if defined(GL_FRAGMENT_SHADER_INVOCATIONS_ARB) && !defined(__EMSCRIPTEN__)
namespace {
// Read relies on this order: fragments, vertices, primitives.
const GLenum kTargets[3] = {GL_FRAGMENT_SHADER_INVOCATIONS_ARB, GL_VERTEX_SHADER_INVOCATIONS_ARB,
                            GL_PRIMITIVES_SUBMITTED_ARB};

bool HasExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}
}  // namespace

bool PipelineCounters::Init() {
    // Frees the queries of an earlier Init, which would otherwise leak.
    Shutdown();
    if (!HasExtension("GL_ARB_pipeline_statistics_query")) return false;
    glGenQueries(3, queries_);
    available_ = true;
    return true;
}

void PipelineCounters::Shutdown() {
    if (!available_) return;
    glDeleteQueries(3, queries_);
    available_ = running_ = ended_ = false;
}

void PipelineCounters::Begin() {
    if (!available_ || running_) return;
    for (int i = 0; i < 3; ++i) glBeginQuery(kTargets[i], queries_[i]);
    running_ = true;
    // Starting again drops a finished count nobody has read.
    ended_ = false;
}

void PipelineCounters::End() {
    if (!running_) return;
    for (int i = 0; i < 3; ++i) glEndQuery(kTargets[i]);
    running_ = false;
    ended_ = true;
}

PipelineFigures PipelineCounters::Read() {
    PipelineFigures f;
    if (!ended_) return f;
    // Each finished count is handed out once.
    ended_ = false;
    GLuint64 v[3] = {0, 0, 0};
    // Asking for the result itself makes the CPU wait until the GPU is done.
    for (int i = 0; i < 3; ++i) glGetQueryObjectui64v(queries_[i], GL_QUERY_RESULT, &v[i]);
    f.fragments = static_cast<double>(v[0]);
    f.vertices = static_cast<double>(v[1]);
    f.primitives = static_cast<double>(v[2]);
    return f;
}
#else
bool PipelineCounters::Init() { return false; }
void PipelineCounters::Shutdown() {
    available_ = running_ = ended_ = false;
    queries_[0] = queries_[1] = queries_[2] = 0;
}
void PipelineCounters::Begin() {}
void PipelineCounters::End() {}
PipelineFigures PipelineCounters::Read() { return {}; }
#endif

PipelineCounters::~PipelineCounters() = default;

}  // namespace render
