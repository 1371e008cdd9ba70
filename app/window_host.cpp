#include "app/window_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <cstdlib>
#include <functional>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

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
#endif

#include "app/frame_clock.h"
#include "app/frame_report.h"
#include "app/recorder.h"
#include "game/gamestate/prefs.h"
#include "app/scenario.h"
#include "core/components.h"
#include "core/store.h"
#include "core/strings.h"
#include "game/gameplay/best_run.h"
#include "servers/physics/physics_world.h"
#include "servers/render/image.h"
#include "servers/render/layout.h"
#include "servers/render/window.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/settings.h"
#include "world/vehicle/touch_controls.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Taken as the program starts (before main), for the start-up figure.
const Clock::time_point kProgramStart = Clock::now();

// Times the physics steps of each frame by standing between the engine and the world.
class TimedPhysics : public engine::PhysicsHook {
public:
    explicit TimedPhysics(engine::PhysicsHook* inner) : inner_(inner) {}
    void Step(float dt) override {
        auto t0 = Clock::now();
        if (inner_) inner_->Step(dt);
        ms += Ms(Clock::now() - t0);
    }
    double ms = 0;

private:
    engine::PhysicsHook* inner_;
};

render::AdPosition OverlayPosition(sdk::AdPosition p) {
    switch (p) {
        case sdk::AdPosition::Top: return render::AdPosition::Top;
        case sdk::AdPosition::Bottom: return render::AdPosition::Bottom;
        case sdk::AdPosition::TopLeft: return render::AdPosition::TopLeft;
        case sdk::AdPosition::TopRight: return render::AdPosition::TopRight;
        case sdk::AdPosition::BottomLeft: return render::AdPosition::BottomLeft;
        case sdk::AdPosition::BottomRight: return render::AdPosition::BottomRight;
        case sdk::AdPosition::Center: return render::AdPosition::Center;
    }
    return render::AdPosition::Bottom;
}

// Shows the simulated advertising service as a player sees it: test banners, full-screen ads
// with a countdown before their close control (rewarded ones pay when the countdown ends, that
// is, when watched to the end), and the consent form with its two answers.
class AdPresenter {
public:
    void Update(engine::Engine& e, render::Window& window, Recorder* recorder, int gameFrames) {
        auto* ads = e.service<sdk::AdService>();
        auto* consent = e.service<sdk::ConsentService>();
        // One overlay kept and filled afresh each frame, so its texts and lists keep their room.
        render::AdOverlay& overlay = overlay_;
        size_t banners = 0;
        overlay.fullscreen.shown = false;
        overlay.fullscreen.format.clear();
        overlay.fullscreen.secondsLeft = 0;
        overlay.fullscreen.closable = true;
        overlay.consent.shown = false;
        overlay.onClose = nullptr;
        overlay.onConsent = nullptr;
        overlay.onBannerClick = nullptr;
        if (ads) {
            ads->ForEachBanner([&overlay, &banners](sdk::BannerView& b) {
                if (!b.IsOnScreen()) return;
                if (overlay.banners.size() <= banners) overlay.banners.emplace_back();
                render::AdBanner& banner = overlay.banners[banners++];
                banner.id = b.adUnitId();
                banner.position = OverlayPosition(b.position());
                banner.width = b.size().requestedWidth == sdk::AdSize::kFullWidth ? 0 : static_cast<float>(b.size().width);
                banner.height = static_cast<float>(b.size().height);
            });
            std::shared_ptr<sdk::FullScreenAd> ad = ads->FullScreenAdOnScreen();
            if (ad != shown_) {
                shown_ = ad;
                paid_ = false;
                bool rewarded = ad && (ad->format() == sdk::FullScreenFormat::Rewarded ||
                                       ad->format() == sdk::FullScreenFormat::RewardedInterstitial);
                left_ = !ad ? 0 : (rewarded ? 8.0f : 3.0f);
            }
            if (ad) {
                left_ = std::max(0.0f, left_ - e.unscaledDeltaTime() * static_cast<float>(gameFrames));
                bool rewarded = ad->format() == sdk::FullScreenFormat::Rewarded ||
                                ad->format() == sdk::FullScreenFormat::RewardedInterstitial;
                if (rewarded && left_ <= 0 && !paid_) {
                    paid_ = true;
                    if (ads->EarnReward() && recorder) recorder->Event("ads earn");
                }
                overlay.fullscreen.shown = true;
                overlay.fullscreen.format = sdk::FullScreenFormatName(ad->format());
                overlay.fullscreen.secondsLeft = left_;
                overlay.onClose = [ads, recorder] {
                    if (ads->CloseFullScreen() && recorder) recorder->Event("ads close");
                };
            }
            overlay.onBannerClick = [&e](const std::string& id) { e.log().Info("test ad banner pressed: " + id); };
        }
        overlay.banners.resize(banners);
        if (consent && consent->IsFormShowing()) {
            overlay.consent.shown = true;
            overlay.onConsent = [&e, recorder](bool given) {
                std::string line = AnswerConsent(e, given);
                if (!line.empty() && recorder) recorder->Event(line);
            };
        }
        // Tilt was chosen and no sensor answered: say so while the buttons take over.
        bool noTilt = vehicle::VehicleSettings::Instance().tiltUnavailable;
        if (noTilt && !tiltWasUnavailable_) tiltNoticeLeft_ = kTiltNoticeSeconds;
        tiltWasUnavailable_ = noTilt;
        // (its time stands while a full-screen advertisement covers the game)
        if (!e.covered())
            tiltNoticeLeft_ = std::max(0.0f, tiltNoticeLeft_ - e.unscaledDeltaTime() * static_cast<float>(gameFrames));
        overlay.notice = e.store().SaveProblem();
        if (overlay.notice.empty() && storageProblem) overlay.notice = storageProblem();
        if (overlay.notice.empty() && tiltNoticeLeft_ > 0) overlay.notice = kNoTiltNotice;
        if (overlay.notice.empty() && updateReady && e.activeScene() == "mainmenu")
            overlay.notice = "Updated \xe2\x80\x94 restart to play the new version";
        window.SetAdOverlay(overlay);
    }

    // Where the save folder is kept beyond the program (the browser's storage): why it is not,
    // in words for the player; empty while it is.
    std::function<std::string()> storageProblem;
    // The page has a newer build ready for the next start.
    bool updateReady = false;

    static constexpr const char* kNoTiltNotice = "No tilt sensor answered: steer with the buttons.";

private:
    static constexpr float kTiltNoticeSeconds = 8;
    render::AdOverlay overlay_;
    std::shared_ptr<sdk::FullScreenAd> shown_;
    float left_ = 0;
    bool paid_ = false;
    bool tiltWasUnavailable_ = false;
    float tiltNoticeLeft_ = 0;
};

// The host's per-frame work around RunFrame: input, drawing, timings, screenshots.
class Host {
public:
    Host(render::Window& window, const WindowRunOptions& run, std::ostream& out)
        : window_(window), run_(run), out_(out) {}

    // A new engine (the start, or a restart): time its physics and open links on the desktop.
    void Attach(engine::Engine& e) {
        if (attached_ == &e) return;
        attached_ = &e;
        timed_ = std::make_unique<TimedPhysics>(physics::PhysicsWorld::Of(e));
        e.SetPhysics(timed_.get());
        e.SetUrlOpener(render::DesktopUrlOpener(e.log()));
        frameStart_ = Clock::now();
    }

    void FrameStarts() {
        // Once the first frame is on screen (so the start-up figure leaves it out), the floor.
        if (firstFrameDrawn_ && --framesToClear_ <= 0) {
            framesToClear_ = kClearEvery;
            MeasureClearFrame();
        }
        frameStart_ = Clock::now();
        cpuStart_ = engine::ThreadCpuMs();
        allocationsStart_ = engine::HeapAllocations();
        if (timed_) timed_->ms = 0;
    }

    // Draws the frame the engine just ran and collects its figures.
    // `gameFrames`: how many game frames ran since the last drawn one (the browser runs up to
    // four per display refresh when drawing is slow).
    void AfterFrame(engine::Engine& e, int gameFrames = 1) {
        double logicMs = Ms(Clock::now() - frameStart_);
        physicsMs_ = timed_ ? timed_->ms : 0;
        ads_.Update(e, window_, recorder, gameFrames);
        window_.Draw(e);
        const render::FrameTimings& t = window_.lastFrame();
        FrameSample s;
        s.physics = physicsMs_;
        s.logic = std::max(0.0, logicMs - physicsMs_);
        s.scene = t.sceneMs;
        s.ui = t.uiMs;
        s.cpuMs = engine::ThreadCpuMs() - cpuStart_;
        s.allocations = allocationsStart_ < 0 ? -1 : engine::HeapAllocations() - allocationsStart_;
        s.engine = e.lastFrameCost();
        s.drawAllocations = t.allocations;
        s.frameInScene = visit_.Next(e);
        s.drawn = true;
        s.drawCalls = t.scene.drawCalls;
        s.meshes = t.scene.drawn;
        s.triangles = t.scene.triangles;
        s.fragments = t.fragments;
        s.vertices = t.vertices;
        s.primitives = t.primitives;
        s.pixels = static_cast<long>(t.pixelsWide) * t.pixelsHigh;
        s.quality = e.qualityLevel;
        s.covered = t.covered;
        report_.Add(bestrun::instance && bestrun::instance->replaying() ? e.activeScene() + " replay" : e.activeScene(), s);
        if (!firstFrameDrawn_) {
            firstFrameDrawn_ = true;
            report_.SetFirstFrameMs(Ms(Clock::now() - kProgramStart));
        }
        Screenshot(e);
        ReplayFrame();
        Share();
    }

    // With --replay-frames, each frame a replay shows is kept as the next picture of a sequence.
    void ReplayFrame() {
        bestrun* r = bestrun::instance.get();
        if (run_.replayFramesDir.empty() || !r || !r->replaying() || replayFrames_ >= kMostReplayFrames) return;
        std::error_code ec;
        std::filesystem::create_directories(run_.replayFramesDir, ec);
        char name[32];
        std::snprintf(name, sizeof name, "/replay_%05d.png", ++replayFrames_);
        if (!window_.SaveScreenshot(run_.replayFramesDir + name))
            out_ << "replay frame " << name << " failed: " << window_.error() << "\n";
    }

    // The best moment of a run, asked for by the win panel's SHARE, drawn this frame: kept as a
    // picture (the browser hands it to the phone's share sheet, or downloads it).
    void Share() {
        bestrun* r = bestrun::instance.get();
        if (!r || !r->TakeShareRequest()) return;
        render::Image img = window_.CaptureFrame();
        std::string error;
#if defined(__EMSCRIPTEN__)
        const std::string path = "/tmp/citydrive-share.png";
        if (!render::SavePng(img, path, error)) {
            out_ << "share: " << error << "\n";
            return;
        }
        citydrive_share_png(path.c_str());
#else
        std::string dir = run_.shareDir;
        if (dir.empty()) {
            std::string dataError;
            dir = engine::ResolveDataDir("", dataError);
            if (dir.empty()) {
                out_ << "share: " << dataError << "\n";
                return;
            }
            dir += "/shares";
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string path = dir + "/share-" + std::to_string(++shares_) + ".png";
        if (render::SavePng(img, path, error))
            out_ << "share: saved " << path << "\n";
        else
            out_ << "share: " << error << "\n";
#endif
    }

    // What is on show: the scene, and in the showroom the car on the turntable as well, and
    // whether the view is of its back; the settings screen over a scene; in a level, a replay,
    // the win panel with a medal, or the best run's ghost beside the car. In a language other
    // than English, its code after the scene's name ("mainmenu_de").
    static std::string ShotName(engine::Engine& e) {
        std::string name = e.activeScene();
        if (bestrun* r = bestrun::instance.get()) {
            if (r->replaying()) return "replay";
            engine::GameObject* win = e.Find("/Canvas/WinPanel");
            if (win && win->activeInHierarchy() && r->won()) return "win_medal";
            // The ghost a few metres from the car, so both show.
            engine::GameObject* ghost = r->ghostObject();
            engine::GameObject* car = nullptr;
            for (const char* path : {"/Cars"})
                if (engine::GameObject* cars = e.Find(path))
                    for (auto& c : cars->children())
                        if (c->activeSelf()) car = c.get();
            if (ghost && ghost->activeInHierarchy() && car &&
                Distance(ghost->transform.position(), car->transform.position()) > 4)
                return "ghost";
        }
        if (auto* strings = e.service<engine::Strings>(); strings && strings->language() != "en")
            name += "_" + strings->language();
        engine::GameObject* showroom = e.Find("/Canvas/CarSelection");
        engine::GameObject* cars = e.Find("/Garage/Turntable/Cars");
        if (showroom && showroom->activeInHierarchy() && cars)
            for (auto& car : cars->children())
                if (car->activeSelf()) return "showroom_" + car->name + (SeenFromBehind(e, *car) ? "_rear" : "");
        if (engine::GameObject* settings = e.Find("/Canvas/SettingsPanel"))
            if (settings->activeInHierarchy()) return name + "_settings";
        return name;
    }

    // Whether the camera drawing the frame stands behind the car.
    static bool SeenFromBehind(engine::Engine& e, engine::GameObject& car) {
        engine::Camera* seeing = nullptr;
        for (auto* c : e.FindAll<engine::Camera>())
            if (c->isActiveAndEnabled() && (!seeing || c->depth > seeing->depth)) seeing = c;
        if (!seeing) return false;
        engine::Vec3 to = seeing->transform().position() - car.transform.position();
        return to.Dot(car.transform.forward()) < 0;
    }

    // The middle of a showroom shot, where the car stands, shrunk to a contact sheet's cell.
    void KeepForSheet(const std::string& name, const render::Image& shot) {
        const std::string prefix = "showroom_", rear = "_rear";
        std::string car = name.substr(prefix.size());
        bool back = car.size() > rear.size() && car.compare(car.size() - rear.size(), rear.size(), rear) == 0;
        if (back) car.resize(car.size() - rear.size());
        int w = shot.width * 40 / 100, h = w * 6 / 10;
        render::Image cell = render::Shrink(render::Crop(shot, (shot.width - w) / 2, shot.height * 52 / 100 - h / 2, w, h), 200);
        if (cell.width == 0) return;
        if (std::find(sheetOrder_.begin(), sheetOrder_.end(), car) == sheetOrder_.end()) sheetOrder_.push_back(car);
        sheet_[car][back ? 1 : 0] = std::move(cell);
    }

    // The showroom's cars side by side, fronts above and backs below, each 200 pixels wide.
    void WriteContactSheet() {
        if (sheetOrder_.empty() || run_.screenshotDir.empty()) return;
        std::vector<const render::Image*> cells;
        for (int row = 0; row < 2; ++row)
            for (const auto& car : sheetOrder_) {
                const render::Image& c = sheet_[car][row];
                cells.push_back(c.width ? &c : nullptr);
            }
        const std::uint8_t white[4] = {255, 255, 255, 255};
        render::Image sheet = render::Tile(cells, static_cast<int>(sheetOrder_.size()), 4, white);
        std::string path = run_.screenshotDir + "/cars.png", error;
        if (!render::SavePng(sheet, path, error)) out_ << "contact sheet: " << error << "\n";
        else out_ << "contact sheet " << path << " (" << sheetOrder_.size() << " cars)\n";
    }

    void Screenshot(engine::Engine& e) {
        if (run_.screenshotDir.empty()) return;
        if (std::string photo = TakePhotoRequest(); !photo.empty()) Save(photo);
        std::string name = ShotName(e);
        if (name != lastScene_) {
            lastScene_ = name;
            framesInScene_ = 0;
        }
        // A scene is photographed once it has settled for three seconds (a level's player is in
        // the car by then and its driving screen is up); a car on the turntable, and the splash,
        // which may give way to the menu within a second, after half a second.
        const bool quick = lastScene_.rfind("showroom_", 0) == 0 || lastScene_ == "start" ||
                           lastScene_.find("_settings") != std::string::npos;
        const int settle = quick ? 30 : 180;
        if (++framesInScene_ != settle || shot_.count(lastScene_)) return;
        shot_.insert(lastScene_);
        Save(lastScene_);
    }

    void Save(const std::string& name) {
        std::filesystem::create_directories(run_.screenshotDir);
        std::string path = run_.screenshotDir + "/" + name + ".png";
        render::Image img = window_.CaptureFrame();
        size_t colours = render::CountDistinctColors(img);
        if (!window_.SaveScreenshot(path)) {
            out_ << "screenshot " << path << " failed: " << window_.error() << "\n";
            ++blank;
        } else if (colours < 16) {
            out_ << "screenshot " << path << " is blank (" << colours << " colours)\n";
            ++blank;
        } else {
            out_ << "screenshot " << path << " (" << colours << " colours)\n";
            if (lastScene_.rfind("showroom_", 0) == 0) KeepForSheet(lastScene_, img);
        }
    }

    // The floor the frames are measured against: frames that only clear the window.
    // A set of five, once the first frame is on screen and then once every kClearEvery frames.
    void MeasureClearFrame() {
        if (!run_.frameReport.empty()) report_.AddClearFrameMs(window_.MeasureClearFrame(5));
    }

    bool WriteReport() {
        WriteContactSheet();
        if (run_.frameReport.empty()) return true;
        std::string error;
        report_.SetDroppedSteps(droppedSteps);
        if (!report_.Write(run_.frameReport, error)) {
            out_ << error << "\n";
            return false;
        }
        return true;
    }

    const std::set<std::string>& shots() const { return shot_; }
    void SetUpdateReady(bool ready) { ads_.updateReady = ready; }
    void SetStorageProblem(std::function<std::string()> problem) { ads_.storageProblem = std::move(problem); }
    Recorder* recorder = nullptr;
    int blank = 0;
    long droppedSteps = 0;
    double physicsMs_ = 0;
    std::unique_ptr<TimedPhysics> timed_;

private:
    render::Window& window_;
    const WindowRunOptions& run_;
    std::ostream& out_;
    engine::Engine* attached_ = nullptr;
    Clock::time_point frameStart_ = Clock::now();
    double cpuStart_ = 0;
    long allocationsStart_ = 0;
    SceneVisit visit_;
    bool firstFrameDrawn_ = false;
    static constexpr int kClearEvery = 60;
    int framesToClear_ = 1;
    FrameReport report_;
    AdPresenter ads_;
    std::string lastScene_;
    int framesInScene_ = 0;
    std::set<std::string> shot_;
    std::vector<std::string> sheetOrder_;
    std::map<std::string, render::Image[2]> sheet_;
    // A replay sequence stops at five minutes of frames.
    static constexpr int kMostReplayFrames = 18000;
    int replayFrames_ = 0;
#if !defined(__EMSCRIPTEN__)
    int shares_ = 0;  // the desktop numbers its shared pictures; the browser hands them over
#endif
};

// The player's game in the window: the consent form answered on screen, the pause key, and
// every action recorded when a recording was asked for.
void StartPlayer(render::Window& window, Host& host, Recorder& recorder, engine::Engine& engine) {
    engine::Engine* e = &engine;
    host.Attach(*e);
    host.recorder = &recorder;
    // The player answers the consent form in the window.
    if (auto* consent = e->service<sdk::ConsentService>()) {
        sdk::ConsentSettings cs = consent->settings();
        cs.playerAnswers = true;
        consent->SetSettings(cs);
        recorder.Event("consent ask");
    }
    window.onPause = [e, &recorder] {
        std::string line = PauseGame(*e);
        if (!line.empty()) recorder.Event(line);
    };
    window.onHidden = [e, &recorder] {
        std::string line = PauseForAbsence(*e);
        if (!line.empty()) recorder.Event(line);
    };
    window.onUse = [e, &recorder] {
        // Behind the pause panel the world stands still: nobody gets in or out.
        if (e->timeScale <= 0) return;
        for (const char* path : {"/Canvas/EnterButton", "/Canvas/DrivingControls/GetOut"}) {
            engine::GameObject* o = e->Find(path);
            auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
            if (b && o->activeInHierarchy() && b->Press()) {
                recorder.Event(std::string("press ") + path);
                return;
            }
        }
    };
    window.onButtonPressed = [&recorder](engine::Button& b) { recorder.Event("press " + b.gameObject().Path()); };
    window.onDragged = [&recorder](engine::Component& c, float dx, float dy) {
        // The wheel's steering is in the recorded driving input already.
        if (dynamic_cast<vehicle::SteeringWheel*>(&c)) return;
        std::ostringstream s;
        s << "drag " << c.gameObject().Path() << ":" << c.TypeName() << " " << dx << " " << dy;
        recorder.Event(s.str());
    };
    window.onTextSubmitted = [&recorder](engine::InputField& f, const std::string& text) {
        recorder.Event("type " + f.gameObject().Path() + ":InputField " + QuoteScenarioText(text));
    };
}

#if defined(__EMSCRIPTEN__)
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

namespace {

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
#endif

}  // namespace

int RunWindowed(const GameOptions& options, const WindowRunOptions& run, std::ostream& out) {
#if defined(__EMSCRIPTEN__)
    if (run.scenario.empty()) return PlayInBrowser(options, run, out);
#endif
    render::Window window;
    render::WindowOptions wo;
    wo.allowOffscreen = run.allowOffscreen;
    wo.width = run.width;
    wo.height = run.height;
    wo.syncTimings = !run.frameReport.empty();
    if (!window.Open(wo)) {
        out << "citydrive: no window (" << window.error() << ")\n";
        return kNoWindow;
    }
    Host host(window, run, out);

    if (!run.scenario.empty()) {
        Scenario scenario;
        std::vector<std::string> errors;
        if (!LoadScenario(run.scenario, scenario, errors)) {
            for (auto& e : errors) out << e << "\n";
            return 2;
        }
        // The scenario drives the frames; the window draws each one as it happens.
        Clock::time_point due = Clock::now();
        RunResult r = RunScenario(scenario, options, out, run.trace, [&](engine::Engine& e) {
            host.Attach(e);
            host.AfterFrame(e);
            window.Present(0);
            if (run.realtime) {
                // Each frame is shown for as long as it lasts in the game, whatever drawing took.
                due += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(e.unscaledDeltaTime()));
                Clock::time_point now = Clock::now();
                if (due > now) std::this_thread::sleep_until(due);
                else if (now - due > std::chrono::milliseconds(250)) due = now;  // fell behind: no rush
            }
            window.PollEvents(e);
            host.FrameStarts();
        }, [&] { return window.closeRequested(); });
        host.WriteReport();
        out << r.checks - r.failures << " passed, " << r.failures + host.blank << " failed\n";
        if (r.sceneError) return 2;
        return (r.failures || r.stopped || host.blank) ? 1 : 0;
    }

    Game game(options);
    if (!game.Boot()) {
        out << game.error();
        return 2;
    }
    Recorder recorder;
    if (!run.record.empty() && !recorder.Open(run.record, options.seed)) {
        out << "citydrive: cannot write " << run.record << "\n";
        return 2;
    }
    engine::Engine* e = &game.engine();
    StartPlayer(window, host, recorder, *e);
    // Fixed game steps (a recording replays frame for frame) owed by the wall clock: on a slow
    // machine several run per drawn frame, so the game does not play in slow motion.
    FrameClock clock;
    const Clock::time_point began = Clock::now();
    Clock::time_point last = began;
    double gameSeconds = 0;
    auto wallSeconds = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
    while (!window.closeRequested() && !e->quitRequested()) {
        if (run.quitAfterSeconds > 0 && wallSeconds() >= run.quitAfterSeconds) break;
        Clock::time_point now = Clock::now();
        double step = 1.0 / (e->targetFrameRate > 0 ? e->targetFrameRate : 60);
        int steps = clock.Advance(std::chrono::duration<double>(now - last).count(), step);
        last = now;
        if (steps == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        window.PollEvents(*e);
        host.FrameStarts();
        for (int i = 0; i < steps && e->sceneError().empty() && !e->quitRequested(); ++i) {
            recorder.BeforeFrame(e->input());
            e->RunFrame();
            gameSeconds += e->unscaledDeltaTime();
            recorder.AfterFrame();
            // The mouse's look input of this poll turns the view once, not once per step.
            e->input().lookYaw = e->input().lookPitch = 0;
        }
        host.droppedSteps = clock.dropped();
        host.AfterFrame(*e, steps);
        // A slow machine, for tests: every drawn frame takes at least this long.
        if (run.frameDelayMs > 0)
            std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double, std::milli>(run.frameDelayMs)));
        window.Present(e->targetFrameRate);
        if (!e->sceneError().empty()) {
            out << e->sceneError();
            recorder.Close();
            return 2;
        }
    }
    const double playedSeconds = wallSeconds();
    recorder.Close();
    host.WriteReport();
    if (run.quitAfterSeconds > 0 || !run.frameReport.empty())
        out << "citydrive: " << playedSeconds << " s on the clock, " << gameSeconds << " s of game time, "
            << clock.steps() << " steps run, " << clock.dropped() << " dropped\n";
    return 0;
}

}  // namespace app
