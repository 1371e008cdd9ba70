/*
 * Trigger and startup behaviour for a level, most of it acting through the LevelHost found on the
 * engine. Trigger callbacks turn tags into results: a car at a finish wins, a walker at an entry
 * volume is offered that car or told it is locked, and a touched coin is removed. Mode roots show
 * the level for the current run number, and a start position moves the host's car when it is
 * enabled. The timer counts down each frame, but only once the player has entered a car and while
 * the outcome is undecided.
 */
#include "game/gameplay/level_components.h"

#include <cmath>

#include "core/engine.h"
#include "game/gameplay/level_flow.h"
#include "game/gameplay/level_host.h"
#include "game/gamestate/run_state.h"

engine::Ref<timer> timer::instance;
bool timer::paused = false;


void carcollider::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Finish")) return;
    if (LevelHost* host = LevelHost::Of(engine())) host->WinLevel();
}

void fpstrigger::Start() {
    // Ownership is read from the store once; MayDrive and Offer rely on this stored flag
    // afterwards.
    for (auto& r : buycar) r.isunlock = IsUnlocked(r, engine().store());
}

const buycargameplay* fpstrigger::RecordOf(const carcollider* car) {
    if (!car) return nullptr;
    if (car->carindex < 0 || car->carindex >= static_cast<int>(buycar.size())) {
        engine().log().Warning("fpstrigger: car index " + std::to_string(car->carindex) +
                               " has no record; the car counts as locked");
        return nullptr;
    }
    return &buycar[car->carindex];
}

// Climbs from the volume itself through its parents, so the nearest carcollider wins; null when
// none is found up to the root.
carcollider* fpstrigger::CarOf(engine::GameObject& volume) {
    carcollider* car = nullptr;
    for (engine::GameObject* o = &volume; o && !car; o = o->parent()) car = o->GetComponent<carcollider>();
    return car;
}

bool fpstrigger::MayDrive(engine::GameObject* car) {
    if (!car) return false;
    carcollider* c = car->GetComponent<carcollider>();
    if (!c) return true;  // not one of the level's cars: nothing says it is locked
    const buycargameplay* r = RecordOf(c);
    // A car whose index is out of range has no record and is refused, unlike an object without a
    // carcollider.
    return r && r->isunlock;
}

void fpstrigger::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& volume = other.gameObject();
    if (!volume.CompareTag("enter")) return;
    if (!CarOf(volume)) {
        engine().log().Warning("fpstrigger: entry volume " + volume.Path() + " belongs to no car");
        return;
    }
    // Removing the volume before adding it prevents duplicates and makes it the latest: with A, B
    // inside, entering A again gives B, A. Dead references go too, so Offer can dereference the
    // last entry.
    std::erase_if(inside_, [&](const engine::Ref<engine::GameObject>& v) { return !v || v.get() == &volume; });
    inside_.push_back(engine::Ref<engine::GameObject>(&volume));
    Offer();
}

void fpstrigger::OnTriggerExit(engine::Collider& other) {
    engine::GameObject& volume = other.gameObject();
    if (!volume.CompareTag("enter")) return;
    const size_t before = inside_.size();
    std::erase_if(inside_, [&](const engine::Ref<engine::GameObject>& v) { return !v || v.get() == &volume; });
    if (inside_.size() == before) return;  // a leave without its entry changes nothing
    Offer();
}

void fpstrigger::Offer() {
    LevelHost* host = LevelHost::Of(engine());
    if (!host) return;
    if (inside_.empty()) {
        host->OfferCar(false, false);
        return;
    }
    // The last entry decides; after leaving B from A, B, the offer returns to A.
    engine::GameObject& volume = *inside_.back();
    carcollider* car = CarOf(volume);
    carindex = car;
    const buycargameplay* r = RecordOf(car);
    const bool owned = r && r->isunlock;
    host->OfferCar(true, owned);
    // The host's car is set even when it is locked; only the offer above differs.
    if (engine::GameObject* parent = volume.parent()) host->SetLevelCar(parent);
    else engine().log().Info("fpstrigger: " + volume.name + " has no parent");
}

void startposition::OnEnable() {
    LevelHost* host = LevelHost::Of(engine());
    if (!host) return;
    // Overwritten from the host on each enable, so a value set beforehand does not last.
    player = host->LevelCar();
    if (!player || !startpoint) return;
    player->transform.SetPosition(startpoint->transform.position());
    player->transform.SetRotation(startpoint->transform.rotation());
}

void checkpointmode::Start() {
    lvno = gamestate::run.lvno;
    levelflow::ShowLevel(*this, levels, lvno, "level object");
}

void parkingmode::Start() {
    lvno = gamestate::run.lvno;
    levelflow::ShowLevel(*this, levels, lvno, "level object");
}

std::string FormatCountdown(float t) {
    // An expired countdown reads 00:00, never a negative time.
    if (!(t > 0)) t = 0;
    double minutes = std::floor(t / 60.0);
    // For 75.9 this gives 15 beside 1 minute, so the text is 01:15; fractions are dropped, not
    // rounded.
    double seconds = std::floor(std::fmod(static_cast<double>(t), 60.0));
    auto two = [](double v) {
        long n = static_cast<long>(v);
        std::string digits = std::to_string(n < 0 ? -n : n);
        if (digits.size() < 2) digits = "0" + digits;
        return (n < 0 ? "-" : "") + digits;
    };
    return two(minutes) + ":" + two(seconds);
}

const std::string& timer::Countdown(float t) {
    // The two numbers FormatCountdown writes, worked out as it works them out.
    float shown = t > 0 ? t : 0;
    double minutes = std::floor(shown / 60.0);
    double seconds = std::floor(std::fmod(static_cast<double>(shown), 60.0));
    // 75.9 and 75.2 both give 1 and 15, so the string is reused. The initial -1 values match no
    // real time, which forces the first build.
    if (minutes != countdownMinutes_ || seconds != countdownSeconds_ || countdown_.empty()) {
        countdown_ = FormatCountdown(t);
        countdownMinutes_ = minutes;
        countdownSeconds_ = seconds;
    }
    return countdown_;
}

void timer::Start() {
    if (!instance) instance = this;
    if (!engine().service<timer>()) engine().SetService<timer>(this);
}

void timer::OnDestroy() {
    if (engine().service<timer>() == this) engine().SetService<timer>(nullptr);
}

void timer::Update() {
    if (paused) return;
    LevelHost* host = LevelHost::Of(engine());
    // The countdown moves with game time only (it holds behind the pause) and stops once the
    // level is won or lost.
    if (engine().deltaTime() <= 0) return;
    if (host && host->LevelOutcome() != levelflow::Outcome::None) return;
    // Until the player first gets in, the level has not begun: the full time stands.
    if (host && !host->PlayerHasEntered()) {
        host->ShowCountdown(Countdown(timeLeft));
        return;
    }
    // Expiry is acted on one frame late: a step from 0.01 to below zero still shows 00:00, and the
    // next update fails the level. At exactly zero neither branch runs, which is where RunOut
    // leaves the time.
    if (timeLeft > 0) {
        float before = timeLeft;
        timeLeft -= engine().deltaTime();
        // The last five seconds tick, once as each whole second is passed (5, 4, 3, 2, 1).
        if (timeLeft > 0 && std::floor(timeLeft) < std::floor(before) && std::floor(timeLeft) < 5 && host)
            host->PlayCountdownTick();
    } else if (timeLeft < 0) {
        Invoke(&timer::RunOut, 3.0f);
        if (host) host->FailLevel();
    }
    if (timeLeft < 10 && timeLeft > 9 && soundcount == 0) {
        engine().log().Info("play");
        soundcount = 1;
    }
    if (host) host->ShowCountdown(Countdown(timeLeft));
}

void timer::RunOut() { timeLeft = 0; }

void coinecollect::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (LevelHost* host = LevelHost::Of(engine())) host->PlayPickup();
    // The coin goes even when there is no host to play the sound.
    engine().Destroy(&gameObject());
}
