/*
 * Draws and paces a frame. Draw lays out the widgets, plans the full-screen layers, fills the
 * window with the world, a kept backdrop or a plain colour, then runs the UI pass over it and
 * records the timings. Present swaps the result, ends the time in which it can be captured and
 * sleeps off what vsync does not cover.
 */
#include "gl.h"

#include <algorithm>
#include <vector>

#include "core/frame_budget.h"
#include "layout.h"
#include "window_impl.h"

namespace render {

void Window::Draw(engine::Engine& engine) {
    Impl& m = *impl_;
    // Cleared before the early returns, so a skipped frame is not offered for capture.
    m.frameReady = false;
    if (!m.window) return;
    if (m.minimized) {
        // Sound follows the game even while nothing is drawn.
        m.audio.Sync(engine);
        return;
    }
    int w = 0, h = 0, dw = 0, dh = 0;
    m.Size(w, h);
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    const double cpu0 = engine::ThreadCpuMs();
    const long allocations0 = engine::HeapAllocations();
    Uint64 t0 = SDL_GetPerformanceCounter();
    if (m.options.syncTimings) m.counters.Begin();
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Must precede PlanLayers, whose layers refer to widgets by their index in items; input
    // hit-tests the same list until the next Draw.
    LayoutWidgets(engine, fw, fh, m.items);
    const FrameLayers layers = m.PlanLayers(engine, fw, fh, dw, dh);
    m.scene.SetVeil(layers.veil);
    if (m.timings.covered || layers.covering >= 0) {
        m.timings.scene = SceneStats{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        const engine::Color& clear = layers.clear;
        glClearColor(engine::Clamp01(clear.r), engine::Clamp01(clear.g), engine::Clamp01(clear.b), 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (layers.backdropKept) {
        m.timings.scene = SceneStats{};
        m.backdrop.Show();
    } else {
        m.timings.scene = m.scene.Draw(engine, dw, dh);
    }
    // Without this wait, GPU work left over from the world would be counted as UI time.
    if (m.options.syncTimings) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();

    m.DrawUiPass(engine, layers, fw, fh, dw, dh);
    if (m.options.syncTimings) {
        m.counters.End();
        glFinish();
    }
    Uint64 t2 = SDL_GetPerformanceCounter();
    PipelineFigures gpu = m.counters.Read();
    m.timings.fragments = gpu.fragments;
    m.timings.vertices = gpu.vertices;
    m.timings.primitives = gpu.primitives;
    m.timings.pixelsWide = dw;
    m.timings.pixelsHigh = dh;

    m.timings.sceneMs = Milliseconds(t0, t1);
    m.timings.uiMs = Milliseconds(t1, t2);
    m.timings.widgets = static_cast<int>(m.items.size());
    m.audio.Sync(engine);
    m.frameReady = true;
    m.timings.cpuMs = engine::ThreadCpuMs() - cpu0;
    // A negative first reading is passed on as -1, not subtracted from.
    m.timings.allocations = allocations0 < 0 ? -1 : engine::HeapAllocations() - allocations0;
}

double Window::MeasureClearFrame(int frames) {
    Impl& m = *impl_;
    if (!m.window || frames <= 0) return 0;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    // Drains work already queued, so the first sample does not pay for it.
    glFinish();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        Uint64 t0 = SDL_GetPerformanceCounter();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        ms.push_back(Milliseconds(t0, SDL_GetPerformanceCounter()));
    }
    std::sort(ms.begin(), ms.end());
    // The median keeps one stalled frame from skewing the result; for 30 samples this is the
    // sixteenth smallest.
    return ms[ms.size() / 2];
}

void Window::Present(int targetFrameRate) {
    Impl& m = *impl_;
    if (!m.window) return;
    if (!m.minimized) SDL_GL_SwapWindow(m.window);
    m.frameReady = false;
    // Opening waits until a first frame has been through the swap above, and is tried once.
    if (m.soundPending) {
        m.soundPending = false;
        m.audio.Open(m.soundMessage);
    }
    Uint64 now = SDL_GetPerformanceCounter();
    double elapsed = Milliseconds(m.lastPresent, now);
    double frame = targetFrameRate > 0 ? 1000.0 / targetFrameRate : 0;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(m.window);
    int refresh =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
    // Vsync holds rates at or above the display's; below that, or without vsync, sleep.
    bool paced = m.options.vsync && !m.minimized && targetFrameRate >= refresh;
    // No swap holds back a minimised window, so without a target it idles at 30 frames a second.
    if (m.minimized && frame <= 0) frame = 1000.0 / 30;
    // At a target of 30 with 10 ms gone, 33.3 - 10 is cut to a 23 ms sleep.
    if (!paced && frame > elapsed + 1) SDL_Delay(static_cast<Uint32>(frame - elapsed));
    m.lastPresent = SDL_GetPerformanceCounter();
}

}  // namespace render
