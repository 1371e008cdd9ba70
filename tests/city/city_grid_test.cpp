#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "world/city/city_grid.h"
#include "world/city/register.h"
#include "world/city/route_marking.h"
#include "core/components.h"
#include "core/engine.h"
#include "servers/physics/colliders.h"

namespace {

using city::CityGrid;
using engine::GameObject;
using engine::Vec3;

struct Built {
    std::unique_ptr<engine::Engine> engine;
    CityGrid* grid = nullptr;
};

// The gameplay scene's city: a 3 by 3 grid of roads, a park and a parking lot among the blocks.
Built Build(engine::Registry& registry, int seed, float groundSize = 0) {
    Built b;
    b.engine = std::make_unique<engine::Engine>(engine::EngineConfig{}, registry);
    GameObject* o = b.engine->CreateObject("City");
    o->SetActive(false);  // built when shown, with the fields set
    b.grid = o->AddComponent<CityGrid>();
    b.grid->seed = seed;
    b.grid->parks = {0};
    b.grid->parkingLots = {3};
    b.grid->bayRows = {20, 62};
    b.grid->groundSize = groundSize;
    o->SetActive(true);
    return b;
}

std::vector<float> Vertices(const GameObject& o) {
    std::vector<float> out;
    for (auto& ch : o.children())
        if (auto* r = ch->GetComponent<engine::MeshRenderer>())
            for (auto& v : r->generated->data().vertices) out.insert(out.end(), {v.px, v.py, v.pz, v.r});
    return out;
}

TEST(CityGrid, BuildsBatchedStreetsAndVariedBuildingsFromItsSeed) {
    engine::Registry registry;
    Built a = Build(registry, 7);
    CityGrid& g = *a.grid;
    EXPECT_EQ(g.blockCount(), 4);
    // Two blocks of buildings (the other two are the park and the parking lot).
    EXPECT_GE(g.buildingCount(), 2 * g.minBuildings);
    EXPECT_LE(g.buildingCount(), 2 * g.maxBuildings);
    // Batched: a few dozen meshes for the whole city, well inside the triangle budget.
    EXPECT_GT(g.meshCount(), 4);
    EXPECT_LE(g.meshCount(), 60);
    EXPECT_GT(g.triangleCount(), 2000u);
    EXPECT_LT(g.triangleCount(), 80000u);

    // Buildings differ in height and footprint; each stands off the roads and the pavement.
    std::set<int> heights, footprints;
    int buildings = 0, pavements = 0;
    const float hw = g.roadWidth * 0.5f + g.pavement;
    for (auto& ch : g.gameObject().children()) {
        auto* box = ch->GetComponent<physics::BoxCollider>();
        if (!box) continue;
        if (ch->name == "Pavement") {
            ++pavements;
            EXPECT_NEAR(ch->transform.position().y + box->size.y * 0.5f, g.kerbHeight, 1e-4f);
            continue;
        }
        ASSERT_EQ(ch->name, "Building");
        ++buildings;
        heights.insert(static_cast<int>(std::lround(box->size.y)));
        footprints.insert(static_cast<int>(box->size.x * box->size.z / 50));
        Vec3 c = ch->transform.position();
        for (float road : g.roadsX) EXPECT_GE(std::fabs(c.x - road) - box->size.x * 0.5f, hw - 0.01f);
        for (float road : g.roadsZ) EXPECT_GE(std::fabs(c.z - road) - box->size.z * 0.5f, hw - 0.01f);
    }
    EXPECT_EQ(buildings, g.buildingCount());
    EXPECT_EQ(pavements, 4 + 4);  // each block, and each side of the outer pavement
    EXPECT_GE(heights.size(), 3u);
    EXPECT_GE(footprints.size(), 3u);
    std::printf("city: %d meshes, %zu triangles, %d buildings, %d colliders\n", g.meshCount(),
                g.triangleCount(), g.buildingCount(), g.colliderCount());

    // Another seed builds another city; the first seed, built again after it, the same one.
    Built other = Build(registry, 8);
    Built again = Build(registry, 7);
    EXPECT_EQ(Vertices(g.gameObject()), Vertices(again.grid->gameObject()));
    EXPECT_NE(Vertices(g.gameObject()), Vertices(other.grid->gameObject()));
}

// The ground of the city is laid once: no hole anywhere on the streets and blocks (the clear
// colour would show through), nothing under the buildings, no pavement under a park's grass or a
// car park's asphalt. And only what stands up from the street goes into the sun's shadow map.
TEST(CityGrid, LaysTheGroundOnceAndCastsShadowsOnlyFromWhatStands) {
    engine::Registry registry;
    Built a = Build(registry, 7);
    CityGrid& g = *a.grid;
    struct Tri {
        float x[3], z[3];
    };
    std::vector<Tri> ground;
    double groundArea = 0;
    std::vector<const engine::MeshRenderer*> cells;
    for (auto& ch : g.gameObject().children())
        if (auto* r = ch->GetComponent<engine::MeshRenderer>()) cells.push_back(r);
    for (const engine::MeshRenderer* r : cells) {
        const engine::MeshData& m = r->generated->data();
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const engine::MeshVertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                                          &m.vertices[m.indices[i + 2]]};
            bool low = true, up = true;
            for (auto* p : v) low = low && p->py < 0.2f, up = up && p->ny > 0.9f;
            if (!low || !up) continue;
            Tri t;
            for (int k = 0; k < 3; ++k) t.x[k] = v[k]->px, t.z[k] = v[k]->pz;
            ground.push_back(t);
            groundArea += std::fabs((t.x[1] - t.x[0]) * (t.z[2] - t.z[0]) - (t.x[2] - t.x[0]) * (t.z[1] - t.z[0])) * 0.5;
        }
        // The shadow outline: nothing of it lies at street level.
        if (!r->simpler) {
            EXPECT_FALSE(r->castShadows);
            continue;
        }
        EXPECT_TRUE(r->castShadows);
        const engine::MeshData& s = r->simpler->data();
        int streetLevel = 0;
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            bool low = true;
            for (int k = 0; k < 3; ++k) low = low && s.vertices[s.indices[i + k]].py < 0.2f;
            streetLevel += low && s.vertices[s.indices[i]].ny > 0.9f;
        }
        EXPECT_EQ(streetLevel, 0) << "street-level surfaces cast shadows";
    }
    auto layers = [&](float x, float z) {
        int n = 0;
        for (const Tri& t : ground) {
            float d[3];
            for (int k = 0; k < 3; ++k) {
                int j = (k + 1) % 3;
                d[k] = (t.x[j] - t.x[k]) * (z - t.z[k]) - (t.z[j] - t.z[k]) * (x - t.x[k]);
            }
            n += (d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0);
        }
        return n;
    };
    struct Footprint {
        float x0, z0, x1, z1;
    };
    std::vector<Footprint> buildings;
    double footprintArea = 0;
    for (auto& ch : g.gameObject().children()) {
        auto* box = ch->GetComponent<physics::BoxCollider>();
        if (!box || ch->name != "Building") continue;
        Vec3 c = ch->transform.position();
        buildings.push_back({c.x - box->size.x * 0.5f, c.z - box->size.z * 0.5f, c.x + box->size.x * 0.5f,
                             c.z + box->size.z * 0.5f});
        footprintArea += box->size.x * box->size.z;
        // Each building is in some cell's shadow outline.
        bool cast = false;
        for (const engine::MeshRenderer* r : cells)
            cast = cast || (r->simpler && r->simpler->boundsMin().x <= c.x && c.x <= r->simpler->boundsMax().x &&
                            r->simpler->boundsMin().z <= c.z && c.z <= r->simpler->boundsMax().z &&
                            r->simpler->boundsMax().y >= c.y + box->size.y * 0.5f);
        EXPECT_TRUE(cast) << "a building without a shadow at " << c.x << ", " << c.z;
    }
    const float edge = g.roadWidth * 0.5f + g.pavement;
    const float x0 = g.roadsX.front() - edge, x1 = g.roadsX.back() + edge;
    const float z0 = g.roadsZ.front() - edge, z1 = g.roadsZ.back() + edge;
    int holes = 0, underBuildings = 0;
    for (float x = x0 + 0.13f; x < x1; x += 0.71f)
        for (float z = z0 + 0.29f; z < z1; z += 0.71f) {
            bool inside = false, deepInside = false;
            for (const Footprint& f : buildings) {
                inside = inside || (x > f.x0 && x < f.x1 && z > f.z0 && z < f.z1);
                deepInside = deepInside || (x > f.x0 + 0.5f && x < f.x1 - 0.5f && z > f.z0 + 0.5f && z < f.z1 - 0.5f);
            }
            const int n = layers(x, z);
            if (!inside && n == 0) ++holes;
            if (deepInside && n > 0) ++underBuildings;
        }
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(underBuildings, 0);
    // Laid once: the marks, kerbs and the seams' overlaps add a little to the ground that shows.
    const double shows = static_cast<double>(x1 - x0) * (z1 - z0) - footprintArea;
    EXPECT_LT(groundArea, shows * 1.12) << groundArea << " m2 laid for " << shows << " m2";

    // What the renderer takes as solid: each building's block lies inside the building, and the
    // ground's block lies under ground laid without a hole, with grass round the city or without.
    for (const engine::MeshRenderer* r : cells)
        for (const auto& solid : r->solids) {
            if (solid.max.y <= 0) continue;
            bool within = false;
            for (const Footprint& f : buildings)
                within = within || (solid.min.x >= f.x0 && solid.max.x <= f.x1 && solid.min.z >= f.z0 && solid.max.z <= f.z1);
            EXPECT_TRUE(within) << "a solid outside every building";
        }
    for (float grass : {0.0f, 320.0f}) {
        Built c = Build(registry, 7, grass);
        std::vector<Tri> laid;
        const engine::MeshRenderer::Solid* under = nullptr;
        for (auto& ch : c.grid->gameObject().children())
            if (auto* r = ch->GetComponent<engine::MeshRenderer>()) {
                for (const auto& solid : r->solids)
                    if (solid.max.y <= 0) under = &solid;
                const engine::MeshData& m = r->generated->data();
                for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                    const engine::MeshVertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                                                      &m.vertices[m.indices[i + 2]]};
                    if (v[0]->ny < 0.9f) continue;
                    laid.push_back({{v[0]->px, v[1]->px, v[2]->px}, {v[0]->pz, v[1]->pz, v[2]->pz}});
                }
            }
        ASSERT_NE(under, nullptr) << grass;
        std::swap(ground, laid);
        int open = 0;
        for (float x = under->min.x + 0.21f; x < under->max.x; x += 1.13f)
            for (float z = under->min.z + 0.37f; z < under->max.z; z += 1.13f) open += layers(x, z) == 0;
        std::swap(ground, laid);
        EXPECT_EQ(open, 0) << "holes in the ground over its solid, grass to " << grass;
    }
}

TEST(CityGrid, AGridWithoutRoadsBuildsNothing) {
    engine::Registry registry;
    engine::Engine e(engine::EngineConfig{}, registry);
    GameObject* o = e.CreateObject("Empty");
    o->SetActive(false);
    auto* empty = o->AddComponent<CityGrid>();
    empty->roadsX.clear();
    o->SetActive(true);
    EXPECT_EQ(empty->meshCount(), 0);
    EXPECT_EQ(empty->colliderCount(), 0);
    EXPECT_TRUE(o->children().empty());
}

}  // namespace

namespace {

// Arrows along an L-shaped route: one every `spacing` metres in the right-hand lane, none near
// the turn or the ends (the junctions), all pointing the way to go.
TEST(RouteMarking, PaintsArrowsInTheLaneAwayFromTheTurns) {
    engine::Registry registry;
    engine::Engine e(engine::EngineConfig{}, registry);
    GameObject* route = e.CreateObject("Route");
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 100}, Vec3{60, 0, 100}})
        e.CreateObject("P", route)->transform.localPosition = p;
    GameObject* level = e.CreateObject("Level");
    level->SetActive(false);
    auto* marks = level->AddComponent<city::RouteMarking>();
    marks->route = route;
    level->SetActive(true);
    // 12..88 on the first leg (7 arrows), 12..48 on the second (4).
    EXPECT_EQ(marks->arrowCount(), 7 + 4);
    GameObject* arrows = level->FindChild("Arrows");
    ASSERT_NE(arrows, nullptr);
    const auto& verts = arrows->GetComponent<engine::MeshRenderer>()->generated->data().vertices;
    ASSERT_FALSE(verts.empty());
    for (const auto& v : verts) {
        bool firstLeg = v.pz < 90;
        if (firstLeg) {
            EXPECT_NEAR(v.px, 3.5f, 1.6f) << "right of the northbound line";
            EXPECT_GT(v.pz, 12 - 2.0f);
        } else {
            EXPECT_NEAR(v.pz, 100 - 3.5f, 1.6f) << "right of the eastbound line";
            EXPECT_GT(v.px, 12 - 2.0f);
        }
        EXPECT_GT(v.ny, 0.99f) << "flat, facing up";
    }
}

}  // namespace
