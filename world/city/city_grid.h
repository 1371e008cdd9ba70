#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/components.h"
#include "core/math.h"
#include "core/mesh.h"
#include "core/object.h"

namespace city {

// The streets of a grid city, built when the scene loads from a few numbers: the roads' centre
// lines (`roadsX` run north-south at those x, `roadsZ` east-west at those z), their width and
// lanes, and a seed. It lays asphalt with lane lines, stop lines and zebra crossings at the
// junctions, kerbs and pavements round every block, street lamps and trees along the pavements,
// and fills each block between four roads with 2-6 buildings of varied footprint, height and
// colour with window bands, unless the block is listed as a park or a parking lot (bays of
// `bayWidth` by `bayDepth` in rows). Everything stays beside the object's own children: static
// geometry batched into one mesh per `cell`-metre square, so the city draws in a few dozen
// calls and far squares drop out of view as a whole, plus invisible box colliders for the
// buildings and the raised pavements (lamps and trees stay visual: every static collider costs
// the physics step a little, and 170 props would double it). The same seed builds the same city.
class CityGrid : public engine::Component {
public:
    int seed = 1;
    std::vector<float> roadsX{-100, 0, 100};
    std::vector<float> roadsZ{-100, 0, 100};
    float roadWidth = 14;
    float laneWidth = 3.5f;
    float pavement = 3;
    float kerbHeight = 0.15f;
    int minBuildings = 2, maxBuildings = 6;
    int minFloors = 2, maxFloors = 12;
    float floorHeight = 3;
    // Blocks by index, west to east then south to north (0 is the south-west block).
    std::vector<int> parks;
    std::vector<int> parkingLots;
    float bayWidth = 3, bayDepth = 5.5f;
    // The z of each row of bays in a parking lot (the bays run across x).
    std::vector<float> bayRows;
    float lampSpacing = 25;
    float treeSpacing = 11;
    // Where the zebra crossings start, from the junction's centre (0: at the road's edge).
    float crossingOffset = 0;
    float cell = 50;
    // > 0: grass is laid round the streets out to this square's edge (centred on the object), so
    // the ground under the city need not be drawn beneath the asphalt.
    float groundSize = 0;

    // After Awake: how many meshes, triangles and colliders the city was built from.
    int meshCount() const { return static_cast<int>(meshes_.size()); }
    size_t triangleCount() const;
    int buildingCount() const { return buildings_; }
    int colliderCount() const { return colliders_; }
    int blockCount() const;

    void Awake() override;

    // What a set of numbers builds: the meshes and the collider boxes. The last one built is kept
    // for the process, so reloading a scene (a restart, the next level) only places it again.
    struct Box {
        engine::Vec3 centre, size;
        const char* name;
    };
    struct Plan {
        std::vector<std::shared_ptr<const engine::Mesh>> meshes;
        // Per mesh, what of it casts the sun's shadow (null: nothing).
        std::vector<std::shared_ptr<const engine::Mesh>> casters;
        // Per mesh, its buildings' solid blocks (for the renderer's occlusion).
        std::vector<std::vector<engine::MeshRenderer::Solid>> solids;
        std::vector<Box> boxes;
        int buildings = 0;
    };

private:
    std::string Key() const;
    void Place(const Plan& plan);
    engine::MeshBuilder& At(float x, float z);
    // The same cell's shadow-casting outline: what stands up from the street.
    engine::MeshBuilder& CasterAt(float x, float z);
    void BuildRoads();
    void BuildBlock(int index, float x0, float z0, float x1, float z1);
    void BuildBuildings(float x0, float z0, float x1, float z1);
    // False when the lot is too small for a building (nothing was built).
    bool BuildBuilding(float x0, float z0, float x1, float z1, int floors);
    void BuildPark(float x0, float z0, float x1, float z1);
    void BuildParking(float x0, float z0, float x1, float z1);
    void Tree(float x, float z, float scale);
    void Lamp(float x, float z, const engine::Vec3& toRoad);
    void Collider(const engine::Vec3& centre, const engine::Vec3& size, const char* name);
    float Random();  // 0..1
    int RandomInt(int lo, int hi);  // lo..hi inclusive

    std::vector<engine::MeshBuilder> builders_, casters_;
    std::vector<std::vector<engine::MeshRenderer::Solid>> solids_;
    std::vector<int> cellOf_;  // builder index per cell, -1 for none yet
    int cellsX_ = 0, cellsZ_ = 0;
    float minX_ = 0, minZ_ = 0;
    std::vector<std::shared_ptr<const engine::Mesh>> meshes_;
    std::vector<Box> boxes_;
    std::uint64_t rng_ = 0;
    int buildings_ = 0, colliders_ = 0;
    bool built_ = false;
};

}  // namespace city
