/*
 * Turns SDL's events and held controls into game input. PollEvents runs once a frame: it drains
 * the event queue through HandleEvent, takes over text from the page's field, then samples keys,
 * pads and tilt into the engine's InputState. Presses are hit-tested against the widget list left
 * by the last Draw, and each finger or the mouse keeps the targets it came down on until release.
 * The advertising overlay gets presses before the widgets do. Host callbacks are mostly run from
 * copies, because they may change the state they were called from.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "layout.h"
#include "text_entry.h"
#include "url.h"
#include "window_impl.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The page's reading of the phone's motion sensor (web/page.js): what gravity pulls along the
// screen's left-right as the player holds it, m/s², right positive; 0 when the page has none.
EM_JS(int, WebTiltReading, (float* out), {
  var t = Module['tiltReading'];
  if (typeof t !== 'number' || !isFinite(t)) return 0;
  HEAPF32[out >> 2] = t;
  return 1;
});
#endif

namespace render {

using engine::Button;
using engine::Component;
using engine::InputField;
using engine::Ref;

namespace {

// A press that moves further than this (points) is a drag, not a click, when something takes drags.
constexpr float kDragThreshold = 8;
// How far a notch of the mouse wheel moves a list, in reference-canvas pixels.
constexpr float kWheelStep = 120;
// Degrees the view turns per point of mouse movement with the right button held.
constexpr float kLookDegreesPerPoint = 0.2f;
// Full locks a second the keyboard steering moves out towards a held key, and back to centre.
constexpr float kKeySteerIn = 4, kKeySteerOut = 6;
// A gamepad's right stick turns the view as a mouse moved this many points a second would.
constexpr float kPadLookPointsPerSecond = 900;
// Stick travel that counts as resting.
constexpr float kStickDeadZone = 0.18f;
constexpr float kPi = 3.14159265358979f;
// The longest step the game is given, so a stall does not turn into one huge jump.
constexpr float kMaxFrameSeconds = 0.1f;

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: a two-byte
// accented letter counts once.
int CountCharacters(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// One character at a time, so the limit counts characters, not bytes.
void AppendWithinLimit(std::string& text, const std::string& typed, int limit) {
    for (size_t i = 0; i < typed.size();) {
        // A character is its first byte plus the continuation bytes that follow it.
        size_t len = 1;
        while (i + len < typed.size() && (static_cast<unsigned char>(typed[i + len]) & 0xC0) == 0x80)
            ++len;
        // Zero or less means no limit. The check comes before each character: with a limit of 3
        // and "ab" in the text, typing "cd" adds only the c.
        if (limit > 0 && CountCharacters(text) >= limit) break;
        text += typed.substr(i, len);
        i += len;
    }
}

// Removes bytes from the end up to and including the first one that is not a continuation byte, so
// Backspace takes a whole character and leaves no broken UTF-8 behind.
void PopCharacter(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

// The order matters: events come first, then the page's text, then the held keys, so an edit that
// ends in this call already frees the keyboard for driving in the same frame.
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
    m.ApplyKeyboard(engine, std::clamp(dt, 0.0f, kMaxFrameSeconds));
    int w = 0, h = 0;
    m.Size(w, h);
    // The pointer's place steers under tilt without a motion sensor: while a finger or the mouse
    // holds a control (a pedal, the wheel, a button), it stays where it was, or pressing GAS
    // would turn the car towards the pedal.
    bool holding = false;
    for (const Impl::Touch& t : m.touches)
        holding = holding || t.holdTarget.get() || t.dragTarget.get() || t.pressTarget.get();
    // The game gets the pointer as fractions of the window, 0 to 1; the size check avoids dividing
    // by zero.
    if (w > 0 && h > 0 && !holding) {
        engine.input().pointerX = std::clamp(m.pointerX / static_cast<float>(w), 0.0f, 1.0f);
        engine.input().pointerY = std::clamp(m.pointerY / static_cast<float>(h), 0.0f, 1.0f);
    }
    return std::clamp(dt, 0.0f, kMaxFrameSeconds);
}

// The window size is needed because SDL gives finger positions as fractions of the window, while
// the rest of the input works in points.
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
                case SDL_WINDOWEVENT_HIDDEN:
                    minimized = true;
                    // Held controls let go before the host hears of it, so no pedal stays down
                    // through the pause. The engine itself is paused after the hook has run.
                    CancelPointer(engine);
                    if (owner && owner->onHidden) {
                        auto hidden = owner->onHidden;
                        hidden();
                    }
                    engine.SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    minimized = false;
                    engine.SetPaused(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The release of a held button may go to another window, so everything held is
                    // let go now instead of staying down.
                    CancelPointer(engine);
                    engine.SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Focus can come back while the window is still out of sight; only being shown
                    // again ends that pause.
                    if (!minimized) engine.SetPaused(false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events. They are skipped here and in the other
            // mouse cases, or one tap would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            engine.input().touchPointer = false;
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
            if (rightHeld) {
                // Movement adds up over the frame's events and is spent in ApplyKeyboard.
                lookX += static_cast<float>(e.motion.xrel);
                lookY += static_cast<float>(e.motion.yrel);
            }
            pointerX = static_cast<float>(e.motion.x);
            pointerY = static_cast<float>(e.motion.y);
            // Moving the mouse drops the button chosen with the D-pad, so Enter or pad A no longer
            // presses it.
            focus.reset();
            if (Touch* t = FindTouch(kMouse)) PointerMove(*t, pointerX, pointerY);
            break;
        case SDL_FINGERDOWN:
            engine.input().touchPointer = true;
            PointerDown(engine, e.tfinger.fingerId, e.tfinger.x * w, e.tfinger.y * h);
            break;
        case SDL_FINGERMOTION:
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
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // Scrolling right counts like scrolling towards the player: y = 1 gives 1 and x = 1
            // gives -1. Where the system reports flipped directions, the sign is turned back.
            float notches = static_cast<float>(e.wheel.y - e.wheel.x);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            Wheel(notches);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // On arrival this is a device index; on removal it is the instance id, which is why
            // the two handlers take different types.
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

// Offers a press to the overlay and answers whether it was taken. The consent form comes before a
// full-screen advertisement, and both swallow a press that misses their controls, so nothing
// underneath reacts. Banners take only presses that land on them.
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
        // The close control works only when closing is allowed and the countdown has run out;
        // until then the press is swallowed.
        if (close && overlay.fullscreen.closable && overlay.fullscreen.secondsLeft <= 0 &&
            layout.closeControl.Contains(x, y))
            close();
        return true;
    }
    for (size_t i = 0; i < layout.banners.size() && i < overlay.banners.size(); ++i)
        if (layout.banners[i].Contains(x, y)) {
            auto click = overlay.onBannerClick;
            // The id is copied too, since the callback may replace the list that holds it.
            std::string id = overlay.banners[i].id;
            if (click) click(id);
            return true;
        }
    return false;
}

// The pointer leads into the touches vector, so adding or removing a touch can invalidate it; look
// the touch up again after running a callback.
Window::Impl::Touch* Window::Impl::FindTouch(SDL_FingerID id) {
    for (Touch& t : touches)
        if (t.id == id) return &t;
    return nullptr;
}

void Window::Impl::PointerDown(engine::Engine& engine, SDL_FingerID id, float x, float y) {
    // One entry per id: a repeated press must not replace the targets the first one is holding.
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
    if (!held) return;
    // The flag keeps the rest of this touch away from the widgets: PointerMove then only tracks
    // its position, and PointerUp clicks nothing.
    held->overlayTookPress = tookOverlay;
    if (tookOverlay) return;
    PointerTarget hit = HitTest(items, x, y);
    // Targets are fixed at the press, so a drag or a held pedal keeps following its finger after
    // that has slid off the widget.
    held->pressTarget = hit.button;
    held->dragTarget = hit.drag;
    held->holdTarget = hit.hold;
    held->area = hit.area;
    engine::PointerData data = Pointer(*held, 0, 0);
    // Hold handlers hear of the press at once, and of its end from PointerUp or CancelPointer.
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(hit.hold.get())) h->OnPointerDown(data);
    InputField* field = hit.input.get();
    // Pressing anywhere but the field being edited confirms its text; this has to happen before
    // another field's edit can begin.
    if (editing && editing.get() != field) EndEdit(true);
    if (field && !editing) BeginEdit(field);
}

void Window::Impl::Wheel(float notches) {
    if (notches == 0 || overlay.fullscreen.shown || overlay.consent.shown) return;
    // A list under the pointer moves as if dragged: a notch away brings earlier entries in.
    PointerTarget hit = HitTest(items, pointerX, pointerY);
    auto* list = dynamic_cast<engine::ScrollRect*>(hit.drag.get());
    if (!list || !list->isActiveAndEnabled()) return;
    int w = 0, h = 0;
    Size(w, h);
    // The step is converted from reference-canvas pixels to points: at a scale of 0.5, one notch
    // moves the list 60 points.
    const float step = kWheelStep * FitReferenceCanvas(static_cast<float>(w), static_cast<float>(h)).scale;
    engine::PointerData data;
    data.delta = {notches * step, 0, 0};
    // Window y runs down and the engine's runs up, hence the flip, as in Pointer.
    data.position = {pointerX, static_cast<float>(h) - pointerY, 0};
    list->OnDrag(data);
    if (owner && owner->onDragged) owner->onDragged(*list, data.delta.x, data.delta.y);
}

void Window::Impl::PointerMove(Touch& t, float x, float y) {
    // Taken before the stored position is overwritten; each drag step covers only the movement
    // since the last one.
    float dx = x - t.x, dy = y - t.y;
    t.x = x;
    t.y = y;
    if (t.overlayTookPress) return;
    // Measured from where the press came down, and never unset: 6 points across and 6 down make
    // about 8.5, a drag, even if the finger then returns.
    if (std::hypot(x - t.downX, y - t.downY) > kDragThreshold) t.dragged = true;
    // Drag steps are delivered from the first movement on. The threshold only decides whether the
    // release still counts as a click.
    if (Component* c = t.dragTarget.get(); c && c->isActiveAndEnabled() && (dx != 0 || dy != 0))
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c)) {
            engine::PointerData data = Pointer(t, dx, dy);
            handler->OnDrag(data);
            if (owner && owner->onDragged) owner->onDragged(*c, data.delta.x, data.delta.y);
        }
}

// Ends a touch: the last movement is delivered first, then the hold and the drag end, and a click
// comes last, if there is one.
void Window::Impl::PointerUp(engine::Engine& engine, SDL_FingerID id, float x, float y) {
    Touch* found = FindTouch(id);
    if (!found) return;
    PointerMove(*found, x, y);
    // Copied and removed from the list before any handler runs, so a handler that changes the
    // touches cannot pull this one away.
    Touch t = *found;
    touches.erase(touches.begin() + (found - touches.data()));
    // Stays true while another finger is still down.
    engine.input().pointerHeld = !touches.empty();
    if (auto* h = dynamic_cast<engine::PointerHoldHandler*>(t.holdTarget.get()))
        h->OnPointerUp(Pointer(t, 0, 0));
    if (t.overlayTookPress) return;
    bool tookDrag = false;
    if (Component* c = t.dragTarget.get()) {
        // Below the threshold the drag is not ended as one, so a button inside a scrolling list
        // can still be clicked with a slightly unsteady finger.
        if (auto* handler = dynamic_cast<engine::DragHandler*>(c); handler && t.dragged) {
            handler->OnEndDrag(Pointer(t, 0, 0));
            tookDrag = true;
        }
    }
    Button* b = t.pressTarget.get();
    // A click is a press and release over the same button that did not turn into a drag.
    if (b && !tookDrag && HitTest(items, x, y).button.get() == b && b->Press()) {
        // Reached only when Press answered true, so a button that refuses makes no click and is
        // not recorded.
        audio.ButtonClicked();
        if (owner && owner->onButtonPressed) owner->onButtonPressed(*b);
    }
}

// Lets go of everything held without clicking any button. Holds and drags past the threshold get
// their normal ending, so receivers are not left waiting for one.
void Window::Impl::CancelPointer(engine::Engine& engine) {
    std::vector<Touch> lifted;
    // The list is emptied before the handlers run, so a handler sees no touch still down.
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

// Typing changes editText, a working copy; the field keeps its own text until EndEdit submits, so
// Escape can drop the edit.
void Window::Impl::BeginEdit(InputField* field) {
    editing = field;
    editText = field->text;
    StartTextEntry(editText, field->characterLimit);
}

void Window::Impl::EndEdit(bool submit) {
    InputField* f = editing.get();
    // Cleared before Submit and the host's hook run, so both find the edit already over.
    editing.reset();
    StopTextEntry();
    if (f && submit) {
        f->Submit(editText);
        // Reports the text the field holds after Submit, which need not equal what was typed.
        if (owner && owner->onTextSubmitted) owner->onTextSubmitted(*f, f->text);
    }
}

// While a field is edited, keys stop at the editing branch and cannot pause the game or press
// buttons. Repeats are let through there, so a held Backspace keeps deleting.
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
            // Drops control characters such as tabs and line breaks. The unsigned cast matters:
            // UTF-8 bytes of 0x80 and up would be negative where char is signed, and be lost.
            for (const char* p = clip; p && *p; ++p)
                if (static_cast<unsigned char>(*p) >= 0x20) text += *p;
            SDL_free(clip);
            // Through the same path as typing, so the character limit holds.
            for (size_t i = 0; i < text.size(); i += sizeof(paste.text.text) - 8) {
                // Each piece is eight bytes shorter than the event's text array, which leaves room
                // for the closing zero.
                std::string part = text.substr(i, sizeof(paste.text.text) - 8);
                std::copy(part.begin(), part.end(), paste.text.text);
                paste.text.text[part.size()] = 0;
                HandleEvent(engine, paste);
            }
        }
        return;
    }
    // Outside editing, a held key acts once, so holding Escape does not call the pause hook over
    // and over.
    if (key.repeat) return;
    // Enter does what pad A does; E only gets in or out of the car.
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) {
        Use();
    } else if (code == SDL_SCANCODE_E) {
        if (!overlay.fullscreen.shown && !overlay.consent.shown && owner && owner->onUse) {
            auto use = owner->onUse;
            use();
        }
    }
    if (code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_AC_BACK) {
        const AdFullscreen& fs = overlay.fullscreen;
        // A full-screen advertisement takes the key even when it cannot be closed yet, so the
        // pause menu does not open behind it.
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
        // The page sends its whole text each time, so it replaces the working copy instead of
        // adding to it.
        editText.clear();
        AppendWithinLimit(editText, news.text, f->characterLimit);
    }
    // A positive value confirms the edit, a negative one drops it.
    if (news.done) EndEdit(news.done > 0);
}

void Window::Impl::PadAdded(int deviceIndex) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    // For a controller that is already open, SDL returns the same pointer with its use count
    // raised; closing it here gives back only the extra use.
    for (SDL_GameController* open : pads)
        if (open == pad) {
            SDL_GameControllerClose(pad);  // reported twice (at start-up): keep one handle
            return;
        }
    pads.push_back(pad);
}

void Window::Impl::PadRemoved(SDL_JoystickID id) {
    for (size_t i = 0; i < pads.size(); ++i)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) {
            SDL_GameControllerClose(pads[i]);
            pads.erase(pads.begin() + static_cast<long>(i));
            return;
        }
}

// Merges the connected pads into one state. With no pad the result is all zeros, which also clears
// what a removed pad had been holding.
Window::Impl::PadState Window::Impl::ReadPad() const {
    auto stick = [](SDL_GameController* p, SDL_GameControllerAxis a) {
        float v = static_cast<float>(SDL_GameControllerGetAxis(p, a)) / 32767.0f;
        // SDL's range reaches down to -32768, slightly past -1 after the division.
        v = std::clamp(v, -1.0f, 1.0f);
        if (std::fabs(v) < kStickDeadZone) return 0.0f;
        // The travel left outside the dead zone is stretched back to 0 to 1, so control starts
        // gently instead of jumping: 0.59 gives (0.59 - 0.18) / 0.82 = 0.5.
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
        // Right trigger forwards, left trigger backwards; both fully pulled cancel to 0.
        out.throttle = stronger(out.throttle, rt - lt);
        // SDL's stick y grows downwards, so it is negated to make pushing up walk forward.
        out.walkForward = stronger(out.walkForward, -ly);
        out.walkStrafe = stronger(out.walkStrafe, lx);
        out.lookX = stronger(out.lookX, stick(p, SDL_CONTROLLER_AXIS_RIGHTX));
        out.lookY = stronger(out.lookY, stick(p, SDL_CONTROLLER_AXIS_RIGHTY));
        out.reset = out.reset || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_Y);
        out.handbrake = out.handbrake || SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_X);
    }
    return out;
}

// Looks the button up in the laid-out items, so one that is not among them is out of reach. The
// rect is written only on success; MoveFocus relies on that to keep its starting point.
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

// Moves the pad's choice to the best reachable button in the direction (dx, dy), with y pointing
// down. If none lies that way, the choice stays as it was.
void Window::Impl::MoveFocus(float dx, float dy) {
    int w = 0, h = 0;
    Size(w, h);
    // An empty rectangle in the middle of the window, used as the start when no reachable button
    // is chosen.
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
        // Distance in the pressed direction, and distance off to its side.
        float along = ox * dx + oy * dy, across = std::fabs(ox * dy - oy * dx);
        // The first move takes the button nearest the middle; later ones go the pressed way.
        if (had && along <= 1) continue;
        // Sideways distance counts double, to prefer buttons in line. Pressing right, one 100
        // across and 10 down scores 120 and beats one 60 across and 50 down, which scores 160.
        float score = had ? along + 2 * across : std::hypot(ox, oy);
        if (score < bestScore) bestScore = score, best = b;
    }
    if (best) focus = best;
}

void Window::Impl::PressButton(Button& b) {
    if (!b.Press()) return;
    audio.ButtonClicked();
    if (owner && owner->onButtonPressed) owner->onButtonPressed(b);
}

// The first matching case wins, in the same order as OverlayPress: consent form, full-screen
// advertisement, chosen button, and only then the host's onUse.
void Window::Impl::Use() {
    const AdFullscreen& fs = overlay.fullscreen;
    bool closable = fs.shown && fs.closable && fs.secondsLeft <= 0 && overlay.onClose;
    if (overlay.consent.shown) {
        auto answer = overlay.onConsent;
        // Choice 0 is yes and 1 is no; at -1 nothing has been chosen, and the press does nothing.
        if (answer && consentChoice >= 0) answer(consentChoice == 0);
    } else if (closable) {
        auto close = overlay.onClose;
        close();
    } else if (fs.shown) {
        // An advertisement that cannot be closed yet swallows the press.
        return;
    } else if (ButtonReachable(focus.get())) {
        PressButton(*focus);
    } else if (owner && owner->onUse) {
        auto use = owner->onUse;
        use();
    }
}

void Window::Impl::PadButton(engine::Engine& engine, Uint8 button) {
    (void)engine;
    const AdFullscreen& fs = overlay.fullscreen;
    bool closable = fs.shown && fs.closable && fs.secondsLeft <= 0 && overlay.onClose;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START:
            if (!fs.shown && pauseHook && *pauseHook) {
                auto pause = *pauseHook;
                pause();
            }
            break;
        case SDL_CONTROLLER_BUTTON_A:
            Use();
            break;
        case SDL_CONTROLLER_BUTTON_B: {
            if (closable) {
                auto close = overlay.onClose;
                close();
                break;
            }
            // B neither answers the consent form nor reaches the buttons beneath an overlay.
            if (fs.shown || overlay.consent.shown) break;
            // Back on a panel: the shown button that leaves it, the one drawn on top.
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                auto* b = dynamic_cast<Button*>(it->widget.get());
                if (!b) continue;
                // Matched by the object's exact name, so renaming such a button takes it away from
                // pad B.
                const std::string& n = b->gameObject().name;
                if ((n == "Back" || n == "Close" || n == "Resume") && ButtonReachable(b)) {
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
                // Use reads consentChoice to answer the form; the overlay's state gets the same
                // value.
                consentChoice = button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? 0 : 1;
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

// Samples what is held now, once a frame, after the events. Keys and pad write separate shares of
// the car's controls; walking and looking combine both sources.
void Window::Impl::ApplyKeyboard(engine::Engine& engine, float dt) {
    engine::InputState& in = engine.input();
    float up = 0, down = 0, left = 0, right = 0, brake = 0;
    bool handbrake = false, recover = false;
    if (!editing) {
        const Uint8* k = SDL_GetKeyboardState(nullptr);
        up = k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_W] ? 1.0f : 0.0f;
        down = k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_S] ? 1.0f : 0.0f;
        left = k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_A] ? 1.0f : 0.0f;
        right = k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_D] ? 1.0f : 0.0f;
        brake = k[SDL_SCANCODE_SPACE] ? 1.0f : 0.0f;
        handbrake = k[SDL_SCANCODE_LSHIFT] || k[SDL_SCANCODE_RSHIFT];
        recover = k[SDL_SCANCODE_R];
    }
    // The keys' own share of the car's controls; typing into a field lets go of all of them.
    in.keys.throttle = up - down;
    in.keys.brake = brake;
    in.keys.handbrake = handbrake;
    in.keys.recover = recover;
    // Opposite keys cancel to a target of 0. The last eased value is kept in keys.steer itself, so
    // each frame continues from there.
    in.keys.steer = EaseKeySteering(in.keys.steer, right - left, dt);

    // Held in landscape, gravity along the device's y axis is how far it is turned like a wheel.
    float gravity[3] = {0, 0, 0};
    in.tiltSensor = accelerometer && SDL_SensorGetData(accelerometer, gravity, 3) == 0;
#if defined(__EMSCRIPTEN__)
    // In the browser the sensor comes from the page's motion events, already turned to the screen.
    if (!in.tiltSensor && WebTiltReading(&gravity[1])) in.tiltSensor = true;
#endif
    // The angle comes out as a share of a quarter turn: half of gravity is 30 degrees, a tilt of
    // 1/3. A shake can read more than gravity, so the ratio is clamped to what asin accepts.
    if (in.tiltSensor)
        in.tilt = std::asin(std::clamp(gravity[1] / SDL_STANDARD_GRAVITY, -1.0f, 1.0f)) / (kPi * 0.5f);

    PadState pad = ReadPad();
    in.pad.throttle = pad.throttle;
    in.pad.steer = pad.steer;
    in.pad.brake = 0;
    in.pad.handbrake = pad.handbrake;
    in.pad.recover = pad.reset;

    // Walking has no separate shares: keys or stick set it while held (and once on release), so
    // scenarios keep theirs.
    float walkForward = std::clamp(up - down + pad.walkForward, -1.0f, 1.0f);
    float walkStrafe = std::clamp(right - left + pad.walkStrafe, -1.0f, 1.0f);
    bool held = walkForward != 0 || walkStrafe != 0;
    // The frame after release still writes, which puts the zeros in; after that the values are
    // left alone.
    if (held || walkWasHeld) {
        in.walkForward = walkForward;
        in.walkStrafe = walkStrafe;
    }
    walkWasHeld = held;

    // A stick gives a speed, so it is multiplied by dt, while mouse movement is already a
    // distance. Full stick for 0.1 seconds adds 90 points, or 18 degrees of turn.
    lookX += pad.lookX * kPadLookPointsPerSecond * dt;
    lookY += pad.lookY * kPadLookPointsPerSecond * dt;
    bool look = lookX != 0 || lookY != 0;
    // As with walking, one more write after the last movement sets the look back to zero.
    if (look || lookWasSet) {
        in.lookYaw = lookX * kLookDegreesPerPoint;
        in.lookPitch = lookY * kLookDegreesPerPoint;
    }
    lookWasSet = look;
    // Spent for this frame; otherwise a single mouse movement would keep the view turning.
    lookX = lookY = 0;
}

float EaseKeySteering(float steer, float target, float dt) {
    // Outward means further from centre on the same side. Crossing from one lock to the other
    // therefore starts at the faster return rate.
    bool outward = target != 0 && (steer == 0 || (target > 0) == (steer > 0)) &&
                   std::fabs(target) > std::fabs(steer);
    float rate = (outward ? kKeySteerIn : kKeySteerOut) * std::max(0.0f, dt);
    // Stops at the target instead of overshooting. With dt = 0.1 and right held, 0 goes to 0.4; on
    // release the step is 0.6, so 0.4 lands exactly on 0.
    return target > steer ? std::min(target, steer + rate) : std::max(target, steer - rate);
}

}  // namespace render
