/*
 * Runs the game's window: it opens SDL, OpenGL, Dear ImGui and the sound, feeds player input to
 * the engine, and draws the scene with the UI on top. A frame goes PollEvents, Draw, Present, with
 * any capture between the last two. Draw stores the widget layout in `items`, and presses,
 * hovering and gamepad focus are all tested against that list, so input acts on what was last
 * drawn. Ad overlays get each press before the widgets do. Shutdown undoes whatever part of Open
 * succeeded, which lets every failure path in Open share it.
 */
#include "window.h"

#include <SDL.h>
#include "gl.h"
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio.h"
#include "layout.h"
#include "text_entry.h"
#include "ui.h"
#include "url.h"

namespace render {

using engine::Button;
using engine::Component;
using engine::InputField;
using engine::Ref;

namespace {

// A press that moves further than this (points) is a drag, not a click, when something takes drags.
constexpr float kDragThreshold = 8;
// Degrees the view turns per point of mouse movement with the right button held.
constexpr float kLookDegreesPerPoint = 0.2f;
// Full locks a second the keyboard steering moves out towards a held key, and back to centre.
constexpr float kKeySteerIn = 4, kKeySteerOut = 6;
// A gamepad's right stick turns the view as a mouse moved this many points a second would.
constexpr float kPadLookPointsPerSecond = 900;
// Stick travel that counts as resting.
constexpr float kStickDeadZone = 0.18f;
constexpr float kPi = 3.14159265358979f;
// Caps the time step PollEvents reports, so a long stall such as a dragged window does not reach
// the game as one huge step.
constexpr float kMaxFrameSeconds = 0.1f;
// The mouse's left button is one more touch, under an id no finger gets.
constexpr SDL_FingerID kMouse = -1;

// The same shaders build for GL 3.3 core and, in the browser, for GL ES 3.0.
#if defined(__EMSCRIPTEN__)
const char* const kShaderVersion = "#version 300 es";
constexpr int kGlMinorVersion = 0;
constexpr int kGlProfile = SDL_GL_CONTEXT_PROFILE_ES;
#else
const char* const kShaderVersion = "#version 330 core";
constexpr int kGlMinorVersion = 3;
constexpr int kGlProfile = SDL_GL_CONTEXT_PROFILE_CORE;
#endif

// Dear ImGui keeps one global context, so one window at a time.
bool gWindowOpen = false;

// Counts UTF-8 characters by skipping continuation bytes, which have the bit pattern 10xxxxxx.
// "né" is the three bytes 6E C3 A9 and counts as 2.
int CountCharacters(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// One character at a time, so the limit counts characters, not bytes.
void AppendWithinLimit(std::string& text, const std::string& typed, int limit) {
    // Each pass takes a lead byte with its continuation bytes and appends them whole or not at
    // all. With "né" in the field, a limit of 3 and "éa" typed, the é fits and the a is dropped. A
    // limit of 0 or less means no limit.
    for (size_t i = 0; i < typed.size();) {
        size_t len = 1;
        while (i + len < typed.size() && (static_cast<unsigned char>(typed[i + len]) & 0xC0) == 0x80)
            ++len;
        if (limit > 0 && CountCharacters(text) >= limit) break;
        text += typed.substr(i, len);
        i += len;
    }
}

// Strips bytes from the end up to and including the first that is not a continuation byte. For
// "né" that removes A9 and then C3, leaving "n"; an empty string stays empty.
void PopCharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// The counters are unsigned, so `from` must not be later than `to`, or the difference wraps to a
// huge value.
double Milliseconds(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

// All of the window's state, kept behind a pointer so that SDL and ImGui types stay inside this
// source. Scene objects are held through Ref and looked up again at each use, because a widget can
// be destroyed between a press and its release.
struct Window::Impl {
    Window* owner = nullptr;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    // One flag for each part of Open that has started. Shutdown reads them to undo just those
    // parts, so each must be set right after its step succeeds.
    bool videoStarted = false, imguiStarted = false, imguiSdl = false, imguiGl = false,
         sceneReady = false;
    std::string error, soundMessage = "no sound device opened", fontName;
    SceneRenderer scene;
    UiPainter painter;
    AudioOutput audio;
    FrameTimings timings;
    // The layout from the last Draw. It is empty before the first frame and after Shutdown, and
    // then no press finds a widget.
    std::vector<UiItem> items;
    AdOverlay overlay;

    // frameReady is true only between Draw and Present, the span in which the back buffer holds a
    // finished frame.
    bool closeRequested = false, minimized = false, frameReady = false;
    Uint64 lastPoll = 0, lastPresent = 0;

    // Every finger on the screen, and the left mouse button, each with what it pressed: each
    // control follows its own finger, so gas and steering work together.
    struct Touch {
        // Positions are in window points with y growing downwards. x and y follow the pointer,
        // while downX and downY stay at the press to measure how far it has travelled.
        SDL_FingerID id = 0;
        float x = 0, y = 0, downX = 0, downY = 0;
        bool overlayTookPress = false, dragged = false;
        Ref<Button> pressTarget;
        Ref<Component> dragTarget, holdTarget;
    };
    std::vector<Touch> touches;
    // Where the pointer was last seen (mouse or finger), for hovering and the pointer-tilt.
    float pointerX = 0, pointerY = 0;

    Ref<InputField> editing;
    // The text being typed. The field's own text is left alone until EndEdit submits, so a
    // cancelled edit needs nothing restored.
    std::string editText;
    // The owner's onPause, read when Escape arrives so the host may set it at any time.
    const std::function<void()>* pauseHook = nullptr;

    bool rightHeld = false;
    // View movement in points gathered from mouse events since the last ApplyKeyboard, which adds
    // the stick's share, converts the sum to degrees and clears it.
    float lookX = 0, lookY = 0;
    // Whether the last frame wrote a walk or look value. They allow one more write after release,
    // which puts the engine's value back to zero.
    bool walkWasHeld = false, lookWasSet = false;

    void Shutdown();
    void HandleEvent(engine::Engine& engine, const SDL_Event& e);
    Touch* FindTouch(SDL_FingerID id);
    void PointerDown(engine::Engine& engine, SDL_FingerID id, float x, float y);
    void PointerMove(Touch& t, float x, float y);
    void PointerUp(engine::Engine& engine, SDL_FingerID id, float x, float y);
    void CancelPointer(engine::Engine& engine);
    bool OverlayPress(float x, float y);
    void BeginEdit(InputField* field);
    void EndEdit(bool submit);
    void KeyDown(engine::Engine& engine, const SDL_KeyboardEvent& key);
    void ApplyKeyboard(engine::Engine& engine, float dt);
    void ApplyTextEntry();

    // Game controllers, opened as they are plugged in and closed as they go.
    struct PadState {
        float throttle = 0, steer = 0, walkForward = 0, walkStrafe = 0, lookX = 0, lookY = 0;
    };
    std::vector<SDL_GameController*> pads;
    bool padsStarted = false;
    // A phone's or tablet's accelerometer, for tilt steering; none on most desktops.
    SDL_Sensor* accelerometer = nullptr;
    bool sensorsStarted = false;
    // The button the D-pad moved to; A presses it. On the consent form, the answer it chose.
    Ref<Button> focus;
    // -1 means nothing chosen yet, 0 is yes and 1 is no. The A button gives no answer while it is
    // -1.
    int consentChoice = -1;
    void PadAdded(int deviceIndex);
    void PadRemoved(SDL_JoystickID id);
    PadState ReadPad() const;
    void PadButton(engine::Engine& engine, Uint8 button);
    void MoveFocus(float dx, float dy);
    bool ButtonReachable(const Button* b, Rect* rect = nullptr) const;
    void PressButton(Button& b);
    // Converts to the engine's pointer form, where y grows upwards: both the position and the
    // movement are flipped. In a window 720 points high, a touch at y 100 becomes 620, and moving
    // 5 points down gives a delta of -5.
    engine::PointerData Pointer(const Touch& t, float dx, float dy) const {
        int h = 0;
        SDL_GetWindowSize(window, nullptr, &h);
        return {{dx, -dy, 0}, {t.x, static_cast<float>(h) - t.y, 0}};
    }
    void Size(int& w, int& h) const { SDL_GetWindowSize(window, &w, &h); }
};

Window::Window() : impl_(std::make_unique<Impl>()) {
    // The hook is a pointer to the member and not a copy of it, so a callback the host assigns
    // after construction is still found.
    impl_->pauseHook = &onPause;
    impl_->owner = this;
}
Window::~Window() {
    Close();
}

bool Window::Open(const WindowOptions& options) {
    Impl& m = *impl_;
    // Opening an open window succeeds and changes nothing; the new options are ignored.
    if (m.window) return true;
    if (gWindowOpen) {
        m.error = "another window is already open";
        return false;
    }
    m.options = options;
    m.error.clear();
    // Touch and mouse each come through once: no mouse events made up from fingers, nor back.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        m.error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // From here on every failure calls Shutdown, which relies on this flag to release the video
    // subsystem.
    m.videoStarted = true;
    // Without X11 or Wayland, SDL's offscreen fallback is a window nobody sees.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string driverName = driver ? driver : "";
    if (!options.allowOffscreen && (driverName == "offscreen" || driverName == "dummy")) {
        m.error = "no display (only SDL's " + driverName + " video driver is available)";
        m.Shutdown();
        return false;
    }
    // SDL applies these attributes when the window and its context are created, so they must be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kGlProfile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    int w = std::max(320, options.width), h = std::max(180, options.height);
    m.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                         h, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) {
        m.error = std::string("cannot open a window: ") + SDL_GetError();
        m.Shutdown();
        return false;
    }
    // Creating a context normally makes it current as well, but the explicit call confirms it
    // before any GL function runs.
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl || SDL_GL_MakeCurrent(m.window, m.gl) != 0) {
        m.error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        m.Shutdown();
        return false;
    }
    // Claimed only once window and context both exist. Shutdown gives it up again together with
    // the window, so a failure further down does not block the next Open.
    gWindowOpen = true;
    SDL_SetWindowMinimumSize(m.window, 320, 180);
    // If the driver refuses vsync the option is switched off, because Present would otherwise
    // count on the swap to hold the frame rate and never sleep.
    if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync)
        m.options.vsync = false;
    if (!glGetString(GL_VERSION)) {
        m.error = "the OpenGL context does not answer";
        m.Shutdown();
        return false;
    }
    // The scene's GL objects need the current context made above. Init writes its own reason into
    // the error that Open's caller reads.
    if (!m.scene.Init(m.error)) {
        m.Shutdown();
        return false;
    }
    m.sceneReady = true;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    m.imguiStarted = true;
    ImGuiIO& io = ImGui::GetIO();
    // No imgui.ini or log beside the game: files live in the data folder only.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    m.fontName = m.painter.LoadFonts(options.fontPath);
    // The SDL backend starts first and the GL backend only if that worked. The two flags stay
    // separate so that Shutdown can stop the one that did start.
    m.imguiSdl = ImGui_ImplSDL2_InitForOpenGL(m.window, m.gl);
    m.imguiGl = m.imguiSdl && ImGui_ImplOpenGL3_Init(kShaderVersion);
    if (!m.imguiGl) {
        m.error = "the UI renderer does not start on this OpenGL";
        m.Shutdown();
        return false;
    }
    // Text entry starts when an input field is focused, so typing elsewhere drives the car.
    SDL_StopTextInput();
    // No controller support only means no controllers; SDL reports those plugged in already.
    // Their input counts whatever has the focus: a window losing it pauses the game anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    m.padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    m.sensorsStarted = SDL_InitSubSystem(SDL_INIT_SENSOR) == 0;
    // Takes the first accelerometer that opens. Without sensor support the loop does not run and
    // `accelerometer` stays null, which ApplyKeyboard reports as no tilt sensor.
    for (int i = 0; m.sensorsStarted && !m.accelerometer && i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) m.accelerometer = SDL_SensorOpen(i);
    if (options.silent)
        m.soundMessage = "silent by request";
    else
        m.audio.Open(m.soundMessage);
    // Both clocks start now, so the time spent opening does not count towards the first frame.
    m.lastPoll = m.lastPresent = SDL_GetPerformanceCounter();
    m.closeRequested = m.minimized = m.frameReady = false;
    return true;
}

// Works from any stage of Open and may run twice, since each step checks its flag or pointer and
// then clears it. Order matters: the ImGui renderer and the scene release GL objects, so they go
// before the context, and the context goes before its window. The error text is left alone, so the
// reason for a failed Open survives.
void Window::Impl::Shutdown() {
    audio.Close();
    for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
    pads.clear();
    focus.reset();
    if (padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsStarted = false;
    if (accelerometer) SDL_SensorClose(accelerometer);
    accelerometer = nullptr;
    if (sensorsStarted) SDL_QuitSubSystem(SDL_INIT_SENSOR);
    sensorsStarted = false;
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiStarted) ImGui::DestroyContext();
    imguiGl = imguiSdl = imguiStarted = false;
    if (sceneReady) scene.Shutdown();
    sceneReady = false;
    if (gl) SDL_GL_DeleteContext(gl);
    gl = nullptr;
    if (window) SDL_DestroyWindow(window);
    // Tested before the pointer is cleared. A Window that never opened has none and must not
    // release another window's claim.
    if (window) gWindowOpen = false;
    window = nullptr;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last subsystem out also lets SDL release what it shares between them (its D-Bus link).
    if (videoStarted && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    videoStarted = false;
    items.clear();
    touches.clear();
    editing.reset();
    frameReady = false;
}

void Window::Close() {
    impl_->Shutdown();
}
bool Window::isOpen() const {
    return impl_->window != nullptr;
}
const std::string& Window::error() const {
    return impl_->error;
}
bool Window::closeRequested() const {
    return impl_->closeRequested;
}
bool Window::minimized() const {
    return impl_->minimized;
}
int Window::width() const {
    // Without a window the size is 0 by 0, here and in height().
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return w;
}
int Window::height() const {
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return h;
}
void Window::SetAdOverlay(AdOverlay overlay) {
    // A choice made with the D-pad lives in consentChoice, so it carries over when the host sends
    // the overlay again. Once an overlay comes without the form, the choice is forgotten and the
    // next form starts with none.
    if (!overlay.consent.shown) impl_->consentChoice = -1;
    overlay.consent.chosen = impl_->consentChoice;
    impl_->overlay = std::move(overlay);
}
void Window::ClearAdOverlay() {
    impl_->overlay = AdOverlay{};
}
const AdOverlay& Window::adOverlay() const {
    return impl_->overlay;
}
const FrameTimings& Window::lastFrame() const {
    return impl_->timings;
}
bool Window::soundAvailable() const {
    return impl_->audio.available();
}
const std::string& Window::soundMessage() const {
    return impl_->soundMessage;
}
const std::string& Window::fontName() const {
    return impl_->fontName;
}

// Returns the seconds since the last call, at most kMaxFrameSeconds. Events come first, then the
// text entry's news, then the held keys and sticks, so a field opened or closed by an event
// already decides whether this frame's keys drive the car.
float Window::PollEvents(engine::Engine& engine) {
    Impl& m = *impl_;
    ReapUrlOpeners();
    Uint64 now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>(Milliseconds(m.lastPoll, now) / 1000.0);
    m.lastPoll = now;
    // With no window there are no events to read, but time still passes for the caller.
    if (!m.window) return std::min(dt, kMaxFrameSeconds);
    // A field that was hidden ends its edit as a deselected one does; a destroyed one just goes.
    if (InputField* f = m.editing.get(); f && !f->isActiveAndEnabled()) m.EndEdit(true);
    SDL_Event e;
    while (SDL_PollEvent(&e)) m.HandleEvent(engine, e);
    m.ApplyTextEntry();
    m.ApplyKeyboard(engine, std::clamp(dt, 0.0f, kMaxFrameSeconds));
    int w = 0, h = 0;
    m.Size(w, h);
    // The pointer is given as a fraction of the window: x 320 in a width of 1280 becomes 0.25. The
    // test avoids dividing by zero, and the clamp holds a pointer outside the window at its edge.
    if (w > 0 && h > 0) {
        engine.input().pointerX = std::clamp(m.pointerX / static_cast<float>(w), 0.0f, 1.0f);
        engine.input().pointerY = std::clamp(m.pointerY / static_cast<float>(h), 0.0f, 1.0f);
    }
    return std::clamp(dt, 0.0f, kMaxFrameSeconds);
}

// Routes one SDL event. Mouse and fingers share PointerDown, PointerMove and PointerUp, while
// window events decide when the engine is paused. Pasted text also comes through here, as made-up
// text events from KeyDown.
void Window::Impl::HandleEvent(engine::Engine& engine, const SDL_Event& e) {
    int w = 0, h = 0;
    Size(w, h);
    switch (e.type) {
        case SDL_QUIT:
            closeRequested = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            engine.SetPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            engine.SetPaused(false);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimized = true;
                    // The releases may never arrive once the window is away, so everything held is
                    // let go now and no pedal stays down.
                    CancelPointer(engine);
                    engine.SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    minimized = false;
                    engine.SetPaused(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    CancelPointer(engine);
                    engine.SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Focus can return while the window is still minimised; the game then stays
                    // paused until it is shown again.
                    if (!minimized) engine.SetPaused(false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Skips mouse events SDL made from a finger, which has its own events below. Counting
            // both would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                PointerDown(engine, kMouse, static_cast<float>(e.button.x),
                            static_cast<float>(e.button.y));
            else if (e.button.button == SDL_BUTTON_RIGHT)
                rightHeld = true;
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                PointerUp(engine, kMouse, static_cast<float>(e.button.x),
                          static_cast<float>(e.button.y));
            else if (e.button.button == SDL_BUTTON_RIGHT)
                rightHeld = false;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // Summed, since several motion events can arrive in one frame. The relative movement
            // is used, so the view turns by distance and not by where the pointer is.
            if (rightHeld) {
                lookX += static_cast<float>(e.motion.xrel);
                lookY += static_cast<float>(e.motion.yrel);
            }
            pointerX = static_cast<float>(e.motion.x);
            pointerY = static_cast<float>(e.motion.y);
            // Moving the mouse takes the highlight back from the button the D-pad had chosen.
            focus.reset();
            if (Touch* t = FindTouch(kMouse)) PointerMove(*t, pointerX, pointerY);
            break;
        case SDL_FINGERDOWN:
            // SDL gives finger positions as fractions of the window, so they are scaled to points:
            // 0.5 in a width of 1280 is 640.
            PointerDown(engine, e.tfinger.fingerId, e.tfinger.x * w, e.tfinger.y * h);
            break;
        case SDL_FINGERMOTION:
            // Motion from a finger with no recorded press is ignored, for example one whose touch
            // CancelPointer has already lifted.
            if (Touch* t = FindTouch(e.tfinger.fingerId)) {
                pointerX = e.tfinger.x * w;
                pointerY = e.tfinger.y * h;
                PointerMove(*t, pointerX, pointerY);
            }
            break;
        case SDL_FINGERUP:
            PointerUp(engine, e.tfinger.fingerId, e.tfinger.x * w, e.tfinger.y * h);
            break;
        case SDL_TEXTINPUT:
            if (InputField* f = editing.get()) {
                AppendWithinLimit(editText, e.text.text, f->characterLimit);
            }
            break;
        case SDL_KEYDOWN:
            KeyDown(engine, e.key);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            PadAdded(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            PadRemoved(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            PadButton(engine, e.cbutton.button);
            break;
        default:
            break;
    }
}

// Returns true when the press belongs to the overlay and must not reach the game's widgets. A
// consent form or full-screen ad swallows every press, even one that misses its buttons, while a
// banner takes only those inside its own rectangle. Consent is checked first, so it wins if both
// are shown.
bool Window::Impl::OverlayPress(float x, float y) {
    int w = 0, h = 0;
    Size(w, h);
    OverlayLayout layout = LayoutAdOverlay(overlay, static_cast<float>(w), static_cast<float>(h));
    // Callbacks may replace the overlay, so each runs from a copy.
    if (overlay.consent.shown) {
        auto answer = overlay.onConsent;
        if (answer && layout.consentYes.Contains(x, y))
            answer(true);
        else if (answer && layout.consentNo.Contains(x, y))
            answer(false);
        return true;
    }
    if (overlay.fullscreen.shown) {
        auto close = overlay.onClose;
        if (close && overlay.fullscreen.closable && overlay.fullscreen.secondsLeft <= 0 &&
            layout.closeControl.Contains(x, y))
            close();
        return true;
    }
    for (size_t i = 0; i < layout.banners.size() && i < overlay.banners.size(); ++i)
        if (layout.banners[i].Contains(x, y)) {
            auto click = overlay.onBannerClick;
            // The id is copied too, because the callback may replace the overlay that owns the
            // string.
            std::string id = overlay.banners[i].id;
            if (click) click(id);
            return true;
        }
    return false;
}

// The pointer leads into the `touches` vector, so adding or removing a touch makes it stale. Null
// means that id is not pressed.
Window::Impl::Touch* Window::Impl::FindTouch(SDL_FingerID id) {
    for (Touch& t : touches)
        if (t.id == id) return &t;
    return nullptr;
}

// Records what lies under the press, and the touch keeps those targets until release, wherever it
// moves. That is how one finger can slide off a control and still steer it. The overlay is asked
// first; a press it takes gets no targets at all.
void Window::Impl::PointerDown(engine::Engine& engine, SDL_FingerID id, float x, float y) {
    if (FindTouch(id)) return;
    touches.push_back({});
    Touch& t = touches.back();
    t.id = id;
    pointerX = t.x = t.downX = x;
    pointerY = t.y = t.downY = y;
    engine.input().pointerHeld = true;
    // The overlay answers at once and may replace itself; the touch is looked up again after.
    bool tookOverlay = OverlayPress(x, y);
    Touch* held = FindTouch(id);
    // An overlay callback may have ended all touches, in which case there is nothing left to
    // press.
    if (!held) return;
    held->overlayTookPress = tookOverlay;
    if (tookOverlay) return;
    PointerTarget hit = HitTest(items, x, y);
    held->pressTarget = hit.button;
    held->dragTarget = hit.drag;
    held->holdTarget = hit.hold;
    engine::PointerData data = Pointer(*held, 0, 0);
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(hit.hold.get())) h->OnPointerDown(data);
    InputField* field = hit.input.get();
    // Pressing anything but the edited field submits the edit. Pressing the same field again
    // changes nothing, so the text typed so far is kept.
    if (editing && editing.get() != field) EndEdit(true);
    if (field && !editing) BeginEdit(field);
}

void Window::Impl::PointerMove(Touch& t, float x, float y) {
    float dx = x - t.x, dy = y - t.y;
    t.x = x;
    t.y = y;
    if (t.overlayTookPress) return;
    if (std::hypot(x - t.downX, y - t.downY) > kDragThreshold) t.dragged = true;
    if (Component* c = t.dragTarget.get(); c && c->isActiveAndEnabled() && (dx != 0 || dy != 0))
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c)) {
            engine::PointerData data = Pointer(t, dx, dy);
            handler->OnDrag(data);
            if (owner && owner->onDragged) owner->onDragged(*c, data.delta.x, data.delta.y);
        }
}

void Window::Impl::PointerUp(engine::Engine& engine, SDL_FingerID id, float x, float y) {
    Touch* found = FindTouch(id);
    if (!found) return;
    // The release point counts as a last movement, so a quick flick with no motion event between
    // press and release still becomes a drag.
    PointerMove(*found, x, y);
    // Copied and erased before the handlers run, so they see this touch as already lifted and the
    // pointer into the vector is no longer needed.
    Touch t = *found;
    touches.erase(touches.begin() + (found - touches.data()));
    engine.input().pointerHeld = !touches.empty();
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(t.holdTarget.get()))
        h->OnPointerUp(Pointer(t, 0, 0));
    if (t.overlayTookPress) return;
    // Only a drag handler can take the click away. A button with nothing draggable under it still
    // clicks after a long wander, as long as the release is over it.
    bool tookDrag = false;
    if (Component* c = t.dragTarget.get()) {
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c); handler && t.dragged) {
            handler->OnEndDrag(Pointer(t, 0, 0));
            tookDrag = true;
        }
    }
    Button* b = t.pressTarget.get();
    // A click is a press and release over the same button that did not turn into a drag.
    if (b && !tookDrag && HitTest(items, x, y).button.get() == b && b->Press()) {
        audio.ButtonClicked();
        if (owner && owner->onButtonPressed) owner->onButtonPressed(*b);
    }
}

// Ends every press without clicking. Hold and drag handlers still get their closing calls, so a
// held pedal or joystick comes to rest, but buttons are not pressed.
void Window::Impl::CancelPointer(engine::Engine& engine) {
    std::vector<Touch> lifted;
    // The list is emptied first, so a handler that looks at the touches finds none and cannot
    // disturb this loop.
    lifted.swap(touches);
    engine.input().pointerHeld = false;
    for (Touch& t : lifted) {
        if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(t.holdTarget.get()))
            h->OnPointerUp(Pointer(t, 0, 0));
        if (Component* c = t.dragTarget.get())
            if (auto* handler = dynamic_cast<engine::DragHandler*>(c); handler && t.dragged)
                handler->OnEndDrag(Pointer(t, 0, 0));
    }
    rightHeld = false;
}

// Works on a copy of the field's text. Must not be called during another edit, whose text would be
// lost; PointerDown ends that one first.
void Window::Impl::BeginEdit(InputField* field) {
    editing = field;
    editText = field->text;
    StartTextEntry(editText, field->characterLimit);
}

// The edit is closed before the callbacks run, so they already find no field being edited. `f` is
// null if the field was destroyed meanwhile, and its text is then dropped. The callback receives
// the field's text as it stands after Submit, not the raw typing.
void Window::Impl::EndEdit(bool submit) {
    InputField* f = editing.get();
    editing.reset();
    StopTextEntry();
    if (f && submit) {
        f->Submit(editText);
        if (owner && owner->onTextSubmitted) owner->onTextSubmitted(*f, f->text);
    }
}

void Window::Impl::KeyDown(engine::Engine& engine, const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    // While a field is edited it takes every key, so Escape cancels the edit and does not pause.
    // Key repeats are let through here, which makes a held Backspace go on deleting.
    if (editing) {
        if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)
            EndEdit(true);
        else if (code == SDL_SCANCODE_ESCAPE)
            EndEdit(false);
        else if (code == SDL_SCANCODE_BACKSPACE)
            PopCharacter(editText);
        else if (code == SDL_SCANCODE_V && (key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
            // SDL allocates this string, so it must go back through SDL_free. Bytes below 0x20 are
            // left out, which drops line breaks and tabs; UTF-8 bytes are all 0x80 or higher and
            // pass.
            char* clip = SDL_GetClipboardText();
            SDL_Event paste{};
            paste.type = SDL_TEXTINPUT;
            std::string text;
            for (const char* p = clip; p && *p; ++p)
                if (static_cast<unsigned char>(*p) >= 0x20) text += *p;
            SDL_free(clip);
            // Through the same path as typing, so the character limit holds.
            for (size_t i = 0; i < text.size(); i += sizeof(paste.text.text) - 8) {
                std::string part = text.substr(i, sizeof(paste.text.text) - 8);
                std::copy(part.begin(), part.end(), paste.text.text);
                paste.text.text[part.size()] = 0;
                HandleEvent(engine, paste);
            }
        }
        return;
    }
    // Outside a field a held Escape counts once, or it would call the pause hook again with every
    // repeat.
    if (key.repeat) return;
    if (code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_AC_BACK) {
        const AdFullscreen& fs = overlay.fullscreen;
        if (fs.shown) {
            // A full-screen ad takes the key even when it cannot be closed yet, so the pause hook
            // never runs behind it.
            auto close = overlay.onClose;
            if (close && fs.closable && fs.secondsLeft <= 0) close();
        } else if (pauseHook && *pauseHook) {
            auto pause = *pauseHook;
            pause();
        }
    }
}

// The page's text field (a phone's keyboard) hands over its whole text, within the limit.
void Window::Impl::ApplyTextEntry() {
    // Polled before the test for a field, so news that arrives with nothing being edited is
    // dropped.
    TextEntryNews news = PollTextEntry();
    InputField* f = editing.get();
    if (!f) return;
    // The text is taken before `done` is looked at, since both can come in one poll and the submit
    // must carry the final text. A positive `done` submits and a negative one cancels.
    if (news.changed) {
        editText.clear();
        AppendWithinLimit(editText, news.text, f->characterLimit);
    }
    if (news.done) EndEdit(news.done > 0);
}

// Takes a device index, as SDL sends with an added event, while PadRemoved takes an instance id.
// The two kinds of number must not be mixed. Opening a controller that is already open returns the
// same handle with one more reference, which the loop below gives back.
void Window::Impl::PadAdded(int deviceIndex) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    for (SDL_GameController* open : pads)
        if (open == pad) {
            SDL_GameControllerClose(pad);  // reported twice (at start-up): keep one handle
            return;
        }
    pads.push_back(pad);
}

// Finds the controller through its joystick's instance id, since device indices shift as devices
// come and go. An unknown id is ignored.
void Window::Impl::PadRemoved(SDL_JoystickID id) {
    for (size_t i = 0; i < pads.size(); ++i)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) {
            SDL_GameControllerClose(pads[i]);
            pads.erase(pads.begin() + static_cast<long>(i));
            return;
        }
}

// Combines all controllers into one state, with each value in -1..1 and resting sticks at exactly
// 0.
Window::Impl::PadState Window::Impl::ReadPad() const {
    auto stick = [](SDL_GameController* p, SDL_GameControllerAxis a) {
        // The axis runs from -32768 to 32767, so the lowest value divides to just under -1 and
        // needs the clamp.
        float v = static_cast<float>(SDL_GameControllerGetAxis(p, a)) / 32767.0f;
        v = std::clamp(v, -1.0f, 1.0f);
        if (std::fabs(v) < kStickDeadZone) return 0.0f;
        // The dead zone is subtracted and the rest stretched, so movement starts from 0 with no
        // jump and full travel still gives 1. A reading of 0.59 becomes (0.59 - 0.18) / 0.82 =
        // 0.5.
        return (v - std::copysign(kStickDeadZone, v)) / (1 - kStickDeadZone);
    };
    // With several plugged in, the one pushed furthest counts on each control.
    auto stronger = [](float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; };
    PadState out;
    for (SDL_GameController* p : pads) {
        float lx = stick(p, SDL_CONTROLLER_AXIS_LEFTX), ly = stick(p, SDL_CONTROLLER_AXIS_LEFTY);
        float rt = std::max(0.0f, stick(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        float lt = std::max(0.0f, stick(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        out.steer = stronger(out.steer, lx);
        // The right trigger drives and the left one counts against it; both pulled fully give 0.
        out.throttle = stronger(out.throttle, rt - lt);
        // SDL's stick y grows downwards, so it is negated to make pushing up mean forward.
        out.walkForward = stronger(out.walkForward, -ly);
        out.walkStrafe = stronger(out.walkStrafe, lx);
        out.lookX = stronger(out.lookX, stick(p, SDL_CONTROLLER_AXIS_RIGHTX));
        out.lookY = stronger(out.lookY, stick(p, SDL_CONTROLLER_AXIS_RIGHTY));
    }
    return out;
}

// Tells whether a click at the button's centre would land on it in the last drawn layout. `rect`
// is written only on success, so the caller's starting value survives a failure, which MoveFocus
// relies on. A null button, as from an empty focus, is not reachable.
bool Window::Impl::ButtonReachable(const Button* b, Rect* rect) const {
    if (!b || !b->interactable || !b->isActiveAndEnabled()) return false;
    for (const UiItem& item : items) {
        if (item.widget.get() != b) continue;
        float cx = item.rect.x + item.rect.w * 0.5f, cy = item.rect.y + item.rect.h * 0.5f;
        // Under a panel drawn over it (a pause screen), a button is out of reach.
        if (HitTest(items, cx, cy).button.get() != b) return false;
        if (rect) *rect = item.rect;
        return true;
    }
    return false;
}

void Window::Impl::MoveFocus(float dx, float dy) {
    int w = 0, h = 0;
    Size(w, h);
    // An empty rectangle in the middle of the window, used as the start when no focused button can
    // be reached.
    Rect from{static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f, 0, 0};
    bool had = ButtonReachable(focus.get(), &from);
    float fx = from.x + from.w * 0.5f, fy = from.y + from.h * 0.5f;
    Button* best = nullptr;
    float bestScore = 1e30f;
    for (const UiItem& item : items) {
        auto* b = dynamic_cast<Button*>(item.widget.get());
        if (!b || b == focus.get()) continue;
        Rect r;
        if (!ButtonReachable(b, &r)) continue;
        float ox = r.x + r.w * 0.5f - fx, oy = r.y + r.h * 0.5f - fy;
        // Splits the way to the button into distance along the pressed direction and distance to
        // the side. Pressing right with a button 100 points right and 30 down gives along 100 and
        // across 30.
        float along = ox * dx + oy * dy, across = std::fabs(ox * dy - oy * dx);
        // The first move takes the button nearest the middle; later ones go the pressed way.
        if (had && along <= 1) continue;
        // Sideways distance counts double, so a button straight ahead beats a nearer one off to
        // the side: 100 ahead scores 100, while 60 ahead and 30 aside scores 120.
        float score = had ? along + 2 * across : std::hypot(ox, oy);
        if (score < bestScore) bestScore = score, best = b;
    }
    if (best) focus = best;
}

void Window::Impl::PressButton(Button& b) {
    // A press the button refuses makes no click sound and is not reported to the host.
    if (!b.Press()) return;
    audio.ButtonClicked();
    if (owner && owner->onButtonPressed) owner->onButtonPressed(b);
}

void Window::Impl::PadButton(engine::Engine& engine, Uint8 button) {
    (void)engine;
    const AdFullscreen& fs = overlay.fullscreen;
    // The same conditions as for a press on the close control, together with a callback to call; A
    // and B both depend on it.
    bool closable = fs.shown && fs.closable && fs.secondsLeft <= 0 && overlay.onClose;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START:
            if (!fs.shown && pauseHook && *pauseHook) {
                auto pause = *pauseHook;
                pause();
            }
            break;
        case SDL_CONTROLLER_BUTTON_A:
            // A means the first of these that applies: answer the consent form, close the ad,
            // press the focused button, or use something in the game. The order keeps a press from
            // reaching the game through an overlay.
            if (overlay.consent.shown) {
                auto answer = overlay.onConsent;
                if (answer && consentChoice >= 0) answer(consentChoice == 0);
            } else if (closable) {
                auto close = overlay.onClose;
                close();
            } else if (fs.shown) {
                // An ad that cannot be closed yet swallows the press.
                break;
            } else if (ButtonReachable(focus.get())) {
                PressButton(*focus);
            } else if (owner && owner->onUse) {
                auto use = owner->onUse;
                use();
            }
            break;
        case SDL_CONTROLLER_BUTTON_B: {
            if (closable) {
                auto close = overlay.onClose;
                close();
                break;
            }
            // Under an ad or the consent form the panel's buttons are hidden from the player, so B
            // must not press them.
            if (fs.shown || overlay.consent.shown) break;
            // Back on a panel: the shown button that leaves it, the one drawn on top.
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                auto* b = dynamic_cast<Button*>(it->widget.get());
                if (!b) continue;
                const std::string& n = b->gameObject().name;
                if ((n == "Back" || n == "Close" || n == "Resume") && ButtonReachable(b)) {
                    // Leaves only the topmost panel: the loop ends here, so one press does not
                    // also close a panel beneath it.
                    PressButton(*b);
                    break;
                }
            }
            break;
        }
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            MoveFocus(0, -1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            if (overlay.consent.shown) {
                consentChoice = button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? 0 : 1;
                // Written into the current overlay as well, so the next Draw shows the choice
                // without waiting for the host to send a new one.
                overlay.consent.chosen = consentChoice;
            } else {
                MoveFocus(button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? -1.0f : 1.0f, 0);
            }
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            MoveFocus(0, 1);
            break;
        default:
            break;
    }
}

// Turns what is held right now into the engine's input. Keys, gamepad and tilt are written to
// separate fields; walking and looking have one value each, in which the sources are added up.
// `dt` scales what builds up over time: the steering's easing and the view turned by a stick.
void Window::Impl::ApplyKeyboard(engine::Engine& engine, float dt) {
    engine::InputState& in = engine.input();
    float up = 0, down = 0, left = 0, right = 0, brake = 0;
    if (!editing) {
        const Uint8* k = SDL_GetKeyboardState(nullptr);
        up = k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_W] ? 1.0f : 0.0f;
        down = k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_S] ? 1.0f : 0.0f;
        left = k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_A] ? 1.0f : 0.0f;
        right = k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_D] ? 1.0f : 0.0f;
        brake = k[SDL_SCANCODE_SPACE] ? 1.0f : 0.0f;
    }
    in.recoverKey = !editing && SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_R];
    // The keys' own share of the car's controls; typing into a field lets go of all of them.
    in.keys.throttle = up - down;
    in.keys.brake = brake;
    // A key is only on or off, so steering eases towards it from last frame's value, which is kept
    // in the engine's input state.
    in.keys.steer = EaseKeySteering(in.keys.steer, right - left, dt);

    // Held in landscape, gravity along the device's y axis is how far it is turned like a wheel.
    float gravity[3] = {0, 0, 0};
    in.tiltSensor = accelerometer && SDL_SensorGetData(accelerometer, gravity, 3) == 0;
    // The arcsine turns the share of gravity into an angle, scaled so that a quarter turn is 1.
    // Half of gravity is 30 degrees and gives about 0.33. The clamp is needed because shaking can
    // read above one g, where asin has no result.
    if (in.tiltSensor)
        in.tilt = std::asin(std::clamp(gravity[1] / SDL_STANDARD_GRAVITY, -1.0f, 1.0f)) / (kPi * 0.5f);

    PadState pad = ReadPad();
    in.pad.throttle = pad.throttle;
    in.pad.steer = pad.steer;
    in.pad.brake = 0;

    // Walking has no separate shares: keys or stick set it while held (and once on release), so
    // scenarios keep theirs.
    float walkForward = std::clamp(up - down + pad.walkForward, -1.0f, 1.0f);
    float walkStrafe = std::clamp(right - left + pad.walkStrafe, -1.0f, 1.0f);
    // With W held, walkForward is written each frame; on the first frame without it a single 0 is
    // written, and after that the field is left to others.
    bool held = walkForward != 0 || walkStrafe != 0;
    if (held || walkWasHeld) {
        in.walkForward = walkForward;
        in.walkStrafe = walkStrafe;
    }
    walkWasHeld = held;

    // A stick gives a rate, so it is multiplied by the frame time. Full travel is 900 points a
    // second, which at 0.2 degrees a point turns the view 180 degrees a second.
    lookX += pad.lookX * kPadLookPointsPerSecond * dt;
    lookY += pad.lookY * kPadLookPointsPerSecond * dt;
    bool look = lookX != 0 || lookY != 0;
    if (look || lookWasSet) {
        in.lookYaw = lookX * kLookDegreesPerPoint;
        in.lookPitch = lookY * kLookDegreesPerPoint;
    }
    lookWasSet = look;
    // Cleared every frame, because the engine gets the movement since the last poll and not a
    // running total.
    lookX = lookY = 0;
}

// Draws the 3D scene first and the UI over it, then brings the sound up to date. The frame stays
// in the back buffer until Present shows it.
void Window::Draw(engine::Engine& engine) {
    Impl& m = *impl_;
    m.frameReady = false;
    if (!m.window) return;
    if (m.minimized) {
        // Nothing is drawn while minimised, but the sound still follows the engine, which is how
        // pausing reaches the mixer as silence.
        m.audio.Sync(engine);
        return;
    }
    int w = 0, h = 0, dw = 0, dh = 0;
    // Two sizes are in play: layout and input use window points, while GL uses pixels, which can
    // be more on a high-density display.
    m.Size(w, h);
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    Uint64 t0 = SDL_GetPerformanceCounter();
    m.timings.scene = m.scene.Draw(engine, dw, dh);
    // GL queues its work, so without waiting for it the timings cover only the time to issue the
    // calls. Waiting slows the frame and is therefore optional.
    if (m.options.syncTimings) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();

    // The backends start their frame before ImGui does, since NewFrame reads the display size and
    // time they supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    float scale = FitReferenceCanvas(fw, fh).scale;
    // Laid out afresh each frame and kept, so the events polled before the next Draw are tested
    // against exactly these rectangles.
    m.items = LayoutWidgets(engine, fw, fh);
    UiState state;
    if (!m.overlay.consent.shown && !m.overlay.fullscreen.shown) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        // While the left button is down its recorded position is used, and only the button it
        // pressed can light up; sliding over others leaves them dark.
        const Impl::Touch* mouse = m.FindTouch(kMouse);
        float hx = mouse ? mouse->x : static_cast<float>(mx),
              hy = mouse ? mouse->y : static_cast<float>(my);
        Button* hovered = HitTest(m.items, hx, hy).button.get();
        if (hovered && hovered->interactable && (!mouse || hovered == mouse->pressTarget.get()))
            state.hovered = hovered;
        // A button chosen with the D-pad takes the highlight from the one under the mouse, for as
        // long as it can be reached.
        if (m.ButtonReachable(m.focus.get())) state.hovered = m.focus.get();
    }
    for (const Impl::Touch& t : m.touches) {
        if (const Component* c = t.holdTarget.get()) state.held.push_back(c);
        if (const Component* c = t.dragTarget.get()) state.held.push_back(c);
    }
    for (const Impl::Touch& t : m.touches)
        if (Button* b = t.pressTarget.get()) {
            state.pressed.push_back(b);
            // A finger has no hover of its own: the button under it lights as pressed.
            if (t.id != kMouse && HitTest(m.items, t.x, t.y).button.get() == b)
                state.fingered.push_back(b);
        }
    state.editing = m.editing.get();
    state.editText = m.editText;
    // The caret is on for half a second and off for the next.
    state.caretOn = (SDL_GetTicks64() / 500) % 2 == 0;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    m.painter.DrawBeacons(back, engine, m.scene.view(), fw, fh);
    m.painter.DrawWidgets(back, m.items, state, scale);
    m.painter.DrawAdOverlay(ImGui::GetForegroundDrawList(), m.overlay,
                            LayoutAdOverlay(m.overlay, fw, fh), fw, fh, scale);
    ImGui::Render();
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (m.options.syncTimings) glFinish();
    Uint64 t2 = SDL_GetPerformanceCounter();

    m.timings.sceneMs = Milliseconds(t0, t1);
    m.timings.uiMs = Milliseconds(t1, t2);
    m.timings.widgets = static_cast<int>(m.items.size());
    m.audio.Sync(engine);
    m.frameReady = true;
}

// Shows the frame and then waits out what is left of its time. A target of 0 or less means no
// limit, except while minimised.
void Window::Present(int targetFrameRate) {
    Impl& m = *impl_;
    if (!m.window) return;
    if (!m.minimized) SDL_GL_SwapWindow(m.window);
    // After a swap the back buffer's contents are undefined, so capturing is closed until the next
    // Draw.
    m.frameReady = false;
    Uint64 now = SDL_GetPerformanceCounter();
    double elapsed = Milliseconds(m.lastPresent, now);
    // The time one frame should take in milliseconds: 33.3 for a target of 30, and 0 for no limit.
    double frame = targetFrameRate > 0 ? 1000.0 / targetFrameRate : 0;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(m.window);
    int refresh =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
    // Vsync holds rates at or above the display's; below that, or without vsync, sleep.
    bool paced = m.options.vsync && !m.minimized && targetFrameRate >= refresh;
    // A minimised window has no swap to wait for, so without a target it would spin; it is held to
    // about 30 rounds a second.
    if (m.minimized && frame <= 0) frame = 1000.0 / 30;
    // At a target of 30 with 10 ms already used, this sleeps 23 ms, the fraction being cut off.
    // With less than about 1 ms left it does not sleep.
    if (!paced && frame > elapsed + 1) SDL_Delay(static_cast<Uint32>(frame - elapsed));
    // Taken after the sleep, so the next frame's elapsed time starts where this one ended.
    m.lastPresent = SDL_GetPerformanceCounter();
}

Image Window::CaptureFrame() {
    Impl& m = *impl_;
    Image image;
    // An empty image is how failure is reported, and SaveScreenshot tests for just that.
    if (!m.window || !m.frameReady) {
        m.error = "no drawn frame to capture (capture after Draw, before Present)";
        return image;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return image;
    std::vector<std::uint8_t> raw(static_cast<size_t>(dw) * dh * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, so each is exactly width times 4 bytes, as the copy below
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    image.width = dw;
    image.height = dh;
    image.rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(dw) * 4;
    // GL reads bottom row first; images go top row first.
    for (int y = 0; y < dh; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(dh - 1 - y) * row, row,
                    image.rgba.data() + static_cast<size_t>(y) * row);
    // Blending can leave any alpha in the back buffer, which would make parts of the saved picture
    // see-through. Every fourth byte, starting at the fourth, is set to opaque.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

bool Window::SaveScreenshot(const std::string& path) {
    Image image = CaptureFrame();
    if (image.rgba.empty()) return false;
    std::string error;
    if (!SavePng(image, path, error)) {
        impl_->error = error;
        return false;
    }
    return true;
}

// Moves the steering towards `target` by at most one step and never past it. Going further out
// from centre uses the slower rate; returning or changing sides uses the faster one. With dt 0.1,
// steering 0 towards 1 reaches 0.4, while 1 towards 0 falls to 0.4. A negative dt leaves the
// steering where it is.
float EaseKeySteering(float steer, float target, float dt) {
    bool outward = target != 0 && (steer == 0 || (target > 0) == (steer > 0)) &&
                   std::fabs(target) > std::fabs(steer);
    float rate = (outward ? kKeySteerIn : kKeySteerOut) * std::max(0.0f, dt);
    return target > steer ? std::min(target, steer + rate) : std::max(target, steer - rate);
}

engine::UrlOpener DesktopUrlOpener(engine::Log& log) {
    // The log is captured by reference, so it must outlive the returned opener. A failure to open
    // only writes a warning and the game carries on.
    return [&log](const std::string& url) {
        std::string error;
        if (!OpenUrlOnDesktop(url, error)) log.Warning("OpenURL: " + error);
    };
}

}  // namespace render
