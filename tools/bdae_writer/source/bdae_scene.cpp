/*
 * Turns a whole scene into one output in memory. Each variant gets its own scene writer, which the
 * section writers fill in a fixed order before its final build lays out the bytes and checks the
 * references. The result is either a single image or, when zipping, a container built from a
 * non-quantised and a quantised image. A step that reports failure stops the run.
 */
#include "kqtools/bdae_scene.h"

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

namespace {

// One variant (quantised or not) of the scene as a bare image.
bool writeVariant(const BdaeScene& scene, bool quantized, bool compressBlocks,
                  std::vector<uint8_t>& out, std::string* error) {
    BdaeSceneWriter writer;
    writer.builder().setUpAxis(scene.upAxis);
    writer.builder().setDependency(scene.dependency);
    writer.builder().setDependencyFile(scene.dependencyFile);
    writeImages(writer, scene.images);
    // A material links its effect record only when the effect is written
    // before it.
    writeEffects(writer, scene.effects);
    writeMaterials(writer, scene.materials);
    if (compressBlocks) {
        // The scene is const, so the flag is set on a copy; with compressBlocks off, each geometry
        // keeps its own setting.
        std::vector<BdaeGeometry> geometries = scene.geometries;
        for (BdaeGeometry& geometry : geometries) {
            geometry.compressed = true;
        }
        if (!writeGeometries(writer, geometries, quantized, error)) {
            return false;
        }
    } else if (!writeGeometries(writer, scene.geometries, quantized, error)) {
        return false;
    }
    std::vector<std::string> geometryNames;
    for (const BdaeGeometry& geometry : scene.geometries) {
        geometryNames.push_back(geometry.name);
    }
    // Targets are resolved against the geometry names on copies of the morphs, which must happen
    // before the controllers are written from them.
    std::vector<BdaeMorph> morphs = scene.morphs;
    for (BdaeMorph& morph : morphs) {
        if (!resolveMorphTargets(morph, geometryNames, error)) {
            return false;
        }
    }
    if (!writeControllers(writer, scene.skins, morphs, scene.lodSelectors, error)) {
        return false;
    }
    writeLights(writer, scene.lights);
    writeCameras(writer, scene.cameras);
    writeCoronas(writer, scene.coronas);
    writeCommands(writer, scene.commands);
    writeModularMeshes(writer, scene.modularMeshes);
    writeEmitters(writer, scene.emitters);
    writeForces(writer, scene.forces);
    writeParticlePrograms(writer, scene.particlePrograms);
    writeParticleSystems(writer, scene.particleSystems);
    if (!scene.animation.channels.empty() && !writeAnimation(writer, scene.animation, error)) {
        return false;
    }
    if (scene.hasClipLibrary) {
        writeClipLibrary(writer, scene.clips, scene.timelineStart, scene.timelineEnd);
    }
    if (!scene.events.keys.empty()) {
        BdaeBuilder& builder = writer.builder();
        builder.align(8);
        // The label is taken after the alignment and before the events are written, so the root
        // offset leads to where they begin.
        const BdaeBuilder::Label events = builder.here();
        writeAnimationEvents(writer, scene.events);
        builder.rootRel32(kBdaeRootAnimationEvents, events);
    }
    writeAnimationSets(writer, scene.animationSets);
    writeVisualScenes(writer, scene.visualScenes);
    writeLibrary(writer, scene.library);
    // Fails when a record was named but not written by any of the calls above, so dangling names
    // surface here and not where they were used.
    return writer.build(out, error);
}

}  // namespace

bool writeBdaeScene(const BdaeScene& scene, const BdaeOutputOptions& options,
                    std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    // Without zipping, options.quantized picks the variant; a zipped output ignores it and holds
    // both.
    if (!options.zipped) {
        return writeVariant(scene, options.quantized, options.compressBlocks, out, error);
    }
    std::vector<uint8_t> plain;
    std::vector<uint8_t> quantized;
    if (!writeVariant(scene, false, options.compressBlocks, plain, error) ||
        !writeVariant(scene, true, options.compressBlocks, quantized, error)) {
        return false;
    }
    return buildBdaeContainer(plain, quantized, out, error);
}

}  // namespace kqtools
