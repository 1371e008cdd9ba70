#include "game/gameplay/hud.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "world/vehicle/car_controller.h"

namespace {

const engine::Color kRoad{0.62f, 0.64f, 0.7f, 1};
const engine::Color kArea{0.5f, 0.52f, 0.58f, 1};
const engine::Color kPlayer{0.3f, 0.75f, 1, 1};
const engine::Color kTraffic{0.95f, 0.35f, 0.3f, 1};
const engine::Color kGoal{1, 0.82f, 0.15f, 1};
constexpr float kLaneWidth = 5;

void CollectGoals(engine::GameObject& o, std::vector<engine::Ref<engine::GameObject>>& out) {
    if (o.CompareTag("Checkpoint") || o.CompareTag("Finish")) out.emplace_back(&o);
    for (auto& c : o.children()) CollectGoals(*c, out);
}

void CollectBoxes(engine::GameObject& o, std::vector<engine::Ref<engine::MeshRenderer>>& out) {
    if (auto* m = o.GetComponent<engine::MeshRenderer>(); m && (m->mesh.empty() || m->mesh == "box"))
        out.emplace_back(m);
    for (auto& c : o.children()) CollectBoxes(*c, out);
}

float Horizontal(const engine::Vec3& a, const engine::Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

void Show(engine::Component* c, bool shown) {
    if (c && c->gameObject().activeSelf() != shown) c->gameObject().SetActive(shown);
}

}  // namespace

std::string SpeedText(float kmh) {
    long v = std::isfinite(kmh) ? std::lround(std::fabs(kmh)) : 0;
    return std::to_string(v) + " km/h";
}

std::string DistanceText(float metres) {
    long v = std::isfinite(metres) ? std::lround(std::fabs(metres)) : 0;
    return std::to_string(v) + " m";
}

float HeadingOf(const engine::Vec3& d) {
    if (d.x == 0 && d.z == 0) return 0;
    return std::atan2(d.x, d.z) / engine::kDegToRad;
}

void hud::Start() {
    goals_.clear();
    for (auto& r : engine().roots()) CollectGoals(*r, goals_);
    roadLines_.clear();
    if (engine::GameObject* lanes = roads.get())
        for (auto& lane : lanes->children()) {
            const auto& points = lane->children();
            for (size_t i = 0; i < points.size() && points.size() > 1; ++i) {
                engine::Minimap::Line l;
                l.from = points[i]->transform.position();
                l.to = points[(i + 1) % points.size()]->transform.position();
                l.width = kLaneWidth;
                l.color = kRoad;
                roadLines_.push_back(l);
            }
        }
    areaBoxes_.clear();
    if (engine::GameObject* a = areas.get()) CollectBoxes(*a, areaBoxes_);
    // The scene's cars, found once: looking them up every frame walked every component.
    cars_.clear();
    for (auto* car : engine().FindAll<vehicle::CarController>(true)) cars_.emplace_back(car);
}

engine::GameObject* hud::Objective() const {
    for (auto& g : goals_)
        if (g && g->activeInHierarchy()) return g.get();
    return nullptr;
}

engine::GameObject* hud::Player() const {
    // On foot the walker is shown; it is hidden while it sits in a car.
    if (engine::GameObject* w = walker.get(); w && w->activeInHierarchy()) return w;
    for (auto& ref : cars_)
        if (vehicle::CarController* car = ref.get(); car && car->enabled() && car->gameObject().activeInHierarchy())
            return &car->gameObject();
    return nullptr;
}

void hud::LateUpdate() {
    engine::GameObject* player = Player();
    // The player is the walker or one of the cars found at Start: no lookup on the object.
    vehicle::CarController* car = nullptr;
    for (auto& ref : cars_)
        if (vehicle::CarController* c = ref.get(); c && player == &c->gameObject()) car = c;
    Show(speed.get(), car && car->enabled());
    if (car && speed) speed->text = SpeedText(car->speedKmh());

    engine::GameObject* goal = player ? Objective() : nullptr;
    Show(target.get(), goal != nullptr);
    Show(arrow.get(), goal != nullptr);
    Show(beacon.get(), goal != nullptr);
    engine::Vec3 at = player ? player->transform.position() : engine::Vec3{};
    float heading = player ? HeadingOf(player->transform.forward()) : 0;
    if (goal) {
        engine::Vec3 g = goal->transform.position();
        if (target) target->text = DistanceText(Horizontal(at, g));
        if (arrow) {
            float turn = std::remainder(HeadingOf(g - at) - heading, 360.0f);
            arrow->angle = turn;
        }
        if (beacon) beacon->transform().SetPosition(g);
    }

    engine::Minimap* map = minimap.get();
    if (!map || !map->isActiveAndEnabled()) return;
    map->centre = at;
    map->heading = heading;
    map->lines.clear();
    map->marks.clear();
    for (auto& box : areaBoxes_) {
        engine::MeshRenderer* m = box.get();
        if (!m || !m->isActiveAndEnabled()) continue;
        const engine::Transform& t = m->transform();
        engine::Vec3 scale = t.lossyScale(), half = t.forward() * (scale.z * 0.5f);
        engine::Minimap::Line l;
        l.from = t.position() - half;
        l.to = t.position() + half;
        l.width = std::fabs(scale.x);
        l.color = kArea;
        map->lines.push_back(l);
    }
    // Only the roads that can show: the map's corner reaches radius * sqrt 2.
    float reach = map->radius * 1.5f;
    for (const auto& l : roadLines_) {
        float along = std::max(Horizontal(l.from, l.to), 1.0f);
        if (Horizontal(l.from, at) < reach + along || Horizontal(l.to, at) < reach + along)
            map->lines.push_back(l);
    }
    for (auto& r : engine().roots()) {
        if (!r->CompareTag("Traffic") || !r->activeInHierarchy()) continue;
        engine::Vec3 p = r->transform.position();
        if (Horizontal(p, at) > reach) continue;
        engine::Minimap::Mark m;
        m.position = p;
        m.color = kTraffic;
        m.size = 5;
        map->marks.push_back(m);
    }
    if (goal) {
        engine::Minimap::Mark m;
        m.position = goal->transform.position();
        m.color = kGoal;
        m.size = 8;
        m.pinned = true;
        map->marks.push_back(m);
    }
    if (player) {
        engine::Minimap::Mark m;
        m.position = at;
        m.color = kPlayer;
        m.size = 8;
        m.pointer = true;
        m.heading = heading;
        map->marks.push_back(m);
    }
}
