// The browser's loop and the page's bridge: the page calls BrowserFrame once per display
// refresh, and reads the running game through the citydrive_* functions.
#if defined(__EMSCRIPTEN__)

#include <emscripten.h>

#include "app/window_host_parts.h"

// Hands the picture at `path` (the page's memory file system) to the phone's share sheet where
// the browser offers one for files, else downloads it.
EM_JS(void, citydrive_share_png, (const char* path), {
    var bytes = FS.readFile(UTF8ToString(path));
    var file = new File([bytes], 'citydrive.png', {type: 'image/png'});
    if (navigator.canShare && navigator.canShare({files: [file]})) {
        navigator.share({files: [file], title: 'citydrive'}).catch(function() {});
        return;
    }
    var a = document.createElement('a');
    a.href = URL.createObjectURL(file);
    a.download = 'citydrive.png';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(a.href); }, 2000);
});

namespace app::window_parts {

namespace {

// What the page (web/page.js) and the game tell each other every frame.
EM_JS(void, citydrive_read_safe_area, (float* out), {
  var a = Module['safeArea'] || [0, 0, 0, 0];
  for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = +a[i] || 0;
});
EM_JS(void, citydrive_page_driving, (int driving), { if (Module['pageDriving']) Module['pageDriving'](driving); });
EM_JS(void, citydrive_vibrate, (int ms), { if (Module['vibrate']) Module['vibrate'](ms); });
EM_JS(int, citydrive_update_ready, (), { return Module['updateReady'] ? 1 : 0; });
EM_JS(void, citydrive_page_language, (const char* code), {
  if (Module['pageLanguage']) Module['pageLanguage'](UTF8ToString(code));
});

// A car is being driven and play goes on: the screen is kept awake.
bool Driving(engine::Engine& e) {
    if (e.paused() || e.timeScale <= 0 || e.covered()) return false;
    return e.FindFirst<vehicle::CarController>([](vehicle::CarController* car) { return car->enabled(); }) != nullptr;
}

// Short buzzes on a crash's thump and on a win, where the phone has a motor and the setting is on.
class Buzzer {
public:
    void Frame(engine::Engine& e) {
        // Every frame: counted without making a list.
        int thumps = 0, wins = 0;
        e.ForEachFound<engine::AudioSource>([&](engine::AudioSource* s) {
            if (s->clip == "thump") thumps += s->playCount();
            else if (s->clip == "win") wins += s->playCount();
        });
        // The setting is read only when a buzz is due: its key's name is longer than a wasm32
        // string holds in place, so each read would cost an allocation.
        const bool due = wins > wins_ || thumps > thumps_;
        if (due && e.activeScene() == scene_ && prefs::Get(e, keys::novibration) == 0)
            citydrive_vibrate(wins > wins_ ? kWinMs : kCrashMs);
        scene_ = e.activeScene();
        thumps_ = thumps;
        wins_ = wins;
    }
private:
    static constexpr int kCrashMs = 40, kWinMs = 120;
    std::string scene_;
    int thumps_ = 0, wins_ = 0;
};

// In the browser the page owns the loop: it calls BrowserFrame once per display refresh.
// A game frame lasts a fixed 1/targetFrameRate of game time, so on a slow phone up to four run
// per refresh and are drawn once: game time keeps up with the clock instead of slowing down.
struct BrowserPlay {
    BrowserPlay(const GameOptions& options, const WindowRunOptions& r, std::ostream& o)
        : run(r), out(o), host(window, run, o), game(options) {}
    WindowRunOptions run;
    std::ostream& out;
    render::Window window;
    Host host;
    Recorder recorder;
    Game game;
    double lastMs = 0, owedMs = 0;
    bool first = true;
    // The page is hidden or the phone held upright (web/page.js): no frames run.
    bool absent = false;
    bool driving = false;
    std::string language;  // the one the page's own texts were last told
    Buzzer buzzer;
    std::string drawnScene;
    std::vector<double> workMs;  // per drawn frame, the last 600
    // The world's draw calls and triangles, the heap allocations (every operator new, counted as
    // the desktop build counts them) and the game frames run, over the frames of workMs.
    double drawCalls = 0, triangles = 0, allocations = 0, gameFrames = 0;
    render::DynamicResolution resolution;
    double lastDrawnMs = 0;
};

constexpr int kMaxGameFramesPerRefresh = 4;


void BrowserFrame(void* arg) {
    BrowserPlay& p = *static_cast<BrowserPlay*>(arg);
    engine::Engine& e = p.game.engine();
    double now = emscripten_get_now();
    if (p.absent) {
        // Out of sight nothing moves, and on return no time is owed.
        p.first = true;
        p.owedMs = 0;
        return;
    }
    double frameMs = 1000.0 / (e.targetFrameRate > 0 ? e.targetFrameRate : 60);
    if (!p.first) p.owedMs += now - p.lastMs;
    p.lastMs = now;
    // A display faster than the target rate skips refreshes; a quarter frame of slack keeps a
    // 60 Hz display on one game frame per refresh despite timer jitter.
    if (!p.first && p.owedMs < frameMs * 0.75) return;
    p.first = false;
    int steps = std::clamp(static_cast<int>((p.owedMs + frameMs * 0.25) / frameMs), 1,
                           kMaxGameFramesPerRefresh);
    // Further behind than that (a hidden tab, a long hitch) the game does slow down.
    p.owedMs = std::clamp(p.owedMs - steps * frameMs, 0.0, frameMs);
    const long allocationsBefore = engine::HeapAllocations();
    float safe[4] = {0, 0, 0, 0};
    citydrive_read_safe_area(safe);
    render::SetSafeArea({safe[0], safe[1], safe[2], safe[3]});
    p.window.PollEvents(e);
    p.host.FrameStarts();
    for (int i = 0; i < steps && e.sceneError().empty(); ++i) {
        p.recorder.BeforeFrame(e.input());
        e.RunFrame();
        p.recorder.AfterFrame();
        // The mouse's look input of this poll turns the view once, not once per game frame.
        e.input().lookYaw = e.input().lookPitch = 0;
    }
    p.buzzer.Frame(e);
    if (bool driving = Driving(e); driving != p.driving) {
        p.driving = driving;
        citydrive_page_driving(driving ? 1 : 0);
    }
    // The page's own texts (the turn notice, the other-tab notice) follow the game's language.
    if (auto* strings = e.service<engine::Strings>(); strings && strings->language() != p.language) {
        p.language = strings->language();
        citydrive_page_language(p.language.c_str());
    }
    // A newer build is in: said in the menus, never in the middle of a level.
    p.host.SetUpdateReady(citydrive_update_ready() != 0);
    p.host.AfterFrame(e, steps);
    p.window.Present(0);  // the browser paces the frames
    if (p.workMs.size() >= 600) {
        double kept = 300.0 / static_cast<double>(p.workMs.size());
        p.drawCalls *= kept;
        p.triangles *= kept;
        p.allocations *= kept;
        p.gameFrames *= kept;
        p.workMs.erase(p.workMs.begin(), p.workMs.begin() + 300);
    }
    const double work = emscripten_get_now() - now;
    p.workMs.push_back(work);
    // Long frames are those whose work overruns a frame of the game's rate.
    const double since = p.lastDrawnMs > 0 ? now - p.lastDrawnMs : frameMs;
    p.lastDrawnMs = now;
    p.window.SetWorldScale(p.resolution.Frame(work, frameMs, since / 1000.0));
    p.drawCalls += p.window.lastFrame().scene.drawCalls;
    p.triangles += static_cast<double>(p.window.lastFrame().scene.triangles);
    p.allocations += static_cast<double>(engine::HeapAllocations() - allocationsBefore);
    p.gameFrames += steps;
    if (e.activeScene() != p.drawnScene) {
        p.drawnScene = e.activeScene();
        p.out << "citydrive: first frame of " << p.drawnScene << " drawn "
              << static_cast<long>(emscripten_get_now()) << " ms after the page opened" << std::endl;
    }
    if (!e.sceneError().empty()) {
        p.out << e.sceneError() << std::flush;
        emscripten_cancel_main_loop();
    }
}

BrowserPlay* gBrowserPlay = nullptr;

// The page's save folder keeper (web/page.js) says why the browser keeps nothing, if it does not.
EM_JS(char*, citydrive_storage_problem, (), {
    var problem = Module.saves && Module.saves.problem;
    if (!problem) return 0;
    var size = lengthBytesUTF8(problem) + 1, out = _malloc(size);
    stringToUTF8(problem, out, size);
    return out;
});

std::string BrowserStorageProblem() {
    char* text = citydrive_storage_problem();
    if (!text) return "";
    std::string problem = text;
    std::free(text);
    return problem;
}

}  // namespace

// main() returns while the page goes on playing, so what the loop uses lives on the heap, for
// as long as the page does.
int PlayInBrowser(GameOptions options, const WindowRunOptions& run, std::ostream& out) {
    options.canQuit = false;
    auto* p = new BrowserPlay(options, run, out);
    render::WindowOptions wo;
    if (!p->window.Open(wo)) {
        out << "citydrive: no WebGL 2 canvas (" << p->window.error() << ")" << std::endl;
        return 2;
    }
    if (!p->game.Boot()) {
        out << p->game.error() << std::flush;
        return 2;
    }
    StartPlayer(p->window, p->host, p->recorder, p->game.engine());
    p->host.SetStorageProblem(BrowserStorageProblem);
    gBrowserPlay = p;
    out << "citydrive: running in the browser" << std::endl;
    emscripten_set_main_loop_arg(BrowserFrame, p, 0, 0);
    return 0;
}

}  // namespace app::window_parts

using namespace app;
using namespace app::window_parts;

// What the page's tests read of the running game (web/phone_test.js): answers in JSON, kept
// until the next call.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* citydrive_scene() {
    static std::string answer;
    answer = gBrowserPlay ? nlohmann::json(gBrowserPlay->game.engine().activeScene()).dump() : "null";
    return answer.c_str();
}

// The page went out of the player's sight (hidden, or the phone held upright) or came back:
// out of sight, a level pauses as its pause button does and the game stands still and silent;
// back, it waits for the player behind its pause panel.
EMSCRIPTEN_KEEPALIVE void citydrive_absent(int away) {
    if (!gBrowserPlay) return;
    BrowserPlay& p = *gBrowserPlay;
    engine::Engine& e = p.game.engine();
    if (away && !p.absent) {
        std::string line = PauseForAbsence(e);
        if (!line.empty()) p.recorder.Event(line);
        e.SetPaused(true);
        // The sound holds at once, not at the next frame (which a hidden page may never run);
        // the page suspends its audio context besides.
        p.window.SyncSound(e);
    } else if (!away && p.absent) {
        e.SetPaused(false);
    }
    p.absent = away != 0;
}

// A shown widget's rectangle in page pixels, by object path; null when it is not on screen.
EMSCRIPTEN_KEEPALIVE const char* citydrive_widget(const char* path) {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay || !path) return answer.c_str();
    render::Window& w = gBrowserPlay->window;
    for (const render::UiItem& item : render::LayoutWidgets(gBrowserPlay->game.engine(),
                                                            static_cast<float>(w.width()),
                                                            static_cast<float>(w.height()))) {
        engine::Widget* widget = item.widget.get();
        if (!widget || widget->gameObject().Path() != path) continue;
        auto* button = dynamic_cast<engine::Button*>(widget);
        nlohmann::json j = {{"x", item.rect.x}, {"y", item.rect.y}, {"w", item.rect.w}, {"h", item.rect.h},
                            {"interactable", !button || button->interactable}};
        answer = j.dump();
        break;
    }
    return answer.c_str();
}

// Everything laid out on screen now: each control a thumb uses and each text, with its rectangle
// in page pixels and, for a text, the size its letters are drawn at.
EMSCRIPTEN_KEEPALIVE const char* citydrive_layout() {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay) return answer.c_str();
    render::Window& w = gBrowserPlay->window;
    nlohmann::json items = nlohmann::json::array();
    for (const render::UiItem& item : render::LayoutWidgets(gBrowserPlay->game.engine(), static_cast<float>(w.width()),
                                                            static_cast<float>(w.height()))) {
        engine::Widget* widget = item.widget.get();
        if (!widget) continue;
        auto* text = dynamic_cast<engine::Text*>(widget);
        bool control = render::IsThumbControl(*widget);
        if (!control && !(text && !text->text.empty())) continue;
        nlohmann::json j = {{"path", widget->gameObject().Path()}, {"control", control},
                            {"x", item.rect.x}, {"y", item.rect.y}, {"w", item.rect.w}, {"h", item.rect.h}};
        if (item.textPixels > 0) j["px"] = item.textPixels;
        if (text) j["text"] = item.phone && !text->phone.text.empty() ? text->phone.text : text->text;
        items.push_back(j);
    }
    answer = nlohmann::json{{"items", items}, {"points", {w.width(), w.height()}}}.dump();
    return answer.c_str();
}

// What the advertising overlay shows and where its controls are, in page pixels.
EMSCRIPTEN_KEEPALIVE const char* citydrive_overlay() {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay) return answer.c_str();
    render::Window& w = gBrowserPlay->window;
    const render::AdOverlay& o = w.adOverlay();
    render::OverlayLayout l =
        render::LayoutAdOverlay(o, static_cast<float>(w.width()), static_cast<float>(w.height()));
    auto rect = [](const render::Rect& r) { return nlohmann::json{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; };
    nlohmann::json banners = nlohmann::json::array();
    for (const render::Rect& r : l.banners) banners.push_back(rect(r));
    nlohmann::json j = {{"consent", o.consent.shown},
                        {"consentYes", rect(l.consentYes)},
                        {"fullscreen", o.fullscreen.shown ? nlohmann::json(o.fullscreen.format) : nlohmann::json()},
                        {"closable", o.fullscreen.shown && o.fullscreen.closable && o.fullscreen.secondsLeft <= 0},
                        {"close", rect(l.closeControl)},
                        {"banners", banners},
                        {"notice", o.notice},
                        {"noticePx", o.notice.empty() ? 0.0f : 20 * l.scale}};
    answer = j.dump();
    return answer.c_str();
}

// The work of the last drawn frames (input, game frames, drawing) and the drawing buffer.
EMSCRIPTEN_KEEPALIVE const char* citydrive_frames() {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay || gBrowserPlay->workMs.empty()) return answer.c_str();
    std::vector<double> v = gBrowserPlay->workMs;
    std::sort(v.begin(), v.end());
    auto q = [&](double f) { return v[static_cast<size_t>(f * static_cast<double>(v.size() - 1))]; };
    nlohmann::json j = {{"frames", v.size()},           {"median_ms", q(0.5)},
                        {"p95_ms", q(0.95)},            {"scene", gBrowserPlay->game.engine().activeScene()},
                        {"points", {gBrowserPlay->window.width(), gBrowserPlay->window.height()}},
                        {"draw_calls", gBrowserPlay->drawCalls / static_cast<double>(v.size())},
                        {"triangles", gBrowserPlay->triangles / static_cast<double>(v.size())},
                        {"heap_allocations_per_frame", engine::HeapAllocations() < 0
                                                           ? nlohmann::json("n/a")
                                                           : nlohmann::json(gBrowserPlay->allocations / static_cast<double>(v.size()))},
                        {"game_frames_per_frame", gBrowserPlay->gameFrames / static_cast<double>(v.size())},
                        {"heap_allocations_since_start", engine::HeapAllocations()},
                        {"quality", gBrowserPlay->game.engine().qualityLevel},
                        {"world_scale", gBrowserPlay->window.worldScale()},
                        {"world_pixels", {gBrowserPlay->window.lastFrame().scene.width, gBrowserPlay->window.lastFrame().scene.height}}};
    answer = j.dump();
    gBrowserPlay->workMs.clear();
    gBrowserPlay->drawCalls = gBrowserPlay->triangles = gBrowserPlay->allocations = gBrowserPlay->gameFrames = 0;
    return answer.c_str();
}

// The car being driven: speed, place on the ground, heading, the tilt it reads and the knocks
// it took; null when on foot.
EMSCRIPTEN_KEEPALIVE const char* citydrive_car() {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay) return answer.c_str();
    for (auto* car : gBrowserPlay->game.engine().FindAll<vehicle::CarController>()) {
        if (!car->enabled()) continue;
        const engine::Transform& t = car->gameObject().transform;
        engine::Vec3 at = t.position(), ahead = t.forward();
        nlohmann::json j = {{"kmh", car->speedKmh()},
                            {"x", at.x},
                            {"z", at.z},
                            {"heading", std::atan2(ahead.x, ahead.z) * 180.0 / 3.14159265358979}};
        const engine::InputState& in = gBrowserPlay->game.engine().input();
        j["tilt"] = in.tiltSensor ? nlohmann::json(in.tilt) : nlohmann::json();
        // The knocks heard since the level began (each crash hard enough to thump).
        int thumps = 0;
        for (auto* s : gBrowserPlay->game.engine().FindAll<engine::AudioSource>())
            if (s->clip == "thump") thumps += s->playCount();
        j["thumps"] = thumps;
        answer = j.dump();
        break;
    }
    return answer.c_str();
}

// A saved key's value (a number or a string); null when absent.
EMSCRIPTEN_KEEPALIVE const char* citydrive_saved(const char* key) {
    static std::string answer;
    answer = "null";
    if (!gBrowserPlay || !key) return answer.c_str();
    engine::SaveStore& store = gBrowserPlay->game.engine().store();
    if (!store.HasKey(key)) return answer.c_str();
    const std::string none = std::string(1, '\0') + "int";
    std::string text = store.GetString(key, none);
    answer = text == none ? nlohmann::json(store.GetInt(key)).dump() : nlohmann::json(text).dump();
    return answer.c_str();
}

}  // extern "C"

#endif
