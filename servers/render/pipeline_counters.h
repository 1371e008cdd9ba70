#pragma once
// What the GPU did over a stretch of drawing, counted by the GL's pipeline-statistics queries
// where the driver keeps them (desktop GL with the extension; not WebGL).

namespace render {

struct PipelineFigures {
    // -1: not counted.
    double fragments = -1;  // fragment shader invocations
    double vertices = -1;   // vertex shader invocations
    double primitives = -1; // primitives submitted
};

class PipelineCounters {
public:
    PipelineCounters() = default;
    ~PipelineCounters();
    PipelineCounters(const PipelineCounters&) = delete;
    PipelineCounters& operator=(const PipelineCounters&) = delete;

    // Needs a current GL context; false where the driver keeps no such figures.
    bool Init();
    void Shutdown();
    bool available() const { return available_; }
    // Counting starts and stops; Read waits for the GPU and answers what was counted between.
    void Begin();
    void End();
    PipelineFigures Read();

private:
    bool available_ = false;
    bool running_ = false, ended_ = false;
    unsigned queries_[3] = {0, 0, 0};
};

}  // namespace render
