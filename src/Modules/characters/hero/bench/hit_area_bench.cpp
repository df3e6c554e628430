// The candidate search of one hit over 1,000 fighters: the hit code's
// FindObjectsInRange (the object manager's grid cells that the hit's square
// reaches, then its predicates), beside what a user would reach for in a game that already
// runs Bullet, a btDbvtBroadphase AABB query around the hit's area followed
// by the same exact tests. Before timing, both sides must find the same
// objects for every attacker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include "combat.h"
#include "hit_info.h"
#include "object_manager.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kAttackers = 64;
constexpr float kHalfExtent = 5000.0f;
constexpr int32_t kCellSize = 1000;
// A wide blow of the hero's table: reach 300, 60 degrees, 200 up or down.
constexpr float kRange = 300.0f;
constexpr int32_t kArc = 60;
constexpr int32_t kHeight = 200;
constexpr float kBodyHalfSize = 50.0f;

struct World {
    World() {
        manager.Grid().Configure(-kHalfExtent, -kHalfExtent, kHalfExtent, kHalfExtent, kCellSize);
        std::mt19937 random(45);
        std::uniform_real_distribution<float> coordinate(-kHalfExtent + 1.0f, kHalfExtent - 1.0f);
        std::uniform_real_distribution<float> height(0.0f, 600.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kObjects; ++i) {
            ObjectClassRecords records;
            records.placement = PlacementRecord{};
            records.placement->position =
                Vec3(coordinate(random), coordinate(random), height(random));
            CGameObject* object = manager.CreateObject(30000, records);
            const float a = angle(random);
            object->forward = Vec3(std::cos(a), std::sin(a), 0.0f);
            object->flags |= object_flags::kVisible | object_flags::kPlayerTarget;
            object->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(0));
            object->combat = std::make_unique<CCharacterCombat>(object, nullptr);
            objects.push_back(object);
            const Vec3& p = object->position;
            const btVector3 low(p.x - kBodyHalfSize, p.y - kBodyHalfSize, p.z - kBodyHalfSize);
            const btVector3 high(p.x + kBodyHalfSize, p.y + kBodyHalfSize, p.z + kBodyHalfSize);
            broadphase.createProxy(low, high, 0, object, 1, 1, nullptr);
            if (i % (kObjects / kAttackers) == 0 && attackers.size() < kAttackers) {
                attackers.push_back(object);
            }
        }
    }
    ~World() {
        // The proxies go with the broadphase; the objects with the manager.
        manager.DestroyAllObjects();
        manager.FlushDeadObjects();
    }
    CGameObjectManager manager;
    btDbvtBroadphase broadphase;
    std::vector<CGameObject*> objects;
    std::vector<CGameObject*> attackers;
};

World& TheWorld() {
    static World world;
    return world;
}

CHitInfo HitOf(const CGameObject& attacker) {
    CHitInfo hit;
    hit.position = attacker.position;
    hit.range = kRange;
    hit.arc = static_cast<float>(kArc);
    hit.height = static_cast<float>(kHeight);
    return hit;
}

void Ours(CGameObject* attacker, std::vector<CGameObject*>& out) {
    const CHitInfo hit = HitOf(*attacker);
    attacker->FindObjectsInRange(out, hit.position, hit.range, kArc, kHeight, -1, hit.rangeShape);
}

// Collects the user pointers of the proxies whose boxes meet the query box.
class Collect : public btBroadphaseAabbCallback {
public:
    explicit Collect(std::vector<CGameObject*>& out) : out(out) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<CGameObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<CGameObject*>& out;
};

// The same exact tests as the object queries: a model, within the height
// band, within the radius on the plane, in front within the arc.
bool ExactlyInside(const CGameObject& attacker, const CGameObject& object) {
    if (!object.HasFlags(object_flags::kVisible) || object.sceneNode == nullptr) {
        return false;
    }
    if (!(std::fabs(object.position.z - attacker.position.z) < static_cast<float>(kHeight))) {
        return false;
    }
    const float dx = object.position.x - attacker.position.x;
    const float dy = object.position.y - attacker.position.y;
    const float squared = dx * dx + dy * dy;
    if (!(squared < kRange * kRange)) {
        return false;
    }
    if (squared < 50.0f) {
        return true;
    }
    const Vec3 facing = attacker.GetPlanarHeading();
    const float length = std::sqrt(squared);
    const float dot = (facing.x * dx + facing.y * dy) / length;
    const float threshold = std::cos(static_cast<float>(kArc) * 3.14159265f / 180.0f);
    return length >= 20.0f ? dot > threshold : dot >= 0.0f;
}

void Theirs(CGameObject* attacker, std::vector<CGameObject*>& out) {
    std::vector<CGameObject*> boxed;
    boxed.reserve(64);
    Collect collect(boxed);
    const Vec3& c = attacker->position;
    const float reach = kRange + kBodyHalfSize;
    const float up = static_cast<float>(kHeight) + kBodyHalfSize;
    TheWorld().broadphase.aabbTest(btVector3(c.x - reach, c.y - reach, c.z - up),
                                   btVector3(c.x + reach, c.y + reach, c.z + up), collect);
    out.clear();
    for (CGameObject* object : boxed) {
        if (ExactlyInside(*attacker, *object)) {
            out.push_back(object);
        }
    }
}

bool BothAgree(int64_t& found) {
    std::vector<CGameObject*> a;
    std::vector<CGameObject*> b;
    found = 0;
    for (CGameObject* attacker : TheWorld().attackers) {
        Ours(attacker, a);
        Theirs(attacker, b);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) {
            std::fprintf(stderr, "the two sides differ around object %d: %zu and %zu found\n",
                         attacker->id, a.size(), b.size());
            return false;
        }
        found += static_cast<int64_t>(a.size());
    }
    return found > 0;
}

template <void (*Query)(CGameObject*, std::vector<CGameObject*>&)>
void RunHits(benchmark::State& state) {
    int64_t found = 0;
    if (!BothAgree(found)) {
        state.SkipWithError("the two searches disagree");
        return;
    }
    std::vector<CGameObject*> out;
    out.reserve(128);
    size_t next = 0;
    const std::vector<CGameObject*>& attackers = TheWorld().attackers;
    for (auto _ : state) {
        Query(attackers[next], out);
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % attackers.size();
    }
    state.counters["found_per_hit"] =
        static_cast<double>(found) / static_cast<double>(attackers.size());
}

void BM_FindObjectsInRangePerHit(benchmark::State& state) {
    RunHits<Ours>(state);
}
BENCHMARK(BM_FindObjectsInRangePerHit);

void BM_BulletBroadphaseAabbPerHit(benchmark::State& state) {
    RunHits<Theirs>(state);
}
BENCHMARK(BM_BulletBroadphaseAabbPerHit);

}  // namespace

BENCHMARK_MAIN();
