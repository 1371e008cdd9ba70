#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/game.h"
#include "servers/physics/physics_world.h"
#include "world/traffic/traffic_signal.h"
#include "world/traffic/traffic_spawner.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using traffic::TrafficSignal;
using traffic::TrafficSpawner;

struct Pose {
    Vec3 centre, forward;
};

Pose PoseOf(GameObject* o) {
    Vec3 f = o->transform.forward();
    f.y = 0;
    return {o->transform.position(), f.Normalized()};
}

// Two cars' footprints (oriented rectangles on the ground) overlap: no separating axis among
// the four edge directions.
bool Overlap(const Pose& a, const Pose& b) {
    // Cars whose centres are further apart than two half diagonals cannot touch, which spares most
    // distant pairs the axis test. For a car 2 wide and 4 long the half diagonal is 2.24, so the
    // limit is 4.47.
    const float hw = TrafficSpawner::kCarWidth * 0.5f, hl = TrafficSpawner::kCarLength * 0.5f;
    Vec3 d = b.centre - a.centre;
    d.y = 0;
    if (d.Length() > 2 * std::sqrt(hw * hw + hl * hl)) return false;
    auto side = [](const Vec3& f) { return Vec3{f.z, 0, -f.x}; };
    const Vec3 axes[] = {a.forward, side(a.forward), b.forward, side(b.forward)};
    for (const Vec3& axis : axes) {
        // Half the length of the car's shadow on the axis. The same 2 by 4 car at 45 degrees to it
        // gives 2 * 0.71 + 1 * 0.71 = 2.12.
        auto extent = [&](const Pose& p) {
            return hl * std::fabs(p.forward.Dot(axis)) + hw * std::fabs(side(p.forward).Dot(axis));
        };
        if (std::fabs(d.Dot(axis)) > extent(a) + extent(b)) return false;
    }
    return true;
}

struct Drive {
    // `placedAtWorst` starts huge so that the first sample replaces it; a drive that gives up
    // early keeps it and fails the comparison with `requested`.
    int requested = 0, placedAtWorst = 1 << 30;
    int overlaps = 0, redRuns = 0, junctionEntries = 0;
    float travelled = 0;
};

// Ten minutes of the gameplay scene's traffic at one seed, with the walker standing at
// `walkerAt` and the spawner carried round the city's outer ring from `lapStart` metres along it
// as the player would carry it: every frame, no two cars overlap, none enters
// a junction (its front bumper crossing into the box) while its light is red, and the count on
// the road stays at the requested number.
Drive TenMinutes(unsigned seed, int count, Vec3 walkerAt = {-10, 0.05f, -90}, float lapStart = 0) {
    app::GameOptions options;
    options.memoryStore = true;
    options.seed = seed;
    app::Game game(options);
    Drive out;
    if (!game.Boot("gameplay")) {
        ADD_FAILURE() << game.error();
        return out;
    }
    engine::Engine& e = game.engine();
    GameObject* host = e.Find("/TrafficSpawner");
    auto* spawner = host ? host->GetComponent<TrafficSpawner>() : nullptr;
    GameObject* junctions = e.Find("/Junctions");
    if (!spawner || !junctions) {
        ADD_FAILURE() << "the gameplay scene has no traffic spawner or junctions";
        return out;
    }
    std::vector<TrafficSignal*> signals;
    for (auto& j : junctions->children())
        if (auto* s = j->GetComponent<TrafficSignal>()) signals.push_back(s);
    EXPECT_GE(signals.size(), 5u);
    spawner->count = count;
    out.requested = count;
    if (GameObject* walker = e.Find("/Walker")) walker->transform.SetPosition(walkerAt);

    e.RunFrame();
    EXPECT_EQ(spawner->signalCount(), static_cast<int>(signals.size()));
    std::vector<std::vector<char>> inside(static_cast<size_t>(count),
                                          std::vector<char>(signals.size(), 0));
    std::vector<Vec3> last(static_cast<size_t>(count));
    const float ring = 98.25f;
    const int frames = 10 * 60 * 60;
    for (int f = 0; f < frames; ++f) {
        // Round the ring at about 11 m/s, a lap in 70 s.
        float t = lapStart + static_cast<float>(f) / 60.0f * 11.0f;
        float lap = std::fmod(t, 8 * ring);
        float side = std::fmod(lap, 2 * ring) - ring;
        Vec3 at = lap < 2 * ring   ? Vec3{-ring, 0, side}
                  : lap < 4 * ring ? Vec3{side, 0, ring}
                  : lap < 6 * ring ? Vec3{ring, 0, -side}
                                   : Vec3{-side, 0, -ring};
        host->transform.SetPosition(at);
        e.RunFrame();

        std::vector<Pose> poses;
        std::vector<int> index;
        for (int i = 0; i < spawner->carCount(); ++i) {
            GameObject* c = spawner->car(i);
            if (!c || !c->activeSelf()) continue;
            poses.push_back(PoseOf(c));
            index.push_back(i);
        }
        for (size_t a = 0; a < poses.size(); ++a)
            for (size_t b = a + 1; b < poses.size(); ++b)
                if (Overlap(poses[a], poses[b]) && ++out.overlaps <= 3)
                    ADD_FAILURE() << "seed " << seed << " frame " << f << ": cars " << index[a]
                                  << " and " << index[b] << " overlap at ("
                                  << poses[a].centre.x << ", " << poses[a].centre.z << ") and ("
                                  << poses[b].centre.x << ", " << poses[b].centre.z << ")";
        for (size_t a = 0; a < poses.size(); ++a) {
            size_t i = static_cast<size_t>(index[a]);
            const Pose& p = poses[a];
            Vec3 nose = p.centre + p.forward * (TrafficSpawner::kCarLength * 0.5f);
            bool alongX = std::fabs(p.forward.x) > std::fabs(p.forward.z);
            for (size_t j = 0; j < signals.size(); ++j) {
                bool in = signals[j]->Contains(nose);
                if (in && !inside[i][j]) {
                    ++out.junctionEntries;
                    if (signals[j]->aspect(alongX) == traffic::Aspect::Red && ++out.redRuns <= 3)
                        ADD_FAILURE() << "seed " << seed << " frame " << f << ": car " << i
                                      << " entered " << signals[j]->gameObject().name
                                      << " on red at (" << p.centre.x << ", " << p.centre.z
                                      << ")";
                }
                inside[i][j] = in;
            }
            if (f > 0) out.travelled += std::min(engine::Distance(p.centre, last[i]), 1.0f);
            last[i] = p.centre;
        }
        if (f > 300 && f % 60 == 0)
            out.placedAtWorst = std::min(out.placedAtWorst, spawner->activeCount());
    }
    return out;
}

// The count must match exactly, as the worst sample of the run is compared. The distance limit is
// an average over the requested cars: 2000 m in 600 s is about 3.3 m/s, waits at lights included,
// so traffic that jams for good fails even without an overlap.
TEST(CityTraffic, TenMinutesAtSeveralSeedsWithoutOverlapsOrRedLights) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Drive d = TenMinutes(seed, 30);
        EXPECT_EQ(d.overlaps, 0) << "seed " << seed;
        EXPECT_EQ(d.redRuns, 0) << "seed " << seed;
        EXPECT_EQ(d.placedAtWorst, d.requested) << "seed " << seed << ": cars on the road";
        // Traffic flows: each car covers kilometres and the junctions see hundreds of passes.
        EXPECT_GT(d.travelled / static_cast<float>(d.requested), 2000.0f) << "seed " << seed;
        EXPECT_GT(d.junctionEntries, 300) << "seed " << seed;
    }
}

// Where one lane turns into another's stretch (the T-junctions' merges, (98, 0) among them) a
// car gives way to one coming along it, and a car does not drive into the tail of one turning
// off ahead: from other starts of the walker and of the spawner's lap, which put the traffic in
// other places at the merges, no two cars overlap either.
TEST(CityTraffic, NoOverlapsAtTheMergesFromOtherStarts) {
    struct Start {
        Vec3 walker;
        float lap;  // metres round the ring where the spawner starts
    };
    const Start starts[] = {{{-10, 0.05f, -90}, 200}, {{-10, 0.05f, -90}, 600},
                            {{50, 0.05f, 110}, 100},  {{-120, 0.05f, -120}, 300}};
    for (unsigned seed : {1u, 3u, 4u})
        for (const Start& start : starts) {
            Drive d = TenMinutes(seed, 30, start.walker, start.lap);
            EXPECT_EQ(d.overlaps, 0) << "seed " << seed << ", walker at (" << start.walker.x << ", "
                                     << start.walker.z << "), lap from " << start.lap;
            EXPECT_GT(d.junctionEntries, 300) << "seed " << seed << ": traffic flows";
        }
}

}  // namespace
