// The golden trace of a seeded system stepped in the order of a full step,
// the readable descriptions' errors, and systems stepping on two threads
// while a third reclaims storage. The golden file is the output of
//     build/bin/particle_trace engine/particles/tests/sparks.psys.txt 30
// and is rewritten only by running that by hand, after reading it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "particle_trace.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kTests = std::string(KQ_SOURCE_DIR) + "/engine/particles/tests/";

}  // namespace

TEST(ParticleTrace, SparksReplayTheGoldenTrace) {
    particle_trace::SScene scene;
    std::string error;
    ASSERT_TRUE(particle_trace::loadScene(kTests + "sparks.psys.txt", scene, error)) << error;
    const std::string golden = readFile(kTests + "data/step_trace.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(particle_trace::runTrace(scene, 30), golden);
    // A second run from a reset replays it exactly.
    EXPECT_EQ(particle_trace::runTrace(scene, 30), golden);
}

TEST(ParticleTrace, BadDescriptionsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"8 = 1\n8 =\n", "t.psys:2: cannot read \"8 =\""},
        {"999 = 1\n", "t.psys:1: cannot read \"999 = 1\""},
        {"9 = 1\n", "t.psys:1: cannot read \"9 = 1\""},  // a track: not writable here
        {"29 = 255 0 0 300\n", "t.psys:1: cannot read \"29 = 255 0 0 300\""},
        {"force = gravity 1 0 @ 1 0 0\n", "t.psys:1: cannot read \"force = gravity 1 0 @ 1 0 0\""},
        {"just words\n", "t.psys:1: cannot read \"just words\""},
    };
    for (const Case& c : cases) {
        particle_trace::SScene scene;
        std::string error;
        EXPECT_FALSE(particle_trace::parseScene(c.text, "t.psys", scene, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    particle_trace::SScene scene;
    std::string error;
    EXPECT_FALSE(particle_trace::loadScene(kTests + "no_such.psys.txt", scene, error));
    EXPECT_EQ(error, "Cannot open file " + kTests + "no_such.psys.txt");
}

TEST(ParticleTraceThreads, TwoSystemsStepWhileAThirdReclaims) {
    const std::string text = readFile(kTests + "sparks.psys.txt");
    particle_trace::SScene a, b, c;
    std::string error;
    for (particle_trace::SScene* s : {&a, &b, &c}) {
        ASSERT_TRUE(particle_trace::parseScene(text, "sparks", *s, error)) << error;
        s->system->maxParticles = 0;  // unbounded: reservations grow and change
        particle_trace::resetSystem(*s->system);
    }
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::atomic<bool> stop{false};
    auto stepper = [&](particle_trace::SScene* s) {
        for (int i = 0; i < 300; ++i) {
            particle_trace::stepSystem(*s->system, s->dt);
        }
    };
    std::thread ta(stepper, &a);
    std::thread tb(stepper, &b);
    std::thread tc([&] {
        while (!stop) {
            manager.reclaimParticles(100000);
            std::this_thread::yield();
        }
    });
    ta.join();
    tb.join();
    stop = true;
    tc.join();
    EXPECT_FALSE(a.system->particles.empty());
    EXPECT_FALSE(b.system->particles.empty());
    EXPECT_EQ(manager.getLiveRecords(),
              static_cast<int32_t>(a.system->particles.size() + b.system->particles.size()));
}
