// One effect written into packs of four versions and played from a fixed
// seed of the engine's generator on the engine timer (stopped and stepped 33
// ms a frame): the vertices its systems build are compared with recorded
// dumps in tests/data (VERTIX_WRITE_GOLDEN=1 writes them anew). Each version
// reads the same source differently (one layer and no sprite sheet at
// 0x20008, the grid without its atlas region at 0x2000B, the follow track
// from 0x20012, the atlas region at 0x20015), so the dumps differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "effect_pack_fixture.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/timer.h"
#include "vertix/video/buffer.h"

namespace {

using effect_pack_test::EffectPackTest;

// Builds one effect of two systems: a short burst with a sprite grid, two layers, colour and
// follow tracks, and a ring with a size track and a spin affector. The source fields are the same
// for every parameter and just the version handed to the writer changes, so a difference between
// dumps comes from the version gates.
kqtools::EffectPack BurstPack(uint32_t version) {
    kqtools::EffectPackSystem sparks;
    sparks.name = "0sparks";
    sparks.emitterType = 2;
    // The values follow the record order of emitter type 2: the centre, then the inner and outer
    // radius, here 2 and 6.
    sparks.emitter = {0.0f, 0.0f, 0.0f, 2.0f, 6.0f};
    sparks.direction = {0.0f, 0.0f, 0.3f};
    sparks.speedVariation = 30;
    sparks.minRate = 90;
    sparks.maxRate = 120;
    sparks.minDuration = 200;
    sparks.maxDuration = 200;
    sparks.spreadX = 40;
    sparks.spreadY = 40;
    sparks.width = 4.0f;
    sparks.height = 4.0f;
    sparks.minLifetime = 300;
    sparks.maxLifetime = 500;
    sparks.spriteAnimated = 1;
    sparks.spriteColumns = 2;
    sparks.spriteRows = 2;
    sparks.spriteCycle = 199;
    sparks.layers.resize(2);
    sparks.layers[1].atlas = {0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f};
    sparks.colorTrack = std::vector<kqtools::EffectPackColorKey>{
        {0.0f, {}}, {0.3f, {}}, {1.0f, {255.0f, 40.0f, 0.0f, 0.0f}}};
    kqtools::EffectPackAffector gravity;
    gravity.vector = {0.0f, 0.0f, -0.8f};
    sparks.affectors = {gravity};
    sparks.worldSpace = 0;
    sparks.follow[0] = {{0.0f, 1.0f}, {0.5f, 0.0f}};
    sparks.renderingLayer = 1;

    kqtools::EffectPackSystem ring;
    ring.name = "ring";
    ring.emitterType = 3;
    // Emitter type 3 stores the centre, the two radii and then the angles about X, Y and Z, so
    // this ring lies 5 above the origin with radii 10 to 12 and is turned 90 degrees about X.
    ring.emitter = {0.0f, 0.0f, 5.0f, 10.0f, 12.0f, 90.0f, 0.0f, 0.0f};
    ring.direction = {0.0f, 0.0f, 0.05f};
    ring.minRate = 40;
    ring.maxRate = 40;
    ring.billboardKind = 4;
    ring.minLifetime = 400;
    ring.maxLifetime = 400;
    ring.minStartAngle = 0;
    ring.maxStartAngle = 90;
    ring.sizeTrack = std::vector<kqtools::EffectPackVectorKey>{
        {0.0f, {}}, {0.2f, {}}, {1.0f, {8.0f, 8.0f, 0.0f}}};
    kqtools::EffectPackAffector spin;
    spin.kind = 4;
    spin.spinMin = 90;
    spin.spinMax = 180;
    ring.affectors = {spin};
    ring.renderingLayer = 2;

    kqtools::EffectPack pack;
    pack.version = version;
    pack.effects = {{"burst", {sparks, ring}, std::nullopt}};
    return pack;
}

class EffectPackGolden : public EffectPackTest, public ::testing::WithParamInterface<uint32_t> {};

// Turns the built vertices into text, one line each, so that a mismatch can be read as a diff.
std::string Dump(CParticleEffect& effect) {
    std::ostringstream out;
    for (const auto& system : effect.GetNode()->GetSystems()) {
        const uint32_t count = system->GetParticleCount();
        out << "system " << system->getName() << " particles " << count << "\n";
        vertix::video::IBuffer* buffer = system->GetVertexBuffer();
        // Without a buffer in client memory there are no vertices to read; the header line with
        // the count still goes into the dump.
        if (buffer == nullptr || buffer->getClientData() == nullptr) {
            continue;
        }
        // Billboard kinds from 3 up, such as the ring's 4, are built as one triangle per particle,
        // the others as a quad of four corners.
        const uint32_t perParticle = system->GetBillboardKind() >= 3 ? 3 : 4;
        const uint64_t vertices = uint64_t{count} * perParticle;
        EXPECT_LE(vertices * CParticleSystemSceneNode::kVertexStride, buffer->getSize());
        const auto* bytes = static_cast<const uint8_t*>(buffer->getClientData());
        // A failed EXPECT does not leave the function, so the loop has its own bound and stops
        // before a vertex that would end past the buffer.
        for (uint64_t v = 0; v < vertices && (v + 1) * 24 <= buffer->getSize(); ++v) {
            const uint8_t* at = bytes + v * CParticleSystemSceneNode::kVertexStride;
            float position[3];
            float uv[2];
            std::memcpy(position, at, 12);
            // The texture coordinates start at 16, after 12 bytes of position and 4 of colour;
            // memcpy avoids reading floats through a byte pointer.
            std::memcpy(uv, at + 16, 8);
            char line[160];
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f  %u %u %u %u  %.4f %.4f\n",
                          position[0], position[1], position[2], at[12], at[13], at[14], at[15],
                          uv[0], uv[1]);
            out << line;
        }
    }
    return out.str();
}

TEST_P(EffectPackGolden, VerticesMatchTheRecordedDump) {
    const uint32_t version = GetParam();
    ASSERT_EQ(load(BurstPack(version)), 0);
    vertix::Ref<vertix::scene::CCameraSceneNode> camera(
        new vertix::scene::CCameraSceneNode(-1, vertix::core::vector3df(0.0f, -120.0f, 40.0f),
                                            vertix::core::vector3df(0.0f, 0.0f, 10.0f)));
    camera->setUpVector(vertix::core::vector3df(0.0f, 0.0f, 1.0f));
    scene->getRootSceneNode()->addChild(camera.get());
    scene->setCurrentCamera(camera.get());

    // Both generators are seeded before the copy is made, so draws during creation repeat as well
    // as those during play.
    vertix::CRandomizer::setSeed(20261218);
    std::srand(7);
    std::shared_ptr<CParticleEffect> effect = library->CreateEffect("burst");
    ASSERT_NE(effect, nullptr);
    effect->SetParent(scene->getRootSceneNode());
    effect->GetNode()->setPosition({5.0f, 0.0f, 0.0f});
    vertix::CTimer::stop();
    // Nine steps end at 297 ms: past the 200 ms emission of the sparks, but short of their
    // shortest lifetime of 300 ms, so there are particles to dump.
    for (uint64_t frame = 1; frame <= 9; ++frame) {
        vertix::CTimer::setTime(frame * 33);
        camera->recomputeAbsoluteTransform(false, true);
        camera->updateView();
        scene->advanceAnimation(0, 33.0f);
    }
    // Drawing refreshes every system's vertices (the null driver draws nothing).
    effect->GetNode()->render(0);
    // No ASSERT stands between stop and start, so a failure cannot leave the shared timer stopped
    // for later tests.
    vertix::CTimer::start();
    const std::string dump = Dump(*effect);
    EXPECT_NE(dump.find("particles"), std::string::npos);

    char name[64];
    // Lower-case hex, so 0x2000B reads effect_vertices_2000b.txt, while the test name below has
    // v2000B.
    std::snprintf(name, sizeof name, "/effect_vertices_%x.txt", version);
    const std::string path = std::string(KQ_PARTICLES_TEST_DATA) + name;
    const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        // Binary mode here and on reading keeps line ends as they are, since the comparison is
        // exact.
        std::ofstream(path, std::ios::binary) << dump;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str());
}

INSTANTIATE_TEST_SUITE_P(Versions, EffectPackGolden,
                         ::testing::Values(0x20008u, 0x2000Bu, 0x20012u, 0x20015u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The suffix has letters and digits alone, because gtest rejects
                             // other punctuation in parameter names.
                             char text[16];
                             std::snprintf(text, sizeof text, "v%X", info.param);
                             return std::string(text);
                         });

}  // namespace
