#include "app/window_host.h"

#include "app/window_host_parts.h"

namespace app {

namespace window_parts {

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

}  // namespace window_parts

using namespace window_parts;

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
