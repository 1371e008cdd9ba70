/*
 * Gives the widgets and the audio source their behaviour and hands the component types to the
 * registry. Presses and confirmed text run lists of bindings. A drag on a list window changes its
 * scrollbar's value only, and the window's LateUpdate then turns that value into the content's
 * offset, so the scrollbar is the one place the scroll position is kept. Audio here is just state:
 * a playing flag and a count of starts.
 */
#include "components.h"

namespace engine {

// True means the press was accepted, even if no binding is attached.
bool Button::Press() {
    if (!interactable || !gameObject().activeInHierarchy()) return false;
    // Copy: a binding may destroy or rewire this button.
    auto bindings = onClick;
    for (auto& b : bindings) b.Run();
    return true;
}

Text* Button::Label() const {
    std::vector<const GameObject*> stack;
    // Depth-first, in child order, so the first text child is the label.
    std::function<Text*(const GameObject&)> find = [&](const GameObject& o) -> Text* {
        for (auto& ch : o.children()) {
            // A child's own text is tried before its descendants, and those before the next
            // sibling. Text on the button's own object is never considered.
            if (auto* t = ch->GetComponent<Text>()) return t;
            if (auto* t = find(*ch)) return t;
        }
        return nullptr;
    };
    return find(gameObject());
}

namespace {
// Cuts only where a character starts, so a multi-byte one is never split: "héllo" with limit 2
// stops at byte 3, the first "l", and gives "hé".
std::string LimitCharacters(const std::string& s, int limit) {
    if (limit <= 0) return s;
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == limit) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}
}  // namespace

void InputField::Submit(const std::string& value) {
    // Stored before the bindings run, so they read the new, already shortened text.
    text = LimitCharacters(value, characterLimit);
    // A copy, so that a binding may change onEndEdit or destroy this field while the loop runs.
    auto bindings = onEndEdit;
    for (auto& b : bindings) b.Run();
}

void Slider::SetValue(float v) { value = Clamp01(v); }
void Scrollbar::SetValue(float v) { value = Clamp01(v); }

void ScrollRect::LateUpdate() {
    GameObject* c = content.get();
    Scrollbar* bar = scrollbar.get();
    if (!c || !bar) return;
    auto* w = c->GetComponent<Widget>();
    if (!w) return;
    // The scene places the content where value 0 shows it; the value moves it from there.
    if (!baseTaken_) {
        // Taken once, on the first pass where content, scrollbar and widget all exist. Taking it
        // again later would add the scroll already applied.
        baseOffset_ = w->offset.x;
        baseTaken_ = true;
    }
    // Computed from the base rather than added up, so nothing drifts: base 40, travel 1000 and
    // value 0.25 give -210. Any other change to offset.x is overwritten here.
    w->offset.x = baseOffset_ - bar->value * travel;
}

void ScrollRect::OnDrag(const PointerData& data) {
    // The minus makes the content follow the pointer: with travel 1000, a drag of 100 to the right
    // lowers the value by 0.1, which moves the content 100 to the right. The travel check also
    // prevents a division by zero.
    if (Scrollbar* bar = scrollbar.get(); bar && travel > 0) bar->SetValue(bar->value - data.delta.x / travel);
}

void AudioSource::Play() {
    playing_ = true;
    // Counts a restart too, so a second Play while already playing can still be noticed.
    ++playCount_;
}

void AudioSource::Stop() { playing_ = false; }

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

// Enabling again does not resume the clip; it starts anew only with playOnAwake.
void AudioSource::OnDisable() { playing_ = false; }

// The strings are the names the registry knows types, fields and operations by, so renaming a C++
// member need not change them. Types derived from Widget name it as base instead of repeating its
// fields.
void register_types(Registry& r) {
    r.type<Widget>("Widget")
        .field("anchor", &Widget::anchor)
        .field("offset", &Widget::offset)
        .field("size", &Widget::size)
        .field("color", &Widget::color);
    r.type<Canvas>("Canvas").base<Widget>().field("sortOrder", &Canvas::sortOrder);
    r.type<Panel>("Panel").base<Widget>();
    r.type<Button>("Button")
        .base<Widget>()
        .field("interactable", &Button::interactable)
        .field("selected", &Button::selected)
        .field("onClick", &Button::onClick);
    r.type<Text>("Text")
        .base<Widget>()
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("outline", &Text::outline);
    r.type<Figure>("Figure").base<Widget>().field("shape", &Figure::shape).field("angle", &Figure::angle);
    r.type<Minimap>("Minimap").base<Widget>().field("radius", &Minimap::radius);
    r.type<Beacon>("Beacon")
        .field("color", &Beacon::color)
        .field("height", &Beacon::height)
        .field("width", &Beacon::width);
    r.type<TextMesh>("TextMesh")
        .field("text", &TextMesh::text)
        .field("color", &TextMesh::color)
        .field("size", &TextMesh::size)
        .field("maxWidth", &TextMesh::maxWidth);
    r.type<InputField>("InputField")
        .base<Widget>()
        .field("text", &InputField::text)
        .field("characterLimit", &InputField::characterLimit)
        .field("onEndEdit", &InputField::onEndEdit);
    r.type<Slider>("Slider").base<Widget>().field("value", &Slider::value);
    r.type<Scrollbar>("Scrollbar").base<Widget>().field("value", &Scrollbar::value);
    r.type<ObjectSwitch>("ObjectSwitch").op("show", &ObjectSwitch::show).op("hide", &ObjectSwitch::hide);
    r.type<ScrollRect>("ScrollRect")
        .base<Widget>()
        .field("content", &ScrollRect::content)
        .field("scrollbar", &ScrollRect::scrollbar)
        .field("travel", &ScrollRect::travel);
    r.type<Material>("Material").field("color", &Material::color);
    r.type<MeshRenderer>("MeshRenderer")
        .field("mesh", &MeshRenderer::mesh)
        .field("material", &MeshRenderer::material)
        .field("color", &MeshRenderer::color)
        .field("glow", &MeshRenderer::glow)
        .field("castShadows", &MeshRenderer::castShadows);
    r.type<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("depth", &Camera::depth)
        .field("background", &Camera::background);
    r.type<Light>("Light").field("color", &Light::color).field("intensity", &Light::intensity);
    r.type<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("mute", &AudioSource::mute)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("ignoreListenerVolume", &AudioSource::ignoreListenerVolume)
        .op("Play", &AudioSource::Play)
        .op("Stop", &AudioSource::Stop);
}

}  // namespace engine
