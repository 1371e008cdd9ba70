#include "game/gameplay/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/engine.h"
#include "core/mesh.h"
#include "world/traffic/traffic_signal.h"
#include "world/vehicle/car_controller.h"

namespace {

const engine::Color kRoad{0.62f, 0.64f, 0.7f, 1};
const engine::Color kArea{0.5f, 0.52f, 0.58f, 1};
const engine::Color kPlayer{0.3f, 0.75f, 1, 1};
const engine::Color kTraffic{0.95f, 0.35f, 0.3f, 1};
const engine::Color kGoal{1, 0.82f, 0.15f, 1};
const engine::Color kRoute{0.2f, 0.8f, 1, 1};
const engine::Color kMarker{1, 0.62f, 0.12f, 1};
// The car marker hangs this high over the car's place and turns at this rate (degrees a second).
constexpr float kMarkerHeight = 2.1f, kMarkerTurn = 120;
constexpr float kLaneWidth = 5;
constexpr float kRouteWidth = 4;
// Farther than this from the way shown, the player has left it.
constexpr float kOffRoute = 8;
// Farther than this from every lane, the player is off the streets.
constexpr float kOffStreet = 9;
// A picked destination is reached this close.
constexpr float kArrived = 15;
// The way shown runs along the car's lane while it is no farther from the car than the lane
// itself is, give or take this (the network's places lie within 0.3 m of the lanes' lines).
constexpr float kSameLine = 1;
// What the map's kept road lines allow for the rounding of their distances.
constexpr float kMapRounding = 0.01f;
constexpr int kChevrons = static_cast<int>(hud::kChevronReach / hud::kChevronSpacing);

// A flat chevron pointing along +z, laid just above the road.
std::shared_ptr<const engine::Mesh> ChevronMesh() {
    engine::MeshBuilder b;
    engine::Surface s = engine::Glowing(kRoute);
    s.glow = 0.9f;
    const float y = 0.07f;
    // Broad and thick: seen along the road from the chase camera, a chevron is foreshortened.
    for (float side : {-1.0f, 1.0f}) {
        engine::Vec3 tip{0, y, 1.4f}, tipIn{0, y, 0.3f}, wing{side * 1.5f, y, -0.3f}, wingIn{side * 1.5f, y, -1.4f};
        engine::Vec3 n = (wing - tip).Cross(wingIn - tip);
        if (n.y < 0)
            b.Quad(tip, wingIn, wing, tipIn, s);
        else
            b.Quad(tip, wing, wingIn, tipIn, s);
    }
    return b.Build();
}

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

// A flat arrow pointing down, seen from both sides, to hang over the car to walk to.
std::shared_ptr<const engine::Mesh> MarkerMesh() {
    engine::MeshBuilder b;
    engine::Surface s = engine::Glowing(kMarker);
    s.glow = 0.75f;
    auto both = [&](engine::Vec3 a, engine::Vec3 c, engine::Vec3 d) {
        b.Triangle(a, c, d, s);
        b.Triangle(a, d, c, s);
    };
    both({0, 0, 0}, {0.45f, 0.5f, 0}, {-0.45f, 0.5f, 0});
    both({-0.16f, 0.5f, 0}, {0.16f, 0.5f, 0}, {0.16f, 1.0f, 0});
    both({-0.16f, 0.5f, 0}, {0.16f, 1.0f, 0}, {-0.16f, 1.0f, 0});
    return b.Build();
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

std::string ToGoText(float metres) {
    if (!std::isfinite(metres) || metres < 0) metres = 0;
    if (metres >= 999.5f) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f km to go", metres / 1000);
        return buf;
    }
    return std::to_string(std::lround(metres)) + " m to go";
}

namespace {

// The metres the next turn's words tell: a turn to the nearest ten metres; the finish to the
// metre, as the line above it counts down the same road.
long TurnMetres(const traffic::TurnAhead& turn) {
    float d = std::isfinite(turn.toTurn) ? std::max(0.0f, turn.toTurn) : 0;
    return turn.angle == 0 ? std::lround(d) : std::lround(d / 10) * 10;
}

}  // namespace

void WriteTurnText(const traffic::TurnAhead& turn, std::string& out) {
    long rounded = TurnMetres(turn);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld m \u25B8 %s", rounded, traffic::TurnWords(turn));
    // Into the text as it stands: its room is kept, so a frame's new distance allocates nothing.
    out.assign(buf);
}

engine::Vec3 MapPlace(const engine::Minimap& map, float across, float down) {
    float w = std::max(1.0f, map.size.x), h = std::max(1.0f, map.size.y);
    float perPixel = map.radius / (std::min(w, h) * 0.5f);
    float right = (across - 0.5f) * w * perPixel, up = (0.5f - down) * h * perPixel;
    float a = map.heading * engine::kDegToRad;
    // Map up is the heading; map right is the heading turned a quarter clockwise.
    engine::Vec3 upWorld{std::sin(a), 0, std::cos(a)}, rightWorld{std::cos(a), 0, -std::sin(a)};
    engine::Vec3 p = map.centre + upWorld * up + rightWorld * right;
    p.y = 0;
    return p;
}

void MapPicker::OnPointerDown(const engine::PointerData& data) {
    hud* h = screen.get();
    auto* map = gameObject().GetComponent<engine::Minimap>();
    if (!h || !map || !map->isActiveAndEnabled()) return;
    h->PickDestination(MapPlace(*map, data.local.x, data.local.y));
}

float HeadingOf(const engine::Vec3& d) {
    if (d.x == 0 && d.z == 0) return 0;
    return std::atan2(d.x, d.z) / engine::kDegToRad;
}

void hud::Start() {
    goals_.clear();
    for (auto& r : engine().roots()) CollectGoals(*r, goals_);
    roadLines_.clear();
    roadAlong_.clear();
    laneStretches_.clear();
    shownRoads_.clear();
    roadsSlack_ = roadsReach_ = -1;
    facedCount_ = facedNext_ = 0;
    std::vector<std::vector<engine::Vec3>> lanePoints;
    if (engine::GameObject* lanes = roads.get())
        for (auto& lane : lanes->children()) {
            const auto& points = lane->children();
            lanePoints.emplace_back();
            for (auto& p : points) lanePoints.back().push_back(p->transform.position());
            for (size_t i = 0; i < points.size() && points.size() > 1; ++i) {
                engine::Minimap::Line l;
                l.from = points[i]->transform.position();
                l.to = points[(i + 1) % points.size()]->transform.position();
                l.width = kLaneWidth;
                l.color = kRoad;
                roadLines_.push_back(l);
                roadAlong_.push_back(std::max(Horizontal(l.from, l.to), 1.0f));
                LaneStretch st;
                st.ax = l.from.x, st.az = l.from.z;
                st.dx = l.to.x - l.from.x, st.dz = l.to.z - l.from.z;
                st.length2 = st.dx * st.dx + st.dz * st.dz;
                st.length = std::sqrt(st.length2);
                laneStretches_.push_back(st);
            }
        }
    std::vector<traffic::RoadGraph::Junction> boxes;
    if (engine::GameObject* j = junctions.get())
        for (auto& child : j->children())
            if (auto* signal = child->GetComponent<traffic::TrafficSignal>())
                boxes.push_back({child->transform.position(), signal->size});
    graph_.Build(lanePoints, boxes);
    route_.clear();
    sinceSearch_ = 1e9f;
    searchNow_ = true;
    searchLane_ = -1;
    chevrons_.clear();
    if (!graph_.empty()) {
        std::shared_ptr<const engine::Mesh> mesh = ChevronMesh();
        engine::GameObject* holder = engine().CreateObject("RouteChevrons");
        for (int i = 0; i < kChevrons; ++i) {
            engine::GameObject* c = engine().CreateObject("Chevron" + std::to_string(i), holder);
            auto* r = c->AddComponent<engine::MeshRenderer>();
            r->generated = mesh;
            r->castShadows = false;
            c->SetActive(false);
            chevrons_.emplace_back(c);
        }
    }
    carMarker_.reset();
    if (walker) {
        engine::GameObject* m = engine().CreateObject("CarMarker");
        auto* r = m->AddComponent<engine::MeshRenderer>();
        r->generated = MarkerMesh();
        r->castShadows = false;
        m->SetActive(false);
        carMarker_ = m;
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

engine::GameObject* hud::chevron(int i) const {
    return i >= 0 && i < static_cast<int>(chevrons_.size()) ? chevrons_[static_cast<size_t>(i)].get() : nullptr;
}

engine::GameObject* hud::NearestCar(const engine::Vec3& at) const {
    engine::GameObject* best = nullptr;
    float bestDistance = 1e30f;
    for (auto& ref : cars_) {
        vehicle::CarController* c = ref.get();
        if (!c || !c->gameObject().activeInHierarchy()) continue;
        float d = Horizontal(c->transform().position(), at);
        if (d < bestDistance) {
            bestDistance = d;
            best = &c->gameObject();
        }
    }
    return best;
}

void hud::PickDestination(const engine::Vec3& world) {
    destination_ = world;
    hasDestination_ = true;
    sinceSearch_ = 1e9f;
    searchNow_ = true;
}

bool hud::Goal(engine::GameObject* player, engine::Vec3& at) const {
    if (!player) return false;
    if (engine::GameObject* g = Objective()) {
        at = g->transform.position();
        return true;
    }
    if (!hasDestination_) return false;
    at = destination_;
    return true;
}

void hud::FindRoute(const engine::Vec3& from, const engine::Vec3& forward, const engine::Vec3& goal) {
    sinceSearch_ = 0;
    searchNow_ = false;
    searchLane_ = -1;
    routeGoal_ = goal;
    // Off the streets (in a car park) the way is straight across to the goal when that is nearer
    // than any street: a bay a few rows over is not reached by driving round the block.
    float toStreet = graph_.DistanceToLane(from);
    if (toStreet > kOffStreet && Horizontal(from, goal) < toStreet + graph_.DistanceToLane(goal) + kOffStreet) {
        route_.assign({from, {goal.x, from.y, goal.z}});
        return;
    }
    if (!graph_.Route(from, forward, goal, route_)) return;
    float toLane = 0;
    searchLane_ = LaneUnder(from, forward, toLane);
    // A goal off the lanes (a bay in the car park): the last stretch runs straight to it.
    engine::Vec3 end = route_.back();
    if (Horizontal(end, goal) > 3) route_.push_back({goal.x, end.y, goal.z});
}

int hud::LaneUnder(const engine::Vec3& at, const engine::Vec3& forward, float& distance) const {
    // The network's rule for a start: stretches running against `forward` left out.
    float fx = forward.x, fz = forward.z;
    const float fl = std::sqrt(fx * fx + fz * fz);
    const bool directed = fl > 1e-3f;
    if (directed) fx /= fl, fz /= fl;
    int best = -1;
    distance = 1e30f;
    for (size_t i = 0; i < laneStretches_.size(); ++i) {
        const LaneStretch& st = laneStretches_[i];
        if (st.length2 <= 0 || (directed && st.dx * fx + st.dz * fz < 0.2f * st.length)) continue;
        const float t = engine::Clamp01(((at.x - st.ax) * st.dx + (at.z - st.az) * st.dz) / st.length2);
        const float d = std::hypot(st.ax + st.dx * t - at.x, st.az + st.dz * t - at.z);
        if (d < distance) {
            distance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool hud::SameWayAhead(const engine::Vec3& at, const engine::Vec3& forward, float fromWay) const {
    if (searchLane_ < 0) return false;
    float toLane = 0;
    // Within kOffStreet of a lane the search takes the network's way, never the straight line
    // across a car park.
    return LaneUnder(at, forward, toLane) == searchLane_ && toLane <= kOffStreet && fromWay <= toLane + kSameLine;
}

bool hud::Follow(const engine::Vec3& at, float& distance) {
    // The player's place on the way: the nearest point of its first few stretches.
    size_t best = 0;
    float bestDistance = 1e30f, bestT = 0;
    for (size_t i = 0; i + 1 < route_.size() && i < 4; ++i) {
        engine::Vec3 a = route_[i], d = route_[i + 1] - route_[i];
        d.y = 0;
        float len2 = d.Dot(d);
        float t = len2 > 1e-6f ? engine::Clamp01(((at - a).x * d.x + (at - a).z * d.z) / len2) : 0;
        float dist = Horizontal(a + d * t, at);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = i;
            bestT = t;
        }
    }
    distance = bestDistance;
    if (route_.size() < 2) return false;
    engine::Vec3 here = route_[best] + (route_[best + 1] - route_[best]) * bestT;
    route_.erase(route_.begin(), route_.begin() + static_cast<long>(best));
    route_[0] = here;
    return bestDistance < kOffRoute;
}

const engine::Quat& hud::Facing(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& dir) {
    // The way's stretches stay as they are between searches (but for the first, which starts
    // where the car is): the turn of each is kept for the frames after, found by the bits of the
    // ends it was worked out from (the direction on the ground comes from those alone).
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int k = 0; k < facedCount_; ++k) {
        const Faced& f = faced_[k];
        if (same(f.ax, a.x) && same(f.az, a.z) && same(f.bx, b.x) && same(f.bz, b.z)) return f.facing;
    }
    Faced& f = faced_[facedNext_];
    facedNext_ = (facedNext_ + 1) % static_cast<int>(std::size(faced_));
    facedCount_ = std::min(facedCount_ + 1, static_cast<int>(std::size(faced_)));
    f = {a.x, a.z, b.x, b.z, engine::Quat::Euler(0, HeadingOf(dir), 0)};
    return f.facing;
}

void hud::PlaceChevrons() {
    chevronsShown_ = 0;
    // The chevrons hang from one holder: its placement is worked out once a frame.
    const engine::Transform* holder = nullptr;
    engine::Transform::Placement held;
    float along = 0, next = kChevronSpacing * 0.5f;
    for (size_t i = 0; i + 1 < route_.size() && chevronsShown_ < static_cast<int>(chevrons_.size()); ++i) {
        engine::Vec3 a = route_[i], d = route_[i + 1] - a;
        d.y = 0;
        float len = d.Length();
        if (len < 1e-3f) continue;
        engine::Vec3 dir = d * (1 / len);
        // The chevrons of one stretch all face along it: its turn is worked out once.
        const engine::Quat* facing = nullptr;
        while (next <= along + len && next <= kChevronReach && chevronsShown_ < static_cast<int>(chevrons_.size())) {
            engine::GameObject* c = chevrons_[static_cast<size_t>(chevronsShown_)].get();
            if (c) {
                engine::Vec3 p = a + dir * (next - along);
                if (!facing) facing = &Facing(a, route_[i + 1], dir);
                const engine::Vec3 at{p.x, a.y, p.z};
                if (const engine::Transform* parent = c->transform.parent()) {
                    if (parent != holder) {
                        holder = parent;
                        held = parent->placement();
                    }
                    c->transform.SetPositionAndRotationIn(held, at, *facing);
                } else {
                    c->transform.SetPositionAndRotation(at, *facing);
                }
                if (!c->activeSelf()) c->SetActive(true);
            }
            ++chevronsShown_;
            next += kChevronSpacing;
        }
        along += len;
        if (along > kChevronReach) break;
    }
    for (size_t i = static_cast<size_t>(chevronsShown_); i < chevrons_.size(); ++i)
        if (engine::GameObject* c = chevrons_[i].get(); c && c->activeSelf()) c->SetActive(false);
}

void hud::LateUpdate() {
    engine::GameObject* player = Player();
    // The player is the walker or one of the cars found at Start: no lookup on the object.
    vehicle::CarController* car = nullptr;
    for (auto& ref : cars_)
        if (vehicle::CarController* c = ref.get(); c && player == &c->gameObject()) car = c;
    Show(speed.get(), car && car->enabled());
    if (car && speed) speed->text = SpeedText(car->speedKmh());

    engine::Vec3 at = player ? player->transform.position() : engine::Vec3{};
    float heading = player ? HeadingOf(player->transform.forward()) : 0;
    // On foot, a marker turns over the nearest car, so the player sees which one to walk to.
    if (engine::GameObject* marker = carMarker_.get()) {
        engine::GameObject* near = player && !car ? NearestCar(at) : nullptr;
        if (near) {
            markerTurn_ = std::fmod(markerTurn_ + engine().unscaledDeltaTime() * kMarkerTurn, 360.0f);
            float bob = 0.15f * std::sin(markerTurn_ * 3 * engine::kDegToRad);
            marker->transform.SetPosition(near->transform.position() + engine::Vec3{0, kMarkerHeight + bob, 0});
            marker->transform.SetRotation(engine::Quat::Euler(0, markerTurn_, 0));
        }
        if (marker->activeSelf() != (near != nullptr)) marker->SetActive(near != nullptr);
    }
    engine::Vec3 g;
    bool hasGoal = Goal(player, g);
    if (hasGoal && hasDestination_ && !Objective() && Horizontal(at, g) < kArrived) {
        hasDestination_ = false;
        hasGoal = false;
    }
    // The way: searched again a few times a second, at once when the goal moved or the player
    // left it; between searches the part driven past is dropped.
    sinceSearch_ += engine().unscaledDeltaTime();
    // On foot the way starts at the nearest car, the one the player walks to, as it stands.
    engine::GameObject* from = car ? player : NearestCar(at);
    if (from != lastFrom_.get()) {
        sinceSearch_ = 1e9f;
        searchNow_ = true;
    }
    lastFrom_ = from;
    if (!hasGoal || graph_.empty() || !from) {
        route_.clear();
    } else {
        engine::Vec3 start = from->transform.position();
        float fromWay = 1e30f;
        bool onRoute = !route_.empty() && Follow(start, fromWay);
        bool search = !onRoute || searchNow_ || Horizontal(routeGoal_, g) > 1;
        const engine::Vec3 forward = from->transform.forward();
        if (!search && sinceSearch_ >= kRefresh) {
            // The second's look: a search would find the way shown again (what is left of a
            // shortest way is the shortest from there), so it is made only when the car has
            // come onto another lane or the way has left the car's.
            search = !SameWayAhead(start, forward, fromWay);
            if (!search) sinceSearch_ = 0;
        }
        if (search) FindRoute(start, forward, g);
    }
    bool guided = hasGoal && route_.size() >= 2;
    turn_ = guided ? traffic::NextTurn(route_) : traffic::TurnAhead{};
    Show(target.get(), hasGoal);
    Show(arrow.get(), hasGoal);
    Show(turn.get(), guided);
    Show(beacon.get(), hasGoal);
    if (hasGoal) {
        if (target) target->text = guided ? ToGoText(turn_.toEnd) : DistanceText(Horizontal(at, g));
        if (turn && guided) {
            // Written again only when the words would change (or someone else changed them).
            long rounded = TurnMetres(turn_);
            const char* words = traffic::TurnWords(turn_);
            if (rounded != turnRounded_ || words != turnWords_ || turn->text != turnText_) {
                WriteTurnText(turn_, turn->text);
                turnRounded_ = rounded;
                turnWords_ = words;
                turnText_ = turn->text;
            }
        }
        if (arrow) {
            // Into the next turn: the way a little past it, so the arrow bends the way to go.
            engine::Vec3 aim = g;
            if (guided) {
                aim = turn_.at;
                if (turn_.angle != 0 && turn_.toTurn < 40) {
                    float left = 0;
                    for (size_t i = 0; i + 1 < route_.size(); ++i) {
                        if (Horizontal(route_[i], turn_.at) > 0.5f) continue;
                        engine::Vec3 d = route_[i + 1] - route_[i];
                        d.y = 0;
                        left = d.Length();
                        if (left > 1e-3f) aim = route_[i] + d * (std::min(left, 15.0f) / left);
                        break;
                    }
                }
            }
            arrow->angle = std::remainder(HeadingOf(aim - at) - heading, 360.0f);
        }
        if (beacon) beacon->transform().SetPosition(g);
    }
    if (guided && car)
        PlaceChevrons();
    else if (chevronsShown_ > 0) {
        for (auto& c : chevrons_)
            if (c && c->activeSelf()) c->SetActive(false);
        chevronsShown_ = 0;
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
    if (reach != roadsReach_ || !(Horizontal(at, roadsCentre_) + kMapRounding < roadsSlack_)) {
        shownRoads_.clear();
        roadsCentre_ = at;
        roadsReach_ = reach;
        roadsSlack_ = 1e30f;
        for (size_t i = 0; i < roadLines_.size(); ++i) {
            const engine::Minimap::Line& l = roadLines_[i];
            // A distance is at least its larger part along x or z: a line whose ends are both
            // that far off on one axis cannot show, and is passed over without working out the
            // distance. Each end's distance from the edge of reach bounds how far the player can
            // go before the line could come or go.
            const float near = reach + roadAlong_[i];
            auto within = [&](const engine::Vec3& p) {
                float dx = p.x - at.x, dz = p.z - at.z;
                float axis = std::max(std::fabs(dx), std::fabs(dz));
                if (axis >= near) {
                    roadsSlack_ = std::min(roadsSlack_, axis - near);
                    return false;
                }
                float d = Horizontal(p, at);
                roadsSlack_ = std::min(roadsSlack_, std::fabs(d - near));
                return d < near;
            };
            bool from = within(l.from), to = within(l.to);
            if (from || to) shownRoads_.push_back(l);
        }
    }
    map->lines.insert(map->lines.end(), shownRoads_.begin(), shownRoads_.end());
    for (size_t i = 0; guided && i + 1 < route_.size(); ++i) {
        engine::Minimap::Line l;
        l.from = route_[i];
        l.to = route_[i + 1];
        l.width = kRouteWidth;
        l.color = kRoute;
        map->lines.push_back(l);
    }
    static const std::string kTrafficTag = "Traffic";
    for (auto& r : engine().roots()) {
        if (!r->CompareTag(kTrafficTag) || !r->activeInHierarchy()) continue;
        engine::Vec3 p = r->transform.position();
        if (Horizontal(p, at) > reach) continue;
        engine::Minimap::Mark m;
        m.position = p;
        m.color = kTraffic;
        m.size = 5;
        map->marks.push_back(m);
    }
    if (hasGoal) {
        engine::Minimap::Mark m;
        m.position = g;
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
