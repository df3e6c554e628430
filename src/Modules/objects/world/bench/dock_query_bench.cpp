// The grapple-target query over 10,000 dock points beside the same query
// answered from a Boost.Geometry R-tree (the spatial index a user would pick
// instead of our grid): the R-tree yields the points in the grab range's box
// and each is scored by the same rules. Both must find the same candidates
// with the same scores before either is timed. And the 4×4 inverse beside
// glm::inverse, checked to agree on every matrix first.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dock_manager.h"
#include "object_axes.h"
#include "settings_manager.h"
#include "vertix/core/quaternion.h"
#include "world_geometry.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

constexpr int32_t kPoints = 10000;
constexpr int32_t kQueries = 256;
constexpr float kWorld = 40000.0f;
constexpr float kGrab = 3000.0f;

// One linear congruential step, wrapping at 32 bits, then the top 24 bits as a fraction. 24 bits
// fit a float exactly, and dividing by 2 to the 24th keeps the fraction below 1. The caller owns
// the state, so the same seed gives the same run of numbers.
float Uniform(uint32_t& state, float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}

// Says yes to any ability, so that no ability check on the hero thins out the candidates.
class BenchHero : public IDockHero {
public:
    bool HasAbility(int32_t) const override { return true; }
};

using RPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using RBox = bg::model::box<RPoint>;
using REntry = std::pair<RPoint, CDockPoint*>;

// A level of 10,000 fixed points with cells wider than the grab range, so
// that the nine cells around the hero hold every point in range.
struct Level {
    // Both settings tables are filled and adopted before the dock manager is made. The points then
    // go into the manager and the tree together, and the queries are drawn last from the same
    // random state.
    Level() {
        auto levelTable = std::make_unique<CParamGroupSet>();
        CParamBlock& grid = levelTable->GetOrCreateGroup("Grid");
        grid.SetFloat(FixedString128("StartX"), 0.0f);
        grid.SetFloat(FixedString128("StartY"), 0.0f);
        grid.SetFloat(FixedString128("EndX"), kWorld);
        grid.SetFloat(FixedString128("EndY"), kWorld);
        // Must stay above kGrab. A hero at x = 3600 stands in the cell from 3500 to 7000 and
        // reaches from 600 to 6600, which his cell and its two neighbours, 0 to 10500, cover.
        grid.SetFloat(FixedString128("Size"), 3500.0f);
        settings.AdoptTable("LevelSettings", std::move(levelTable));
        auto mc = std::make_unique<CParamGroupSet>();
        CParamBlock& dock = mc->GetOrCreateGroup("Dock");
        dock.SetFloat(FixedString128("MaxGrabDist"), kGrab);
        dock.SetFloat(FixedString128("MaxVerticalDist"), 2000.0f);
        dock.SetFloat(FixedString128("MaxGrabHeliDist"), 5000.0f);
        settings.AdoptTable("MCSettings", std::move(mc));
        docks = std::make_unique<CDockManager>();
        docks->SetHero(&heroState);
        docks->SetMultiCandidate(true);

        uint32_t state = 20004;
        std::vector<REntry> entries;
        for (int32_t i = 0; i < kPoints; ++i) {
            auto point = std::make_unique<CDockPoint>();
            // Ids run from 1000 to 10999, clear of the hero's 20000.
            point->id = 1000 + i;
            point->SetPosition(Vec3(Uniform(state, 0, kWorld), Uniform(state, 0, kWorld),
                                    Uniform(state, 0, 1500)));
            // The raw pointer is taken before the move below empties the unique_ptr. The dock
            // manager holds the point from then on, so the tree's entries are good only as long as
            // it keeps the points.
            entries.emplace_back(RPoint(point->position.x, point->position.y), point.get());
            docks->AddDockPoint(std::move(point));
        }
        // Building from the whole range packs the tree at once instead of inserting point by
        // point.
        tree = bgi::rtree<REntry, bgi::quadratic<16>>(entries.begin(), entries.end());
        for (int32_t i = 0; i < kQueries; ++i) {
            // Heroes keep 3000, the grab range, from the edges, so the searched box stays inside
            // the world.
            heroes.push_back(Vec3(Uniform(state, 3000, kWorld - 3000),
                                  Uniform(state, 3000, kWorld - 3000), 0.0f));
            const float angle = Uniform(state, 0, 6.2831853f);
            headings.push_back(Vec3(std::cos(angle), std::sin(angle), 0.0f));
            // The look the query derives from the hero's facing, bit for bit.
            hero.forward = headings.back();
            Vec3 look = hero.GetPlanarHeading();
            NormaliseAxis(look);
            looks.push_back(look);
        }
    }

    std::vector<DockCandidate> GridQuery(int32_t i) {
        hero.position = heroes[static_cast<size_t>(i)];
        hero.forward = headings[static_cast<size_t>(i)];
        std::vector<DockCandidate> found;
        // The last argument must equal the one TreeQuery gives to ScoreDockPoint, or the two would
        // score by different limits.
        docks->FindGrabTargets(hero, -1, false, found, 500.0f * 500.0f);
        return found;
    }

    std::vector<DockCandidate> TreeQuery(int32_t i) {
        const Vec3 eye = heroes[static_cast<size_t>(i)] + Vec3(0, 0, CDockManager::kEyeHeight);
        const Vec3 look = looks[static_cast<size_t>(i)];
        // The vector is a member so that its capacity carries over from query to query; clear does
        // not give it back.
        hits.clear();
        // The box is a coarse filter in x and y only: a point in its corner can be about 4243
        // away, and height plays no part. Scoring turns down what does not qualify.
        tree.query(bgi::intersects(RBox(RPoint(eye.x - kGrab, eye.y - kGrab),
                                        RPoint(eye.x + kGrab, eye.y + kGrab))),
                   std::back_inserter(hits));
        std::vector<DockCandidate> found;
        float best = 0.0f;
        for (const REntry& hit : hits) {
            float score = 0.0f;
            if (docks->ScoreDockPoint(*hit.second, hero, eye, look, best, score, nullptr,
                                      500.0f * 500.0f)) {
                docks->AddCandidate(hit.second->id, found, score);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order: the tree goes before the dock manager whose points
    // it refers to, and the manager before the hero state and the settings.
    CSettingsManager settings;
    BenchHero heroState;
    std::unique_ptr<CDockManager> docks;
    CGameObject hero{20000};
    bgi::rtree<REntry, bgi::quadratic<16>> tree;
    std::vector<REntry> hits;
    std::vector<Vec3> heroes;
    std::vector<Vec3> headings;
    std::vector<Vec3> looks;
};

// Built on the first call and shared by both query benchmarks. They call it ahead of their timed
// loops, so building the level is not measured.
Level& TheLevel() {
    static Level level;
    return level;
}

// The same candidates with the same scores; the order among equal scores
// follows the order each index yields the points in.
bool SameAnswers(Level& level) {
    // Guards against a hollow success: two empty answers agree too, so at least one candidate must
    // turn up over all the queries.
    size_t total = 0;
    for (int32_t i = 0; i < kQueries; ++i) {
        // The grid goes first because it moves the shared hero to query i, and TreeQuery hands
        // that same hero to ScoreDockPoint.
        std::vector<DockCandidate> a = level.GridQuery(i);
        std::vector<DockCandidate> b = level.TreeQuery(i);
        // Highest score first, then lowest id, so ties line up: ids 1007 and 1003 with equal
        // scores come out as 1003, 1007 on both sides.
        auto order = [](const DockCandidate& x, const DockCandidate& y) {
            return x.score != y.score ? x.score > y.score : x.id < y.id;
        };
        std::sort(a.begin(), a.end(), order);
        std::sort(b.begin(), b.end(), order);
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t k = 0; k < a.size(); ++k) {
            // Scores are compared exactly, with no tolerance, since both sides should run the same
            // arithmetic on the same inputs. That is why the stored looks must match the query's
            // own to the bit.
            if (a[k].id != b[k].id || a[k].score != b[k].score) {
                return false;
            }
        }
        total += a.size();
    }
    return total > 0;
}

void BM_DockGridGrabQuery(benchmark::State& state) {
    Level& level = TheLevel();
    // Repeated in both query benchmarks, so the check still happens when a filter runs just one of
    // them.
    if (!SameAnswers(level)) {
        state.SkipWithError("the grid and the R-tree disagree");
        return;
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < kQueries; ++i) {
            // Keeps the compiler from discarding a result that nothing reads.
            benchmark::DoNotOptimize(level.GridQuery(i));
        }
    }
    // One iteration answers all 256 queries, so the reported rate is queries per second, not
    // passes per second.
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_DockGridGrabQuery);

void BM_BoostRtreeGrabQuery(benchmark::State& state) {
    Level& level = TheLevel();
    if (!SameAnswers(level)) {
        state.SkipWithError("the R-tree and the grid disagree");
        return;
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < kQueries; ++i) {
            benchmark::DoNotOptimize(level.TreeQuery(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BoostRtreeGrabQuery);

// Rotations with translation and scale, and general matrices, all invertible.
std::vector<vertix::core::matrix4> Matrices() {
    std::vector<vertix::core::matrix4> out;
    // The fixed seed gives both inverse benchmarks the same 1024 matrices.
    uint32_t state = 7;
    for (int i = 0; i < 1024; ++i) {
        vertix::core::matrix4 m;
        if (i % 2 == 0) {
            vertix::core::quaternion q(Uniform(state, -1, 1), Uniform(state, -1, 1),
                                       Uniform(state, -1, 1), Uniform(state, -1, 1));
            // Four random numbers are no rotation until scaled to unit length, hence the normalise
            // before the matrix is taken.
            m = q.normalize().getMatrix();
            m.setTranslation(Vec3(Uniform(state, -500, 500), Uniform(state, -500, 500),
                                  Uniform(state, -500, 500)));
        } else {
            for (int k = 0; k < 16; ++k) {
                m[k] = Uniform(state, -2, 2);
            }
            for (int k = 0; k < 4; ++k) {
                // Indexes 0, 5, 10 and 15 are the diagonal. It ends up between 6 and 10, while the
                // other three entries of a row add up to at most 6 in size.
                m[k * 5] += 8.0f;  // diagonally dominant: well away from singular
            }
        }
        out.push_back(m);
    }
    return out;
}

glm::mat4 ToGlm(const vertix::core::matrix4& m) {
    glm::mat4 g;
    // Copies the floats in memory order without transposing, which works because both types keep
    // 16 floats in a row.
    std::memcpy(&g[0][0], m.pointer(), sizeof(float) * 16);
    return g;
}

// GLM stores columns where we store rows; the inverse of the transpose is
// the transpose of the inverse, so the same 16 floats compare directly.
bool InversesAgree(const std::vector<vertix::core::matrix4>& matrices) {
    for (const vertix::core::matrix4& m : matrices) {
        vertix::core::matrix4 ours;
        // A matrix reported as not invertible fails the whole check, since the inputs are built to
        // have an inverse.
        if (!InvertMatrix4(m, ours)) {
            return false;
        }
        const glm::mat4 theirs = glm::inverse(ToGlm(m));
        const float* t = &theirs[0][0];
        for (int k = 0; k < 16; ++k) {
            // The tolerance is relative for large entries and absolute for small ones: an entry of
            // 500 may differ by 0.05, one of 0.2 by 0.0001. A purely relative limit would reject
            // harmless rounding near zero.
            if (std::fabs(ours[k] - t[k]) > 1e-4f * std::max(1.0f, std::fabs(t[k]))) {
                return false;
            }
        }
    }
    return true;
}

void BM_InvertMatrix4(benchmark::State& state) {
    const std::vector<vertix::core::matrix4> matrices = Matrices();
    if (!InversesAgree(matrices)) {
        state.SkipWithError("the inverse differs from GLM's");
        return;
    }
    vertix::core::matrix4 out;
    for (auto _ : state) {
        for (const vertix::core::matrix4& m : matrices) {
            // Both the success flag and the matrix are kept alive, so neither half of the work can
            // be optimised away.
            benchmark::DoNotOptimize(InvertMatrix4(m, out));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(matrices.size()));
}
BENCHMARK(BM_InvertMatrix4);

void BM_GlmInverse(benchmark::State& state) {
    const std::vector<vertix::core::matrix4> matrices = Matrices();
    if (!InversesAgree(matrices)) {
        state.SkipWithError("GLM's inverse differs from ours");
        return;
    }
    // Converted ahead of the loop, so that the timing covers the inverse and not the copying into
    // GLM's type.
    std::vector<glm::mat4> inputs;
    for (const vertix::core::matrix4& m : matrices) {
        inputs.push_back(ToGlm(m));
    }
    glm::mat4 out;
    for (auto _ : state) {
        for (const glm::mat4& m : inputs) {
            out = glm::inverse(m);
            benchmark::DoNotOptimize(out);
        }
    }
    // Counts single matrices, as the benchmark of our own inverse does, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}
BENCHMARK(BM_GlmInverse);

}  // namespace

BENCHMARK_MAIN();
