#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/components.h"
#include "core/engine.h"
#include "core/registry.h"
#include "servers/render/layout.h"
#include "servers/render/matrix.h"
#include "servers/render/window.h"

namespace {

using engine::Color;
using engine::Vec3;

class Counter : public engine::Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
};

// Stands in for the physics package's body, so the renderer sees a moving object.
class Body : public engine::Component {};

class DragProbe : public engine::Panel, public engine::DragHandler {
public:
    Vec3 moved;
    int ends = 0;
    void OnDrag(const engine::PointerData& d) override { moved += d.delta; }
    void OnEndDrag(const engine::PointerData&) override { ++ends; }
};

struct Pixel {
    int r, g, b;
};

Pixel At(const render::Image& img, float x, float y) {
    int px = std::clamp(static_cast<int>(x), 0, img.width - 1),
        py = std::clamp(static_cast<int>(y), 0, img.height - 1);
    const unsigned char* p = &img.rgba[(static_cast<size_t>(py) * img.width + px) * 4];
    return {p[0], p[1], p[2]};
}

void Push(Uint32 type, float x, float y, int dx = 0, int dy = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = static_cast<int>(x), e.motion.y = static_cast<int>(y);
        e.motion.xrel = dx, e.motion.yrel = dy;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(x), e.button.y = static_cast<int>(y);
    }
    SDL_PushEvent(&e);
}

void Click(float x, float y) {
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Push(SDL_MOUSEBUTTONUP, x, y);
}

engine::Binding Bind(engine::Registry& reg, Counter* c) {
    engine::Binding b;
    b.target = c;
    b.op = reg.Find("Counter")->Op("Hit");
    return b;
}

// A real window (a display or SDL's offscreen driver) and an engine whose registry knows the
// test's components; the test is skipped where no window opens.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        render::WindowOptions options;
        options.vsync = false;
        options.allowOffscreen = true;
        if (!window.Open(options)) GTEST_SKIP() << "no window here: " << window.error();
        engine::register_types(reg);
        reg.type<Counter>("Counter").op("Hit", &Counter::Hit);
        reg.type<Body>("Rigidbody");
        engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{}, reg);
    }

    // One frame as the host runs it, without a capture.
    void Frame() {
        engine_->RunFrame(window.PollEvents(*engine_));
        window.Draw(*engine_);
        window.Present();
    }

#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps allocations of its own past unloading; they are not the game's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    render::Window window;
    engine::Registry reg;
    std::unique_ptr<engine::Engine> engine_;
};

// Real GL: picture, quality, presses, drags, Escape.
TEST_F(WindowTest, DrawsTheGameAndTakesThePlayersHands) {
    engine::Engine& e = *engine_;

    auto* camObj = e.CreateObject("Camera");
    camObj->transform.localPosition = {0, 3, -10};
    camObj->transform.localRotation = engine::Quat::Euler(10, 0, 0);
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->background = {0.2f, 0.4f, 0.9f, 1};
    auto* sun = e.CreateObject("Sun");
    sun->transform.localRotation = engine::Quat::Euler(50, -30, 0);
    sun->AddComponent<engine::Light>();
    auto* floor = e.CreateObject("Floor");
    floor->transform.localScale = {40, 0.2f, 40};
    floor->AddComponent<engine::MeshRenderer>()->color = {0.3f, 0.3f, 0.3f, 1};
    auto* paint = e.CreateObject("Paint")->AddComponent<engine::Material>();
    paint->color = {0.9f, 0.1f, 0.1f, 1};
    // The camera's line of sight, 10 m out: where it crosses the box's front.
    Vec3 ahead = camObj->transform.position() + camObj->transform.forward() * 10;
    auto* car = e.CreateObject("Car");
    car->AddComponent<Body>();
    car->transform.localPosition = {ahead.x, 1.2f, ahead.z + 1.5f};
    car->transform.localScale = {2, 1.4f, 4};
    car->AddComponent<engine::MeshRenderer>()->material = paint;

    // One-sided: a mark on the road shows only if faces are culled the right way round.
    auto* mark = e.CreateObject("Mark");
    mark->transform.localPosition = {-4, 0.12f, -4};
    mark->transform.localScale = {2, 1, 2};
    auto* markMesh = mark->AddComponent<engine::MeshRenderer>();
    markMesh->mesh = "plane";
    markMesh->color = {1, 1, 1, 1};

    // Meshes built in code: one handed over directly, one named from the engine's library; the
    // first is fixed yellow, the second takes its renderer's colour on its painted faces.
    engine::MeshBuilder builder;
    builder.Box({0, 0.5f, 0}, {1.2f, 1, 1.2f}, engine::Fixed({0.95f, 0.85f, 0.1f, 1}), 0.1f);
    auto* built = e.CreateObject("Built");
    built->transform.localPosition = {ahead.x - 3.2f, 0.1f, ahead.z - 1};
    built->AddComponent<engine::MeshRenderer>()->generated = builder.Build();
    builder.Box({0, 0.5f, 0}, {1.2f, 1, 1.2f}, engine::Painted(), 0.1f);
    auto named = builder.Build();
    e.meshes().Add("test:block", named);
    auto* byName = e.CreateObject("ByName");
    byName->transform.localPosition = {ahead.x + 3.2f, 0.1f, ahead.z - 1};
    auto* byNameMesh = byName->AddComponent<engine::MeshRenderer>();
    byNameMesh->mesh = "test:block";
    byNameMesh->color = {0.1f, 0.9f, 0.9f, 1};

    // Texts in the world are drawn with the scene: one behind the car is hidden by it, one in the
    // open shows.
    auto* hiddenText = e.CreateObject("HiddenText");
    hiddenText->transform.localPosition = car->transform.localPosition.get() + Vec3{0, 0, 3};
    hiddenText->transform.localRotation = engine::Quat::Euler(0, 180, 0);
    auto* hidden = hiddenText->AddComponent<engine::TextMesh>();
    hidden->text = "H";
    hidden->size = 0.8f;
    hidden->color = {1, 1, 1, 1};
    auto* shownText = e.CreateObject("ShownText");
    shownText->transform.localPosition = {ahead.x + 1.6f, 2.9f, ahead.z - 1};
    shownText->transform.localRotation = engine::Quat::Euler(0, 180, 0);
    auto* shown = shownText->AddComponent<engine::TextMesh>();
    shown->text = "H";
    shown->size = 0.8f;
    shown->color = {1, 1, 1, 1};

    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* go = e.CreateObject("Go", &canvas->gameObject())->AddComponent<engine::Button>();
    go->anchor = {0, 0, 0}, go->offset = {150, 80, 0}, go->size = {200, 60, 0},
    go->color = {0.1f, 0.9f, 0.2f, 1};
    auto* hits = e.CreateObject("Hits")->AddComponent<Counter>();
    go->onClick.push_back(Bind(reg, hits));
    auto* locked = e.CreateObject("Locked", &canvas->gameObject())->AddComponent<engine::Button>();
    locked->anchor = {0, 0, 0}, locked->offset = {150, 180, 0}, locked->size = {200, 60, 0};
    locked->interactable = false;
    locked->onClick.push_back(Bind(reg, hits));
    auto* pad = e.CreateObject("Pad", &canvas->gameObject())->AddComponent<DragProbe>();
    pad->anchor = {1, 1, 0}, pad->offset = {-150, -150, 0}, pad->size = {200, 200, 0},
    pad->color = {0, 0, 0, 0.3f};

    auto* name = e.CreateObject("Name", &canvas->gameObject())->AddComponent<engine::InputField>();
    name->anchor = {0.5f, 1, 0}, name->offset = {0, -60, 0}, name->size = {300, 56, 0},
    name->characterLimit = 5;
    name->text = "Al";
    name->onEndEdit.push_back(Bind(reg, hits));

    int pauses = 0;
    window.onPause = [&] { ++pauses; };

    auto frame = [&] {
        e.RunFrame(window.PollEvents(e));
        window.Draw(e);
        render::Image img = window.CaptureFrame();
        window.Present();
        return img;
    };

    e.qualityLevel = 2;
    render::Image img = frame();
    ASSERT_GT(img.width, 0);
    const float sx = static_cast<float>(img.width) / window.width();
    const render::FrameTimings t = window.lastFrame();
    EXPECT_TRUE(t.scene.hasCamera);
    EXPECT_EQ(t.scene.width, img.width);
    EXPECT_EQ(t.scene.drawDistance, 500);
    // High quality: the sun's shadow map, with the car among its casters, and no blobs.
    EXPECT_EQ(t.scene.shadowMapSize, 1024);
    EXPECT_GE(t.scene.shadowCasters, 2);
    EXPECT_EQ(t.scene.shadows, 0);
    EXPECT_GE(t.sceneMs + t.uiMs, 0);
    EXPECT_GT(render::CountDistinctColors(img), 50u);

    Pixel centre = At(img, img.width / 2.0f, img.height / 2.0f);
    EXPECT_GT(centre.r, 2 * centre.g) << "the red car is mid-screen";
    EXPECT_GT(centre.r, 2 * centre.b);
    render::Mat4 vp =
        render::ProjectionMatrix(60, static_cast<float>(img.width) / img.height, 0.1f, 500) *
        render::ViewMatrix(camObj->transform.position(), camObj->transform.rotation());
    auto markOnScreen =
        render::ProjectToScreen(vp, mark->transform.position(), static_cast<float>(img.width),
                                static_cast<float>(img.height));
    ASSERT_TRUE(markOnScreen.visible);
    Pixel white = At(img, markOnScreen.x, markOnScreen.y);
    EXPECT_GT(white.r + white.g + white.b, 3 * 170) << "the road mark faces up and is drawn";
    Pixel road = At(img, markOnScreen.x - 0.12f * img.width, markOnScreen.y);
    EXPECT_LT(road.r + road.g + road.b, 3 * 140);
    // The sky: the camera's blue overhead, paler towards the horizon.
    Pixel sky = At(img, img.width / 2.0f, 4);
    EXPECT_GT(sky.b, sky.r + 80);
    Pixel lower = At(img, img.width * 0.1f, img.height * 0.3f);
    EXPECT_GT(lower.r, sky.r + 10);
    EXPECT_GT(lower.b, 200);

    render::CanvasFit fit = render::FitReferenceCanvas(static_cast<float>(window.width()),
                                                       static_cast<float>(window.height()));
    float goX = fit.rect.x + 150 * fit.scale, goY = fit.rect.y + 80 * fit.scale;
    float lockedY = fit.rect.y + 180 * fit.scale;
    for (auto* part : {built, byName}) {
        auto p = render::ProjectToScreen(vp, part->transform.position() + Vec3{0, 0.5f, 0},
                                         static_cast<float>(img.width), static_cast<float>(img.height));
        ASSERT_TRUE(p.visible);
        Pixel px = At(img, p.x, p.y);
        SCOPED_TRACE(part->name);
        if (part == built) {
            EXPECT_GT(px.r, 2 * px.b);
            EXPECT_GT(px.g, 2 * px.b);
        } else {
            EXPECT_GT(px.g, 2 * px.r);
            EXPECT_GT(px.b, 2 * px.r);
        }
    }

    for (auto* text : {hiddenText, shownText}) {
        auto p = render::ProjectToScreen(vp, text->transform.position(), static_cast<float>(img.width),
                                         static_cast<float>(img.height));
        ASSERT_TRUE(p.visible);
        Pixel px = At(img, p.x, p.y);
        SCOPED_TRACE(text->name);
        if (text == hiddenText) {
            EXPECT_GT(px.r, 2 * px.g) << "the car in front hides the text";
        } else {
            EXPECT_GT(px.r + px.g + px.b, 3 * 200) << "white letters in the open";
        }
    }

    Pixel button = At(img, goX * sx, goY * sx);
    EXPECT_GT(button.g, 150);
    EXPECT_LT(button.r, 90);

    // A shared material recolours every body that uses it.
    paint->color = {0.1f, 0.2f, 0.95f, 1};
    img = frame();
    centre = At(img, img.width / 2.0f, img.height / 2.0f);
    EXPECT_GT(centre.b, 2 * centre.r);

    // Low quality: a shorter view, no shadows, a smaller world picture stretched to the window.
    e.qualityLevel = 0;
    img = frame();
    EXPECT_EQ(window.lastFrame().scene.width, static_cast<int>(std::lround(img.width * 0.65)));
    EXPECT_EQ(window.lastFrame().scene.drawDistance, 80);
    EXPECT_EQ(window.lastFrame().scene.shadows, 1) << "a blob shadow under the moving body";
    EXPECT_EQ(window.lastFrame().scene.shadowMapSize, 0);
    // Back to High and down again: the shadow maps, let go at Low, are made afresh.
    e.qualityLevel = 2;
    frame();
    EXPECT_EQ(window.lastFrame().scene.shadowMapSize, 1024);
    EXPECT_GE(window.lastFrame().scene.shadowCasters, 2);
    e.qualityLevel = 0;
    frame();
    EXPECT_EQ(window.lastFrame().scene.shadowMapSize, 0);

    // Under a full-screen advertisement the world is not drawn; after it, it is again.
    render::AdOverlay ad;
    ad.fullscreen.shown = true;
    ad.fullscreen.format = "interstitial";
    window.SetAdOverlay(ad);
    img = frame();
    EXPECT_TRUE(window.lastFrame().covered);
    EXPECT_EQ(window.lastFrame().scene.drawCalls, 0);
    Pixel under = At(img, img.width / 2.0f, img.height * 0.1f);
    EXPECT_LT(under.r + under.g + under.b, 3 * 40) << "the advertisement's dark screen";
    window.ClearAdOverlay();
    img = frame();
    EXPECT_FALSE(window.lastFrame().covered);
    EXPECT_GT(window.lastFrame().scene.drawCalls, 0);

    Click(goX, goY);
    Click(fit.rect.x + 150 * fit.scale, lockedY);
    frame();
    EXPECT_EQ(hits->hits, 1) << "the interactable button ran once, the locked one not at all";

    float padX = fit.rect.x + fit.rect.w - 150 * fit.scale,
          padY = fit.rect.y + fit.rect.h - 150 * fit.scale;
    const float hover = e.input().pointerX;
    Push(SDL_MOUSEBUTTONDOWN, padX, padY);
    frame();
    EXPECT_TRUE(e.input().pointerHeld);
    Push(SDL_MOUSEMOTION, padX + 30, padY + 10, 30, 10);
    Push(SDL_MOUSEMOTION, padX + 40, padY + 30, 10, 20);
    frame();
    EXPECT_FLOAT_EQ(e.input().pointerX, hover) << "a held control keeps the pointer-tilt where it was";
    Push(SDL_MOUSEBUTTONUP, padX + 40, padY + 30);
    frame();
    EXPECT_FALSE(e.input().pointerHeld);
    EXPECT_NE(e.input().pointerX, hover) << "let go, the pointer steers again";
    EXPECT_FLOAT_EQ(pad->moved.x, 40);
    EXPECT_FLOAT_EQ(pad->moved.y, -30) << "drags report y up";
    EXPECT_EQ(pad->ends, 1);

    auto key = [](SDL_Scancode code) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.keysym.scancode = code;
        SDL_PushEvent(&k);
    };
    // Typing edits the field within its limit (in characters, not bytes) and Enter submits it;
    // Escape while typing only leaves the field.
    Click(fit.rect.x + fit.rect.w / 2, fit.rect.y + fit.rect.h - 60 * fit.scale);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::strcpy(typed.text.text, "\xc3\xa9ric!");
    SDL_PushEvent(&typed);
    key(SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_EQ(name->text, "Al") << "Escape leaves the field unchanged";
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(hits->hits, 1);
    Click(fit.rect.x + fit.rect.w / 2, fit.rect.y + fit.rect.h - 60 * fit.scale);
    SDL_PushEvent(&typed);
    key(SDL_SCANCODE_BACKSPACE);
    key(SDL_SCANCODE_RETURN);
    frame();
    EXPECT_EQ(name->text, "Al\xc3\xa9r");
    EXPECT_EQ(hits->hits, 2) << "Enter ran the end-edit bindings once";

    key(SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_EQ(pauses, 1);

    // Between Present and the next Draw there is no frame to capture, and saying so is not a crash.
    EXPECT_TRUE(window.CaptureFrame().rgba.empty());
    EXPECT_FALSE(window.SaveScreenshot("/tmp/never.png"));
}

// An on-screen pedal: while held it adds its share to the on-screen controls' throttle.
class PedalProbe : public engine::Panel, public engine::PointerHoldHandler {
public:
    int downs = 0, ups = 0;
    void OnPointerDown(const engine::PointerData&) override {
        ++downs;
        engine().input().touch.throttle += 1;
    }
    void OnPointerUp(const engine::PointerData&) override {
        ++ups;
        engine().input().touch.throttle -= 1;
    }
};

void Finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y, e.tfinger.dx = dx, e.tfinger.dy = dy;
    e.tfinger.pressure = 1;
    SDL_PushEvent(&e);
}

// Two thumbs at once: each finger keeps to the control it went down on, a key press in between
// cancels neither, and a button pressed by one finger clicks while another holds a pedal.
TEST_F(WindowTest, EachFingerDrivesItsOwnControl) {
    engine::Engine& e = *engine_;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* gas = e.CreateObject("Gas", &canvas->gameObject())->AddComponent<PedalProbe>();
    gas->anchor = {1, 1, 0}, gas->offset = {-100, -100, 0}, gas->size = {120, 150, 0};
    auto* wheel = e.CreateObject("Wheel", &canvas->gameObject())->AddComponent<DragProbe>();
    wheel->anchor = {0, 1, 0}, wheel->offset = {150, -150, 0}, wheel->size = {220, 220, 0};
    auto* go = e.CreateObject("Go", &canvas->gameObject())->AddComponent<engine::Button>();
    go->anchor = {0.5f, 0, 0}, go->offset = {0, 100, 0}, go->size = {200, 60, 0};
    auto* hits = e.CreateObject("Hits")->AddComponent<Counter>();
    go->onClick.push_back(Bind(reg, hits));
    Frame();
    const float w = static_cast<float>(window.width()), h = static_cast<float>(window.height());
    render::CanvasFit fit = render::FitReferenceCanvas(w, h);
    auto nx = [&](float refX) { return (fit.rect.x + refX * fit.scale) / w; };
    auto ny = [&](float refY) { return (fit.rect.y + refY * fit.scale) / h; };
    const float gasX = nx(1180), gasY = ny(620), wheelX = nx(150), wheelY = ny(570);

    Finger(SDL_FINGERDOWN, 11, gasX, gasY);
    Finger(SDL_FINGERDOWN, 22, wheelX, wheelY);
    Frame();
    EXPECT_EQ(gas->downs, 1);
    EXPECT_EQ(e.input().Drive().throttle, 1);
    EXPECT_TRUE(e.input().pointerHeld);

    // The wheel finger moves; the gas finger wobbles on its pedal. Only the wheel is dragged.
    Finger(SDL_FINGERMOTION, 22, wheelX + 40 / w, wheelY);
    Finger(SDL_FINGERMOTION, 11, gasX + 5 / w, gasY - 5 / h);
    Finger(SDL_FINGERMOTION, 22, wheelX + 70 / w, wheelY);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_LEFT;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    Frame();
    EXPECT_NEAR(wheel->moved.x, 70, 1.5f) << "the wheel follows its own finger only";
    EXPECT_NEAR(wheel->moved.y, 0, 1.5f);
    EXPECT_EQ(e.input().Drive().throttle, 1) << "a key press leaves the held pedal held";
    EXPECT_EQ(gas->ups, 0);

    // A third finger taps the button while both controls are held.
    Finger(SDL_FINGERDOWN, 33, nx(640), ny(100));
    Finger(SDL_FINGERUP, 33, nx(640), ny(100));
    Frame();
    EXPECT_EQ(hits->hits, 1);
    EXPECT_EQ(e.input().Drive().throttle, 1);

    Finger(SDL_FINGERUP, 11, gasX, gasY);
    Frame();
    EXPECT_EQ(gas->ups, 1);
    EXPECT_EQ(e.input().Drive().throttle, 0);
    EXPECT_TRUE(e.input().pointerHeld) << "the wheel finger is still down";
    EXPECT_EQ(wheel->ends, 0);
    Finger(SDL_FINGERUP, 22, wheelX + 70 / w, wheelY);
    Finger(SDL_FINGERUP, 99, 0.5f, 0.5f);  // a finger never seen going down changes nothing
    Frame();
    EXPECT_EQ(wheel->ends, 1);
    EXPECT_FALSE(e.input().pointerHeld);
    EXPECT_EQ(gas->downs, 1);
    EXPECT_EQ(hits->hits, 1);
}

// A gamepad plugged in while the game runs (SDL's virtual joystick): the left stick steers, the
// triggers give throttle and brake, the D-pad and A work the buttons on screen, B presses the
// panel's way back, Start pauses, A with nothing chosen gets in or out; unplugged, it lets go.
TEST_F(WindowTest, AGamepadDrivesAndWorksTheMenus) {
    engine::Engine& e = *engine_;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto button = [&](const char* name, float y) {
        auto* b = e.CreateObject(name, &canvas->gameObject())->AddComponent<engine::Button>();
        b->anchor = {0.5f, 0, 0}, b->offset = {0, y, 0}, b->size = {220, 64, 0};
        auto* c = e.CreateObject(std::string(name) + "Hits")->AddComponent<Counter>();
        b->onClick.push_back(Bind(reg, c));
        return c;
    };
    Counter* top = button("Top", 250);
    Counter* bottom = button("Bottom", 350);
    Counter* back = button("Back", 600);
    int pauses = 0, uses = 0;
    window.onPause = [&] { ++pauses; };
    window.onUse = [&] { ++uses; };
    Frame();

    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_TRUE(pad) << SDL_GetError();
    auto axis = [&](SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(pad, a, v); };
    auto tap = [&](SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(pad, b, 1);
        Frame();
        SDL_JoystickSetVirtualButton(pad, b, 0);
        Frame();
    };
    // The virtual pad's triggers span the whole axis: its lowest value is released.
    const Sint16 released = -32768;
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, released);
    axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(e.input().Drive().steer, -1) << "left stick steers";
    EXPECT_FLOAT_EQ(e.input().Drive().throttle, 1) << "right trigger is the throttle";
    axis(SDL_CONTROLLER_AXIS_LEFTX, 2000);  // inside the dead zone
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, released);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Frame();
    EXPECT_EQ(e.input().Drive().steer, 0);
    EXPECT_FLOAT_EQ(e.input().Drive().throttle, -1) << "left trigger brakes, then reverses";
    // Held, X pulls the handbrake and Y asks for the flip-back, until let go.
    for (int held : {1, 0}) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, static_cast<Uint8>(held));
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, static_cast<Uint8>(held));
        Frame();
        EXPECT_EQ(e.input().Drive().handbrake, held == 1);
        EXPECT_EQ(e.input().Drive().recover, held == 1);
    }

    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(uses, 1) << "A with no button chosen gets in or out";
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the first move picks the button nearest the middle
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(top->hits, 1);
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(bottom->hits, 1);
    EXPECT_EQ(top->hits, 1);
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(back->hits, 1) << "B presses the way back";
    tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(uses, 1);

    // The consent form: A answers nothing until the D-pad has picked an answer.
    std::vector<bool> answers;
    render::AdOverlay form;
    form.consent.shown = true;
    form.onConsent = [&](bool given) { answers.push_back(given); };
    window.SetAdOverlay(form);
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(answers.empty());
    tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]) << "right is \"Do not consent\"";
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(bottom->hits, 1);
    window.ClearAdOverlay();

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    Frame();
    Frame();
    EXPECT_EQ(e.input().Drive().throttle, 0) << "an unplugged pad lets go";
}

void Key(SDL_Scancode code) {
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = code;
    SDL_PushEvent(&k);
}

void Wheel(int y) {
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = y;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&w);
}

// The window going out of sight (minimised, or the browser's page hidden) tells the host, which
// pauses the level, and pauses the engine; back in sight the engine runs again.
TEST_F(WindowTest, GoingOutOfSightTellsTheHostAndPauses) {
    int told = 0;
    window.onHidden = [&] { ++told; };
    Frame();
    const Uint8 away[] = {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED};
    const Uint8 back[] = {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED};
    for (int i = 0; i < 2; ++i) {
        SDL_Event w{};
        w.type = SDL_WINDOWEVENT;
        w.window.windowID = 0;
        w.window.event = away[i];
        SDL_PushEvent(&w);
        Frame();
        EXPECT_EQ(told, i + 1);
        EXPECT_TRUE(engine_->paused());
        w.window.event = back[i];
        SDL_PushEvent(&w);
        Frame();
        EXPECT_FALSE(engine_->paused());
    }
}

// The keyboard and the mouse do what the pad does: E and Enter get in or out (Enter presses the
// button the D-pad chose, when there is one), the wheel scrolls the list under the pointer and
// nothing else. A row's chosen option is drawn lit, not greyed like a locked button.
TEST_F(WindowTest, KeysGetInAndOutTheWheelScrollsListsAndTheChosenOptionIsLit) {
    engine::Engine& e = *engine_;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* list = e.CreateObject("Viewport", &canvas->gameObject())->AddComponent<engine::ScrollRect>();
    list->anchor = {0.5f, 0.5f, 0}, list->offset = {0, 100, 0}, list->size = {800, 160, 0};
    list->color = {0, 0, 0, 0.3f};
    auto* content = e.CreateObject("Content", &list->gameObject())->AddComponent<engine::Panel>();
    content->anchor = {0, 0.5f, 0}, content->offset = {1000, 0, 0}, content->size = {2000, 140, 0};
    auto* bar = e.CreateObject("Bar", &canvas->gameObject())->AddComponent<engine::Scrollbar>();
    bar->anchor = {0.5f, 0.5f, 0}, bar->offset = {0, 200, 0}, bar->size = {800, 20, 0};
    list->content = &content->gameObject();
    list->scrollbar = bar;
    list->travel = 1200;
    auto* chosen = e.CreateObject("Chosen", &canvas->gameObject())->AddComponent<engine::Button>();
    chosen->anchor = {0, 0, 0}, chosen->offset = {150, 80, 0}, chosen->size = {200, 60, 0};
    chosen->interactable = false;
    chosen->selected = true;
    auto* locked = e.CreateObject("Locked", &canvas->gameObject())->AddComponent<engine::Button>();
    locked->anchor = {0, 0, 0}, locked->offset = {150, 180, 0}, locked->size = {200, 60, 0};
    locked->interactable = false;
    int uses = 0;
    window.onUse = [&] { ++uses; };
    Frame();

    Key(SDL_SCANCODE_E);
    Frame();
    EXPECT_EQ(uses, 1) << "E gets in or out";
    Key(SDL_SCANCODE_RETURN);
    Frame();
    EXPECT_EQ(uses, 2) << "so does Enter with no button chosen";

    render::CanvasFit fit = render::FitReferenceCanvas(static_cast<float>(window.width()),
                                                       static_cast<float>(window.height()));
    const float listX = fit.rect.x + fit.rect.w / 2, listY = fit.rect.y + fit.rect.h / 2 + 100 * fit.scale;
    Push(SDL_MOUSEMOTION, listX, listY);
    Wheel(-1);
    Frame();
    EXPECT_NEAR(bar->value, 120.0f * fit.scale / 1200, 1e-4f) << "a notch towards the player moves on";
    Wheel(-2);
    Frame();
    EXPECT_NEAR(bar->value, 3 * 120.0f * fit.scale / 1200, 1e-4f);
    EXPECT_NEAR(content->offset.x, 1000 - bar->value * 1200, 1e-2f) << "the list moved with it";
    Wheel(3);
    Frame();
    EXPECT_NEAR(bar->value, 0, 1e-4f) << "and back";
    Wheel(1);
    Frame();
    EXPECT_EQ(bar->value, 0) << "no further than its start";
    Push(SDL_MOUSEMOTION, listX, fit.rect.y + 20 * fit.scale);
    Wheel(-1);
    Frame();
    EXPECT_EQ(bar->value, 0) << "the wheel away from the list leaves it";

    e.RunFrame(window.PollEvents(e));
    window.Draw(e);
    render::Image img = window.CaptureFrame();
    window.Present();
    ASSERT_GT(img.width, 0);
    const float sx = static_cast<float>(img.width) / window.width();
    Pixel lit = At(img, (fit.rect.x + 150 * fit.scale) * sx, (fit.rect.y + 80 * fit.scale) * sx);
    Pixel grey = At(img, (fit.rect.x + 150 * fit.scale) * sx, (fit.rect.y + 180 * fit.scale) * sx);
    EXPECT_GT(lit.g, 170);
    EXPECT_GT(lit.g, lit.r + 80) << "the chosen option is lit";
    EXPECT_LT(std::abs(grey.r - grey.g), 30) << "a locked button is grey";
}

// The first frame is drawn before the sound device is looked for, and then it opens; the UI's
// letters come out as white ink over what is under them, solid shapes solid.
TEST_F(WindowTest, TheFirstFrameComesBeforeTheSoundAndItsLettersAreInk) {
    engine::Engine& e = *engine_;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* back = e.CreateObject("Back", &canvas->gameObject())->AddComponent<engine::Panel>();
    back->anchor = {0.5f, 0.5f, 0}, back->size = {800, 300, 0};
    back->color = {0.1f, 0.2f, 0.6f, 1};
    auto* text = e.CreateObject("Words", &canvas->gameObject())->AddComponent<engine::Text>();
    text->anchor = {0.5f, 0.5f, 0}, text->size = {700, 200, 0};
    text->text = "HHHH";
    text->fontSize = 120;
    text->color = {1, 1, 1, 1};
    EXPECT_FALSE(window.soundAvailable()) << "no device looked for before the first frame";

    e.RunFrame(window.PollEvents(e));
    window.Draw(e);
    render::Image img = window.CaptureFrame();
    window.Present();
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(window.soundAvailable()) << window.soundMessage();
    const float sx = static_cast<float>(img.width) / window.width();
    render::CanvasFit fit = render::FitReferenceCanvas(static_cast<float>(window.width()),
                                                       static_cast<float>(window.height()));
    // Along the middle of the letters: white strokes, and the panel's blue between them.
    int ink = 0, panel = 0, other = 0;
    const float y = (fit.rect.y + fit.rect.h / 2) * sx;
    for (float x = (fit.rect.x + fit.rect.w / 2 - 350 * fit.scale) * sx;
         x < (fit.rect.x + fit.rect.w / 2 + 350 * fit.scale) * sx; x += 1) {
        Pixel p = At(img, x, y);
        if (p.r > 230 && p.g > 230 && p.b > 230) ++ink;
        else if (std::abs(p.r - 26) < 12 && std::abs(p.g - 51) < 12 && std::abs(p.b - 153) < 12) ++panel;
        else if (p.r > p.b || p.g > p.b) ++other;
    }
    EXPECT_GT(ink, 20) << "white letters";
    EXPECT_GT(panel, 100) << "the panel, solid, between and beside them";
    EXPECT_EQ(other, 0) << "no colour but the ink and the panel";
}

// Keyboard steering eases: out to full lock over a quarter second, back (or across) quicker.
TEST(Window, KeyboardSteeringEasesInAndOut) {
    struct Case {
        float from, target, seconds, to;
    } cases[] = {
        {0, 1, 1.0f / 60, 4.0f / 60},  // the first frame of a held key: a little
        {0, 1, 0.125f, 0.5f},          // half way after an eighth of a second
        {0, -1, 0.3f, -1},             // full lock, never past it
        {1, 0, 0.1f, 0.4f},            // let go: back towards centre, quicker
        {1, 0, 0.5f, 0},               // and stays there
        {0.5f, -1, 0.1f, -0.1f},       // across centre at the quicker rate
    };
    for (const Case& c : cases)
        EXPECT_NEAR(render::EaseKeySteering(c.from, c.target, c.seconds), c.to, 1e-5)
            << c.from << " -> " << c.target << " in " << c.seconds;
}

// No display: Open says so, and the closed window's frame calls stay harmless.
TEST(Window, WithoutADisplayOpenFailsWithAReason) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a display is present";
    render::Window window;
    EXPECT_FALSE(window.Open());
    EXPECT_FALSE(window.isOpen());
    EXPECT_NE(window.error().find("no display"), std::string::npos) << window.error();
    engine::Engine e;
    e.RunFrame(window.PollEvents(e));
    window.Draw(e);
    window.Present();
    EXPECT_TRUE(window.CaptureFrame().rgba.empty());
}

}  // namespace

namespace {

// A see-through full-screen panel is laid over the world and the widgets under it (one layer of
// pixels fewer), and looks as the panel drawn over them did; a panel that all but hides the
// world keeps what it hides as a picture, and the world is drawn again once it goes.
TEST_F(WindowTest, FullScreenPanelsLookTheSameForALayerLess) {
    engine::Engine& e = *engine_;
    auto* camObj = e.CreateObject("Camera");
    camObj->transform.localPosition = {0, 3, -10};
    camObj->transform.localRotation = engine::Quat::Euler(10, 0, 0);
    camObj->AddComponent<engine::Camera>()->background = {0.2f, 0.4f, 0.9f, 1};
    auto* sun = e.CreateObject("Sun");
    sun->transform.localRotation = engine::Quat::Euler(50, -30, 0);
    sun->AddComponent<engine::Light>();
    auto* floor = e.CreateObject("Floor");
    floor->transform.localScale = {40, 0.2f, 40};
    floor->AddComponent<engine::MeshRenderer>()->color = {0.3f, 0.5f, 0.3f, 1};
    auto* box = e.CreateObject("Box");
    box->transform.localPosition = {0, 1.2f, 2};
    box->transform.localScale = {2, 1.4f, 2};
    box->AddComponent<engine::MeshRenderer>()->color = {0.9f, 0.1f, 0.1f, 1};
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* button = e.CreateObject("Go", &canvas->gameObject())->AddComponent<engine::Button>();
    button->anchor = {0, 0, 0}, button->offset = {150, 80, 0}, button->size = {200, 60, 0};
    button->color = {0.1f, 0.9f, 0.2f, 1};
    auto* panel = e.CreateObject("Dim", &canvas->gameObject())->AddComponent<engine::Panel>();
    panel->anchor = {0.5f, 0.5f, 0}, panel->size = {1280, 720, 0};
    panel->gameObject().SetActive(false);
    // Time stands still, so the frames differ only by the panel.
    e.timeScale = 0;

    auto frame = [&] {
        e.RunFrame(window.PollEvents(e));
        window.Draw(e);
        render::Image img = window.CaptureFrame();
        window.Present();
        return img;
    };
    e.qualityLevel = 2;
    frame();
    const render::Image bare = frame();
    ASSERT_GT(bare.width, 0);
    const float sx = static_cast<float>(bare.width) / window.width();
    render::CanvasFit fit = render::FitReferenceCanvas(static_cast<float>(window.width()),
                                                       static_cast<float>(window.height()));
    const float spots[][2] = {{0.5f, 0.05f},
                              {0.5f, 0.5f},
                              {0.5f, 0.9f},
                              {(fit.rect.x + 150 * fit.scale) * sx / bare.width,
                               (fit.rect.y + 80 * fit.scale) * sx / bare.height}};

    struct Case {
        const char* name;
        Color colour;
        bool kept;  // what is under the panel is a kept picture
    } cases[] = {
        {"see-through, laid over", {0.1f, 0.2f, 0.3f, 0.6f}, false},
        {"all but opaque, kept", {0.05f, 0.06f, 0.1f, 0.85f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->color = c.colour;
        panel->gameObject().SetActive(true);
        const render::Image first = frame();
        for (const auto& spot : spots) {
            Pixel under = At(bare, spot[0] * bare.width, spot[1] * bare.height);
            Pixel now = At(first, spot[0] * bare.width, spot[1] * bare.height);
            const float a = c.colour.a;
            EXPECT_NEAR(now.r, under.r * (1 - a) + c.colour.r * 255 * a, 2) << spot[0] << "," << spot[1];
            EXPECT_NEAR(now.g, under.g * (1 - a) + c.colour.g * 255 * a, 2) << spot[0] << "," << spot[1];
            EXPECT_NEAR(now.b, under.b * (1 - a) + c.colour.b * 255 * a, 2) << spot[0] << "," << spot[1];
        }
        const render::Image second = frame();
        EXPECT_EQ(second.rgba, first.rgba);
        if (c.kept) {
            EXPECT_EQ(window.lastFrame().scene.drawCalls, 0) << "the world is not drawn again";
        } else {
            EXPECT_GT(window.lastFrame().scene.drawCalls, 0);
        }
        panel->gameObject().SetActive(false);
        const render::Image after = frame();
        EXPECT_GT(window.lastFrame().scene.drawCalls, 0);
        EXPECT_EQ(after.rgba, bare.rgba);
    }
}

}  // namespace

namespace {

// Buildings that the scene marks as solid hide what stands wholly behind them: it is not drawn,
// and the sky goes only above the roofs, while the picture stays the same to the pixel. What is
// seen through the gap between them, or peeks over a roof, is drawn.
TEST_F(WindowTest, WhatTheBuildingsHideIsNotDrawnAndThePictureStaysTheSame) {
    engine::Engine& e = *engine_;
    auto* camObj = e.CreateObject("Camera");
    camObj->transform.localPosition = {0, 2, 0};
    camObj->AddComponent<engine::Camera>()->background = {0.2f, 0.4f, 0.9f, 1};
    auto* sun = e.CreateObject("Sun");
    sun->transform.localRotation = engine::Quat::Euler(50, -30, 0);
    sun->AddComponent<engine::Light>();
    auto box = [&](const char* name, Vec3 at, Vec3 size, engine::Color colour) {
        auto* o = e.CreateObject(name);
        o->transform.localPosition = at;
        o->transform.localScale = size;
        auto* r = o->AddComponent<engine::MeshRenderer>();
        r->color = colour;
        return r;
    };
    box("Ground", {0, -0.5f, 100}, {200, 1, 220}, {0.3f, 0.3f, 0.3f, 1});
    engine::MeshRenderer* left = box("Left", {-21.5f, 5, 40}, {37, 10, 20}, {0.8f, 0.7f, 0.6f, 1});
    engine::MeshRenderer* right = box("Right", {21.5f, 5, 40}, {37, 10, 20}, {0.6f, 0.7f, 0.8f, 1});
    box("Hidden", {-11, 0.75f, 62}, {2, 1.5f, 4}, {0.9f, 0.1f, 0.1f, 1});
    box("ThroughTheGap", {0, 0.75f, 62}, {2, 1.5f, 4}, {0.1f, 0.9f, 0.1f, 1});
    box("Tower", {-15, 30, 90}, {10, 60, 10}, {0.9f, 0.9f, 0.1f, 1});
    e.qualityLevel = 2;
    auto frame = [&] {
        e.RunFrame(window.PollEvents(e));
        window.Draw(e);
        render::Image img = window.CaptureFrame();
        window.Present();
        return img;
    };
    const render::Image open = frame();
    const render::FrameTimings before = window.lastFrame();
    EXPECT_EQ(before.scene.culledByOcclusion, 0);
    // The boxes are solid through (a unit box in their own space).
    for (engine::MeshRenderer* r : {left, right}) r->solids = {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}};
    const render::Image hidden = frame();
    const render::FrameTimings after = window.lastFrame();
    EXPECT_EQ(after.scene.culledByOcclusion, 1) << "only the car behind the left building";
    EXPECT_EQ(after.scene.drawn, before.scene.drawn - 1);
    ASSERT_EQ(open.width, hidden.width);
    ASSERT_EQ(open.height, hidden.height);
    EXPECT_EQ(open.rgba, hidden.rgba) << "the same picture";
    if (before.fragments > 0) {
        EXPECT_LT(after.fragments, before.fragments);
    }
    // The car through the gap is on screen, green.
    render::Mat4 vp = render::ProjectionMatrix(60, static_cast<float>(hidden.width) / hidden.height, 0.1f, 500) *
                      render::ViewMatrix(camObj->transform.position(), camObj->transform.rotation());
    auto gap = render::ProjectToScreen(vp, {0, 1, 60}, static_cast<float>(hidden.width),
                                       static_cast<float>(hidden.height));
    ASSERT_TRUE(gap.visible);
    Pixel car = At(hidden, gap.x, gap.y);
    EXPECT_GT(car.g, 2 * car.r);
}

}  // namespace
