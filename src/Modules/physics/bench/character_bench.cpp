// 100 characters walking over a 100k-triangle terrain for 1000 steps: our
// controller beside Bullet's own kinematic character controller, on the
// same mesh, the same box shape, the same walks and the same 30 Hz steps.
// Besides the time per step, each reports how many characters ended more
// than 20 below the ground (fell through the mesh).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_once.h"
#include "character_controller.h"
#include "param_group_set.h"
#include "settings_manager.h"

namespace {

constexpr int kCharacters = 100;
constexpr int kSteps = 1000;
// A thousand steps, thirty when run once.
const int gSteps = static_cast<int>(kqbench::Size(kSteps, 30));
constexpr int kGrid = 224;  // 224 x 224 quads: 100,352 triangles
constexpr btScalar kCell = 40;
constexpr btScalar kDt = btScalar(1) / 30;
constexpr btScalar kSpeed = 150;
// Walkers turn back every 250 steps, so that nobody walks off the terrain.
constexpr int kTurnSteps = 250;

// The ground as a formula, shared by the mesh, the start positions and the fall-through count, so
// that the three agree. Long waves of up to 60 carry a ripple of up to 15, which keeps the height
// within 75 of zero.
btScalar GroundHeight(btScalar x, btScalar y) {
    return 60 * std::sin(x * btScalar(0.004)) * std::cos(y * btScalar(0.005)) +
           15 * std::sin(x * btScalar(0.03) + y * btScalar(0.02));
}

// The terrain, centred on the origin, and the collision world around it.
struct Terrain {
    Terrain() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration) {
        // Set before an object is added: through this callback the broadphase fills a ghost
        // object's own overlap list. Bullet's controller sweeps against that list, so without the
        // callback it would find no ground.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        // Half the side, 224 * 40 / 2 = 4480, so the vertices run from -4480 to 4480 on both axes.
        const btScalar half = kGrid * kCell / 2;
        auto at = [&](int i, int j) {
            const btScalar x = i * kCell - half, y = j * kCell - half;
            return btVector3(x, y, GroundHeight(x, y));
        };
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                // The two triangles share the quad's diagonal, and both run counter-clockwise seen
                // from above, so their normals point up.
                mesh.addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                mesh.addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
        // The shape builds its tree from the triangles here and keeps a pointer to `mesh`, so the
        // mesh must be filled first and outlive it.
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        ground.setCollisionShape(shape.get());
        // The ground pairs with anything but static objects. The benchmarks add the characters
        // with a mask of static only, so characters never collide with one another and their
        // number adds no contacts between them.
        world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    // `ground` is declared after `world` and so is destroyed before it; left in the world, it
    // would be a dangling pointer when the world's destructor goes through its objects.
    ~Terrain() { world.removeCollisionObject(&ground); }

    // Where character k starts and which way it walks.
    static btVector3 Start(int k) {
        // A 10 by 10 grid, 400 apart, from -1800 to 1800; `k / 10` is meant as an integer
        // division. Character 37 starts at x = 7 * 400 - 1800 = 1000, y = 3 * 400 - 1800 = -600.
        // The 45 is the box's half height of 40 plus 5 of clearance.
        const btScalar x = (k % 10) * 400 - 1800, y = (k / 10) * 400 - 1800;
        return btVector3(x, y, GroundHeight(x, y) + 45);
    }
    static btVector3 Walk(int k) {
        // Headings 0.7 radians apart spread the walks over all directions. At 150 a second a leg
        // of 250 steps covers at most 1250, so even a start at 1800 stays inside the edge at 4480.
        const btScalar a = k * btScalar(0.7);
        return btVector3(std::cos(a), std::sin(a), 0) * kSpeed;
    }
    static int FallThroughs(const std::vector<btVector3>& positions) {
        int count = 0;
        // `p` is the box's centre, which rests about 40 above the ground, so a character counts
        // only once it has sunk some 60 below its standing height. The margin also absorbs the gap
        // between the formula and the mesh, which is flat between vertices.
        for (const btVector3& p : positions)
            count += p.z() < GroundHeight(p.x(), p.y()) - 20 ? 1 : 0;
        return count;
    }

    // The order of these members matters: `world` is built from the three before it, and `shape`
    // must go before the `mesh` it points to.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    btCollisionWorld world;
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject ground;
};

// The least owner the controller can walk with: a constant fall speed, no ignored objects, no
// ground ray hit and default hit details. Its fall speed of 300 and half height of 40 match the
// Bullet run's setFallSpeed and the box, and must change together with them.
class Walker : public ICharacterOwner {
public:
    bool IsMainCharacter() const override { return false; }
    bool IsProjectile() const override { return false; }
    bool IsVehicle() const override { return false; }
    bool IsPedestrian() const override { return false; }
    bool NeedsFullPhysics() const override { return true; }
    btVector3 GetVelocity() const override { return velocity; }
    btVector3 GetGravityDirection() const override { return btVector3(0, 0, -1); }
    float GetFallSpeed() const override { return 300; }
    void UpdateFallSpeed(bool) override {}
    float GetHalfExtentUp() const override { return 40; }
    // Needs a velocity that is not zero, since normalising divides by the length; it is horizontal
    // already because Walk leaves z at 0.
    btVector3 GetPlanarHeading() const override { return velocity.normalized(); }
    void CollectIgnoredObjects(std::vector<const btCollisionObject*>&) override {}
    CharacterHitInfo DescribeHit(const btCollisionObject&, int32_t, int32_t) override { return {}; }
    bool CastGroundRay(const btVector3&, const btVector3&, CharacterRayHit&) override {
        return false;
    }
    CharacterContactReport& Contacts() override { return report; }

    // Units a second. It has no initial value, so the benchmark sets it before the controller is
    // made; negating it turns the walker round.
    btVector3 velocity;
    CharacterContactReport report;
};

// The table is filled before it is handed over, as `table` is empty after the move. StepHeight 50
// equals the step height given to Bullet's controller, so both can climb the same ledges.
void InstallIterations(CSettingsManager& settings) {
    auto table = std::make_unique<CParamGroupSet>();
    table->ParseGroupText(table->GetOrCreateGroup("Iter_Default"),
                          "Penetration:int(1);DownPenetration:int(1);Move:int(3);"
                          "StepHeight:float(50);UseShapeConvexTest:bool(true)");
    settings.AdoptTable("PhyIters", std::move(table));
}

void BM_CharacterController100On100kTriangles(benchmark::State& state) {
    CSettingsManager settings;
    InstallIterations(settings);
    int fallThroughs = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Terrain terrain;
        btBoxShape box(btVector3(15, 15, 40));
        // Controllers hold raw pointers to the ghosts and walkers, so they are declared last and
        // destroyed first.
        std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
        std::vector<std::unique_ptr<Walker>> walkers;
        std::vector<std::unique_ptr<CCharacterController>> controllers;
        for (int k = 0; k < kCharacters; ++k) {
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            ghost->setCollisionShape(&box);
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), Terrain::Start(k)));
            terrain.world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                             btBroadphaseProxy::StaticFilter);
            auto walker = std::make_unique<Walker>();
            walker->velocity = Terrain::Walk(k);
            controllers.push_back(
                std::make_unique<CCharacterController>(walker.get(), ghost.get()));
            // Moving the unique_ptr leaves the object where it is, so the controller's pointer
            // stays valid.
            ghosts.push_back(std::move(ghost));
            walkers.push_back(std::move(walker));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < gSteps; ++step) {
            // Step 0 is excluded, or the walkers would set off backwards. Turns come at steps 250,
            // 500 and 750: out, back, out, back. A run of thirty steps has none.
            if (step > 0 && step % kTurnSteps == 0) {
                for (auto& w : walkers)
                    w->velocity = -w->velocity;
            }
            // The boxes must be refreshed before the pairs are computed from them; together they
            // bring the ghosts' overlap lists up to where the last step left the characters. This
            // cost is part of the measured time.
            terrain.world.updateAabbs();
            terrain.world.computeOverlappingPairs();
            for (auto& c : controllers)
                c->updateAction(&terrain.world, kDt);
        }
        // A clock of its own, around the steps alone, feeds ms_per_step; building the terrain and
        // counting the fallen stay outside it.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        std::vector<btVector3> positions;
        for (auto& g : ghosts) {
            positions.push_back(g->getWorldTransform().getOrigin());
            // Taken out before the ghosts are destroyed, which happens while the world still
            // exists.
            terrain.world.removeCollisionObject(g.get());
        }
        fallThroughs = Terrain::FallThroughs(positions);
        state.ResumeTiming();
    }
    // Two seconds for 1000 steps in one iteration give 2 ms, the cost of moving all 100 characters
    // once.
    state.counters["ms_per_step"] = seconds * 1000 / (gSteps * double(state.iterations()));
    state.counters["fall_throughs"] = fallThroughs;
}
// One iteration is fixed, as the library would otherwise choose the number itself, and each one
// rebuilds the whole terrain.
BENCHMARK(BM_CharacterController100On100kTriangles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BulletKinematicController100On100kTriangles(benchmark::State& state) {
    int fallThroughs = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Terrain terrain;
        btBoxShape box(btVector3(15, 15, 40));
        std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
        std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
        for (int k = 0; k < kCharacters; ++k) {
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            ghost->setCollisionShape(&box);
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), Terrain::Start(k)));
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            terrain.world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                             btBroadphaseProxy::StaticFilter);
            // Up is given as z, because Bullet's default up axis is x.
            auto controller = std::make_unique<btKinematicCharacterController>(
                ghost.get(), &box, btScalar(50), btVector3(0, 0, 1));
            controller->setGravity(btVector3(0, 0, -980));
            controller->setFallSpeed(300);
            // Bullet takes the displacement of one step here, not a velocity: 150 / 30 = 5 units.
            controller->setWalkDirection(Terrain::Walk(k) * kDt);
            controllers.push_back(std::move(controller));
            ghosts.push_back(std::move(ghost));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < gSteps; ++step) {
            if (step > 0 && step % kTurnSteps == 0) {
                // Worked out from the step number, since the controller is given a new direction
                // rather than a negated one: step 250 gives 1 and so -1, step 500 gives 2 and so
                // 1, the same turns as in the other benchmark.
                const btScalar sign = (step / kTurnSteps) % 2 == 1 ? -1 : 1;
                for (int k = 0; k < kCharacters; ++k) {
                    controllers[k]->setWalkDirection(Terrain::Walk(k) * kDt * sign);
                }
            }
            terrain.world.updateAabbs();
            terrain.world.computeOverlappingPairs();
            for (auto& c : controllers)
                c->updateAction(&terrain.world, kDt);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        std::vector<btVector3> positions;
        for (auto& g : ghosts) {
            positions.push_back(g->getWorldTransform().getOrigin());
            terrain.world.removeCollisionObject(g.get());
        }
        fallThroughs = Terrain::FallThroughs(positions);
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = seconds * 1000 / (gSteps * double(state.iterations()));
    state.counters["fall_throughs"] = fallThroughs;
}
BENCHMARK(BM_BulletKinematicController100On100kTriangles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
