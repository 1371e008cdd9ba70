#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "servers/physics/pose.h"
#include "servers/physics/register.h"
#include "tests/physics/physics_fixture.h"

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using physics::Rigidbody;
using physics_test::PhysicsTest;
using physics_test::TriggerProbe;

namespace {

// Moves its object at a constant velocity in Update (frame-rate scaled), like game logic does.
class Mover : public engine::Component {
public:
    Vec3 velocity;
    // Sets the transform directly instead of giving a body a velocity. At 4 units per second and
    // 60 frames per second that is about 0.067 per frame.
    void Update() override {
        transform().SetPosition(transform().position() + velocity * engine().deltaTime());
    }
};

}  // namespace

TEST_F(PhysicsTest, DynamicBodyFallsAndRestsOnStaticGround) {
    Ground();
    GameObject* ball = Object("Ball", {0, 5, 0});
    ball->AddComponent<physics::SphereCollider>()->radius = 0.5f;
    Rigidbody* rb = Body(ball, 2);
    Run(0.5f);
    // The first check is loose on purpose: it only asks that the ball is on its way down. After
    // three more seconds it must lie still with its centre one radius above the ground.
    EXPECT_LT(ball->transform.position().y, 5.0f);
    EXPECT_LT(rb->velocity().y, -1.0f);
    Run(3);
    EXPECT_NEAR(ball->transform.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(rb->velocity().Length(), 0.0f, 0.05f);
}

// The world keeps a few hundred contacts in its pools; a level with more (a car park of cones
// knocked about) takes the rest from the heap, and every one of them still holds.
TEST_F(PhysicsTest, MoreRestingContactsThanThePoolsHoldAllHold) {
    Ground();
    std::vector<GameObject*> crates;
    for (int x = 0; x < 20; ++x)
        for (int z = 0; z < 20; ++z) {
            GameObject* crate = Object("Crate", {x * 2.0f, 1.5f, z * 2.0f});
            Box(crate, {1, 1, 1});
            Body(crate, 1);
            crates.push_back(crate);
        }
    Run(2.5f);
    int resting = 0;
    for (GameObject* crate : crates)
        if (std::fabs(crate->transform.position().y - 0.5f) < 0.05f) ++resting;
    EXPECT_EQ(resting, 400);
}

TEST_F(PhysicsTest, KinematicBodyDoesNotFallUntilSwitchedToDynamic) {
    Ground();
    GameObject* box = Object("Crate", {0, 5, 0});
    Box(box, {1, 1, 1});
    Rigidbody* rb = Body(box, 10, true);
    Run(1);
    EXPECT_FLOAT_EQ(box->transform.position().y, 5.0f);
    EXPECT_TRUE(rb->kinematic());
    rb->SetKinematic(false);
    Run(0.5f);
    EXPECT_LT(box->transform.position().y, 4.0f);
    Run(3);
    EXPECT_NEAR(box->transform.position().y, 0.5f, 0.05f);
    // Back to kinematic: it stays where it is and stops.
    rb->SetKinematic(true);
    // A kinematic body follows its transform, so the height must hold exactly, whereas a resting
    // dynamic body is only near its height.
    box->transform.SetPosition({0, 3, 0});
    Run(1);
    EXPECT_FLOAT_EQ(box->transform.position().y, 3.0f);
}

TEST_F(PhysicsTest, KinematicFlagSetAsAFieldIsPickedUpAtTheNextStep) {
    Ground();
    GameObject* box = Object("Crate", {0, 5, 0});
    Box(box, {1, 1, 1});
    Rigidbody* rb = Body(box, 10, true);
    // The body spends some time in the world as kinematic first, so the later write to the plain
    // field has to be noticed by a step, not merely read when the body is made.
    Run(0.2f);
    rb->isKinematic = false;  // as a scenario's `set` does
    Run(0.5f);
    EXPECT_LT(box->transform.position().y, 4.5f);
}

TEST_F(PhysicsTest, ToggledKinematicStopsAMovingBody) {
    GameObject* box = Object("Crate", {0, 50, 0});
    Box(box, {1, 1, 1});
    Rigidbody* rb = Body(box, 1);
    Run(1);
    EXPECT_LT(rb->velocity().y, -5.0f);
    rb->SetKinematic(true);
    rb->SetKinematic(false);
    // No frame has run since the two switches, so SetKinematic itself must clear the velocity.
    // Otherwise the body would go on falling at its old speed.
    EXPECT_NEAR(rb->velocity().Length(), 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, MovingADynamicBodyFromOutsideTeleportsIt) {
    Ground();
    GameObject* box = Object("Crate", {0, 0.5f, 0});
    Box(box, {1, 1, 1});
    Body(box, 1);
    Run(1);
    box->transform.SetPosition({20, 0.5f, -7});
    box->transform.SetRotation(Quat::Euler(0, 90, 0));
    // The steps must take the new pose over from the transform. If they wrote the body's old pose
    // back instead, the crate would jump home to the origin.
    Frames(3);
    EXPECT_NEAR(box->transform.position().x, 20, 0.01f);
    EXPECT_NEAR(box->transform.position().z, -7, 0.01f);
    EXPECT_NEAR(box->transform.position().y, 0.5f, 0.02f);
    EXPECT_LT(engine::Angle(box->transform.rotation(), Quat::Euler(0, 90, 0)), 1.0f);
    // The transform alone could be right while the shape stayed behind, so a ray checks that the
    // shape has arrived too.
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({20, 5, -7}, {20, -5, -7}, hit));
    EXPECT_EQ(&hit.collider->gameObject(), box);
}

TEST_F(PhysicsTest, ChildCollidersMakeOneCompoundBody) {
    Ground();
    GameObject* car = Object("Car", {0, 2, 0});
    GameObject* front = Object("Front", {0, 0, 1}, car);
    GameObject* back = Object("Back", {0, 0, -1}, car);
    // Each box is 1.9 long and centred 1 from the middle, which leaves a gap of 0.1 between them.
    // The rays at z = -1 and z = 1 therefore meet one box each.
    Box(front, {2, 1, 1.9f});
    Box(back, {2, 1, 1.9f});
    // The body is added last, on the parent, and has to gather the colliders already present on
    // the children. A hit then names the child's collider but the parent's body.
    Rigidbody* rb = Body(car, 100);
    Run(3);
    // Resting on its two boxes, the children moved with it and did not fall apart.
    EXPECT_NEAR(car->transform.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(front->transform.position().z - back->transform.position().z, 2.0f, 1e-3f);
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({0, 5, -1}, {0, -5, -1}, hit));
    EXPECT_EQ(&hit.collider->gameObject(), back);
    EXPECT_EQ(hit.rigidbody, rb);
    ASSERT_TRUE(world->Raycast({0, 5, 1}, {0, -5, 1}, hit));
    EXPECT_EQ(&hit.collider->gameObject(), front);
    // Ignoring the car sees the ground.
    ASSERT_TRUE(world->Raycast({0, 5, 1}, {0, -5, 1}, hit, car));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
}

TEST_F(PhysicsTest, RaycastIgnoresTriggers) {
    Ground();
    GameObject* pad = Object("Pad", {0, 0.5f, 0});
    // The pad's top is at y = 1, above the ground, so a ray that counted triggers would stop after
    // 9 units instead of 10.
    Box(pad, {4, 1, 4}, true);
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({0, 10, 0}, {0, -10, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
}

TEST_F(PhysicsTest, RaysAreExactOnVeryLargeBoxes) {
    // Bullet's own ray test drifts on a 4 km box; wheel rays must not.
    Ground(4000);
    GameObject* ramp = Object("Ramp", {0, 0, 0});
    ramp->transform.localRotation = Quat::Euler(0, 30, 10);
    Box(ramp, {1500, 1, 1500});
    physics::RaycastHit hit;
    int misses = 0;
    float worst = 0;
    for (int i = 0; i < 2000; ++i) {
        // The two different factors scatter the points over the ground in a repeatable way. 1700
        // stays inside the ground's half width of 2000, so each ray has ground below it.
        float x = 1700.0f * std::sin(i * 0.37f), z = 1700.0f * std::cos(i * 0.71f);
        // The ray ends only 0.05 below the surface, so an error larger than that would show up as
        // a miss.
        if (!world->Raycast({x, 0.6f, z}, {x, -0.05f, z}, hit)) {
            ++misses;
            continue;
        }
        // A hit on the tilted ramp counts as no miss, but its height says nothing about accuracy
        // on the flat ground.
        if (hit.collider->gameObject().name != "Ground") continue;
        worst = std::max(worst, std::fabs(hit.point.y));
    }
    EXPECT_EQ(misses, 0);
    EXPECT_LT(worst, 1e-3f);
}

TEST_F(PhysicsTest, TriggerEnterAndExitReachBothSides) {
    GameObject* finish = Object("Finish", {0, 0, 0});
    finish->tag = "Finish";
    Box(finish, {2, 2, 2}, true);
    auto* finishProbe = finish->AddComponent<TriggerProbe>();

    GameObject* cart = Object("Cart", {-6, 0, 0});
    Box(cart, {1, 1, 1});
    Body(cart, 1, true);
    auto* cartProbe = cart->AddComponent<TriggerProbe>();
    // The half widths 1 and 0.5 add up to 1.5, so contact lasts from x = -1.5 to x = 1.5. The
    // finish has no body of its own; the cart's kinematic one is enough for the pair to be seen.
    cart->AddComponent<Mover>()->velocity = {4, 0, 0};

    Run(1);  // x = -2: the boxes are 0.5 apart
    EXPECT_EQ(finishProbe->enters, 0);
    Run(0.5f);  // x = 0: inside
    EXPECT_EQ(finishProbe->enters, 1);
    EXPECT_EQ(cartProbe->enters, 1);
    EXPECT_EQ(finishProbe->exits, 0);
    Run(1);  // x = 4: left at x = 1.5
    EXPECT_EQ(finishProbe->exits, 1);
    EXPECT_EQ(cartProbe->exits, 1);
    EXPECT_EQ(finishProbe->log, (std::vector<std::string>{"+Cart", "-Cart"}));
    EXPECT_EQ(cartProbe->log, (std::vector<std::string>{"+Finish", "-Finish"}));
    // The ended contact must also leave the world's list of pairs, not just send its exit.
    EXPECT_EQ(world->triggerPairCount(), 0u);
}

TEST_F(PhysicsTest, ChildColliderOfABodyReportsToTheBodysObjectToo) {
    GameObject* finish = Object("Finish", {0, 0, 0});
    Box(finish, {2, 2, 2}, true);
    auto* finishProbe = finish->AddComponent<TriggerProbe>();

    GameObject* car = Object("Car", {-6, 0, 0});
    // The car has a body but no collider of its own, so whatever its probe hears comes from the
    // colliders of its children.
    Body(car, 1000, true);
    auto* carProbe = car->AddComponent<TriggerProbe>();
    car->AddComponent<Mover>()->velocity = {4, 0, 0};
    GameObject* shell = Object("Shell", {0, 0, 0}, car);
    Box(shell, {1, 1, 1});
    auto* shellProbe = shell->AddComponent<TriggerProbe>();
    // A trigger volume riding on the car ("enter" volume), reporting to the car as well.
    GameObject* volume = Object("EnterVolume", {0, 0, 3}, car);
    Box(volume, {1, 1, 1}, true);

    Run(4);
    // The shell met the finish, the volume rode past it (z = 3) and met nothing.
    EXPECT_EQ(shellProbe->log, (std::vector<std::string>{"+Finish", "-Finish"}));
    EXPECT_EQ(carProbe->log, (std::vector<std::string>{"+Finish", "-Finish"}));
    // The finish is told of the shell, the object with the collider, and not of the car that owns
    // the body.
    EXPECT_EQ(finishProbe->log, (std::vector<std::string>{"+Shell", "-Shell"}));
    EXPECT_EQ(physics::AttachedRigidbody(*shell->GetComponent<physics::BoxCollider>()),
              car->GetComponent<Rigidbody>());
    EXPECT_EQ(physics::AttachedRigidbody(*finish->GetComponent<physics::BoxCollider>()), nullptr);

    // Now a walker crosses the car's volume: the volume's object and the car both hear it.
    auto* volumeProbe = volume->AddComponent<TriggerProbe>();
    car->GetComponent<Mover>()->velocity = {};
    carProbe->log.clear();
    GameObject* walker = Object("Walker", car->transform.position() + Vec3{0, 0, 8});
    Box(walker, {0.5f, 1.8f, 0.5f});
    Body(walker, 70, true);
    // In 3 s the walker goes from 8 ahead of the car to 4 behind it, through the volume and then
    // through the shell. The shell adds nothing to the car's log.
    walker->AddComponent<Mover>()->velocity = {0, 0, -4};
    Run(3);
    EXPECT_EQ(volumeProbe->log, (std::vector<std::string>{"+Walker", "-Walker"}));
    // The car heard the walker through its volume only: two kinematic solids never pair.
    EXPECT_EQ(carProbe->log, (std::vector<std::string>{"+Walker", "-Walker"}));
}

TEST_F(PhysicsTest, BoundingBoxOverlapAloneFiresNoEvent) {
    GameObject* trigger = Object("Zone", {0, 0, 0});
    Box(trigger, {1, 1, 1}, true);
    auto* probe = trigger->AddComponent<TriggerProbe>();
    // A diamond (a box turned 45 degrees) whose bounding box overlaps the zone's corner.
    GameObject* diamond = Object("Diamond", {1.1f, 0, 1.1f});
    // Turned by 45 degrees, the box reaches 0.707 along x and z, so its bounds start at about
    // 0.39, inside the zone's edge at 0.5. Its flat side faces the zone's corner, though, and
    // stays about 0.35 away from it.
    diamond->transform.SetRotation(Quat::Euler(0, 45, 0));
    Box(diamond, {1, 1, 1});
    Body(diamond, 1, true);
    // A cube 1 cm away from the zone's face: within Bullet's contact threshold, not touching.
    GameObject* near = Object("Near", {0, 0, -1.01f});
    Box(near, {1, 1, 1});
    Body(near, 1, true);
    Run(1);
    EXPECT_EQ(probe->enters, 0);
    EXPECT_EQ(world->triggerPairCount(), 0u);
    // The zone's corner is now about 0.42 from the diamond's centre, less than its half width of
    // 0.5.
    diamond->transform.SetPosition({0.8f, 0, 0.8f});  // now a corner is inside
    // The two half widths add up to 1, so 0.98 is an overlap of 0.02 where 1.01 was a gap of 0.01.
    near->transform.SetPosition({0, 0, -0.98f});
    Frames(3);
    EXPECT_EQ(probe->enters, 2);
}

TEST_F(PhysicsTest, TriggerEventCountsDoNotDependOnTheFrameRate) {
    struct Counts {
        int gateEnters, gateExits, padEnters, padExits, ballEnters;
        // Lets EXPECT_EQ compare a whole run with the reference at once.
        bool operator==(const Counts&) const = default;
    };
    // Builds the same scene in a new engine, plays 5 seconds with the given frame duration and
    // returns the event counts. The probes belong to that engine, so they are read before the next
    // call replaces it.
    auto runAt = [&](float dt) {
        Build();
        Ground();
        // Three slabs the falling ball passes through, and a pad it lands in.
        std::vector<TriggerProbe*> slabs;
        for (int i = 0; i < 3; ++i) {
            GameObject* s = Object("Slab" + std::to_string(i), {0, 4.0f + 3.0f * i, 0});
            Box(s, {3, 0.3f, 3}, true);
            slabs.push_back(s->AddComponent<TriggerProbe>());
        }
        // The pad fills y from 0 to 0.5 and the ball comes to rest with its centre at 0.4. It
        // therefore enters the pad and stays, which gives one enter and no exit.
        GameObject* pad = Object("Pad", {0, 0.25f, 0});
        Box(pad, {3, 0.5f, 3}, true);
        auto* padProbe = pad->AddComponent<TriggerProbe>();
        GameObject* ball = Object("Ball", {0, 14, 0});
        ball->AddComponent<physics::SphereCollider>()->radius = 0.4f;
        Body(ball, 1);
        auto* ballProbe = ball->AddComponent<TriggerProbe>();
        // Gates crossed by a kinematic cart that game logic moves every frame.
        std::vector<TriggerProbe*> gates;
        for (int i = 0; i < 4; ++i) {
            // Gates stand at x = 10, 16, 22 and 28. The cart starts at 5 and reaches 40, and its
            // last contact ends at x = 29, so it has left all four by the end. At z = 20 it also
            // keeps clear of the falling ball.
            GameObject* g = Object("Gate" + std::to_string(i), {10.0f + 6.0f * i, 1, 20});
            Box(g, {1, 2, 4}, true);
            gates.push_back(g->AddComponent<TriggerProbe>());
        }
        GameObject* cart = Object("Cart", {5, 1, 20});
        Box(cart, {1, 1, 1});
        Body(cart, 1, true);
        cart->AddComponent<Mover>()->velocity = {7, 0, 0};
        Run(5, dt);
        Counts c{0, 0, padProbe->enters, padProbe->exits, ballProbe->enters};
        for (auto* g : gates) {
            c.gateEnters += g->enters;
            c.gateExits += g->exits;
        }
        for (auto* s : slabs) {
            // Checked slab by slab, because a sum could hide one slab entered twice and another
            // missed.
            EXPECT_EQ(s->enters, 1) << "dt " << dt;
            EXPECT_EQ(s->exits, 1) << "dt " << dt;
        }
        return c;
    };
    Counts reference = runAt(1 / 60.f);
    EXPECT_EQ(reference.gateEnters, 4);
    EXPECT_EQ(reference.gateExits, 4);
    EXPECT_EQ(reference.padEnters, 1);
    EXPECT_EQ(reference.padExits, 0);
    // Three slabs and the pad make four enters for the ball.
    EXPECT_EQ(reference.ballEnters, 4);
    // The durations lie on both sides of 1/60, so a frame may be longer or shorter than in the
    // reference run.
    for (float dt :
         {1 / 20.f, 1 / 30.f, 1 / 45.f, 1 / 50.f, 1 / 90.f, 1 / 120.f, 1 / 144.f, 1 / 240.f})
        EXPECT_EQ(runAt(dt), reference) << "frame duration " << dt;
}

TEST_F(PhysicsTest, HidingAColliderEndsItsContactsAndShowingItBringsThemBack) {
    GameObject* zone = Object("Zone", {0, 0, 0});
    Box(zone, {4, 4, 4}, true);
    auto* zoneProbe = zone->AddComponent<TriggerProbe>();
    GameObject* walker = Object("Walker", {0, 0, 0});
    Box(walker, {1, 1, 1});
    Body(walker, 1, true);
    auto* walkerProbe = walker->AddComponent<TriggerProbe>();
    // The walker starts inside the zone, so the first enter comes from an overlap that was there
    // from the beginning, not from movement.
    Frames(3);
    EXPECT_EQ(zoneProbe->enters, 1);
    walker->SetActive(false);
    Frames(3);
    // The contact ended: both sides hear the exit (the hidden side too, so counts balance).
    EXPECT_EQ(zoneProbe->exits, 1);
    EXPECT_EQ(walkerProbe->exits, 1);
    physics::RaycastHit hit;
    // The hidden walker is out of the raycasts, and the zone is a trigger, so the ray meets
    // nothing.
    EXPECT_FALSE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    walker->SetActive(true);
    Frames(3);
    // Showing the walker again starts a new contact, so a second enter is due although nothing has
    // moved.
    EXPECT_EQ(zoneProbe->enters, 2);
    ASSERT_TRUE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    // Hidden and shown within one frame: the contact never ended, so nothing is reported.
    walker->SetActive(false);
    walker->SetActive(true);
    Frames(3);
    EXPECT_EQ(zoneProbe->enters, 2);
    EXPECT_EQ(zoneProbe->exits, 1);
}

TEST_F(PhysicsTest, DestroyingObjectsInContactIsClean) {
    Ground();
    GameObject* zone = Object("Zone", {0, 1, 0});
    Box(zone, {4, 2, 4}, true);
    auto* zoneProbe = zone->AddComponent<TriggerProbe>();
    std::vector<GameObject*> crates;
    for (int i = 0; i < 5; ++i) {
        // Crates are 0.75 apart and 0.5 wide, so they do not touch one another, and all lie within
        // the zone's reach of 2 to either side.
        GameObject* c = Object("Crate" + std::to_string(i), {-1.5f + 0.75f * i, 0.5f, 0});
        Box(c, {0.5f, 0.5f, 0.5f});
        Body(c, 1);
        crates.push_back(c);
    }
    Frames(5);
    EXPECT_EQ(zoneProbe->enters, 5);
    // Destroyed while in contact, so the world has to drop two of its five pairs without calling
    // on the colliders that are gone.
    engine->Destroy(crates[1]);
    engine->Destroy(crates[3]);
    Frames(5);
    // A destroyed collider can be handed to no one: no exit for it, and nothing dangles.
    EXPECT_EQ(zoneProbe->exits, 0);
    EXPECT_EQ(world->triggerPairCount(), 3u);
    engine->Destroy(zone);
    Frames(5);
    EXPECT_EQ(world->triggerPairCount(), 0u);
    // The zone had no body, so losing it leaves the three remaining crates counted.
    EXPECT_EQ(world->bodyCount(), 3u);
    // Everything goes, as when a scene unloads.
    for (auto& r : std::vector<GameObject*>{crates[0], crates[2], crates[4]}) engine->Destroy(r);
    Frames(2);
    EXPECT_EQ(world->bodyCount(), 0u);
    EXPECT_EQ(world->colliderCount(), 1u);  // the ground
}

TEST_F(PhysicsTest, ReparentingAColliderKeepsPhysicsConsistent) {
    Ground();
    GameObject* cart = Object("Cart", {0, 0.5f, 0});
    Box(cart, {1, 1, 1});
    Rigidbody* rb = Body(cart, 10);
    GameObject* post = Object("Post", {5, 0.5f, 0});
    Box(post, {0.4f, 1, 0.4f});
    // Lets the cart settle, and the post be known as a static collider, before its place in the
    // tree changes.
    Frames(10);
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({5, 5, 0}, {5, -5, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Post");
    EXPECT_EQ(hit.rigidbody, nullptr);

    // Under the cart the post becomes part of its body and rides along.
    post->transform.SetParent(&cart->transform, true);
    Frames(2);
    ASSERT_TRUE(world->Raycast({5, 5, 0}, {5, -5, 0}, hit));
    EXPECT_EQ(hit.rigidbody, rb);
    rb->SetVelocity({0, 0, 3});
    Run(1);
    // Friction may slow the cart, so the distance is read back and not computed. The ray then has
    // to find the post's shape at that same spot.
    float z = post->transform.position().z;
    EXPECT_GT(z, 0.5f);
    ASSERT_TRUE(world->Raycast({5, 5, z}, {5, -5, z}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Post");
    EXPECT_EQ(hit.rigidbody, rb);

    // Back at the scene root it is static again, where it stands now.
    post->transform.SetParent(nullptr, true);
    // The cart is pushed again after this, and the post must stay exactly here.
    Vec3 at = post->transform.position();
    rb->SetVelocity({0, 0, 6});
    Run(1);
    EXPECT_NEAR(post->transform.position().z, at.z, 1e-5f);
    ASSERT_TRUE(world->Raycast({at.x, 5, at.z}, {at.x, -5, at.z}, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Post");
    EXPECT_EQ(hit.rigidbody, nullptr);
    // Looks beside the cart, where the post would be if it still rode along. The ray may miss or
    // meet something else there, only not the post.
    ASSERT_FALSE(world->Raycast({5, 5, cart->transform.position().z + 0.0f},
                                {5, -0.1f, cart->transform.position().z}, hit) &&
                 hit.collider->gameObject().name == "Post");

    // A trigger reparented under a body follows it and reports to it.
    GameObject* zone = Object("Zone", {0, 0.5f, 30});
    Box(zone, {2, 2, 2}, true);
    auto* cartProbe = cart->AddComponent<TriggerProbe>();
    GameObject* sensor = Object("Sensor", {40, 0.5f, 0});
    Box(sensor, {1, 1, 1}, true);
    sensor->transform.SetParent(&cart->transform, false);
    // Puts the sensor at the cart's own place, so moving the cart to z = 30 carries it into the
    // zone.
    sensor->transform.localPosition = {0, 0, 0};
    cart->transform.SetPosition({0, 0.5f, 30});
    Frames(3);
    // Looks for the one entry and does not compare the whole log, since the cart's own box reaches
    // the zone as well.
    EXPECT_NE(std::find(cartProbe->log.begin(), cartProbe->log.end(), "+Zone"),
              cartProbe->log.end());
}

TEST_F(PhysicsTest, ScaledObjectsScaleTheirColliders) {
    // A ground made as the scenes make it: a unit box scaled to 200 x 0.1 x 200.
    GameObject* g = Object("Ground", {0, 0, 0});
    g->transform.localScale = {200, 0.1f, 200};
    Box(g, {1, 1, 1});
    physics::RaycastHit hit;
    // At 90 out, near the edge at 100, the ray hits only if the width is scaled too; the height of
    // 0.05 is half of the scaled thickness.
    ASSERT_TRUE(world->Raycast({90, 5, -90}, {90, -5, -90}, hit));
    EXPECT_NEAR(hit.point.y, 0.05f, 1e-3f);
    g->transform.localScale = {200, 1, 200};
    // The scale is changed on a collider already in the world, whose shape has to be brought up to
    // date by the steps.
    Frames(2);
    ASSERT_TRUE(world->Raycast({90, 5, -90}, {90, -5, -90}, hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, MovingAStaticColliderMovesItsShape) {
    GameObject* wall = Object("Wall", {0, 0, 0});
    Box(wall, {1, 1, 1});
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    wall->transform.SetPosition({10, 0, 0});
    Frames(2);
    // The old place must be empty as well; a shape left behind would still stop this ray.
    EXPECT_FALSE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    ASSERT_TRUE(world->Raycast({10, 5, 0}, {10, -5, 0}, hit));
}

// A still static collider is left alone each step, yet a move of an ancestor or a change of its
// size after many still steps is seen at the next step.
TEST_F(PhysicsTest, AStillStaticColliderStillSeesItsParentMoveAndItsSizeChange) {
    GameObject* block = Object("Block", {0, 0, 0});
    GameObject* wall = Object("Wall", {0, 0, 0}, block);
    physics::BoxCollider* box = Box(wall, {1, 1, 1});
    Frames(5);
    physics::RaycastHit hit;
    ASSERT_TRUE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    // Only the parent moves. The wall's own local position stays the same, so the world has to
    // compare world poses to notice.
    block->transform.localPosition = {10, 0, 0};
    Frames(1);
    EXPECT_FALSE(world->Raycast({0, 5, 0}, {0, -5, 0}, hit));
    ASSERT_TRUE(world->Raycast({10, 5, 0}, {10, -5, 0}, hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    Frames(5);
    // Written straight to the field, with no call to tell the world. The top rises from 0.5 to 1.5
    // after a single frame.
    box->size = {1, 3, 1};
    Frames(1);
    ASSERT_TRUE(world->Raycast({10, 5, 0}, {10, -5, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

// A checkpoint's trigger, still for many steps, then moved onto a waiting kinematic cart,
// reports the cart at once; the cart stood clear of where the trigger was.
TEST_F(PhysicsTest, AStillTriggerMovedOntoACartReportsIt) {
    GameObject* zone = Object("Zone", {30, 0, 0});
    Box(zone, {2, 2, 2}, true);
    auto* zoneProbe = zone->AddComponent<TriggerProbe>();
    GameObject* cart = Object("Cart", {0, 0, 0});
    Body(cart, 100, true);
    Box(cart, {1, 1, 1});
    Frames(30);
    EXPECT_TRUE(zoneProbe->log.empty());
    zone->transform.SetPosition({0, 0, 0});
    Frames(2);
    EXPECT_EQ(zoneProbe->log, (std::vector<std::string>{"+Cart"}));
}

TEST_F(PhysicsTest, ComponentsCreatedBeforeTheWorldJoinIt) {
    world.reset();
    GameObject* g = Object("Ground", {0, -0.5f, 0});
    Box(g, {10, 1, 10});
    GameObject* ball = Object("Ball", {0, 3, 0});
    ball->AddComponent<physics::SphereCollider>();
    Body(ball, 1);
    Frames(10);  // no world: nothing moves
    EXPECT_FLOAT_EQ(ball->transform.position().y, 3);
    world = physics::PhysicsWorld::Attach(*engine);
    // Attach takes in existing components at once, before any frame has run.
    EXPECT_EQ(world->bodyCount(), 1u);
    Run(3);
    EXPECT_NEAR(ball->transform.position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, TheWorldMayGoBeforeTheEngineAndItsObjects) {
    Ground();
    GameObject* ball = Object("Ball", {0, 3, 0});
    ball->AddComponent<physics::SphereCollider>();
    Body(ball, 1);
    GameObject* zone = Object("Zone", {0, 0, 0});
    Box(zone, {10, 10, 10}, true);
    Frames(10);
    // The ball in the zone is the one pair; ground and zone overlap too, but neither has a body.
    EXPECT_EQ(world->triggerPairCount(), 1u);
    world.reset();  // components forget it
    EXPECT_EQ(engine->service<physics::PhysicsWorld>(), nullptr);
    float y = ball->transform.position().y;
    Frames(10);
    EXPECT_EQ(ball->transform.position().y, y);  // no physics any more
    // Hiding, showing and destroying all reach the physics components while there is no world, so
    // they must cope with its absence.
    ball->SetActive(false);
    ball->SetActive(true);
    engine->Destroy(ball);
    Frames(1);
    // A new world takes the remaining objects in.
    world = physics::PhysicsWorld::Attach(*engine);
    // The ground and the zone are left, the ball having been destroyed.
    EXPECT_EQ(world->colliderCount(), 2u);
}

TEST_F(PhysicsTest, RegistersTypesWithTheirFields) {
    // A registry of its own, so that what is found below comes from register_types alone.
    engine::Registry r;
    physics::register_types(r);
    for (const char* name :
         {"Collider", "BoxCollider", "SphereCollider", "CapsuleCollider", "Rigidbody"})
        ASSERT_NE(r.Find(name), nullptr) << name;
    EXPECT_NE(r.Find("BoxCollider")->Field("isTrigger"), nullptr);
    EXPECT_NE(r.Find("BoxCollider")->Field("center"), nullptr);
    EXPECT_NE(r.Find("BoxCollider")->Field("size"), nullptr);
    EXPECT_NE(r.Find("SphereCollider")->Field("radius"), nullptr);
    EXPECT_NE(r.Find("CapsuleCollider")->Field("height"), nullptr);
    EXPECT_NE(r.Find("Rigidbody")->Field("isKinematic"), nullptr);
    EXPECT_NE(r.Find("Rigidbody")->Field("mass"), nullptr);
    EXPECT_NE(r.Find("Rigidbody")->Op("SetKinematic"), nullptr);
    // The factory hands back a pointer to a base type; the cast proves that the object behind it
    // really is a box collider.
    auto made = r.Find("BoxCollider")->factory();
    EXPECT_NE(dynamic_cast<physics::BoxCollider*>(made.get()), nullptr);
}

TEST(PoseTest, LookRotationPointsForwardAlongTheGivenDirection) {
    // The directions are not all of unit length, so LookRotation has to normalise them itself. For
    // {0, 0, -1} the up check matters: tipping over backwards would also point forward correctly,
    // but upside down.
    for (Vec3 f : {Vec3{1, 0, 0}, Vec3{0, 0, -1}, Vec3{1, 1, 1}, Vec3{-3, 0.5f, 2}}) {
        Quat q = physics::LookRotation(f);
        Vec3 got = q * Vec3{0, 0, 1};
        EXPECT_NEAR((got - f.Normalized()).Length(), 0, 1e-4f);
        EXPECT_GT((q * Vec3{0, 1, 0}).y, 0);
    }
}
