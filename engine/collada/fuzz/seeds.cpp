// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/archive_writer.h"
#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_library.h"
#include "kqtools/bdae_modular.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_periphery.h"
#include "kqtools/bdae_skin.h"
#include "geometry_sample.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// A scene file with a light table, a geometry table whose records name
// on-demand blocks (stored and packed) and an optional foreign pointer.
Bytes bdaeScene(bool dependencyFile, const std::string& dependency, bool compressed) {
    kqtools::BdaeBuilder builder;
    builder.setDependencyFile(dependencyFile);
    builder.setDependency(dependency);
    builder.setUpAxis(1);
    const kqtools::BdaeBuilder::Label lights = builder.here();
    builder.stringPointer("light");
    builder.rel32(lights);
    builder.f32(1.0f);
    builder.rootTable(0x84, 1, lights);
    uint32_t blocks[2];
    for (uint32_t i = 0; i < 2; ++i) {
        kqtools::BdaeOnDemandBlock block;
        block.compressed = compressed && i == 1;
        block.u32(i);
        block.pointer(16);
        block.zeros(4);
        block.bytes(pattern(40, i + 3).data(), 40);
        blocks[i] = builder.addOnDemandBlock(std::move(block));
    }
    const kqtools::BdaeBuilder::Label geometries = builder.here();
    const kqtools::BdaeBuilder::Label descriptors[2] = {builder.newLabel(), builder.newLabel()};
    for (uint32_t i = 0; i < 2; ++i) {
        builder.stringPointer(i == 0 ? "mesh" : "packed");
        builder.zeros(12);
        builder.rel32(descriptors[i]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        builder.bind(descriptors[i]);
        builder.onDemandDescriptor(blocks[i]);
    }
    builder.rootTable(0xA4, 2, geometries);
    if (!dependencyFile && !dependency.empty()) {
        builder.foreignPointer(0x48);
    }
    Bytes out;
    if (!builder.build(out)) {
        gOk = false;
    }
    return out;
}

void bdaeSeeds() {
    const Bytes plain = bdaeScene(false, "", false);
    const Bytes packed = bdaeScene(false, "", true);
    seed("plain.bdae", plain);
    seed("packed.bdae", packed);
    seed("dependency.bdae", bdaeScene(true, "", true));
    seed("primary.bdae", bdaeScene(false, "base.bdae", false));
    Bytes zip;
    if (kqtools::buildBdaeContainer(plain, packed, zip)) {
        seed("container.zip", zip);
    }
    if (kqtools::buildBdaeContainer({}, packed, zip)) {
        seed("quantized_only.zip", zip);
    }
    if (kqtools::buildZip({{"little_endian_not_quantized.bdae", plain, true}}, {}, zip)) {
        seed("deflated.zip", zip);
    }
}

// Particle emitters with their shape and renderer data, forces naming them,
// and particle systems over programs with overrides, each placed by a node;
// the emitter's instance lists the node that carries its force.
void particleSceneSeed() {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeEmitter smoke{"smoke"};
    smoke.shapeValues = {1.0f, 2.0f, 3.0f};
    smoke.systemName = "smoke";
    smoke.trimmingFile = "smoke.outline";
    smoke.fields = {{"rate", {20}}, {"maxParticles", {64}}, {"size", {1, 1, 1}}, {"trimming", {1}}};
    smoke.renderer = {{"orientationMode", {2}}, {"centreVertex", {1}}};
    kqtools::BdaeEmitter trail{"trail"};
    trail.rendererKind = 2;
    trail.renderer = {{"spareCount", {8}}};
    kqtools::writeEmitters(writer, {smoke, trail});
    kqtools::BdaeForce wind;
    wind.id = "wind";
    wind.kind = 1;
    wind.values = {{"strength", {2}}, {"shape", {1}}, {"turbulence", {0.5}}};
    kqtools::BdaeForce swirl;
    swirl.id = "swirl";
    swirl.kind = 3;
    swirl.isAbsolute = true;
    swirl.values = {{"orbitalSpeed", {3}}, {"radialMode", {2}}, {"reverse", {1}}};
    kqtools::BdaeForce floor;
    floor.id = "floor";
    floor.kind = 2;
    floor.values = {{"bounce", {0.5}}, {"width", {4}}, {"length", {4}}};
    kqtools::writeForces(writer, {wind, swirl, floor, {"gravity", "", 0, false, {}}});
    kqtools::writeParticlePrograms(writer, {{"prog", "sparks"}});
    kqtools::BdaeParticleSystem system;
    system.id = "fx";
    system.program = "prog";
    system.overrides.push_back({"rate", 8, {0, 0, 128, 63}, ""});
    system.overrides.push_back({"sampler", 24, std::vector<uint8_t>(12, 1), ""});
    kqtools::writeParticleSystems(writer, {system});
    kqtools::BdaeNode top;
    top.id = "node";
    const std::pair<kqtools::BdaeInstanceKind, const char*> placed[] = {
        {kqtools::BdaeInstanceKind::ParticleSystem, "smoke"},
        {kqtools::BdaeInstanceKind::Force, "wind"},
        {kqtools::BdaeInstanceKind::Force, "swirl"},
        {kqtools::BdaeInstanceKind::Force, "floor"},
        {kqtools::BdaeInstanceKind::Force, "gravity"},
        {kqtools::BdaeInstanceKind::ParticleSystemV3, "fx"}};
    for (const auto& [kind, target] : placed) {
        kqtools::BdaeInstance instance;
        instance.kind = kind;
        instance.target = target;
        if (kind == kqtools::BdaeInstanceKind::ParticleSystem) {
            instance.forces = {"node"};
        }
        top.instances.push_back(instance);
    }
    kqtools::writeVisualScenes(writer, {{"scene", "scene", {top}, true}});
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("particles.bdae", out);
}

// Billboard data, coronas, command records and a level-of-detail mesh with
// its selector controller, for the scene fuzzer to reach their readers.
void peripherySceneSeed() {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeLodSelectors(writer, {{"lod", 0, {3.0f, 6.0f}, {1.0f, 1.0f}}});
    kqtools::writeCoronas(writer, {{"flare", "flare", 2.0f, 3.0f, 0.5f, 0.25f}});
    kqtools::writeCommands(writer, {{"", "spawn", "count=3"}});
    kqtools::BdaeNode sign;
    sign.id = "sign";
    sign.isBillboard = true;
    kqtools::BdaeInstance corona;
    corona.kind = kqtools::BdaeInstanceKind::Coronas;
    corona.target = "flare";
    kqtools::BdaeInstance command;
    command.kind = kqtools::BdaeInstanceKind::Command;
    kqtools::BdaeInstance lod;
    lod.kind = kqtools::BdaeInstanceKind::LodMesh;
    lod.target = "lod";
    lod.levels.resize(3);
    // A level-of-detail tree whose selector is the one the scene fuzzer
    // serves as "selectors.bdae".
    kqtools::BdaeInstance tree;
    tree.kind = kqtools::BdaeInstanceKind::LodTree;
    tree.target = "lod";
    tree.file = "selectors.bdae";
    kqtools::BdaeLodTree top;
    top.node.id = "all";
    top.levelNodes.resize(1);
    top.children.resize(2);
    top.children[1].children.resize(1);
    tree.tree.push_back(top);
    sign.instances = {corona, command, lod, tree};
    kqtools::writeVisualScenes(writer, {{"scene", "scene", {sign}, true}});
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("periphery.bdae", out);
    // The scene fuzzer reads the last byte as the level mask: keep levels 0
    // and 1 of 3, so the tree is reduced.
    out.push_back(0x03);
    seed("periphery_reduced.bdae", out);
}

// A morph controller (a base quad and two targets) placed in a scene, for
// the scene fuzzer to reach the morph block's checks and the blend.
void morphSceneSeed() {
    kqtools::BdaeSceneWriter writer;
    std::vector<kqtools::BdaeGeometry> geometries;
    for (const char* name : {"base", "up", "wide"}) {
        kqtools::BdaeGeometry g;
        g.name = name;
        const float s = geometries.size() == 2 ? 2.0f : 1.0f;
        const float dy = geometries.size() == 1 ? 1.0f : 0.0f;
        kqtools::BdaeVertexStream positions;
        positions.semantic = 0;
        positions.values = {0, dy, 0, s, dy, 0, 0, 1 + dy, 0, s, 1 + dy, 0};
        kqtools::BdaeVertexStream normals;
        normals.semantic = 1;
        normals.values = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        g.streams = {positions, normals};
        kqtools::BdaePrimitiveGroup group;
        group.indices = {0, 1, 2, 1, 3, 2};
        g.groups = {group};
        geometries.push_back(g);
    }
    if (!kqtools::writeGeometries(writer, geometries)) {
        gOk = false;
    }
    kqtools::BdaeMorph morph;
    morph.name = "morph";
    morph.source = "base";
    morph.targets = {1, 2};
    morph.weights = {0.25f, 0.5f};
    if (!kqtools::writeControllers(writer, {}, {morph}, {})) {
        gOk = false;
    }
    kqtools::BdaeNode node;
    node.id = "morphed";
    kqtools::BdaeInstance instance;
    instance.kind = kqtools::BdaeInstanceKind::Controller;
    instance.target = "morph";
    node.instances = {instance};
    kqtools::writeVisualScenes(writer, {{"scene", "scene", {node}, true}});
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("morph.bdae", out);
}

// A character of two modules (two skinned variants and one) placed by a
// kind-13 instance, for the scene fuzzer to reach the modular records.
void modularSceneSeed() {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeGeometry g;
    g.name = "part";
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.values = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    g.streams = {positions};
    kqtools::BdaePrimitiveGroup group;
    group.indices = {0, 1, 2};
    g.groups = {group};
    if (!kqtools::writeGeometries(writer, {g})) {
        gOk = false;
    }
    std::vector<kqtools::BdaeSkin> skins;
    for (const char* name : {"a", "b", "c"}) {
        kqtools::BdaeSkin skin;
        skin.name = name;
        skin.source = "part";
        skin.joints = {"root"};
        skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        skin.influencesPerVertex = 1;
        skin.vertices.assign(3, kqtools::BdaeSkinVertex{{0, 0, 0, 0}, {1, 0, 0, 0}});
        skins.push_back(skin);
    }
    if (!kqtools::writeSkins(writer, skins)) {
        gOk = false;
    }
    kqtools::BdaeModularMesh mesh;
    mesh.id = "hero";
    mesh.modules.resize(2);
    mesh.modules[0].name = "body";
    mesh.modules[0].shown = "b";
    mesh.modules[0].variants.resize(2);
    mesh.modules[0].variants[0].controller = "a";
    mesh.modules[0].variants[1].controller = "b";
    mesh.modules[1].name = "hat";
    mesh.modules[1].shown = "c";
    mesh.modules[1].variants.resize(1);
    mesh.modules[1].variants[0].controller = "c";
    mesh.extraSlots = 1;
    kqtools::writeModularMeshes(writer, {mesh});
    kqtools::BdaeNode node;
    node.id = "heroNode";
    kqtools::BdaeInstance instance;
    instance.kind = kqtools::BdaeInstanceKind::ModularSkinnedMesh;
    instance.target = "hero";
    node.instances = {instance};
    kqtools::writeVisualScenes(writer, {{"scene", "scene", {node}, true}});
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("modular.bdae", out);
}

// A scene as the family writers lay it out: effects and materials (one
// linked locally, one to another file), a node tree, a light, a camera and
// node links, for the manager's preparation and the database's lookups.
void colladaDatabaseSeeds() {
    bdaeSeeds();
    kqtools::BdaeSceneWriter writer;
    std::vector<kqtools::BdaeEffect> effects(1);
    effects[0].id = effects[0].name = "fx";
    kqtools::writeEffects(writer, effects);
    std::vector<kqtools::BdaeMaterial> materials(2);
    materials[0].id = "local";
    materials[0].effect = "#fx";
    materials[0].effectIndex = 0;
    materials[1].id = "other";
    materials[1].fileName = "lib.bdae";
    materials[1].effect = "#fx";
    kqtools::writeMaterials(writer, materials);
    kqtools::BdaeNode child;
    child.id = "a";
    kqtools::BdaeNode top;
    top.id = "node";
    top.children.push_back(child);
    top.instances.push_back(
        {kqtools::BdaeInstanceKind::Light, "light", "", {}, 0, true, 0, {}, {}, {}});
    kqtools::writeVisualScenes(writer, {{"scene", "scene", {top}, true}});
    kqtools::BdaeLight light;
    light.id = "light";
    kqtools::writeLights(writer, {light});
    kqtools::BdaeCamera camera;
    camera.id = "camera";
    kqtools::writeCameras(writer, {camera});
    kqtools::BdaeLibrary library;
    library.externalFiles = {"external.bdae"};
    library.bindings.push_back({"node", "parent"});
    library.nodeLinks.push_back({"node", {{"a", 1.0f, true}}});
    kqtools::writeLibrary(writer, library);
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("scene.bdae", out);
    particleSceneSeed();
    peripherySceneSeed();
    morphSceneSeed();
    modularSceneSeed();
}

// Materials and effects whose parameters "p0" ... take values of every
// record type (fuzz_collada_materials names its renderer's parameters so).
void colladaMaterialSeeds() {
    using kqtools::BdaeParameter;
    std::vector<BdaeParameter> parameters;
    for (uint32_t type = 0; type <= kqtools::kBdaeTechniqueValue; ++type) {
        BdaeParameter p;
        p.name = "p" + std::to_string(type % 23);
        p.value.type = type;
        p.shaderType = type % 23;
        if (type >= kqtools::kBdaeSampler1D && type <= kqtools::kBdaeSamplerRect) {
            p.value.samplers = {{"img", 1, 2, 3, 4, 5}, {"", 255, 255, 255, 255, 255}};
        } else if (type == kqtools::kBdaeLight || type >= kqtools::kBdaeUrl) {
            p.value.texts = {"#sun", "base", "#"};
        } else if (type <= kqtools::kBdaeChar4 || type == kqtools::kBdaeColor) {
            p.value.bytes.assign(8 * kqtools::bdaeValueComponents(type), 200);
        } else if (type >= kqtools::kBdaeInt && type <= kqtools::kBdaeInt4) {
            p.value.ints.assign(2 * kqtools::bdaeValueComponents(type), 7);
        } else {
            p.value.floats.assign(2 * std::max(kqtools::bdaeValueComponents(type), 5u), 0.5f);
        }
        parameters.push_back(p);
    }
    kqtools::BdaeSceneWriter writer;
    kqtools::writeImages(writer, {{"img", "img.png"}});
    std::vector<kqtools::BdaeEffect> effects(1);
    effects[0].id = "fx";
    effects[0].programmable.parameters = parameters;
    effects[0].fixedFunction.parameters = parameters;
    kqtools::writeEffects(writer, effects);
    std::vector<kqtools::BdaeMaterial> materials(1);
    materials[0].id = "m";
    materials[0].effect = "#fx";
    materials[0].parameters = parameters;
    kqtools::writeMaterials(writer, materials, effects);
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("materials.bdae", out);
}

// Parametric controllers: a parameter (three floats), then five-byte patches
// (position, byte to exclusive-or) of the generated file.
void parametricSeeds() {
    const float parameters[][3] = {
        {0.5f, 0.f, 0.f}, {0.58f, 0.58f, 0.58f}, {0.f, -0.2f, -0.8f}, {-1.f, 1.f, -1.f}};
    int index = 0;
    for (const auto& parameter : parameters) {
        Bytes bytes(sizeof parameter);
        std::memcpy(bytes.data(), parameter, sizeof parameter);
        seed("parameter-" + std::to_string(index++), bytes);
    }
    Bytes patched(12 + 5, 0);
    const uint32_t at = 0x120;
    std::memcpy(patched.data() + 12, &at, 4);
    patched[16] = 0x80;
    seed("patched", patched);
}

// Damage lists for fuzz_collada_geometry's scene file (five bytes a patch: a
// position and the byte to exclusive-or there): none, so both geometries are
// built whole; the bytes just past each geometry's name; the file's last
// bytes (the packed geometry's compressed block); every 64th byte; and the
// top of the position's range, which wraps onto the file.
void colladaGeometrySeeds() {
    const Bytes sample = vertix::collada::fuzzing::sampleGeometryFile();
    gOk = gOk && sample.size() > 64;
    if (!gOk) {
        return;
    }
    const auto patches = [](std::initializer_list<std::pair<uint32_t, uint8_t>> list) {
        Bytes out;
        for (const auto& [at, mask] : list) {
            const size_t end = out.size();
            out.resize(end + 5);
            putLittle(out, end, at, 4);
            out[end + 4] = mask;
        }
        return out;
    };
    seed("intact", patches({{0, 0}}));
    const std::string text(sample.begin(), sample.end());
    Bytes names;
    for (const char* name : {"stored", "packed"}) {
        const size_t at = text.find(name);
        gOk = gOk && at != std::string::npos;
        const Bytes one = patches({{uint32_t(at + 8), 0x01}, {uint32_t(at + 12), 0x80}});
        names.insert(names.end(), one.begin(), one.end());
    }
    seed("past-names", names);
    const uint32_t size = uint32_t(sample.size());
    seed("tail", patches({{size - 1, 0xFF}, {size - 5, 0x10}, {size - 9, 0x01}, {size - 17, 0x80}}));
    Bytes spread;
    for (uint32_t at = 3; at < size; at += 64) {
        const Bytes one = patches({{at, uint8_t(0x01 << (at % 8))}});
        spread.insert(spread.end(), one.begin(), one.end());
    }
    seed("every-64th", spread);
    seed("top-of-range", patches({{0xFFFFFFFFu, 0xFF}, {0xFFFFFFFEu, 0x7F}}));
}

}  // namespace

std::span<const Target> engineColladaSeeds() {
    static const Target targets[] = {
        {"fuzz_binary_resource_file", bdaeSeeds},
        {"fuzz_collada_database", colladaDatabaseSeeds},
        {"fuzz_collada_materials", colladaMaterialSeeds},
        {"fuzz_modular_mesh", modularSceneSeed},
        {"fuzz_scene_construction", colladaDatabaseSeeds},
        {"fuzz_parametric_controllers", parametricSeeds},
        {"fuzz_collada_geometry", colladaGeometrySeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
