#include "window.h"

#include "gl.h"
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <system_error>

#include "url.h"
#include "window_impl.h"

namespace render {

namespace {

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

}  // namespace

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
    // The UI's context, and its font atlas made on a worker while SDL and the GL driver start
    // (a tenth of a second on a software GL); the browser, with one thread, makes it here.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    m.imguiStarted = true;
    ImGuiIO& io = ImGui::GetIO();
    // No imgui.ini or log beside the game: files live in the data folder only.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    auto bakeFonts = [&m, path = options.fontPath] {
        std::string name = m.painter.LoadFonts(path);
        ImGui::GetIO().Fonts->Build();
        return name;
    };
#if defined(__EMSCRIPTEN__)
    m.fontName = bakeFonts();
#else
    try {
        m.fontsBaking = std::async(std::launch::async, bakeFonts);
    } catch (const std::system_error&) {
        m.fontName = bakeFonts();  // no thread to be had
    }
#endif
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
    if (options.syncTimings) m.counters.Init();

    if (m.fontsBaking.valid()) m.fontName = m.fontsBaking.get();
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
    for (int i = 0; m.sensorsStarted && !m.accelerometer && i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) m.accelerometer = SDL_SensorOpen(i);
    // The sound device opens once the first frame is on screen: finding one can take a tenth
    // of a second (each of SDL's drivers tried in turn), which the player would wait for.
    m.soundPending = !options.silent;
    m.soundMessage = options.silent ? "silent by request" : "no sound device opened yet";
    m.lastPoll = m.lastPresent = SDL_GetPerformanceCounter();
    m.closeRequested = m.minimized = m.frameReady = false;
    return true;
}

void Window::Impl::Shutdown() {
    if (fontsBaking.valid()) fontsBaking.wait();
    audio.Close();
    soundPending = false;
    for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
    pads.clear();
    focus.reset();
    if (padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsStarted = false;
    if (accelerometer) SDL_SensorClose(accelerometer);
    accelerometer = nullptr;
    if (sensorsStarted) SDL_QuitSubSystem(SDL_INIT_SENSOR);
    sensorsStarted = false;
    backdropList.reset();
    if (fontTexture && gl) {
        GLuint texture = fontTexture;
        glDeleteTextures(1, &texture);
    }
    fontTexture = 0;
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (imguiStarted) ImGui::DestroyContext();
    imguiGl = imguiSdl = imguiStarted = false;
    counters.Shutdown();
    backdrop.Release();
    fontsUploaded = false;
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
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return w;
}
int Window::height() const {
    int w = 0, h = 0;
    if (impl_->window) impl_->Size(w, h);
    return h;
}
void Window::SetAdOverlay(const AdOverlay& overlay) {
    if (!overlay.consent.shown) impl_->consentChoice = -1;
    // Assigned over the kept one, whose room its texts and lists reuse.
    impl_->overlay = overlay;
    impl_->overlay.consent.chosen = impl_->consentChoice;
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
void Window::SetWorldScale(float scale) {
    impl_->scene.SetDynamicScale(scale);
}
float Window::worldScale() const {
    return impl_->scene.dynamicScale();
}
void Window::SyncSound(engine::Engine& engine) {
    impl_->audio.Sync(engine);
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

engine::UrlOpener DesktopUrlOpener(engine::Log& log) {
    return [&log](const std::string& url) {
        std::string error;
        if (!OpenUrlOnDesktop(url, error)) log.Warning("OpenURL: " + error);
    };
}

}  // namespace render
