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
#include <span>

#include "seed_output.h"
#include "sound_writer/fuzz_seeds.h"

namespace fuzz_seeds {

std::span<const Target> inGameBrowserSeeds();  // Externals/InGameBrowser/fuzz/seeds.cpp
std::span<const Target> socialLibSeeds();  // Externals/KQSocialLib/fuzz/seeds.cpp
std::span<const Target> nimbraSeeds();  // Externals/Nimbra/fuzz/seeds.cpp
std::span<const Target> popUpsLibSeeds();  // Externals/PopUpsLib/src/PopUpsLib/fuzz/seeds.cpp
std::span<const Target> platformBaseSeeds();  // Externals/iOSCorePackage/src/PlatformBase/fuzz/seeds.cpp
std::span<const Target> iosUtilitiesSeeds();  // Externals/iOSCorePackage/src/Utilities/fuzz/seeds.cpp
std::span<const Target> iosCorePackageSeeds();  // Externals/iOSCorePackage/src/fuzz/seeds.cpp
std::span<const Target> inAppPurchaseSeeds();  // Externals/in_app_purchase/fuzz/seeds.cpp
std::span<const Target> kqfSeeds();  // Externals/kqf/fuzz/seeds.cpp
std::span<const Target> crmSeeds();  // crm/fuzz/seeds.cpp
std::span<const Target> engineAnimationSeeds();  // engine/animation/fuzz/seeds.cpp
std::span<const Target> engineColladaSeeds();  // engine/collada/fuzz/seeds.cpp
std::span<const Target> engineGuiSeeds();  // engine/gui/fuzz/seeds.cpp
std::span<const Target> engineIoSeeds();  // engine/io/fuzz/seeds.cpp
std::span<const Target> engineOpenclSeeds();  // engine/opencl/fuzz/seeds.cpp
std::span<const Target> engineParticlesSeeds();  // engine/particles/fuzz/seeds.cpp
std::span<const Target> engineTexturesSeeds();  // engine/textures/fuzz/seeds.cpp
std::span<const Target> engineVideoSeeds();  // engine/video/fuzz/seeds.cpp
std::span<const Target> httpSeeds();  // http/fuzz/seeds.cpp
std::span<const Target> platformSeeds();  // platform/fuzz/seeds.cpp
std::span<const Target> platformSocialSeeds();  // platform/social/fuzz/seeds.cpp
std::span<const Target> gameArenaSeeds();  // src/Modules/arena/fuzz/seeds.cpp
std::span<const Target> gameBehaviourSeeds();  // src/Modules/behaviour/fuzz/seeds.cpp
std::span<const Target> gameCameraSeeds();  // src/Modules/camera/fuzz/seeds.cpp
std::span<const Target> gameCitySeeds();  // src/Modules/city/fuzz/seeds.cpp
std::span<const Target> gameCollectionsSeeds();  // src/Modules/collections/fuzz/seeds.cpp
std::span<const Target> gameCutsceneSeeds();  // src/Modules/cutscene/fuzz/seeds.cpp
std::span<const Target> gameEnemiesSeeds();  // src/Modules/enemies/fuzz/seeds.cpp
std::span<const Target> gameHudSeeds();  // src/Modules/hud/fuzz/seeds.cpp
std::span<const Target> gameMenusSeeds();  // src/Modules/menus/fuzz/seeds.cpp
std::span<const Target> gameObjectlibSeeds();  // src/Modules/objectlib/fuzz/seeds.cpp
std::span<const Target> gameObjectsSeeds();  // src/Modules/objects/fuzz/seeds.cpp
std::span<const Target> gameOnlineSeeds();  // src/Modules/online/fuzz/seeds.cpp
std::span<const Target> gamePhysicsSeeds();  // src/Modules/physics/fuzz/seeds.cpp
std::span<const Target> gamePlayerSeeds();  // src/Modules/player/fuzz/seeds.cpp
std::span<const Target> gameProgressionSeeds();  // src/Modules/progression/fuzz/seeds.cpp
std::span<const Target> gamePropsSeeds();  // src/Modules/props/fuzz/seeds.cpp
std::span<const Target> gameQuestsSeeds();  // src/Modules/quests/fuzz/seeds.cpp
std::span<const Target> gameRenderingParticlesSeeds();  // src/Modules/rendering/particles/fuzz/seeds.cpp
std::span<const Target> gameRenderingPipelineSeeds();  // src/Modules/rendering/pipeline/fuzz/seeds.cpp
std::span<const Target> gameRenderingSceneSeeds();  // src/Modules/rendering/scene/fuzz/seeds.cpp
std::span<const Target> gameRenderingTrailsSeeds();  // src/Modules/rendering/trails/fuzz/seeds.cpp
std::span<const Target> gameRenderingVisualSeeds();  // src/Modules/rendering/visual/fuzz/seeds.cpp
std::span<const Target> gameSavegameSeeds();  // src/Modules/savegame/fuzz/seeds.cpp
std::span<const Target> gameSettingsSeeds();  // src/Modules/settings/fuzz/seeds.cpp
std::span<const Target> gameShopSeeds();  // src/Modules/shop/fuzz/seeds.cpp
std::span<const Target> gameSocialSeeds();  // src/Modules/social/fuzz/seeds.cpp
std::span<const Target> gameSonmoSeeds();  // src/Modules/sonmo/fuzz/seeds.cpp
std::span<const Target> gameTextSeeds();  // src/Modules/text/fuzz/seeds.cpp
std::span<const Target> gameUiSeeds();  // src/Modules/ui/fuzz/seeds.cpp
std::span<const Target> gameWorldSeeds();  // src/Modules/world/fuzz/seeds.cpp
std::span<const Target> gameWorldStreamingSeeds();  // src/Modules/world/streaming/fuzz/seeds.cpp
std::span<const Target> promotionSeeds();  // src/Promotion/fuzz/seeds.cpp
std::span<const Target> bdaeCompileSeeds();  // tools/bdae_compile/fuzz/seeds.cpp
std::span<const Target> uiRuntimeClasslibSeeds();  // ui_runtime/classlib/fuzz/seeds.cpp
std::span<const Target> uiRuntimeDisplaySeeds();  // ui_runtime/display/fuzz/seeds.cpp
std::span<const Target> uiRuntimeMovieSeeds();  // ui_runtime/movie/fuzz/seeds.cpp
std::span<const Target> uiRuntimePlayerSeeds();  // ui_runtime/player/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAbcSeeds();  // ui_runtime/script/abc/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAvm2Seeds();  // ui_runtime/script/avm2/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptBuiltinsSeeds();  // ui_runtime/script/builtins/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptCoreSeeds();  // ui_runtime/script/core/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptFontsSeeds();  // ui_runtime/script/fonts/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptInterpreterSeeds();  // ui_runtime/script/interpreter/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptObjectsSeeds();  // ui_runtime/script_objects/fuzz/seeds.cpp
std::span<const Target> uiRuntimeTextSeeds();  // ui_runtime/text/fuzz/seeds.cpp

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
    bool ok = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!writeSeeds(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "fuzz_seeds: the seeds of %s are incomplete\n", argv[i]);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
