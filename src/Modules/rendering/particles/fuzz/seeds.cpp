// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/effect_pack_source.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Effect packs: the demo's effects and one system using every field, written
// at every version the reader takes, so that each version gate is reached.
void effectPackSeeds() {
    std::ifstream in(KQ_DEMO_EFFECTS, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kqtools::EffectPack demo;
    std::string error;
    if (!kqtools::ParseEffectPackSource(text, demo, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        std::exit(1);
    }
    kqtools::EffectPackSystem full;
    full.name = "1full";
    full.textureFile = "particle.png";
    full.parameters = {{"Texture0", 2, 0, "particle.png", 0, 0.0f}, {"Scale", 0, 8, "", 0, 2.0f}};
    full.screenTextureMask = 2;
    full.emitterType = 3;
    full.emitter = {0, 0, 10, 1, 2, 90, 0, 0};
    full.spriteAnimated = 1;
    full.spriteColumns = 4;
    full.spriteRows = 2;
    full.layers.resize(3);
    full.cues = {{"hit", {1, 2, 3}, true}};
    full.colorTrack = std::vector<kqtools::EffectPackColorKey>{{0, {}}, {0.5f, {}}, {1, {0, 0, 0, 0}}};
    full.sizeTrack = std::vector<kqtools::EffectPackVectorKey>{{0, {}}, {1, {5, 5, 0}}};
    full.velocityTrack = std::vector<kqtools::EffectPackVectorKey>{{0, {}}, {1, {0, 0, 1}}};
    for (int32_t kind = 1; kind <= 4; ++kind) {
        kqtools::EffectPackAffector affector;
        affector.kind = kind;
        full.affectors.push_back(affector);
    }
    demo.effects.push_back({"full", {full}, std::nullopt});
    for (uint32_t version = 0x20006; version <= 0x20015; ++version) {
        demo.version = version;
        seed("v" + std::to_string(version - 0x20000) + ".bin", kqtools::BuildEffectPack(demo));
    }
}

}  // namespace

std::span<const Target> gameRenderingParticlesSeeds() {
    static const Target targets[] = {
        {"fuzz_effect_pack", effectPackSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
