#pragma once

// Window's own state, shared by its parts: set-up and teardown (window.cpp), input
// (window_input.cpp), drawing (window_draw.cpp) and capture (window_capture.cpp).

#include <SDL.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audio.h"
#include "backdrop.h"
#include "layout.h"
#include "pipeline_counters.h"
#include "ui.h"
#include "window.h"

namespace render {

// The mouse's left button is one more touch, under an id no finger gets.
inline constexpr SDL_FingerID kMouse = -1;

inline double Milliseconds(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// What the frame's full-screen panels leave to draw: an opaque one hides everything under it
// (drawn as the clear colour where it can be), one all but opaque keeps what it hides as a
// picture, a see-through one is laid over the world and the widgets under it.
struct FrameLayers {
    int covering = -1;          // the opaque panel's item (LastCoveringItem)
    bool coverCleared = false;  // and it is the clear colour
    engine::Color clear{0, 0, 0, 1};
    int backdrop = -1;  // the all but opaque panel's item (LastBackdropItem)
    bool backdropKept = false;
    Backdrop::Key key;
    int veilItem = -1;  // the see-through panel's item (LastVeilItem)
    engine::Color veil{0, 0, 0, 0};
};

struct Window::Impl {
    Window* owner = nullptr;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool videoStarted = false, imguiStarted = false, imguiSdl = false, imguiGl = false,
         sceneReady = false;
    std::string error, soundMessage = "no sound device opened", fontName;
    SceneRenderer scene;
    UiPainter painter;
    AudioOutput audio;
    FrameTimings timings;
    PipelineCounters counters;
    // What lies under a full-screen panel that all but hides it, kept as a picture.
    Backdrop backdrop;
    std::unique_ptr<ImDrawList> backdropList;
    std::vector<UiItem> items;
    AdOverlay overlay;
    OverlayLayout overlayLayout;  // where the overlay was drawn last

    bool closeRequested = false, minimized = false, frameReady = false;
    // The sound device is still to be opened (after the first frame is shown).
    bool soundPending = false;
    // The font atlas is on the GPU (after the first drawn frame), in a texture of our own.
    bool fontsUploaded = false;
    unsigned fontTexture = 0;
    // The font atlas being made while the window opens (natively, on a worker).
    std::future<std::string> fontsBaking;
    // Makes the UI renderer's GL objects and puts the font atlas on the GPU (the first frame's
    // set-up), or puts it there again after the atlas was made anew.
    void UploadFonts(bool rebuilt);
    Uint64 lastPoll = 0, lastPresent = 0;

    // Every finger on the screen, and the left mouse button, each with what it pressed: each
    // control follows its own finger, so gas and steering work together.
    struct Touch {
        SDL_FingerID id = 0;
        float x = 0, y = 0, downX = 0, downY = 0;
        bool overlayTookPress = false, dragged = false;
        engine::Ref<engine::Button> pressTarget;
        engine::Ref<engine::Component> dragTarget, holdTarget;
        Rect area;  // the widget the press came down on
    };
    std::vector<Touch> touches;
    // Where the pointer was last seen (mouse or finger), for hovering and the pointer-tilt.
    float pointerX = 0, pointerY = 0;

    engine::Ref<engine::InputField> editing;
    std::string editText;
    // The owner's onPause, read when Escape arrives so the host may set it at any time.
    const std::function<void()>* pauseHook = nullptr;

    bool rightHeld = false;
    float lookX = 0, lookY = 0;
    bool walkWasHeld = false, lookWasSet = false;

    void Shutdown();
    // The frame's layers (pass_ui.cpp), worked out before the world is drawn.
    FrameLayers PlanLayers(engine::Engine& engine, float width, float height, int pixelsWide, int pixelsHigh);
    // The UI over the world, to the window's framebuffer of pixelsWide x pixelsHigh.
    void DrawUiPass(engine::Engine& engine, const FrameLayers& layers, float width, float height,
                    int pixelsWide, int pixelsHigh);
    // Draws the beacons and the widgets from `from` up to `to` (the backdrop's panel last) over
    // the world in the window's framebuffer, and keeps the result as the backdrop.
    void DrawBackdrop(engine::Engine& engine, const UiState& state, float scale, size_t from, size_t to,
                      const Backdrop::Key& key);
    void HandleEvent(engine::Engine& engine, const SDL_Event& e);
    Touch* FindTouch(SDL_FingerID id);
    void PointerDown(engine::Engine& engine, SDL_FingerID id, float x, float y);
    void PointerMove(Touch& t, float x, float y);
    // The mouse wheel turned by `notches` (positive: away from the player) over the pointer.
    void Wheel(float notches);
    void PointerUp(engine::Engine& engine, SDL_FingerID id, float x, float y);
    void CancelPointer(engine::Engine& engine);
    bool OverlayPress(float x, float y);
    void BeginEdit(engine::InputField* field);
    void EndEdit(bool submit);
    void KeyDown(engine::Engine& engine, const SDL_KeyboardEvent& key);
    void ApplyKeyboard(engine::Engine& engine, float dt);
    void ApplyTextEntry();

    // Game controllers, opened as they are plugged in and closed as they go.
    struct PadState {
        float throttle = 0, steer = 0, walkForward = 0, walkStrafe = 0, lookX = 0, lookY = 0;
        bool reset = false;  // Y held: the car's reset, as the R key
        bool handbrake = false;  // X held: the handbrake, as either Shift key
    };
    std::vector<SDL_GameController*> pads;
    bool padsStarted = false;
    // A phone's or tablet's accelerometer, for tilt steering; none on most desktops.
    SDL_Sensor* accelerometer = nullptr;
    bool sensorsStarted = false;
    // The button the D-pad moved to; A presses it. On the consent form, the answer it chose.
    engine::Ref<engine::Button> focus;
    int consentChoice = -1;
    void PadAdded(int deviceIndex);
    void PadRemoved(SDL_JoystickID id);
    PadState ReadPad() const;
    void PadButton(engine::Engine& engine, Uint8 button);
    // What pad A does: answers the consent form, closes a finished advertisement, presses the
    // chosen button, or gets in or out.
    void Use();
    void MoveFocus(float dx, float dy);
    bool ButtonReachable(const engine::Button* b, Rect* rect = nullptr) const;
    void PressButton(engine::Button& b);
    engine::PointerData Pointer(const Touch& t, float dx, float dy) const {
        int h = 0;
        SDL_GetWindowSize(window, nullptr, &h);
        engine::Vec3 local{t.area.w > 0 ? (t.x - t.area.x) / t.area.w : 0,
                           t.area.h > 0 ? (t.y - t.area.y) / t.area.h : 0, 0};
        return {{dx, -dy, 0}, {t.x, static_cast<float>(h) - t.y, 0}, local};
    }
    void Size(int& w, int& h) const { SDL_GetWindowSize(window, &w, &h); }
};

}  // namespace render
