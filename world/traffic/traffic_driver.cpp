// The traffic driver: what each car sees (the cars on its way by lane, the player or the walker
// by rays), the control record it fills from that, and the kinematic answer to the record.
#include "world/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine.h"
#include "servers/physics/colliders.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/rigidbody.h"
#include "world/traffic/lane_geometry.h"
#include "world/traffic/traffic_signal.h"

namespace traffic {

using engine::GameObject;
using engine::Vec3;
using namespace geometry;

void TrafficSpawner::BuildBuckets() {
    onLane_.resize(lanes_.size());
    laneLat_.assign(lanes_.size(), 0);
    laneHeld_.assign(lanes_.size(), 0);
    for (auto& b : onLane_) b.clear();
    for (size_t i = 0; i < cars_.size(); ++i) {
        const Car& c = cars_[i];
        if (!c.placed || c.lane < 0) continue;
        onLane_[static_cast<size_t>(c.lane)].push_back({c.s, static_cast<int>(i)});
        laneHeld_[static_cast<size_t>(c.lane)] |= ChunkBits(c.s, c.s);
        float& lat = laneLat_[static_cast<size_t>(c.lane)];
        lat = std::max(lat, c.lat + 0.5f);
    }
    for (auto& b : onLane_) std::sort(b.begin(), b.end());
    laneLatMost_ = 0;
    for (float lat : laneLat_) laneLatMost_ = std::max(laneLatMost_, lat);
    seen_.resize(cars_.size(), 0);
    wideSeen_.resize(cars_.size(), 0);
    enough_.resize(cars_.size(), 0);
}

template <class F>
void TrafficSpawner::ForOnStretch(int laneIndex, float from, float to, float side, F&& f) const {
    ForOnStretch(laneIndex, from, to, side, side, [&](const Car& c, bool) {
        f(c);
        return false;
    });
}

template <class F>
void TrafficSpawner::ForOnStretch(int laneIndex, float from, float to, float side, float wide, F&& f,
                                  const float* within) const {
    const Lane& lane = lanes_[static_cast<size_t>(laneIndex)];
    const int chunks = static_cast<int>(lane.chunkStart.size()) - 1;
    if (chunks <= 0) return;
    ++visit_;
    // The stretch, a metre more each way, walked chunk by chunk from where it starts on the loop.
    float span = std::min(to - from + 2, lane.length + kChunk);
    float pos = Wrap(from - 1, lane.length);
    float walked = 0;  // from where the stretch starts to this piece
    while (span > 0) {
        int k = std::min(static_cast<int>(pos / kChunk), chunks - 1);
        for (int l = lane.chunkStart[static_cast<size_t>(k)]; l < lane.chunkStart[static_cast<size_t>(k) + 1]; ++l) {
            const Link& link = lane.links[static_cast<size_t>(l)];
            if (link.gap - laneLatMost_ > wide + 0.6f) break;  // and so are the rest of the piece's
            // No car on the pieces of the other lane it touches: none to look at.
            if (!(laneHeld_[static_cast<size_t>(link.lane)] & link.pieces)) continue;
            const auto& bucket = onLane_[static_cast<size_t>(link.lane)];
            if (link.gap - laneLat_[static_cast<size_t>(link.lane)] > wide + 0.6f) continue;
            // Along a lane going the same way, the cars more than a couple of metres short of
            // where the stretch starts are behind it.
            float start = link.from;
            if (link.sameWay) start += std::max(0.0f, pos - walked - link.at - 2);
            // A lane holds a handful of cars: stepping over them beats halving.
            auto it = bucket.begin();
            while (it != bucket.end() && it->first < start) ++it;
            for (; it != bucket.end() && it->first <= link.to; ++it) {
                size_t i = static_cast<size_t>(it->second);
                const Car& c = cars_[i];
                // Along a lane going this lane's way, cars farther along than one found ahead
                // (here or on an earlier piece) come after it.
                if (seen_[i] == visit_) {
                    if (link.sameWay && enough_[i] == visit_) break;
                    continue;
                }
                float off = link.gap - c.lat;
                bool enough = false;
                if (off <= side + 0.6f) {
                    seen_[i] = visit_;
                    enough = f(c, true);
                } else if (off <= wide + 0.6f && wideSeen_[i] != visit_) {
                    wideSeen_[i] = visit_;
                    enough = f(c, false);
                }
                if (enough) enough_[i] = visit_;
                if (enough && link.sameWay) break;
            }
        }
        float next = (k == chunks - 1) ? lane.length : (k + 1) * kChunk;
        span -= next - pos;
        walked += next - pos;
        pos = next >= lane.length ? 0 : next;
        // Every car that lies along the stretch up to here has been seen (each piece's table
        // takes in whatever comes near it): one already found nearer than that settles it.
        if (within && *within < walked - 3) break;
    }
}

float TrafficSpawner::Ahead(const Car& car, float reach, float* leaderSpeed) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    float best = 1e9f;
    if (leaderSpeed) *leaderSpeed = 0;
    // Cars on the lane or on the way sideways to it (going around, or coming back).
    float mid = car.lat * 0.5f, half = tuning.laneHalf + std::fabs(car.lat) * 0.5f;
    // Straight across is never longer than along the lane and across it, so a car farther off
    // than that cannot be on the stretch ahead: it is passed over before its projection.
    const float farthest = reach + std::fabs(car.lat) + std::fabs(mid) + half + 1 + tuning.carLength * 0.5f;
    const float farthestSq = farthest * farthest;
    // Those nearer than the lane's reach are measured by their centres and tails; those within
    // half a car more, by their tails alone.
    Stretch stretch;
    Cut(lane, car.s, car.s + reach, stretch);
    ForOnStretch(car.lane, car.s, car.s + reach, std::fabs(mid) + half,
                 std::fabs(mid) + half + tuning.carLength * 0.5f, [&](const Car& other, bool near) {
        float dx = other.position.x - car.position.x, dz = other.position.z - car.position.z;
        if (&other == &car || dx * dx + dz * dz > farthestSq) return false;
        float d = near ? Project(lane, stretch, other.position, mid, half) : -1;
        // A car turning off ahead still has its tail across the lane after its centre has left it.
        float tail = Project(lane, stretch, other.position - other.forward * (tuning.carLength * 0.5f), mid, half);
        if (tail >= 0 && (d < 0 || tail + tuning.carLength * 0.5f < d)) d = tail + tuning.carLength * 0.5f;
        if (d > 0.01f && d < best) {
            best = d;
            if (leaderSpeed) *leaderSpeed = other.v;
        }
        return d > 0.01f;
    }, &best);
    return best;
}

float TrafficSpawner::Behind(const Car& car, float reach) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    float best = 1e9f;
    float mid = car.lat * 0.5f, half = tuning.laneHalf + std::fabs(car.lat) * 0.5f;
    const float farthest = reach + std::fabs(car.lat) + std::fabs(mid) + half + 1;
    ForOnStretch(car.lane, car.s - reach, car.s, std::fabs(mid) + half, [&](const Car& other) {
        if (&other == &car || Flat(other.position, car.position) > farthest) return;
        float d = Project(lane, car.s - reach, car.s, other.position, mid, half);
        if (d >= 0 && reach - d > 0.01f) best = std::min(best, reach - d);
    });
    return best;
}

// Whether the lane `lat` metres to the left is free of traffic from a little behind to well
// ahead, and holds nothing solid where the car would pass.
bool TrafficSpawner::SideClear(const Car& car, float lat) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    bool clear = true;
    ForOnStretch(car.lane, car.s - 15, car.s + 30, std::fabs(lat) + tuning.laneHalf + 0.5f, [&](const Car& other) {
        if (&other == &car || !clear) return;
        if (Project(lane, car.s - 15, car.s + 30, other.position, lat, tuning.laneHalf + 0.5f) >= 0)
            clear = false;
    });
    if (!clear || !listening_) return clear;
    Vec3 side = car.position + LeftOf(car.forward) * lat + Vec3{0, 0.8f, 0};
    physics::RaycastHit hit;
    GameObject* self = car.object.get();
    if (listening_->Raycast(car.position + Vec3{0, 0.8f, 0}, side, hit, self)) return false;
    return !listening_->Raycast(side, side + car.forward * 25, hit, self);
}

// Whether the car may move sideways to `lat`: no traffic car it would move towards lies beside
// it there, from a little behind to a little ahead.
bool TrafficSpawner::SideFree(const Car& car, float lat) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    bool free = true;
    ForOnStretch(car.lane, car.s - 12, car.s + 8, std::fabs(lat) + tuning.carWidth + 0.4f, [&](const Car& other) {
        if (&other == &car || !free) return;
        if (Project(lane, car.s - 12, car.s + 8, other.position, lat, tuning.carWidth + 0.4f) < 0) return;
        // Sideways place of the other car, measured as Project does, from the lane.
        Vec3 dir = DirectionAt(lane, car.s);
        Vec3 rel = other.position - PointAt(lane, car.s);
        float side = -rel.x * dir.z + rel.z * dir.x;
        if (std::fabs(side - lat) < std::fabs(side - car.lat)) free = false;
    });
    return free;
}

// Whether `car`, coming to where its lane joins another, must wait: a traffic car stands or drives
// on the other lane's last stretch before the join (whichever lane it follows itself), within the
// merge gap, and does not already have `car` ahead of it.
bool TrafficSpawner::GiveWay(const Car& car, const Merge& merge) const {
    const Lane& other = lanes_[static_cast<size_t>(merge.lane)];
    bool wait = false;
    ForOnStretch(merge.lane, merge.laneAt - tuning.mergeGap, merge.laneAt + 0.5f, tuning.laneHalf,
                 [&](const Car& o) {
        if (wait || &o == &car) return;
        if (Project(other, merge.laneAt - tuning.mergeGap, merge.laneAt + 0.5f, o.position, 0,
                    tuning.laneHalf) < 0)
            return;
        const Lane& own = lanes_[static_cast<size_t>(o.lane)];
        if (Project(own, o.s, o.s + tuning.mergeGap + tuning.carLength, car.position, o.lat * 0.5f,
                    tuning.laneHalf + o.lat * 0.5f) >= 0)
            return;  // it keeps its gap to this car already
        wait = true;
    });
    return wait;
}

void TrafficSpawner::Look(Car& car) {
    car.obstacle = 1e9f;
    GameObject* o = car.object.get();
    physics::PhysicsWorld* w = listening_;
    if (!o || !w) return;
    float reach = 6 + car.cruise * 1.6f;
    // Only a driven car or a walker stops traffic: with none within reach of the rays (and a
    // few metres to spare for how far they move in a step), the rays would find nothing to stop for.
    if (car.moverDistance > tuning.carLength * 0.5f + 0.1f + reach + 0.7f + 5) return;
    Vec3 fwd = car.forward, right = -LeftOf(car.forward);
    Vec3 nose = car.position + fwd * (tuning.carLength * 0.5f + 0.1f) + Vec3{0, 0.8f, 0};
    // Nor with none across the ground the rays sweep (the same few metres to spare).
    {
        Vec3 a = nose + right * 0.7f, b = nose - right * 0.7f, c = a + fwd * reach, d = b + fwd * reach;
        float minX = std::min({a.x, b.x, c.x, d.x}) - 5, maxX = std::max({a.x, b.x, c.x, d.x}) + 5;
        float minZ = std::min({a.z, b.z, c.z, d.z}) - 5, maxZ = std::max({a.z, b.z, c.z, d.z}) + 5;
        bool any = false;
        for (const physics::WorldBox& box : movers_)
            if (box.max.x >= minX && box.min.x <= maxX && box.max.z >= minZ && box.min.z <= maxZ) {
                any = true;
                break;
            }
        if (!any) return;
    }
    for (float side : {-0.7f, 0.7f}) {
        physics::RaycastHit hit;
        Vec3 from = nose + right * side;
        if (!w->Raycast(from, from + fwd * reach, hit, o)) continue;
        // Only what moves on its own stops traffic: a driven car or a walking character.
        bool blocking = (hit.rigidbody && !hit.rigidbody->kinematic());
        if (auto* sc = dynamic_cast<physics::ShapeCollider*>(hit.collider); sc && sc->IsCharacter())
            blocking = true;
        if (blocking) car.obstacle = std::min(car.obstacle, hit.distance);
    }
}

// The kinematic car answering its control record over one step, as a car on wheels answers the
// same record from a player or a replay: throttle and brake change its speed along the lane
// (never backwards faster than the reverse speed), steer its sideways offset from the lane (0 to
// one lane to the left, and only where no traffic car is in the way).
void TrafficSpawner::DriveByControl(Car& car, const vehicle::CarControl& ctl, float dt) {
    float v0 = car.v;
    if (ctl.throttle != 0) car.v += ctl.throttle * tuning.accel * dt;
    if (ctl.brake > 0) {
        float dv = ctl.brake * tuning.brake * dt;
        if (std::fabs(car.v) <= dv)
            car.v = 0;
        else
            car.v -= car.v > 0 ? dv : -dv;
    }
    if (v0 >= 0 && ctl.throttle >= 0) car.v = std::max(car.v, 0.0f);
    car.v = std::max(car.v, -tuning.reverseSpeed);
    float lat = engine::Clamp(car.lat - ctl.steer * tuning.sideRate * dt, 0, tuning.around);
    if (lat != car.lat && SideFree(car, lat)) car.lat = lat;
}

// Metres: a car held at a line ends its step on it only to a rounding either way.
constexpr float kOnLine = 0.01f;

void TrafficSpawner::Drive(Car& car, size_t index, float dt) {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    if ((steps_ + static_cast<long>(index)) % tuning.lookEvery == 0) Look(car);

    float reach = std::max(40.0f, car.v * car.v / (2 * tuning.comfortBrake) + followGap + 15);
    float leaderSpeed = 0;
    float ahead = Ahead(car, reach, &leaderSpeed);
    float desired = car.cruise;
    // The car ahead: keep the gap.
    desired = std::min(desired, std::max(0.0f, (ahead - followGap) / 1.2f + leaderSpeed * 0.5f));
    if (ahead < followGap) desired = 0;

    // Corners: slow for a sharp turn coming up.
    {
        size_t n = lane.points.size();
        size_t i = SegmentAt(lane.cumulative, n, car.s);
        for (size_t k = 1; k <= 2; ++k) {
            size_t ci = i + k;  // the waypoint that ends segment ci - 1
            float at = ci <= n ? lane.cumulative[ci] : lane.length + lane.cumulative[ci - n];
            float dist = at - car.s;
            if (lane.sharp[ci % n])
                desired = std::min(desired, std::sqrt(tuning.cornerSpeed * tuning.cornerSpeed +
                                                      2 * tuning.comfortBrake * std::max(0.0f, dist - 2)));
        }
    }

    // The junctions: the next stop line ahead, unless the car is already past it.
    float lineLimit = 1e9f;  // the farthest the car may go this step before a line it must keep
    for (const Stop& stop : lane.stops) {
        float toLine = Wrap(stop.line - car.s, lane.length);
        float toExit = Wrap(stop.exit - car.s, lane.length);
        if (toExit < toLine) {
            // Between the line and the way out: going through once its nose is in the box. Just
            // past the line with the nose still short of the box (stopped on the line, to a
            // rounding), it is still at the line, and the light still holds it.
            float noseShort = Wrap(stop.entry - car.s - tuning.carLength * 0.5f, lane.length);
            if (noseShort > tuning.carLength) continue;
            toLine = 0;
        }
        if (toLine > reach) continue;
        const size_t j = static_cast<size_t>(stop.signal);
        TrafficSignal* sig = signals_[j].get();
        if (!sig) continue;
        if (aspectStep_[j] != steps_) {
            aspectStep_[j] = steps_;
            aspects_[2 * j] = static_cast<char>(sig->aspect(false));
            aspects_[2 * j + 1] = static_cast<char>(sig->aspect(true));
        }
        auto a = static_cast<Aspect>(aspects_[2 * j + (stop.alongX ? 1 : 0)]);
        bool stopHere = false;
        if (a == Aspect::Red) {
            stopHere = true;
        } else if (a == Aspect::Amber) {
            // Stop when that is comfortable; otherwise clear the junction.
            stopHere = car.v * car.v / (2 * tuning.comfortBrake) < toLine + 0.3f;
        }
        // Do not enter while the way out is queued up.
        if (!stopHere && ahead < toExit + tuning.carLength + tuning.minBumper + 1 && leaderSpeed < 2)
            stopHere = true;
        if (stopHere) {
            lineLimit = std::min(lineLimit, toLine);
            desired = std::min(desired, std::sqrt(2 * tuning.comfortBrake * std::max(0.0f, toLine - 0.3f)));
        }
    }

    // Joining another lane: wait short of it, clear of that lane, while a car comes along it.
    const float hold = (tuning.carLength + tuning.carWidth) * 0.5f + 0.5f;
    // Farther than the car could go this step, and with room to brake for it more gently than
    // it already plans to, a join cannot change what it does yet: no need to ask.
    const float mostThisStep = (std::max(car.v, 0.0f) + tuning.accel * dt) * dt + 0.01f;
    for (const Merge& m : lane.merges) {
        float toStop = Wrap(m.at - car.s, lane.length) - hold;
        if (toStop < 0 && toStop > -kOnLine) toStop = 0;  // held there, to a rounding
        if (toStop < 0 || toStop > reach) continue;
        float gentle = std::sqrt(2 * tuning.comfortBrake * std::max(0.0f, toStop - 0.3f));
        if ((toStop > mostThisStep && gentle >= desired) || !GiveWay(car, m)) continue;
        lineLimit = std::min(lineLimit, toStop);
        desired = std::min(desired, gentle);
    }

    // The player or the walker in the way.
    bool obstructed = car.obstacle < 8;
    if (car.mode == Mode::Drive || car.mode == Mode::Around)
        desired = std::min(desired, std::max(0.0f, (car.obstacle - 3.0f) / 1.0f));
    if (car.mode == Mode::Drive && obstructed && car.v < 0.5f) {
        car.blocked += dt;
        if (car.blocked >= patience) {
            car.mode = Mode::Back;
            car.reversed = 0;
            car.blocked = 0;
        }
    } else if (car.mode == Mode::Drive && !obstructed) {
        car.blocked = std::max(0.0f, car.blocked - dt);
    }
    float behind = 1e9f;
    if (car.mode == Mode::Back) {
        behind = Behind(car, 12);
        if (car.obstacle >= 10 || car.reversed >= tuning.backOff || behind < tuning.carLength + tuning.minBumper + 1) {
            car.mode = Mode::Wait;
            car.blocked = 0;
        } else {
            desired = -tuning.reverseSpeed;
        }
    }
    if (car.mode == Mode::Wait) {
        desired = 0;
        if (car.obstacle > 14) {
            car.blocked += dt;
            if (car.blocked > 1) car.mode = Mode::Drive, car.blocked = 0;
        } else {
            car.blocked += dt;
            if (car.blocked > patience && SideClear(car, tuning.around)) {
                car.mode = Mode::Around;
                car.aroundEnd = Wrap(car.s + std::min(car.obstacle, 12.0f) + 14, lane.length);
                car.blocked = 0;
            }
        }
    }
    float latTarget = 0;
    if (car.mode == Mode::Around && ahead < followGap + 4) {
        // Traffic in the way on the other lane: back into its own lane and wait.
        car.mode = Mode::Wait;
        car.blocked = 0;
    }
    if (car.mode == Mode::Around) {
        latTarget = tuning.around;
        desired = std::min(desired, car.lat > tuning.around - 0.3f ? 5.0f : 1.0f);
        if (Wrap(car.s - car.aroundEnd, lane.length) < lane.length * 0.5f) car.mode = Mode::Drive;
    }
    if (car.mode == Mode::Drive && car.lat > 0.05f) desired = std::min(desired, 5.0f);

    // The driver's hands: the control record that moves the car.
    vehicle::CarControl& ctl = car.control;
    ctl = {};
    if (desired >= 0 && car.v >= -0.05f) {
        if (desired > car.v)
            ctl.throttle = engine::Clamp((desired - car.v) * 0.8f, 0, 1);
        else
            ctl.brake = engine::Clamp((car.v - desired) * 0.6f + (desired == 0 ? 0.3f : 0), 0, 1);
    } else if (desired < 0) {
        if (car.v > 0.05f)
            ctl.brake = 1;
        else
            ctl.throttle = engine::Clamp((desired - car.v) * 0.8f, -1, 0);
    } else {
        ctl.brake = 1;  // rolling back while it wants to go on: stop first
    }
    ctl.steer = engine::Clamp((car.lat - latTarget) / 1.5f, -1, 1);

    // The car answers its controls.
    DriveByControl(car, ctl, dt);

    float step = car.v * dt;
    // Hard limits that planning only approaches: never into the car ahead or behind, never over
    // a line that must be kept.
    float room = std::max(0.0f, ahead - tuning.carLength - tuning.minBumper);
    if (step > room) step = room, car.v = std::min(car.v, room / dt);
    if (step > lineLimit) step = std::max(0.0f, lineLimit), car.v = 0;
    if (step < 0) {
        if (behind > 1e8f) behind = Behind(car, 12);
        float back = std::max(0.0f, behind - tuning.carLength - tuning.minBumper);
        // Nor back into a junction it has left: its nose stays out of the box.
        for (const Stop& stop : lane.stops) {
            float past = Wrap(car.s + tuning.carLength * 0.5f - stop.exit, lane.length);
            if (past < tuning.backOff + 1) back = std::min(back, past);
        }
        if (-step > back) step = -back, car.v = 0;
        car.reversed += -step;
    }
    car.s = Wrap(car.s + step, lane.length);
    PlaceTransform(car);
}

float TrafficSpawner::MoverDistance(const Vec3& p) const {
    float best = 1e9f;
    for (const physics::WorldBox& b : movers_) {
        float dx = std::max({b.min.x - p.x, 0.0f, p.x - b.max.x});
        float dz = std::max({b.min.z - p.z, 0.0f, p.z - b.max.z});
        best = std::min(best, std::sqrt(dx * dx + dz * dz));
    }
    return best;
}

}  // namespace traffic
