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
constexpr float kMaxFrameSeconds = 0.1f;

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

int CountCharacters(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// One character at a time, so the limit counts characters, not bytes.
void AppendWithinLimit(std::string& text, const std::string& typed, int limit) {
    for (size_t i = 0; i < typed.size();) {
        size_t len = 1;
        while (i + len < typed.size() && (static_cast<unsigned char>(typed[i + len]) & 0xC0) == 0x80)
            ++len;
        if (limit > 0 && CountCharacters(text) >= limit) break;
        text += typed.substr(i, len);
        i += len;
    }
}

void PopCharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

double Milliseconds(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

struct Window::Impl {
    Window* owner = nullptr;
    engine::Ref<engine::Component> holdTarget;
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
    std::vector<UiItem> items;
    AdOverlay overlay;

    bool closeRequested = false, minimized = false, frameReady = false;
    Uint64 lastPoll = 0, lastPresent = 0;

    // The primary pointer: the left mouse button or the first finger down.
    bool pointerDown = false, pointerIsFinger = false, overlayTookPress = false;
    SDL_FingerID finger = 0;
    float pointerX = 0, pointerY = 0, downX = 0, downY = 0;
    Ref<Button> pressTarget;
    Ref<Component> dragTarget;
    bool dragged = false;

    Ref<InputField> editing;
    std::string editText;
    // The owner's onPause, read when Escape arrives so the host may set it at any time.
    const std::function<void()>* pauseHook = nullptr;

    bool rightHeld = false;
    float lookX = 0, lookY = 0;
    bool keysWereHeld = false, lookWasSet = false;

    void Shutdown();
    void HandleEvent(engine::Engine& engine, const SDL_Event& e);
    void PointerDown(engine::Engine& engine, float x, float y);
    void PointerMove(float x, float y);
    void PointerUp(engine::Engine& engine, float x, float y);
    void CancelPointer(engine::Engine& engine);
    bool OverlayPress(float x, float y);
    void BeginEdit(InputField* field);
    void EndEdit(bool submit);
    void KeyDown(engine::Engine& engine, const SDL_KeyboardEvent& key);
    void ApplyKeyboard(engine::Engine& engine);
    void ApplyTextEntry();
    engine::PointerData Pointer(float dx, float dy) const {
        int h = 0;
        SDL_GetWindowSize(window, nullptr, &h);
        return {{dx, -dy, 0}, {pointerX, static_cast<float>(h) - pointerY, 0}};
    }
    void Size(int& w, int& h) const { SDL_GetWindowSize(window, &w, &h); }
};

Window::Window() : impl_(std::make_unique<Impl>()) {
    impl_->pauseHook = &onPause;
    impl_->owner = this;
}
Window::~Window() {
    Close();
}

bool Window::Open(const WindowOptions& options) {
    Impl& m = *impl_;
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
    m.videoStarted = true;
    // Without X11 or Wayland, SDL's offscreen fallback is a window nobody sees.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string driverName = driver ? driver : "";
    if (!options.allowOffscreen && (driverName == "offscreen" || driverName == "dummy")) {
        m.error = "no display (only SDL's " + driverName + " video driver is available)";
        m.Shutdown();
        return false;
    }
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
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl || SDL_GL_MakeCurrent(m.window, m.gl) != 0) {
        m.error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        m.Shutdown();
        return false;
    }
    gWindowOpen = true;
    SDL_SetWindowMinimumSize(m.window, 320, 180);
    if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync)
        m.options.vsync = false;
    if (!glGetString(GL_VERSION)) {
        m.error = "the OpenGL context does not answer";
        m.Shutdown();
        return false;
    }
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
    m.imguiSdl = ImGui_ImplSDL2_InitForOpenGL(m.window, m.gl);
    m.imguiGl = m.imguiSdl && ImGui_ImplOpenGL3_Init(kShaderVersion);
    if (!m.imguiGl) {
        m.error = "the UI renderer does not start on this OpenGL";
        m.Shutdown();
        return false;
    }
    // Text entry starts when an input field is focused, so typing elsewhere drives the car.
    SDL_StopTextInput();
    if (options.silent)
        m.soundMessage = "silent by request";
    else
        m.audio.Open(m.soundMessage);
    m.lastPoll = m.lastPresent = SDL_GetPerformanceCounter();
    m.closeRequested = m.minimized = m.frameReady = false;
    return true;
}

void Window::Impl::Shutdown() {
    audio.Close();
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiStarted) ImGui::DestroyContext();
    imguiGl = imguiSdl = imguiStarted = false;
    if (sceneReady) scene.Shutdown();
    sceneReady = false;
    if (gl) SDL_GL_DeleteContext(gl);
    gl = nullptr;
    if (window) SDL_DestroyWindow(window);
    if (window) gWindowOpen = false;
    window = nullptr;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last subsystem out also lets SDL release what it shares between them (its D-Bus link).
    if (videoStarted && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    videoStarted = false;
    items.clear();
    pressTarget.reset();
    dragTarget.reset();
    editing.reset();
    pointerDown = frameReady = false;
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
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return w;
}
int Window::height() const {
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return h;
}
void Window::SetEngineSpeed(float kmh) {
    impl_->audio.SetEngineSpeed(std::isfinite(kmh) ? kmh : 0);
}
void Window::SetAdOverlay(AdOverlay overlay) {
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

float Window::PollEvents(engine::Engine& engine) {
    Impl& m = *impl_;
    ReapUrlOpeners();
    Uint64 now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>(Milliseconds(m.lastPoll, now) / 1000.0);
    m.lastPoll = now;
    if (!m.window) return std::min(dt, kMaxFrameSeconds);
    // A field that was hidden ends its edit as a deselected one does; a destroyed one just goes.
    if (InputField* f = m.editing.get(); f && !f->isActiveAndEnabled()) m.EndEdit(true);
    SDL_Event e;
    while (SDL_PollEvent(&e)) m.HandleEvent(engine, e);
    m.ApplyTextEntry();
    m.ApplyKeyboard(engine);
    int w = 0, h = 0;
    m.Size(w, h);
    if (w > 0 && h > 0) {
        engine.input().pointerX = std::clamp(m.pointerX / static_cast<float>(w), 0.0f, 1.0f);
        engine.input().pointerY = std::clamp(m.pointerY / static_cast<float>(h), 0.0f, 1.0f);
    }
    return std::clamp(dt, 0.0f, kMaxFrameSeconds);
}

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
                    if (!minimized) engine.SetPaused(false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT && !pointerDown) {
                pointerIsFinger = false;
                PointerDown(engine, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                rightHeld = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT && pointerDown && !pointerIsFinger)
                PointerUp(engine, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            else if (e.button.button == SDL_BUTTON_RIGHT)
                rightHeld = false;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            if (rightHeld) {
                lookX += static_cast<float>(e.motion.xrel);
                lookY += static_cast<float>(e.motion.yrel);
            }
            if (!pointerIsFinger || !pointerDown)
                PointerMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_FINGERDOWN:
            if (!pointerDown) {
                pointerIsFinger = true;
                finger = e.tfinger.fingerId;
                PointerDown(engine, e.tfinger.x * w, e.tfinger.y * h);
            }
            break;
        case SDL_FINGERMOTION:
            if (pointerDown && pointerIsFinger && e.tfinger.fingerId == finger)
                PointerMove(e.tfinger.x * w, e.tfinger.y * h);
            break;
        case SDL_FINGERUP:
            if (pointerDown && pointerIsFinger && e.tfinger.fingerId == finger)
                PointerUp(engine, e.tfinger.x * w, e.tfinger.y * h);
            break;
        case SDL_TEXTINPUT:
            if (InputField* f = editing.get()) {
                AppendWithinLimit(editText, e.text.text, f->characterLimit);
            }
            break;
        case SDL_KEYDOWN:
            KeyDown(engine, e.key);
            break;
        default:
            break;
    }
}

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
            std::string id = overlay.banners[i].id;
            if (click) click(id);
            return true;
        }
    return false;
}

void Window::Impl::PointerDown(engine::Engine& engine, float x, float y) {
    pointerDown = true;
    pointerX = downX = x;
    pointerY = downY = y;
    dragged = false;
    engine.input().pointerHeld = true;
    overlayTookPress = OverlayPress(x, y);
    if (overlayTookPress) return;
    PointerTarget t = HitTest(items, x, y);
    pressTarget = t.button;
    dragTarget = t.drag;
    holdTarget = t.hold;
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(holdTarget.get())) h->OnPointerDown(Pointer(0, 0));
    InputField* field = t.input.get();
    if (editing && editing.get() != field) EndEdit(true);
    if (field && !editing) BeginEdit(field);
}

void Window::Impl::PointerMove(float x, float y) {
    float dx = x - pointerX, dy = y - pointerY;
    pointerX = x;
    pointerY = y;
    if (!pointerDown || overlayTookPress) return;
    if (std::hypot(x - downX, y - downY) > kDragThreshold) dragged = true;
    if (Component* c = dragTarget.get(); c && c->isActiveAndEnabled() && (dx != 0 || dy != 0))
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c)) {
            engine::PointerData data = Pointer(dx, dy);
            handler->OnDrag(data);
            if (owner && owner->onDragged) owner->onDragged(*c, data.delta.x, data.delta.y);
        }
}

void Window::Impl::PointerUp(engine::Engine& engine, float x, float y) {
    PointerMove(x, y);
    pointerDown = false;
    engine.input().pointerHeld = false;
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(holdTarget.get())) h->OnPointerUp(Pointer(0, 0));
    holdTarget.reset();
    if (overlayTookPress) {
        overlayTookPress = false;
        return;
    }
    bool tookDrag = false;
    if (Component* c = dragTarget.get()) {
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c); handler && dragged) {
            handler->OnEndDrag(Pointer(0, 0));
            tookDrag = true;
        }
    }
    Button* b = pressTarget.get();
    pressTarget.reset();
    dragTarget.reset();
    // A click is a press and release over the same button that did not turn into a drag.
    if (b && !tookDrag && HitTest(items, x, y).button.get() == b && b->Press()) {
        audio.ButtonClicked();
        if (owner && owner->onButtonPressed) owner->onButtonPressed(*b);
    }
}

void Window::Impl::CancelPointer(engine::Engine& engine) {
    if (!pointerDown) return;
    pointerDown = false;
    engine.input().pointerHeld = false;
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(holdTarget.get())) h->OnPointerUp(Pointer(0, 0));
    holdTarget.reset();
    if (Component* c = dragTarget.get())
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c); handler && dragged)
            handler->OnEndDrag(Pointer(0, 0));
    pressTarget.reset();
    dragTarget.reset();
    rightHeld = false;
}

void Window::Impl::BeginEdit(InputField* field) {
    editing = field;
    editText = field->text;
    StartTextEntry(editText, field->characterLimit);
}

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
    if (editing) {
        if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)
            EndEdit(true);
        else if (code == SDL_SCANCODE_ESCAPE)
            EndEdit(false);
        else if (code == SDL_SCANCODE_BACKSPACE)
            PopCharacter(editText);
        else if (code == SDL_SCANCODE_V && (key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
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
    if (key.repeat) return;
    if (code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_AC_BACK) {
        const AdFullscreen& fs = overlay.fullscreen;
        if (fs.shown) {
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
    TextEntryNews news = PollTextEntry();
    InputField* f = editing.get();
    if (!f) return;
    if (news.changed) {
        editText.clear();
        AppendWithinLimit(editText, news.text, f->characterLimit);
    }
    if (news.done) EndEdit(news.done > 0);
}

void Window::Impl::ApplyKeyboard(engine::Engine& engine) {
    engine::InputState& in = engine.input();
    if (!editing) {
        const Uint8* k = SDL_GetKeyboardState(nullptr);
        float up = k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_W] ? 1.0f : 0.0f;
        float down = k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_S] ? 1.0f : 0.0f;
        float left = k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_A] ? 1.0f : 0.0f;
        float right = k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_D] ? 1.0f : 0.0f;
        float brake = k[SDL_SCANCODE_SPACE] ? 1.0f : 0.0f;
        bool held = up + down + left + right + brake > 0;
        // Only while keys are held (and on release), so touch controls and scenarios keep theirs.
        if (held || keysWereHeld) {
            in.throttle = up - down;
            in.steer = right - left;
            in.brake = brake;
            in.walkForward = up - down;
            in.walkStrafe = right - left;
        }
        keysWereHeld = held;
    } else if (keysWereHeld) {
        // Typing into a field takes the keys: the car does not keep the last ones held.
        in.throttle = in.steer = in.brake = in.walkForward = in.walkStrafe = 0;
        keysWereHeld = false;
    }
    bool look = lookX != 0 || lookY != 0;
    if (look || lookWasSet) {
        in.lookYaw = lookX * kLookDegreesPerPoint;
        in.lookPitch = lookY * kLookDegreesPerPoint;
    }
    lookWasSet = look;
    lookX = lookY = 0;
}

void Window::Draw(engine::Engine& engine) {
    Impl& m = *impl_;
    m.frameReady = false;
    if (!m.window) return;
    if (m.minimized) {
        m.audio.Sync(engine);
        return;
    }
    int w = 0, h = 0, dw = 0, dh = 0;
    m.Size(w, h);
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    Uint64 t0 = SDL_GetPerformanceCounter();
    m.timings.scene = m.scene.Draw(engine, dw, dh);
    if (m.options.syncTimings) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    float scale = FitReferenceCanvas(fw, fh).scale;
    m.items = LayoutWidgets(engine, fw, fh);
    UiState state;
    if (!m.overlay.consent.shown && !m.overlay.fullscreen.shown) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        float hx = m.pointerDown ? m.pointerX : static_cast<float>(mx),
              hy = m.pointerDown ? m.pointerY : static_cast<float>(my);
        Button* hovered = HitTest(m.items, hx, hy).button.get();
        if (hovered && hovered->interactable && (!m.pointerDown || hovered == m.pressTarget.get()))
            state.hovered = hovered;
    }
    state.pressed = m.pointerDown ? m.pressTarget.get() : nullptr;
    state.editing = m.editing.get();
    state.editText = m.editText;
    state.caretOn = (SDL_GetTicks64() / 500) % 2 == 0;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    m.painter.DrawTextMeshes(back, engine, m.scene.view(), fw, fh);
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

void Window::Present(int targetFrameRate) {
    Impl& m = *impl_;
    if (!m.window) return;
    if (!m.minimized) SDL_GL_SwapWindow(m.window);
    m.frameReady = false;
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
    if (m.minimized && frame <= 0) frame = 1000.0 / 30;
    if (!paced && frame > elapsed + 1) SDL_Delay(static_cast<Uint32>(frame - elapsed));
    m.lastPresent = SDL_GetPerformanceCounter();
}

Image Window::CaptureFrame() {
    Impl& m = *impl_;
    Image image;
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

engine::UrlOpener DesktopUrlOpener(engine::Log& log) {
    return [&log](const std::string& url) {
        std::string error;
        if (!OpenUrlOnDesktop(url, error)) log.Warning("OpenURL: " + error);
    };
}

}  // namespace render
