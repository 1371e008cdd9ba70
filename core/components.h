#pragma once

#include <string>
#include <vector>

#include "mesh.h"
#include "object.h"
#include "registry.h"

namespace engine {

// ---- user-interface widgets: logical objects that the renderer draws and scenarios inspect ----

// A rectangle placed inside its parent's rectangle: `anchor` is the point of the parent (0..1 on
// x and y, y down) where the widget's centre sits, `offset` moves it in reference pixels of the
// 1280x720 canvas, `size` is its width and height.
class Widget : public Component {
public:
    Vec3 anchor{0.5f, 0.5f, 0};
    Vec3 offset;
    Vec3 size{160, 48, 0};
    Color color{1, 1, 1, 1};
    // Where a phone-sized window places it instead (scenes/phone_layout.json); each part that
    // is not given keeps the scene's own.
    struct PhonePlace {
        bool anchorSet = false, offsetSet = false, sizeSet = false;
        Vec3 anchor, offset, size;
        float fontSize = 0;  // text only; 0 keeps the scene's
        std::string text;    // text only: what a phone says instead (its controls are others)
    };
    PhonePlace phone;
};

class Canvas : public Widget {
public:
    int sortOrder = 0;
};

class Panel : public Widget {};

class Button : public Widget {
public:
    bool interactable = true;
    // The option chosen in a row of choices (a setting's current value): drawn highlighted,
    // whether or not it takes presses.
    bool selected = false;
    std::vector<Binding> onClick;
    // Runs the bindings only while interactable and shown; answers whether they ran.
    bool Press();
    // The first text child: the button's label.
    class Text* Label() const;
};

class Text : public Widget {
public:
    std::string text;
    float fontSize = 24;
    // Drawn around the letters when not transparent, so the text reads over sky and asphalt.
    Color outline{0, 0, 0, 0};
};

// A widget drawn as a figure rather than a rectangle: "arrow" points `angle` degrees clockwise
// from straight up; "wheel" is a steering wheel turned `angle` degrees clockwise.
class Figure : public Widget {
public:
    std::string shape = "arrow";
    float angle = 0;
};

// A top-down map of the ground around `centre`, turned so that `heading` (degrees clockwise
// from +z) points up. Whoever owns it fills the lines and marks; the window draws them clipped
// to the widget, headless they are only data.
class Minimap : public Widget {
public:
    struct Line {
        Vec3 from, to;  // world metres; y is ignored
        float width = 8;
        Color color{0.55f, 0.57f, 0.62f, 1};
    };
    struct Mark {
        Vec3 position;
        Color color{1, 1, 1, 1};
        float size = 6;        // reference pixels
        bool pointer = false;  // a triangle turned by `heading`, else a dot
        float heading = 0;
        bool pinned = false;   // kept on the map's edge when farther than the map reaches
    };
    float radius = 120;  // metres from the centre to the map's edge
    Vec3 centre;
    float heading = 0;
    std::vector<Line> lines;
    std::vector<Mark> marks;
};

// Text in the 3D world (number plates, the mirror).
class TextMesh : public Component {
public:
    std::string text;
    Color color{0, 0, 0, 1};
    float size = 0.2f;  // letter height, metres
    // > 0: longer texts are drawn smaller to fit this width (metres), as on a number plate.
    float maxWidth = 0;
};

class InputField : public Widget {
public:
    std::string text;
    // 0: no limit. Counted in characters, not bytes.
    int characterLimit = 0;
    std::vector<Binding> onEndEdit;
    // The player typed `value` and confirmed it: the limit applies, then the end-edit bindings run.
    void Submit(const std::string& value);
};

class Slider : public Widget {
public:
    float value = 0;
    void SetValue(float v);
};

class Scrollbar : public Widget {
public:
    float value = 0;
    void SetValue(float v);
};

// A pointer drag over a widget.
struct PointerData {
    Vec3 delta;     // movement since the previous event, screen pixels, x right, y up
    Vec3 position;  // screen pixels
    // Where in the widget under the pointer it came down: 0..1 across (right) and down.
    Vec3 local;
};

// Widgets that receive drags implement this.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnDrag(const PointerData& data) = 0;
    virtual void OnEndDrag(const PointerData&) {}
};

// Lets a button show or hide another object, as a scene's own wiring (a settings panel's open
// and back buttons) without a controller operation of its own.
class ObjectSwitch : public Component {
public:
    void show(GameObject* target) {
        if (target) target->SetActive(true);
    }
    void hide(GameObject* target) {
        if (target) target->SetActive(false);
    }
};

// A list window: moves its content along the scrollbar's value, and drags move the value.
class ScrollRect : public Widget, public DragHandler {
public:
    Ref<GameObject> content;
    Ref<Scrollbar> scrollbar;
    // How far the content travels between value 0 and value 1, in reference pixels.
    float travel = 1000;
    void LateUpdate() override;
    void OnDrag(const PointerData& data) override;

private:
    float baseOffset_ = 0;
    bool baseTaken_ = false;
};

// Widgets that react to the pointer being held down on them (on-screen pedals).
class PointerHoldHandler {
public:
    virtual ~PointerHoldHandler() = default;
    virtual void OnPointerDown(const PointerData& data) = 0;
    virtual void OnPointerUp(const PointerData& data) = 0;
};

// ---- world ----

class Material : public Component {
public:
    Color color{1, 1, 1, 1};
};

// Draws a mesh with a shared material: `generated` when code built one, else `mesh`, which names a
// primitive shape ("box", "cylinder", "sphere", "plane", "ramp") or a mesh of the engine's
// MeshLibrary. The colour (material's, else own) paints the mesh's painted vertices.
class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    Ref<Material> material;
    Color color{1, 1, 1, 1};  // used when no material is set
    // 0..1: how much the whole mesh shines at its own colour, whatever the light (lamps).
    float glow = 0;
    std::shared_ptr<const Mesh> generated;
    // A plainer mesh of the same thing, drawn instead beyond `simplerBeyond` metres from the
    // camera (0: never): for models seen many times over at a distance, such as traffic cars.
    // The sun's shadow map always draws it, as the outline is all a shadow shows.
    std::shared_ptr<const Mesh> simpler;
    float simplerBeyond = 0;
    // Off for parts too small or low to throw a visible shadow (lights, plates, glass).
    bool castShadows = true;
    // Boxes (in the mesh's own space) the mesh wholly encloses, solid inside, such as a city's
    // buildings: the renderer leaves out what lies behind them in the view without drawing it.
    struct Solid {
        Vec3 min, max;
    };
    std::vector<Solid> solids;
};

// A tall translucent column standing on its object, drawn over the world at any distance so a
// goal shows from across the map, whatever the quality level's draw distance.
class Beacon : public Component {
public:
    Color color{1, 0.8f, 0.1f, 0.45f};
    float height = 60;  // metres
    float width = 3;    // metres
};

class Camera : public Component {
public:
    float fieldOfView = 60;
    float depth = 0;  // the highest enabled camera draws
    // The sky overhead (#5aa7e6); the window pales it towards the horizon.
    Color background{0.353f, 0.655f, 0.902f, 1};
};

class Light : public Component {
public:
    Color color{1, 1, 1, 1};
    float intensity = 1;
};

class AudioSource : public Component {
public:
    std::string clip;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    float volume = 1;
    // Playback rate: 1 plays the clip as made; the engine note's pitch follows it.
    float pitch = 1;
    // Sounds whatever the master volume says (a panel's own sting); still silent when muted.
    bool ignoreListenerVolume = false;

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // How many times Play() started the clip from the beginning.
    int playCount() const { return playCount_; }
    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing_ = false;
    int playCount_ = 0;
};

// Base of every collider; servers/physics supplies the shapes.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center;
};

// Registers the engine's own component types with their fields and operations.
void register_types(Registry& registry);

}  // namespace engine
