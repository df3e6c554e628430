// The formation's frame with 10, 100 and 1000 members, and its front-member
// test of every member (as a token hand-out needs it: members binned by
// direction once, each candidate reading the cells beside its own) beside
// what a user would write instead: members binned by angle around the
// target, each bin as wide as the detection arc, so only the bins beside a
// candidate's are scanned. Before timing, the formation's one-member test,
// its all-member test and the peer must agree on every member.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "battle_form.h"
#include "enemy_objects.h"
#include "object_manager.h"

namespace {

constexpr float kDetectArc = 0.95f;
constexpr float kPi = 3.14159265f;

struct Crowd {
    explicit Crowd(int count) {
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            return std::make_unique<CEnemy>(typeId);
        });
        owner = static_cast<CEnemy*>(manager.CreateObject(80000, ObjectClassRecords{}));
        owner->flags |= object_flags::kPlayerTarget;
        form.leader = owner;
        CBattleForm::Settings& s = form.settings;
        s.step = 2;
        s.pointsPerRing = 8;
        s.ranges[0] = 150.0f;
        s.ranges[1] = 300.0f;
        s.ranges[2] = 450.0f;
        s.detectArc = kDetectArc;
        s.searchArc = 0.5f;
        s.attackTimerMin = 1000;
        s.attackTimerMax = {{9999, 3000}};
        s.maxAttackers = 3;
        s.moreEnemyRate = 50;
        s.fightBackRange = 100.0f;
        form.BuildGroundPoints();
        std::mt19937 random(47);
        std::uniform_real_distribution<float> angle(0.0f, 2.0f * kPi);
        std::uniform_real_distribution<float> radius(150.0f, 1500.0f);
        for (int i = 0; i < count; ++i) {
            auto* enemy = static_cast<CEnemy*>(manager.CreateObject(80001, ObjectClassRecords{}));
            const float a = angle(random);
            const float r = radius(random);
            enemy->position = Vec3(r * std::cos(a), r * std::sin(a), 0.0f);
            enemy->anchorPosition = owner->position;
            enemy->combat = std::make_unique<CCombat>(enemy);
            enemy->combat->combatValue = 100;
            enemy->combat->target = owner;
            enemy->engaged = 1;
            enemy->hitColumns.height = 1000;
            members.push_back(enemy);
            form.AddMember(enemy->id);
        }
    }
    ~Crowd() {
        manager.DestroyAllObjects();
        manager.FlushDeadObjects();
    }
    CGameObjectManager manager;
    CBattleForm form;
    CEnemy* owner = nullptr;
    std::vector<CEnemy*> members;
};

// The binned test: bins of the detection arc's width around the target, each
// holding (distance, unit vector) of its members.
class AngleBins {
public:
    struct Entry {
        float distance;
        Vec3 unit;
    };
    void Build(const std::vector<CEnemy*>& members, const Vec3& centre) {
        const float width = std::acos(kDetectArc);
        count = std::max(3, static_cast<int>(2.0f * kPi / width));
        bins.assign(static_cast<size_t>(count), {});
        for (const CEnemy* m : members) {
            const Vec3 offset = m->position - centre;
            const float d = offset.getLength();
            bins[static_cast<size_t>(BinOf(offset))].push_back({d, d > 0.0f ? offset / d : offset});
        }
    }
    bool IsFront(const CEnemy& candidate, const Vec3& centre) const {
        const Vec3 offset = candidate.position - centre;
        const float d = offset.getLength();
        const Vec3 unit = d > 0.0f ? offset / d : offset;
        const int bin = BinOf(offset);
        for (int k = -1; k <= 1; ++k) {
            for (const Entry& e : bins[static_cast<size_t>((bin + k + count) % count)]) {
                if (e.distance < d && e.unit.dotProduct(unit) >= kDetectArc) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    int BinOf(const Vec3& offset) const {
        const float a = std::atan2(offset.y, offset.x) + kPi;
        return std::min(count - 1, static_cast<int>(a / (2.0f * kPi) * static_cast<float>(count)));
    }
    int count = 3;
    std::vector<std::vector<Entry>> bins;
};

void CheckAgreement(Crowd& crowd) {
    AngleBins bins;
    bins.Build(crowd.members, crowd.owner->position);
    std::vector<bool> front;
    crowd.form.MarkFrontMembers(front);
    for (size_t i = 0; i < crowd.members.size(); ++i) {
        const bool peer = bins.IsFront(*crowd.members[i], crowd.owner->position);
        if (crowd.form.IsFrontMember(i) != peer || front[i] != peer) {
            std::fprintf(stderr, "front-member tests disagree on member %zu\n", i);
            std::abort();
        }
    }
}

void BM_FormationUpdate(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every frame hands out tokens: the slowest path of the update.
        for (CEnemy* m : crowd.members) {
            m->battleRole = battle_role::kHold;
        }
        crowd.form.attackElapsed = 1 << 20;
        crowd.form.Update(16);
        benchmark::DoNotOptimize(crowd.form.lastAttackerId);
    }
}
BENCHMARK(BM_FormationUpdate)->Arg(10)->Arg(100)->Arg(1000);

void BM_FrontMemberScan(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    CheckAgreement(crowd);
    std::vector<bool> marks;
    for (auto _ : state) {
        // Members move every frame, so the formation rebuilds its index each time.
        crowd.form.MarkFrontMembers(marks);
        int front = 0;
        for (size_t i = 0; i < marks.size(); ++i) {
            front += marks[i] ? 1 : 0;
        }
        benchmark::DoNotOptimize(front);
    }
}
BENCHMARK(BM_FrontMemberScan)->Arg(10)->Arg(100)->Arg(1000);

void BM_FrontMemberGrid(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    CheckAgreement(crowd);
    AngleBins bins;
    for (auto _ : state) {
        // Members move every frame, so the bins are rebuilt each time.
        bins.Build(crowd.members, crowd.owner->position);
        int front = 0;
        for (const CEnemy* m : crowd.members) {
            front += bins.IsFront(*m, crowd.owner->position) ? 1 : 0;
        }
        benchmark::DoNotOptimize(front);
    }
}
BENCHMARK(BM_FrontMemberGrid)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
