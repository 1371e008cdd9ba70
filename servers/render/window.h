#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ad_overlay.h"
#include "image.h"
#include "core/components.h"
#include "core/engine.h"
#include "renderer.h"

namespace render {

struct WindowOptions {
    std::string title = "citydrive";
    int width = 1280, height = 720;
    bool vsync = true;
    // The UI font; DejaVu Sans when empty or unreadable, Dear ImGui's own font when neither loads.
    std::string fontPath;
    // Waits for the GPU after the world and after the UI, so the timings include its work.
    bool syncTimings = false;
    // No sound even when a device exists (tests and benchmarks).
    bool silent = false;
    // Lets tests draw on SDL's offscreen driver; otherwise that counts as no display.
    bool allowOffscreen = false;
};

// The last drawn frame's figures, for the frame report.
struct FrameTimings {
    double sceneMs = 0;  // the world: gathering it and drawing it
    double uiMs = 0;     // widgets, 3D text and the advertising overlay
    SceneStats scene;
    int widgets = 0;
    bool covered = false;  // a full-screen advertisement hid the world, which was not drawn
    // What the GPU did over the whole frame (world and UI), where the driver counts it and the
    // timings are synchronised (syncTimings); -1 otherwise.
    double fragments = -1, vertices = -1, primitives = -1;
    int pixelsWide = 0, pixelsHigh = 0;  // the window's drawable
    // The main thread's CPU milliseconds and heap allocations over Draw.
    double cpuMs = 0;
    long allocations = 0;
};

// Once a frame: RunFrame(PollEvents(engine)), Draw, any capture, then Present.
class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False (see error()) without a display or GL 3.3 core; no sound device only means silence.
    bool Open(const WindowOptions& options = {});
    void Close();
    bool isOpen() const;
    const std::string& error() const;

    // Input reaches the game here, between frames; answers seconds since last call, at most 0.1.
    float PollEvents(engine::Engine& engine);
    // World, 3D text, UI and ad overlay into the back buffer; sounding sources to the speakers.
    void Draw(engine::Engine& engine);
    // Where vsync does not pace the frame, sleeps out the rest of 1 / targetFrameRate.
    void Present(int targetFrameRate = 0);

    // The player closed the window; the host quits.
    bool closeRequested() const;
    bool minimized() const;
    // Window size in points, the unit of the pointer and the UI.
    int width() const;
    int height() const;

    // Escape or a phone's back key: the gameplay controller owns the pause menu.
    std::function<void()> onPause;

    // The window went out of sight (minimised, or a browser page hidden): the host pauses play.
    std::function<void()> onHidden;

    // A gamepad's A button (or Enter) with no on-screen button chosen, or the E key: the host
    // gets the player in or out.
    std::function<void()> onUse;

    // The player's actions as they happen, for recording them: a button press that ran its
    // bindings, a drag step as its receiver got it (y up), a confirmed text.
    std::function<void(engine::Button&)> onButtonPressed;
    std::function<void(engine::Component&, float dx, float dy)> onDragged;
    std::function<void(engine::InputField&, const std::string&)> onTextSubmitted;

    // What the advertising service has on screen; it replaces the previous state.
    void SetAdOverlay(const AdOverlay& overlay);
    void ClearAdOverlay();
    const AdOverlay& adOverlay() const;

    // The frame drawn by the last Draw (call before Present). Empty when none is waiting.
    Image CaptureFrame();
    // Writes that frame as a PNG; false with error() saying why.
    bool SaveScreenshot(const std::string& path);

    // The world's dynamic resolution (see DynamicResolution); the UI stays at full resolution.
    void SetWorldScale(float scale);
    float worldScale() const;

    // The sound output takes the game's state now, between frames (paused: it holds).
    void SyncSound(engine::Engine& engine);

    const FrameTimings& lastFrame() const;
    // The floor of a frame on this machine now: the median wall time of `frames` frames that only
    // clear the window and wait for the GPU, in milliseconds.
    double MeasureClearFrame(int frames = 30);
    bool soundAvailable() const;
    // How sound came out: the driver in use, or why the game is silent.
    const std::string& soundMessage() const;
    // Which font the UI uses.
    const std::string& fontName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The keyboard's steering after `dt` seconds with `target` (-1, 0 or 1) held: it eases out to
// full lock in a quarter second and back to centre in a sixth, instead of snapping.
float EaseKeySteering(float steer, float target, float dt);

// The desktop's opener for engine::Engine::SetUrlOpener: xdg-open, started without a shell.
engine::UrlOpener DesktopUrlOpener(engine::Log& log);

}  // namespace render
