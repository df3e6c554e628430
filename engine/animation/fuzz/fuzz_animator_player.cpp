// Plays arbitrary bytes as an animation: the file is loaded with the track
// handlers installed, a scene is built from it when it has one, and a player
// over the file's clips is attached to it and run through frames, buffer
// evaluations and single-track evaluations at awkward times, in every
// interpolation mode and in relative mode. Whatever the file's key blocks,
// clip table, event block and shared-key-time word say, nothing may read
// outside the image.
#include <cstddef>
#include <cstdint>

#include "scene_file_fuzzing.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace {

using namespace vertix::collada;

void play(CColladaDatabase& db) {
    vertix::Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    vertix::Ref<CSceneNodeAnimatorPlayer> player(new CSceneNodeAnimatorPlayer(db));
    player->onAttach(root.get());
    CAnimationTargetTable* binding = player->getBinding();
    const int32_t tracks = player->getAnimationSet()->getTrackCount();
    const float times[] = {-250.0f, 0.0f, 16.0f, 333.4f, 999.5f, 4.0e9f, -4.0e9f};
    for (int32_t mode : {kInterpolationLinear, kInterpolationNone, kInterpolationSnap}) {
        player->setInterpolationMode(mode);
        player->setRelativeMode(mode == kInterpolationSnap);
        for (float step : {16.0f, 250.0f, 1000.0f, -30.0f}) {
            player->applyAnimation(root.get(), step);
        }
        if (binding != nullptr) {
            prepareBinding(binding);
            CAnimationValuesBuffer buffer(binding, 1);
            for (float time : times) {
                player->evaluateValuesAt(binding, {&buffer, 0}, time);
                player->evaluateValues(binding, {&buffer, 0}, time);
            }
        }
        alignas(16) uint8_t out[64] = {};
        for (int32_t t = 0; t < tracks && t < 64; ++t) {
            for (float time : times) {
                player->evaluateTrack(t, out, time);
            }
        }
    }
    player->onDetach(root.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useHeapImages();
    fuzzing::noFilesManager();
    installTrackHandlers();
    // Streamed segments cannot be read again (the file system finds no
    // file); blocks in the image are handed out through the manager.
    static AnimationStreamingManager streaming;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBinaryResourceFileManager& manager = fuzzing::noFilesManager();
    vertix::Ref<vertix::io::IReadFile> file = fuzzing::openInput(data, size);
    {
        vertix::Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), 0);
        if (loaded) {
            CColladaDatabase db(loaded.get());
            play(db);
        }
    }
    manager.unload("fuzz.bdae", true);
    return 0;
}
