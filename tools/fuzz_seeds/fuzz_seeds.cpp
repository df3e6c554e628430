// Writes the seed corpora of the fuzz targets: valid files made by the
// project's own writers (archives, manifests, attribute XML, user defaults,
// encoded events) and small hand-written ones (XML, macros, paths), so that a
// short fuzz run starts from inputs that reach past the first checks.
//
//   fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]
//
// The seeds of each library live beside its fuzz targets, in the fuzz/seeds.cpp
// of its folder (the sound engine's in tools/sound_writer/source/fuzz_seeds.cpp):
// each holds a table of its targets and their writers, listed here. A new
// target's seeds go in its own library's table; a library's first seeds go
// in a new fuzz/seeds.cpp, added to the list below and to CMakeLists.txt.
#include <cstdio>
#include <cstring>
#include <set>
#include <span>
#include <string>

#include "seed_output.h"
#include "sound_writer/fuzz_seeds.h"

namespace fuzz_seeds {

// The tables of the libraries' fuzz/seeds.cpp files (CMakeLists.txt lists
// them), in the order of their folders.
std::span<const Target> inGameBrowserSeeds();
std::span<const Target> socialLibSeeds();
std::span<const Target> nimbraSeeds();
std::span<const Target> popUpsLibSeeds();
std::span<const Target> platformBaseSeeds();
std::span<const Target> iosUtilitiesSeeds();
std::span<const Target> iosCorePackageSeeds();
std::span<const Target> inAppPurchaseSeeds();
std::span<const Target> kqfSeeds();
std::span<const Target> crmSeeds();
std::span<const Target> engineAnimationSeeds();
std::span<const Target> engineColladaSeeds();
std::span<const Target> engineGuiSeeds();
std::span<const Target> engineIoSeeds();
std::span<const Target> engineOpenclSeeds();
std::span<const Target> engineParticlesSeeds();
std::span<const Target> engineSceneSeeds();
std::span<const Target> engineTexturesSeeds();
std::span<const Target> engineVideoSeeds();
std::span<const Target> httpSeeds();
std::span<const Target> platformSeeds();
std::span<const Target> platformSocialSeeds();
std::span<const Target> gameArenaSeeds();
std::span<const Target> gameBehaviourSeeds();
std::span<const Target> gameCameraSeeds();
std::span<const Target> gameCitySeeds();
std::span<const Target> gameCollectionsSeeds();
std::span<const Target> gameCutsceneSeeds();
std::span<const Target> gameEnemiesSeeds();
std::span<const Target> gameEnginehooksSeeds();
std::span<const Target> gameHudSeeds();
std::span<const Target> gameMenusSeeds();
std::span<const Target> gameObjectlibSeeds();
std::span<const Target> gameObjectsSeeds();
std::span<const Target> gameOnlineSeeds();
std::span<const Target> gamePhysicsSeeds();
std::span<const Target> gamePlayerSeeds();
std::span<const Target> gameProgressionSeeds();
std::span<const Target> gamePropsSeeds();
std::span<const Target> gameQuestsSeeds();
std::span<const Target> gameRenderingParticlesSeeds();
std::span<const Target> gameRenderingPipelineSeeds();
std::span<const Target> gameRenderingSceneSeeds();
std::span<const Target> gameRenderingTrailsSeeds();
std::span<const Target> gameRenderingVisualSeeds();
std::span<const Target> gameSavegameSeeds();
std::span<const Target> gameSettingsSeeds();
std::span<const Target> gameShopSeeds();
std::span<const Target> gameSocialSeeds();
std::span<const Target> gameSonmoSeeds();
std::span<const Target> gameTextSeeds();
std::span<const Target> gameUiSeeds();
std::span<const Target> gameWorldSeeds();
std::span<const Target> gameWorldStreamingSeeds();
std::span<const Target> promotionSeeds();
std::span<const Target> bdaeCompileSeeds();
std::span<const Target> uiRuntimeClasslibSeeds();
std::span<const Target> uiRuntimeDisplaySeeds();
std::span<const Target> uiRuntimeMovieSeeds();
std::span<const Target> uiRuntimePlayerSeeds();
std::span<const Target> uiRuntimeScriptAbcSeeds();
std::span<const Target> uiRuntimeScriptAvm2Seeds();
std::span<const Target> uiRuntimeScriptBuiltinsSeeds();
std::span<const Target> uiRuntimeScriptCoreSeeds();
std::span<const Target> uiRuntimeScriptFontsSeeds();
std::span<const Target> uiRuntimeScriptInterpreterSeeds();
std::span<const Target> uiRuntimeScriptObjectsSeeds();
std::span<const Target> uiRuntimeTextSeeds();

namespace {

std::span<const Target> (*const kLibraries[])() = {
    inGameBrowserSeeds,
    socialLibSeeds,
    nimbraSeeds,
    popUpsLibSeeds,
    platformBaseSeeds,
    iosUtilitiesSeeds,
    iosCorePackageSeeds,
    inAppPurchaseSeeds,
    kqfSeeds,
    crmSeeds,
    engineAnimationSeeds,
    engineColladaSeeds,
    engineGuiSeeds,
    engineIoSeeds,
    engineOpenclSeeds,
    engineParticlesSeeds,
    engineSceneSeeds,
    engineTexturesSeeds,
    engineVideoSeeds,
    httpSeeds,
    platformSeeds,
    platformSocialSeeds,
    gameArenaSeeds,
    gameBehaviourSeeds,
    gameCameraSeeds,
    gameCitySeeds,
    gameCollectionsSeeds,
    gameCutsceneSeeds,
    gameEnemiesSeeds,
    gameEnginehooksSeeds,
    gameHudSeeds,
    gameMenusSeeds,
    gameObjectlibSeeds,
    gameObjectsSeeds,
    gameOnlineSeeds,
    gamePhysicsSeeds,
    gamePlayerSeeds,
    gameProgressionSeeds,
    gamePropsSeeds,
    gameQuestsSeeds,
    gameRenderingParticlesSeeds,
    gameRenderingPipelineSeeds,
    gameRenderingSceneSeeds,
    gameRenderingTrailsSeeds,
    gameRenderingVisualSeeds,
    gameSavegameSeeds,
    gameSettingsSeeds,
    gameShopSeeds,
    gameSocialSeeds,
    gameSonmoSeeds,
    gameTextSeeds,
    gameUiSeeds,
    gameWorldSeeds,
    gameWorldStreamingSeeds,
    promotionSeeds,
    bdaeCompileSeeds,
    uiRuntimeClasslibSeeds,
    uiRuntimeDisplaySeeds,
    uiRuntimeMovieSeeds,
    uiRuntimePlayerSeeds,
    uiRuntimeScriptAbcSeeds,
    uiRuntimeScriptAvm2Seeds,
    uiRuntimeScriptBuiltinsSeeds,
    uiRuntimeScriptCoreSeeds,
    uiRuntimeScriptFontsSeeds,
    uiRuntimeScriptInterpreterSeeds,
    uiRuntimeScriptObjectsSeeds,
    uiRuntimeTextSeeds,
};

}  // namespace

}  // namespace fuzz_seeds

namespace {

using fuzz_seeds::Target;

// False when two tables list one target: only the first would be written,
// and seeds moved or added to the second would be lost without a word.
bool eachTargetListedOnce() {
    std::set<std::string> names;
    bool once = true;
    for (const auto library : fuzz_seeds::kLibraries) {
        for (const Target& target : library()) {
            if (!names.insert(target.name).second) {
                std::fprintf(stderr, "fuzz_seeds: %s is listed by two seed tables\n", target.name);
                once = false;
            }
        }
    }
    return once;
}

// Writes one target's seeds into OUT_DIR; false when a seed could not be
// written.
bool writeSeeds(const char* name, const char* out) {
    fuzz_seeds::gOut = out;
    fuzz_seeds::gOk = true;
    // The sound engine's targets are seeded by its own writers.
    if (const int sound = sound_writer::WriteSoundFuzzSeeds(name, out); sound != 0) {
        return sound > 0;
    }
    for (const auto library : fuzz_seeds::kLibraries) {
        for (const Target& target : library()) {
            if (std::strcmp(target.name, name) == 0) {
                target.write();
                return fuzz_seeds::gOk;
            }
        }
    }
    // A new fuzz target starts from an empty corpus until it gets seeds in
    // its library's fuzz/seeds.cpp.
    std::fprintf(stderr, "fuzz_seeds: no seeds for %s yet (its library's fuzz/seeds.cpp)\n", name);
    return true;
}

}  // namespace

// The build writes every target's seeds in one run: each start of this large
// instrumented program cost more than most targets' seeds.
int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]\n");
        return 2;
    }
    if (!eachTargetListedOnce()) {
        return 1;
    }
    bool ok = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!writeSeeds(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "fuzz_seeds: the seeds of %s are incomplete\n", argv[i]);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
