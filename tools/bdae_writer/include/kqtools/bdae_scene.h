// One whole scene file as its readable source describes it: the source
// records of every family (geometry, images, effects and materials, visual
// scenes with their nodes, lights, cameras, the root directory's extras),
// composed into a file by `writeBdaeScene`. The readable source format
// (tools/bdae_compile) parses into this, the benchmark and tests fill it in
// code; each family's records and their writer live in that family's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_library.h"
#include "kqtools/bdae_modular.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_periphery.h"
#include "kqtools/bdae_skin.h"

namespace kqtools {

struct BdaeScene {
    // The up axis word of the root directory (0 x, 1 y, 2 z).
    uint32_t upAxis = 1;
    // The scene file this one depends on (block 1); empty for none.
    std::string dependency;
    // This file is itself the dependency of primary files.
    bool dependencyFile = false;
    std::vector<BdaeImage> images;
    std::vector<BdaeEffect> effects;
    // A bound material of a node refers to a material by its place here.
    std::vector<BdaeMaterial> materials;
    std::vector<BdaeGeometry> geometries;
    // Skin controllers, morph controllers and level-of-detail selectors (one
    // controller table, in that order).
    std::vector<BdaeSkin> skins;
    std::vector<BdaeMorph> morphs;
    std::vector<BdaeLodSelector> lodSelectors;
    std::vector<BdaeLight> lights;
    std::vector<BdaeCamera> cameras;
    std::vector<BdaeVisualScene> visualScenes;
    // Glow quads and command records (bdae_periphery.h); a command instance
    // names its record by its place here.
    std::vector<BdaeCoronas> coronas;
    std::vector<BdaeCommand> commands;
    // Characters of exchangeable parts (bdae_modular.h), placed by node
    // instances of kind 13 naming their ids.
    std::vector<BdaeModularMesh> modularMeshes;
    // Particle emitters, forces, particle programs and particle systems
    // (bdae_particles.h).
    std::vector<BdaeEmitter> emitters;
    std::vector<BdaeForce> forces;
    std::vector<BdaeParticleProgram> particlePrograms;
    std::vector<BdaeParticleSystem> particleSystems;
    // The file's clip library and whole timeline (ms), written when
    // `hasClipLibrary`; animation sets with their libraries, packages and
    // parametric controllers (bdae_animation_sets.h).
    bool hasClipLibrary = false;
    std::vector<BdaeClip> clips;
    int32_t timelineStart = 0;
    int32_t timelineEnd = 0;
    std::vector<BdaeAnimationSet> animationSets;
    // The named events of the file's timeline (each key one time in ms),
    // written as the file's animation event block when there is a key.
    BdaeEventBlock events;
    // Keyed channels with their key data (bdae_animation.h); written when
    // there are channels.
    BdaeAnimation animation;
    // External files, bindings and node links.
    BdaeLibrary library;
};

struct BdaeOutputOptions {
    // The zip container holding both variants; otherwise a bare image of the
    // variant `quantized` chooses.
    bool zipped = false;
    bool quantized = false;
    // Store the on-demand blocks zlib-compressed.
    bool compressBlocks = false;
};

// Writes `scene` as a scene file into `out`. False with `error` when a
// record refers to one that is missing or the layout is refused.
bool writeBdaeScene(const BdaeScene& scene, const BdaeOutputOptions& options,
                    std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace kqtools
