/*
 * Builds a street grid with its blocks, buildings, parks and car parks out of boxes and flat
 * rectangles, then places them as child objects. Awake sorts the roads and either places the kept
 * plan again or lays a new one: streets first, then block after block, and Place turns the
 * finished plan into renderers and colliders. Geometry goes through At into one mesh builder per
 * ground cell, with a shadow builder and a list of solids under the same slot number. The random
 * choices come from one seeded sequence, so the order of the draws is part of the result: one draw
 * more or less changes whatever is built after it.
 */
#include "world/city/city_grid.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "core/components.h"
#include "core/engine.h"
#include "core/scene_loader.h"
#include "servers/physics/colliders.h"

namespace city {

using engine::Color;
using engine::MeshBuilder;
using engine::Surface;
using engine::Vec3;

namespace {

// Takes 0xRRGGBB and gives an opaque colour with channels from 0 to 1; 0xff8000 becomes 1, 0.502,
// 0.
Color Hex(unsigned v) {
    return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
            static_cast<float>(v & 255) / 255.0f, 1};
}

const Surface kAsphalt = engine::Fixed(Hex(0x3b3e45));
const Surface kJunction = engine::Fixed(Hex(0x404349));
const Surface kLine = engine::Fixed(Hex(0xf1f1ea));
const Surface kKerb = engine::Fixed(Hex(0xc9c6bd));
const Surface kPavement = engine::Fixed(Hex(0xb8b6ad));
const Surface kGrass = engine::Fixed(Hex(0x6fae4f));
const Surface kTrunk = engine::Fixed(Hex(0x7a5535));
const Surface kLeaves[2] = {engine::Fixed(Hex(0x3f8f3a)), engine::Fixed(Hex(0x58a83f))};
const Surface kPole = engine::Fixed(Hex(0x4a4d52));
const Surface kLampGlass = engine::Glowing(Hex(0xfff6d5));
const Surface kGlass = engine::Fixed(Hex(0x2b3a4c));
const Surface kShopGlass = engine::Fixed(Hex(0x22303e));
const Surface kRoofBox = engine::Fixed(Hex(0x9a9ea6));
// Kept as plain numbers because BuildBuilding needs the Color itself, to derive the darker trim
// and stripes from it.
const unsigned kPastels[] = {0xe8c9a0, 0xc7d8e8, 0xe6b8a8, 0xd8e3c3, 0xf0e0b0, 0xbfc5cf};

constexpr float kRoadY = 0.02f;  // asphalt above the ground's top
// 1.5 cm above the asphalt, so the marks and the road never lie in the same plane and flicker.
constexpr float kMarkY = 0.035f;
// How far a ground surface reaches under its neighbour, so the two never leave a seam between them.
constexpr float kTuck = 0.1f;

// A flat rectangle facing up.
void Flat(MeshBuilder& b, float x0, float z0, float x1, float z1, float y, const Surface& s) {
    // The corner order makes the face look up as long as x0 < x1 and z0 < z1. One swapped pair
    // would turn it face down, so callers with signed directions sort their corners first.
    b.Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, s);
}

// Runs `shape` on `b` and lays the same triangles in `twin` as well (a cell's mesh and its
// shadow outline), built once.
template <class Shape>
void Twice(MeshBuilder& b, MeshBuilder& twin, Shape shape) {
    // The sizes are taken before the shape runs, as the builder already holds other geometry of
    // the cell; only what the shape adds is copied to the twin.
    const size_t vertices = b.data().vertices.size(), indices = b.data().indices.size();
    shape(b);
    twin.AppendSince(b, vertices, indices);
}

// A flat rectangle facing down (the underside of an overhang).
void Underside(MeshBuilder& b, float x0, float z0, float x1, float z1, float y, const Surface& s) {
    // The corners of Flat taken in the opposite order, which turns the face down.
    b.Quad({x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {x0, y, z0}, s);
}

// A rectangle on a wall whose outward normal is `n` (horizontal), centred at `c`.
void WallQuad(MeshBuilder& b, const Vec3& c, const Vec3& n, float w, float h, const Surface& s) {
    Vec3 up{0, 1, 0};
    // With n = (0, 0, 1) this is (1, 0, 0): a to bb runs along it and bb to cc goes up, so the
    // face looks along n.
    Vec3 t{n.z, 0, -n.x};  // up x n
    Vec3 a = c - t * (w * 0.5f) - up * (h * 0.5f);
    Vec3 bb = c + t * (w * 0.5f) - up * (h * 0.5f);
    Vec3 cc = c + t * (w * 0.5f) + up * (h * 0.5f);
    Vec3 d = c - t * (w * 0.5f) + up * (h * 0.5f);
    b.Quad(a, bb, cc, d, s);
}

Surface Darker(const Color& c, float k) {
    return engine::Fixed({c.r * k, c.g * k, c.b * k, 1});
}

}  // namespace

// Advances the shared state with every call and returns a number from 0 up to, but not including,
// 1. The state must not be 0, since shifts and xors of 0 give 0 again; Awake sees to that.
float CityGrid::Random() {
    // xorshift64*: the city's own sequence, so nothing else that draws numbers changes it.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    // The top 24 bits of the 64-bit product, divided by 2^24. A float holds 24 bits exactly, so
    // nothing rounds up to 1.
    return static_cast<float>((rng_ * 2685821657736338717ull) >> 40) / static_cast<float>(1 << 24);
}

// Both ends are included: for 0 to 3 a draw of 0.8 gives 0.8 * 4 = 3.2, so 3. An empty or
// single-value range returns lo without drawing, so widening such a range also shifts the draws
// that follow.
int CityGrid::RandomInt(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::min(hi, lo + static_cast<int>(Random() * static_cast<float>(hi - lo + 1)));
}

// Blocks lie between neighbouring roads, so 3 roads one way and 4 the other enclose 2 * 3 = 6; a
// single road either way encloses none.
int CityGrid::blockCount() const {
    int nx = static_cast<int>(roadsX.size()), nz = static_cast<int>(roadsZ.size());
    return nx > 1 && nz > 1 ? (nx - 1) * (nz - 1) : 0;
}

// Counts the visible meshes and leaves out the shadow outlines. It is 0 until Place has filled the
// list.
size_t CityGrid::triangleCount() const {
    size_t n = 0;
    for (auto& m : meshes_) n += m->data().triangleCount();
    return n;
}

// Finds the builder of the cell holding a point, opening it on first use. With minX_ = -100 and a
// cell of 40, x = 30 falls in column 3 (130 / 40 = 3.25); points outside go to the border cells.
// Opening a cell can move the list in memory, so a returned reference is good only until another
// cell is opened.
MeshBuilder& CityGrid::At(float x, float z) {
    int cx = std::clamp(static_cast<int>((x - minX_) / cell), 0, cellsX_ - 1);
    int cz = std::clamp(static_cast<int>((z - minZ_) / cell), 0, cellsZ_ - 1);
    int& slot = cellOf_[static_cast<size_t>(cz * cellsX_ + cx)];
    // The three lists grow together, so one slot number fits the cell's mesh, its shadow outline
    // and its solids.
    if (slot < 0) {
        slot = static_cast<int>(builders_.size());
        builders_.emplace_back();
        casters_.emplace_back();
        solids_.emplace_back();
    }
    return builders_[static_cast<size_t>(slot)];
}

// The slot is the distance of the returned builder from the start of the list. At has opened the
// cell by then, so the shadow builder exists too.
MeshBuilder& CityGrid::CasterAt(float x, float z) {
    const MeshBuilder& seen = At(x, z);
    return casters_[static_cast<size_t>(&seen - builders_.data())];
}

// Only notes the box; Place makes the object. Kept plans can then create their colliders without
// laying the city again.
void CityGrid::Collider(const Vec3& centre, const Vec3& size, const char* name) {
    boxes_.push_back({centre, size, name});
}

// Writes down every setting the city is built from, for comparison with the kept plan. A new field
// that affects the geometry has to be added here, or a reload would place the old city despite the
// change.
std::string CityGrid::Key() const {
    std::ostringstream k;
    // Nine significant digits are enough to tell any two different floats apart.
    k.precision(9);
    auto list = [&](const auto& v) {
        // The brackets mark where a list ends, so a value moved from one list to the next gives
        // another key.
        k << '[';
        for (auto x : v) k << x << ',';
        k << ']';
    };
    k << seed << ';';
    list(roadsX);
    list(roadsZ);
    k << roadWidth << ';' << laneWidth << ';' << pavement << ';' << kerbHeight << ';' << minBuildings
      << ';' << maxBuildings << ';' << minFloors << ';' << maxFloors << ';' << floorHeight << ';';
    list(parks);
    list(parkingLots);
    list(bayRows);
    k << bayWidth << ';' << bayDepth << ';' << lampSpacing << ';' << treeSpacing << ';'
      << crossingOffset << ';' << cell << ';' << groundSize;
    return k.str();
}

// Creates the child objects for a plan, whether just built or kept from before. The plan stays in
// use for later reloads, so it is read and not changed, and its meshes are shared with the
// renderers.
void CityGrid::Place(const Plan& plan) {
    // The plan's meshes, casters and solids run in step: index n means the same cell in all three.
    for (size_t n = 0; n < plan.meshes.size(); ++n) {
        engine::GameObject* o = engine().CreateObject("Cell" + std::to_string(n), &gameObject());
        auto* r = o->AddComponent<engine::MeshRenderer>();
        r->generated = plan.meshes[n];
        // The sun's shadow map takes only what stands up from the street: the asphalt, the
        // pavements and the marks on them cast nothing anyone could see.
        r->simpler = plan.casters[n];
        r->castShadows = plan.casters[n] != nullptr;
        // The buildings' blocks, for the renderer to leave out what they hide.
        r->solids = plan.solids[n];
    }
    for (const Box& b : plan.boxes) {
        engine::GameObject* o = engine().CreateObject(b.name, &gameObject());
        o->transform.localPosition = b.centre;
        o->AddComponent<physics::BoxCollider>()->size = b.size;
    }
    // Taken from the plan because with a kept one nothing was built in this object, and its own
    // counts would still be empty.
    meshes_ = plan.meshes;
    colliders_ = static_cast<int>(plan.boxes.size());
    buildings_ = plan.buildings;
}

void CityGrid::Awake() {
    if (built_) return;
    built_ = true;
    // The seed goes through unsigned before it is widened, so a negative one fills just the low 32
    // bits: -1 becomes 0xffffffff.
    rng_ = 0x9e3779b97f4a7c15ull ^ (static_cast<std::uint64_t>(static_cast<unsigned>(seed)) * 0x100000001b3ull);
    if (rng_ == 0) rng_ = 1;
    // Later steps need ascending order: front and back are taken as the outer roads, neighbours
    // bound a block, and block numbers follow the sorted roads. Sorting before Key also gives the
    // same key to the same roads listed in another order.
    std::sort(roadsX.begin(), roadsX.end());
    std::sort(roadsZ.begin(), roadsZ.end());
    // The lower limit on the cell matters beyond the mesh count: the laying loops advance by a
    // cell or half of one and would not end with a step of 0. One road each way is enough, and
    // gives a junction without blocks.
    if (roadsX.empty() || roadsZ.empty() || cell < 5 || roadWidth <= 0) {
        engine().log().Warning("CityGrid: " + gameObject().Path() +
                               ": needs a road each way, a road width and a cell of 5 m or more");
        return;
    }
    // The last city built, kept for the process: a reload places it again.
    static std::string lastKey;
    static std::shared_ptr<const Plan> last;
    // The initialiser of a static runs once, so the callback that empties the kept city is handed
    // over a single time, however many grids wake. The comma expression is there to give the
    // static a value.
    static const bool forgettable = (engine::KeepsForProcess([] {
                                         lastKey.clear();
                                         last.reset();
                                     }),
                                     true);
    (void)forgettable;
    std::string key = Key();
    // One plan is kept, so a grid with other settings replaces it.
    if (last && key == lastKey) {
        Place(*last);
        return;
    }
    // Half the road, the outer pavement and 10 m to spare, so the cells reach past the streets
    // even without grass.
    float margin = roadWidth * 0.5f + pavement + 10;
    float g = std::max(groundSize, 0.0f) * 0.5f;
    minX_ = std::min(roadsX.front() - margin, -g);
    minZ_ = std::min(roadsZ.front() - margin, -g);
    // From -100 to 100 with a cell of 40 this gives 200 / 40 + 1 = 6 columns. The limit of 64
    // loses nothing: At puts what lies beyond into the last column.
    cellsX_ = std::min(64, static_cast<int>((std::max(roadsX.back() + margin, g) - minX_) / cell) + 1);
    cellsZ_ = std::min(64, static_cast<int>((std::max(roadsZ.back() + margin, g) - minZ_) / cell) + 1);
    // -1 marks a cell nothing has been laid in yet; At opens it when needed.
    cellOf_.assign(static_cast<size_t>(cellsX_ * cellsZ_), -1);

    BuildRoads();
    int nx = static_cast<int>(roadsX.size());
    float hw = roadWidth * 0.5f;
    // Blocks are numbered along x first: with 4 roads in roadsX a row has 3 blocks, so j = 1, i =
    // 2 is block 5. Parks and parkingLots use these numbers. The corners passed on are the road
    // edges.
    for (size_t j = 0; j + 1 < roadsZ.size(); ++j)
        for (size_t i = 0; i + 1 < roadsX.size(); ++i)
            BuildBlock(static_cast<int>(j) * (nx - 1) + static_cast<int>(i), roadsX[i] + hw,
                       roadsZ[j] + hw, roadsX[i + 1] - hw, roadsZ[j + 1] - hw);
    // The ground is laid without a gap over the streets and blocks (and out to the grass's edge
    // when there is grass): under it all is solid, so the renderer leaves out what lies below and
    // the sky starts where the ground and the buildings stop. Every cell carries it (the renderer
    // takes it once), so it counts whichever of them are drawn.
    const engine::MeshRenderer::Solid ground{
        {g > 0 ? -g : roadsX.front() - hw - pavement, -1, g > 0 ? -g : roadsZ.front() - hw - pavement},
        {g > 0 ? g : roadsX.back() + hw + pavement, 0, g > 0 ? g : roadsZ.back() + hw + pavement}};
    // Done after the streets and blocks, because a cell gets its list of solids when At first
    // opens it.
    for (auto& cellSolids : solids_) cellSolids.push_back(ground);
    auto plan = std::make_shared<Plan>();
    for (size_t i = 0; i < builders_.size(); ++i) {
        // A skipped cell is left out of all three lists, which keeps them in step for Place.
        if (builders_[i].empty()) continue;
        plan->meshes.push_back(builders_[i].Build());
        plan->casters.push_back(casters_[i].empty() ? nullptr : casters_[i].Build());
        plan->solids.push_back(std::move(solids_[i]));
    }
    plan->boxes = std::move(boxes_);
    plan->buildings = buildings_;
    // The plan now holds the results. The slot table goes together with the builders, as its
    // numbers would point at nothing without them.
    builders_.clear();
    casters_.clear();
    solids_.clear();
    cellOf_.clear();
    boxes_.clear();
    // Key and plan change together; the key alone decides whether the plan may be used again.
    lastKey = key;
    last = plan;
    Place(*plan);
}

void CityGrid::BuildRoads() {
    float hw = roadWidth * 0.5f;
    const float x0 = roadsX.front() - hw, x1 = roadsX.back() + hw;
    const float z0 = roadsZ.front() - hw, z1 = roadsZ.back() + hw;
    size_t nx = roadsX.size(), nz = roadsZ.size();
    // Measured from the junction's centre. With a 12 m road and no offset the crossing runs from
    // 6.5 to 9.5 and the stop line begins at 10.
    float zebraStart = hw + 0.5f + crossingOffset, zebraLength = 3;
    float stopAt = zebraStart + zebraLength + 0.5f;

    // Junction squares, with zebra crossings on every arm and stop lines on the arms of
    // junctions where three or more roads meet (the ones with traffic lights).
    for (size_t i = 0; i < nx; ++i)
        for (size_t j = 0; j < nz; ++j) {
            float X = roadsX[i], Z = roadsZ[j];
            Flat(At(X, Z), X - hw, Z - hw, X + hw, Z + hw, kRoadY, kJunction);
            bool arms[4] = {j + 1 < nz, j > 0, i + 1 < nx, i > 0};  // north, south, east, west
            // With two or more roads each way a corner junction counts 2 arms, one on the edge 3
            // and an inner one 4, so the corners get no stop lines.
            int armCount = arms[0] + arms[1] + arms[2] + arms[3];
            for (int a = 0; a < 4; ++a) {
                if (!arms[a]) continue;
                // Along the arm (d) and across it (c).
                Vec3 d = a == 0 ? Vec3{0, 0, 1} : a == 1 ? Vec3{0, 0, -1} : a == 2 ? Vec3{1, 0, 0} : Vec3{-1, 0, 0};
                // Points to the right when looking out along the arm: north (0, 0, 1) gives (1, 0,
                // 0), which is east.
                Vec3 c{d.z, 0, -d.x};
                // All marks of an arm go into the one cell found 3 m out from the junction's edge,
                // even if they cross into the next.
                MeshBuilder& b = At(X + d.x * (hw + 3), Z + d.z * (hw + 3));
                // Stripes half a metre wide with gaps as wide. For hw = 6 they start at -5.4, -4.4
                // and so on up to 4.6, which makes 11.
                for (float w = -hw + 0.6f; w + 0.5f <= hw - 0.3f; w += 1.0f) {
                    Vec3 p0 = Vec3{X, 0, Z} + d * zebraStart + c * w;
                    Vec3 p1 = p0 + d * zebraLength + c * 0.5f;
                    // On the south and west arms d points to lower coordinates, so the corners are
                    // sorted to keep the stripe facing up.
                    Flat(b, std::min(p0.x, p1.x), std::min(p0.z, p1.z), std::max(p0.x, p1.x),
                         std::max(p0.z, p1.z), kMarkY, kLine);
                }
                if (armCount >= 3) {
                    // Traffic keeps right: it arrives on the arm's left half, seen from the
                    // junction looking out.
                    Vec3 p0 = Vec3{X, 0, Z} + d * stopAt;
                    // From the road's middle to 0.3 m short of its edge, so the half that leaves
                    // the junction has no stop line.
                    Vec3 p1 = p0 + d * 0.45f - c * (hw - 0.3f);
                    Flat(b, std::min(p0.x, p1.x), std::min(p0.z, p1.z), std::max(p0.x, p1.x),
                         std::max(p0.z, p1.z), kMarkY, kLine);
                }
            }
        }

    // Stretches between junctions: asphalt, a double centre line, dashed lane lines, edge lines.
    auto stretch = [&](bool alongZ, float fixed, float from, float to) {
        // Pieces of at most half a cell, each put in the cell its middle lies in. The 0.01 keeps
        // rounding from adding a sliver at the end.
        for (float s = from; s < to - 0.01f; s += cell * 0.5f) {
            float e = std::min(to, s + cell * 0.5f);
            float mid = (s + e) * 0.5f;
            MeshBuilder& b = alongZ ? At(fixed, mid) : At(mid, fixed);
            // Across is an offset from the road's middle, along is a world coordinate; one set of
            // measures then serves both road directions.
            auto rect = [&](float across0, float across1, float along0, float along1, float y,
                            const Surface& surf) {
                if (alongZ)
                    Flat(b, fixed + across0, along0, fixed + across1, along1, y, surf);
                else
                    Flat(b, along0, fixed + across0, along1, fixed + across1, y, surf);
            };
            rect(-hw, hw, s, e, kRoadY, kAsphalt);
            float markFrom = s, markTo = e;
            // The stretch starts at the junction's edge while stopAt counts from its centre, hence
            // the hw. With hw = 6 and stopAt = 10 the lines begin 4.6 m in, 0.15 m past the 0.45 m
            // stop line.
            if (s == from) markFrom += stopAt - hw + 0.6f;
            if (e == to) markTo -= stopAt - hw + 0.6f;
            // Nothing is left for marks on a piece shorter than what the crossings take; its
            // asphalt is already laid.
            if (markTo <= markFrom) continue;
            for (float side : {-0.13f, 0.13f})
                rect(side - 0.07f, side + 0.07f, markFrom, markTo, kMarkY, kLine);
            for (float edge : {-hw + 0.35f, hw - 0.35f})
                rect(edge - 0.07f, edge + 0.07f, markFrom, markTo, kMarkY, kLine);
            // Lines go on both sides of the middle: lanes of 3 m on a 12 m road give lines at -3
            // and 3, and the next at 6 is past the limit of 5.
            for (float lane = laneWidth; lane < hw - 1; lane += laneWidth)
                for (float side : {-lane, lane}) {
                    // Dashes start at world multiples of 9, so their rhythm does not depend on
                    // where the pieces are cut. Marks from 20 to 50 get dashes at 27, 36 and 45;
                    // one that would run past the end is dropped.
                    float dash0 = std::ceil(markFrom / 9.0f) * 9.0f;
                    for (float dsh = dash0; dsh + 3 <= markTo; dsh += 9.0f)
                        rect(side - 0.06f, side + 0.06f, dsh, dsh + 3, kMarkY, kLine);
                }
        }
    };
    for (size_t i = 0; i < nx; ++i)
        for (size_t j = 0; j + 1 < nz; ++j) stretch(true, roadsX[i], roadsZ[j] + hw, roadsZ[j + 1] - hw);
    for (size_t j = 0; j < nz; ++j)
        for (size_t i = 0; i + 1 < nx; ++i) stretch(false, roadsZ[j], roadsX[i] + hw, roadsX[i + 1] - hw);

    // Grass round the outside, square by square.
    float p = pavement;
    if (groundSize > 0) {
        float g = groundSize * 0.5f;
        // Two strips over the full width and two between them, so no grass is laid twice. Where
        // the streets reach past the grass a strip ends before it starts, and the loops lay
        // nothing.
        const float strips[4][4] = {{-g, -g, g, z0 - p},
                                    {-g, z1 + p, g, g},
                                    {-g, z0 - p, x0 - p, z1 + p},
                                    {x1 + p, z0 - p, g, z1 + p}};
        for (const auto& st : strips)
            for (float x = st[0]; x < st[2] - 0.01f; x += cell)
                for (float z = st[1]; z < st[3] - 0.01f; z += cell) {
                    float ex = std::min(st[2], x + cell), ez = std::min(st[3], z + cell);
                    Flat(At((x + ex) * 0.5f, (z + ez) * 0.5f), x, z, ex, ez, 0, kGrass);
                }
    }
    // The pavement round the outside of the grid, with lamps facing the road.
    struct Side {
        float ax, az, bx, bz;
        Vec3 toRoad;
    };
    // The first two sides run on past the road by the pavement's width and take the corners; the
    // other two fit between them.
    const Side sides[] = {{x0 - p, z0 - p, x1 + p, z0, {0, 0, 1}},
                          {x0 - p, z1, x1 + p, z1 + p, {0, 0, -1}},
                          {x0 - p, z0, x0, z1, {1, 0, 0}},
                          {x1, z0, x1 + p, z1, {-1, 0, 0}}};
    for (const Side& sd : sides) {
        bool alongX = sd.bx - sd.ax > sd.bz - sd.az;
        float len = alongX ? sd.bx - sd.ax : sd.bz - sd.az;
        for (float s = 0; s < len; s += cell * 0.5f) {
            float e = std::min(len, s + cell * 0.5f);
            float ax = alongX ? sd.ax + s : sd.ax, bx = alongX ? sd.ax + e : sd.bx;
            float az = alongX ? sd.az : sd.az + s, bz = alongX ? sd.bz : sd.az + e;
            MeshBuilder& b = At((ax + bx) * 0.5f, (az + bz) * 0.5f);
            b.Box({(ax + bx) * 0.5f, kerbHeight * 0.5f, (az + bz) * 0.5f},
                  {bx - ax, kerbHeight, bz - az}, kPavement);
        }
        Vec3 centre{(sd.ax + sd.bx) * 0.5f, 0, (sd.az + sd.bz) * 0.5f};
        Vec3 along = alongX ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        // 0.6 m in from the road's edge: with a pavement of 3 m that is 0.9 m from its middle.
        Vec3 kerbLine = centre + sd.toRoad * (p * 0.5f - 0.6f);
        // Starts half a spacing from the end: 100 m with lamps every 30 m puts them at -35, -5 and
        // 25 from the middle.
        for (float s = -len * 0.5f + lampSpacing * 0.5f; s < len * 0.5f; s += lampSpacing) {
            Vec3 at = kerbLine + along * s;
            Lamp(at.x, at.z, sd.toRoad);
        }
        // Centred on the ground at twice the kerb's height, so its top is level with the pavement
        // and the lower half is underground.
        Collider({centre.x, 0, centre.z},
                 {alongX ? len : p, kerbHeight * 2, alongX ? p : len}, "Pavement");
    }
}

// Builds one block between the road edges given. Where the inside would be under 4 m either way it
// lays nothing at all, neither pavement nor collider, and draws no random numbers.
void CityGrid::BuildBlock(int index, float x0, float z0, float x1, float z1) {
    if (x1 - x0 < 2 * pavement + 4 || z1 - z0 < 2 * pavement + 4) return;
    float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
    // The raised block: a pavement all round, kerb stones on its edge. The ground inside the
    // pavement is laid by what stands there (round the buildings, a park's grass, a car park's
    // asphalt), so nothing is drawn twice; the pavement reaches a little under it so no seam opens.
    const float p = pavement, under = kTuck;
    const float ring[4][4] = {{x0, z0, x1, z0 + p + under},
                              {x0, z1 - p - under, x1, z1},
                              {x0, z0 + p, x0 + p + under, z1 - p},
                              {x1 - p - under, z0 + p, x1, z1 - p}};
    for (const auto& st : ring) {
        const bool alongX = st[2] - st[0] > st[3] - st[1];
        const float from = alongX ? st[0] : st[1], to = alongX ? st[2] : st[3];
        for (float s = from; s < to - 0.01f; s += cell * 0.5f) {
            const float e = std::min(to, s + cell * 0.5f);
            const float ax = alongX ? s : st[0], bx = alongX ? e : st[2];
            const float az = alongX ? st[1] : s, bz = alongX ? st[3] : e;
            Flat(At((ax + bx) * 0.5f, (az + bz) * 0.5f), ax, az, bx, bz, kerbHeight, kPavement);
        }
    }
    // The stones stand 2 cm above the pavement that runs on beneath them, so their tops do not
    // share a plane.
    const float k = 0.25f;
    for (float x = x0; x < x1 - 0.01f; x += cell * 0.5f) {
        float ex = std::min(x1, x + cell * 0.5f);
        for (float z : {z0 + k * 0.5f, z1 - k * 0.5f})
            At((x + ex) * 0.5f, z).Box({(x + ex) * 0.5f, (kerbHeight + 0.02f) * 0.5f, z},
                                       {ex - x, kerbHeight + 0.02f, k}, kKerb);
    }
    for (float z = z0; z < z1 - 0.01f; z += cell * 0.5f) {
        float ez = std::min(z1, z + cell * 0.5f);
        for (float x : {x0 + k * 0.5f, x1 - k * 0.5f})
            At(x, (z + ez) * 0.5f).Box({x, (kerbHeight + 0.02f) * 0.5f, (z + ez) * 0.5f},
                                       {k, kerbHeight + 0.02f, ez - z}, kKerb);
    }
    // One box carries the whole block, with its top at the pavement's height; the park or car park
    // inside adds no collider of its own.
    Collider({cx, 0, cz}, {x1 - x0, kerbHeight * 2, z1 - z0}, "Pavement");

    // Lamps every `lampSpacing` and trees between them, along all four sides.
    struct Side {
        Vec3 from, to, toRoad;
    };
    const float in = 0.6f;
    const Side sides[] = {{{x0, 0, z0 + in}, {x1, 0, z0 + in}, {0, 0, -1}},
                          {{x0, 0, z1 - in}, {x1, 0, z1 - in}, {0, 0, 1}},
                          {{x0 + in, 0, z0}, {x0 + in, 0, z1}, {-1, 0, 0}},
                          {{x1 - in, 0, z0}, {x1 - in, 0, z1}, {1, 0, 0}}};
    for (const Side& sd : sides) {
        Vec3 dir = sd.to - sd.from;
        float len = dir.Length();
        dir = dir * (1 / len);
        // 8 m stay free at each end and the lamps spread evenly between. For 90 m and a spacing of
        // 30, 74 / 30 + 1 gives 3 lamps, 37 m apart, at 8, 45 and 82. A single lamp stands in the
        // middle.
        int lamps = std::max(1, static_cast<int>((len - 16) / lampSpacing) + 1);
        float step = lamps > 1 ? (len - 16) / static_cast<float>(lamps - 1) : 0;
        for (int l = 0; l < lamps; ++l) {
            Vec3 at = sd.from + dir * (lamps > 1 ? 8 + step * static_cast<float>(l) : len * 0.5f);
            Lamp(at.x, at.z, sd.toRoad);
        }
        // The lamps' line is already 0.6 m in, so this moves on to the middle of the pavement: 1.4
        // m further for one 4 m wide.
        Vec3 treeLine = sd.from - sd.toRoad * (pavement * 0.5f - in);
        for (float s = 10; s < len - 10; s += treeSpacing) {
            // Leaves about three places in ten empty. The draw comes before the lamp test, so a
            // place near a lamp uses a number as well.
            if (Random() < 0.3f) continue;
            // Not on a lamp.
            float nearest = 1e9f;
            // Works out the lamp positions again by the formula used to place them; the two must
            // change together.
            for (int l = 0; l < lamps; ++l)
                nearest = std::min(nearest, std::fabs(s - (lamps > 1 ? 8 + step * static_cast<float>(l) : len * 0.5f)));
            if (nearest < 2.5f) continue;
            Vec3 at = treeLine + dir * s;
            Tree(at.x, at.z, 0.8f + 0.4f * Random());
        }
    }

    float ix0 = x0 + pavement, iz0 = z0 + pavement, ix1 = x1 - pavement, iz1 = z1 - pavement;
    // A block listed both as car park and as park becomes a car park.
    if (std::find(parkingLots.begin(), parkingLots.end(), index) != parkingLots.end())
        BuildParking(ix0, iz0, ix1, iz1);
    else if (std::find(parks.begin(), parks.end(), index) != parks.end())
        BuildPark(ix0, iz0, ix1, iz1);
    else
        BuildBuildings(ix0, iz0, ix1, iz1);
}

void CityGrid::BuildBuildings(float x0, float z0, float x1, float z1) {
    struct Lot {
        float x0, z0, x1, z1;
    };
    std::vector<Lot> lots{{x0, z0, x1, z1}};
    // The number aimed for; there are fewer buildings when the lots get too small to split.
    int want = RandomInt(std::max(1, minBuildings), std::max(minBuildings, maxBuildings));
    const float minSide = 16;
    while (static_cast<int>(lots.size()) < want) {
        // Split the largest lot across its longer side.
        size_t big = 0;
        for (size_t i = 1; i < lots.size(); ++i)
            if ((lots[i].x1 - lots[i].x0) * (lots[i].z1 - lots[i].z0) >
                (lots[big].x1 - lots[big].x0) * (lots[big].z1 - lots[big].z0))
                big = i;
        Lot l = lots[big];
        float w = l.x1 - l.x0, d = l.z1 - l.z0;
        float along = std::max(w, d);
        // Both halves need 16 m, so below 32 m the splitting ends, even if a lot of smaller area
        // is longer.
        if (along < 2 * minSide) break;
        // The cut falls between 30 and 70 percent of the spare length: a side of 60 is cut between
        // 24.4 and 35.6, which leaves at least 16 on both sides.
        float cut = minSide + (along - 2 * minSide) * (0.3f + 0.4f * Random());
        Lot a = l, b = l;
        if (w >= d)
            a.x1 = b.x0 = l.x0 + cut;
        else
            a.z1 = b.z0 = l.z0 + cut;
        lots[big] = a;
        lots.push_back(b);
    }
    for (const Lot& l : lots) {
        float gap = 1.2f + 1.5f * Random();
        int floors = RandomInt(std::max(1, minFloors), std::max(minFloors, maxFloors));
        // The pavement round the building, from the lot's edges (and a little past them, under
        // the block's pavement and the next lot's) to a little inside its walls.
        const float o = kTuck, in = gap + kTuck * 3;
        const bool built = BuildBuilding(l.x0 + gap, l.z0 + gap, l.x1 - gap, l.z1 - gap, floors);
        // The lot and its building have the same centre, so this is the building's cell. It is
        // fetched after the building, when no earlier reference is still in use.
        MeshBuilder& ground = At((l.x0 + l.x1) * 0.5f, (l.z0 + l.z1) * 0.5f);
        if (built) {
            const float bx0 = l.x0 + in, bz0 = l.z0 + in, bx1 = l.x1 - in, bz1 = l.z1 - in;
            Flat(ground, l.x0 - o, l.z0 - o, l.x1 + o, bz0, kerbHeight, kPavement);
            Flat(ground, l.x0 - o, bz1, l.x1 + o, l.z1 + o, kerbHeight, kPavement);
            Flat(ground, l.x0 - o, bz0, bx0, bz1, kerbHeight, kPavement);
            Flat(ground, bx1, bz0, l.x1 + o, bz1, kerbHeight, kPavement);
        } else {
            Flat(ground, l.x0 - o, l.z0 - o, l.x1 + o, l.z1 + o, kerbHeight, kPavement);
        }
    }
}

bool CityGrid::BuildBuilding(float x0, float z0, float x1, float z1, int floors) {
    // Too narrow for a building: nothing is laid or drawn, and the caller paves the whole lot
    // instead.
    if (x1 - x0 < 4 || z1 - z0 < 4) return false;
    ++buildings_;
    Color wall = Hex(kPastels[RandomInt(0, static_cast<int>(std::size(kPastels)) - 1)]);
    float h = static_cast<float>(floors) * floorHeight;
    float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f, w = x1 - x0, d = z1 - z0;
    float base = kerbHeight;
    // The whole building goes into the cell of its centre, even where it reaches into others.
    // CasterAt asks for the same cell and opens none, so b stays valid.
    MeshBuilder& b = At(cx, cz);
    MeshBuilder& shadow = CasterAt(cx, cz);
    const float bevel = 0.15f;
    Twice(b, shadow, [&](MeshBuilder& m) { m.Box({cx, base + h * 0.5f, cz}, {w, h, d}, engine::Fixed(wall), bevel); });
    // Inside its cut-back edges the block is solid all through.
    solids_[static_cast<size_t>(&b - builders_.data())].push_back(
        {{x0 + bevel, base + bevel, z0 + bevel}, {x1 - bevel, base + h - bevel, z1 - bevel}});
    // Roof edge and a few boxes on the roof. The edge stands 0.15 m out all round: of its
    // underside only a band round the walls is laid (reaching in past their bevel), the rest
    // would lie on the roof where nothing sees it. Its faces overlap a centimetre at the edges,
    // so no hairline of sky shows between them.
    Surface trim = Darker(wall, 0.78f);
    // The side faces are 0.62 m high and centred 0.29 m above rim0, so they end level with rim1
    // and hang 2 cm below the underside.
    const float o = 0.15f, rim0 = base + h, rim1 = base + h + 0.6f, lap = 0.01f, in = 0.4f;
    Flat(b, x0 - o - lap, z0 - o - lap, x1 + o + lap, z1 + o + lap, rim1, trim);
    for (const Vec3& n : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{-1, 0, 0}})
        WallQuad(b, {cx + n.x * (w * 0.5f + o), (rim0 + rim1) * 0.5f - lap, cz + n.z * (d * 0.5f + o)}, n,
                 (n.x != 0 ? d : w) + 2 * (o + lap), rim1 - rim0 + 2 * lap, trim);
    Underside(b, x0 - o - lap, z0 - o - lap, x1 + o + lap, z0 + in, rim0, trim);
    Underside(b, x0 - o - lap, z1 - in, x1 + o + lap, z1 + o + lap, rim0, trim);
    Underside(b, x0 - o - lap, z0, x0 + in, z1, rim0, trim);
    Underside(b, x1 - in, z0, x1 + o + lap, z1, rim0, trim);
    // For the shadow one closed box does the work of the separate faces, with the same 0.6 m
    // height and 0.15 m overhang.
    shadow.Box({cx, base + h + 0.3f, cz}, {w + 0.3f, 0.6f, d + 0.3f}, trim);
    int boxes = RandomInt(0, 3);
    for (int i = 0; i < boxes; ++i) {
        float bw = 1.5f + 2.5f * Random(), bd = 1.5f + 2.5f * Random(), bh = 1 + 1.5f * Random();
        // Keeps a metre free at the edges: a 3 m box on a 20 m roof has its centre between 2.5 and
        // 17.5 m from x0.
        float bx = x0 + bw * 0.5f + 1 + (w - bw - 2) * Random();
        float bz = z0 + bd * 0.5f + 1 + (d - bd - 2) * Random();
        Twice(b, shadow, [&](MeshBuilder& m) { m.Box({bx, base + h + bh * 0.5f, bz}, {bw, bh, bd}, kRoofBox); });
    }
    // Shop windows on the ground floor, then a band of windows on every floor above, and a
    // darker stripe between floors.
    struct Face {
        Vec3 n;
        float len;
        Vec3 centre;
    };
    const Face faces[] = {{{0, 0, 1}, w, {cx, 0, z1}},
                          {{0, 0, -1}, w, {cx, 0, z0}},
                          {{1, 0, 0}, d, {x1, 0, cz}},
                          {{-1, 0, 0}, d, {x0, 0, cz}}};
    Surface band = Darker(wall, 0.88f);
    for (const Face& f : faces) {
        Vec3 t{f.n.z, 0, -f.n.x};
        // 4 cm in front of the wall, so glass and stripes do not share its plane. They go into the
        // visible mesh alone, since flat on the wall they add nothing to the shadow.
        Vec3 surface = f.centre + f.n * 0.04f;
        WallQuad(b, surface + Vec3{0, base + 1.5f, 0}, f.n, f.len - 2, 2.0f, kShopGlass);
        // A 20 m wall gives 18.5 / 3.2, so 5 windows, which then spread to a pitch of 3.7 m; a 4 m
        // wall still gets one.
        int count = std::max(1, static_cast<int>((f.len - 1.5f) / 3.2f));
        float pitch = (f.len - 1.5f) / static_cast<float>(count);
        // Starts at 1 because the ground floor has the shop window; a building of one floor gets
        // no stripes.
        for (int fl = 1; fl < floors; ++fl) {
            float y = base + static_cast<float>(fl) * floorHeight;
            WallQuad(b, surface + Vec3{0, y + 0.1f, 0}, f.n, f.len - 0.2f, 0.2f, band);
            for (int k = 0; k < count; ++k) {
                // The row is centred on the wall: with 5 windows on 20 m the first is at -7.4 and
                // the last at 7.4.
                float along = -f.len * 0.5f + 0.75f + pitch * (static_cast<float>(k) + 0.5f);
                WallQuad(b, surface + t * along + Vec3{0, y + 1.55f, 0}, f.n, std::min(1.6f, pitch - 0.8f),
                         1.5f, kGlass);
            }
        }
    }
    Collider({cx, base + h * 0.5f, cz}, {w, h, d}, "Building");
    return true;
}

void CityGrid::BuildPark(float x0, float z0, float x1, float z1) {
    float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
    // A centimetre above the pavement that reaches in under the grass along the edge.
    float y = kerbHeight + 0.01f;
    for (float x = x0; x < x1 - 0.01f; x += cell * 0.5f)
        for (float z = z0; z < z1 - 0.01f; z += cell * 0.5f) {
            float ex = std::min(x1, x + cell * 0.5f), ez = std::min(z1, z + cell * 0.5f);
            Flat(At((x + ex) * 0.5f, (z + ez) * 0.5f), x, z, ex, ez, y, kGrass);
        }
    // Two paths crossing in the middle.
    Flat(At(cx, cz), cx - 1.5f, z0, cx + 1.5f, z1, y + 0.005f, kPavement);
    Flat(At(cx, cz), x0, cz - 1.5f, x1, cz + 1.5f, y + 0.005f, kPavement);
    std::vector<Vec3> placed;
    // The limit on tries ends the search in a park too small for 40 trees. A rejected place uses
    // two numbers, a planted tree four: x, z, its size and its leaves.
    for (int tries = 0; tries < 200 && placed.size() < 40; ++tries) {
        float x = x0 + 2 + (x1 - x0 - 4) * Random(), z = z0 + 2 + (z1 - z0 - 4) * Random();
        // The paths reach 1.5 m from the middle, so trunks stay at least 2 m off them.
        if (std::fabs(x - cx) < 3.5f || std::fabs(z - cz) < 3.5f) continue;
        bool clear = true;
        for (const Vec3& p : placed)
            if (Distance(p, {x, 0, z}) < 6) clear = false;
        if (!clear) continue;
        placed.push_back({x, 0, z});
        Tree(x, z, 0.9f + 0.6f * Random());
    }
}

void CityGrid::BuildParking(float x0, float z0, float x1, float z1) {
    float y = kerbHeight + 0.01f;
    for (float x = x0; x < x1 - 0.01f; x += cell * 0.5f)
        for (float z = z0; z < z1 - 0.01f; z += cell * 0.5f) {
            float ex = std::min(x1, x + cell * 0.5f), ez = std::min(z1, z + cell * 0.5f);
            Flat(At((x + ex) * 0.5f, (z + ez) * 0.5f), x, z, ex, ez, y, kAsphalt);
        }
    float ly = y + 0.01f;
    float first = x0 + 2.5f;
    for (float row : bayRows) {
        // The rows are world z positions shared by all car parks; a row that does not fit wholly
        // into this one is passed over.
        if (row - bayDepth * 0.5f < z0 || row + bayDepth * 0.5f > z1) continue;
        // Lines bound the bays, so there is one more line than bays: from 2.5 to 47.5 with bays of
        // 2.5 m that is 19 lines for 18 bays. The 0.01 keeps rounding from dropping the last.
        for (float x = first; x <= x1 - 2.5f + 0.01f; x += bayWidth) {
            MeshBuilder& b = At(x, row);
            Flat(b, x - 0.06f, row - bayDepth * 0.5f, x + 0.06f, row + bayDepth * 0.5f, ly, kLine);
        }
        // The back of the row.
        Flat(At((first + x1) * 0.5f, row), first, row + bayDepth * 0.5f - 0.12f,
             first + std::floor((x1 - 2.5f - first) / bayWidth) * bayWidth, row + bayDepth * 0.5f, ly, kLine);
    }
}

// Draws one number, for the leaves, and adds no collider, so a tree does not block the way.
void CityGrid::Tree(float x, float z, float scale) {
    float base = kerbHeight;
    float trunk = 1.6f * scale;
    const Surface& leaves = kLeaves[Random() < 0.5f ? 0 : 1];
    // Inside this method `cell` is the mesh builder and hides the field with the cell's size.
    MeshBuilder& cell = At(x, z);
    Twice(cell, CasterAt(x, z), [&](MeshBuilder& b) {
        b.Box({x, base + trunk * 0.5f, z}, {0.3f * scale, trunk, 0.3f * scale}, kTrunk);
        // A chunky crown of two stacked, bevelled boxes.
        float c = 2.4f * scale;
        // The lower box reaches 0.9 c above the trunk and the upper spans 0.8 c to 1.3 c, so they
        // overlap without a gap. At scale 1 the tree is 1.6 + 3.12 = 4.72 m high.
        b.Box({x, base + trunk + c * 0.45f, z}, {c, c * 0.9f, c}, leaves, 0.45f * scale);
        b.Box({x, base + trunk + c * 1.05f, z}, {c * 0.6f, c * 0.5f, c * 0.6f}, leaves, 0.25f * scale);
    });
}

// Needs toRoad to be a unit vector along x or z, as the arm's box is lengthened on the axis where
// it is not 0. Like a tree, a lamp has no collider.
void CityGrid::Lamp(float x, float z, const Vec3& toRoad) {
    float base = kerbHeight, h = 6;
    // The arm is 1.8 m long and centred 0.9 m out, so it runs from the pole's middle towards the
    // road; the head hangs near its end, 1.6 m out.
    Vec3 arm = Vec3{x, base + h - 0.1f, z} + toRoad * 0.9f;
    Vec3 head = Vec3{x, base + h - 0.25f, z} + toRoad * 1.6f;
    MeshBuilder& cell = At(x, z);
    Twice(cell, CasterAt(x, z), [&](MeshBuilder& b) {
        b.Box({x, base + h * 0.5f, z}, {0.16f, h, 0.16f}, kPole);
        b.Box(arm, {toRoad.x != 0 ? 1.8f : 0.12f, 0.12f, toRoad.z != 0 ? 1.8f : 0.12f}, kPole);
        b.Box(head, {0.5f, 0.18f, 0.5f}, kLampGlass);
    });
}

}  // namespace city
