#pragma once

// The window host's parts, shared by the desktop's loop (window_host.cpp) and the browser's
// (window_browser.cpp): the per-frame host around RunFrame, the advertising overlay, the timed
// physics step and the player's hooks.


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

#include "app/frame_clock.h"
#include "app/window_host.h"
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

#if defined(__EMSCRIPTEN__)
// Hands the picture at `path` (the page's memory file system) to the phone's share sheet where
// the browser offers one for files, else downloads it (window_browser.cpp).
extern "C" void citydrive_share_png(const char* path);
#endif

namespace app::window_parts {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Taken as the program starts (before main), for the start-up figure.
inline const Clock::time_point kProgramStart = Clock::now();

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

inline render::AdPosition OverlayPosition(sdk::AdPosition p) {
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
void StartPlayer(render::Window& window, Host& host, Recorder& recorder, engine::Engine& engine);

#if defined(__EMSCRIPTEN__)
// The browser's game: the page owns the loop (window_browser.cpp).
int PlayInBrowser(GameOptions options, const WindowRunOptions& run, std::ostream& out);
#endif

}  // namespace app::window_parts
