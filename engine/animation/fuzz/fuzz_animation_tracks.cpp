// Feeds arbitrary bytes to the resource-file manager with the track handlers
// installed: preparation binds (or refuses) every channel, and every bound
// channel is then sampled at several times, by time and from a cursor, into
// a value buffer, as an animator would once the file is loaded. A channel
// that preparation accepted must never lead a handler outside the image.
// The file's clip library is read as a sub-clip table and played through a
// clip timeline, clip by clip.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene_file_fuzzing.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"

namespace {

void sampleEverything(const vertix::collada::CColladaDatabase& db) {
    using namespace vertix::collada;
    const STable blocks = db.getAnimationBlockTable();
    for (int32_t b = 0; b < blocks.count && b < 4; ++b) {
        const SOnDemandBlock* descriptor =
            onDemandBlockAt(blocks.at(b) + kAnimationBlockDescriptor);
        if (descriptor == nullptr || descriptor->data == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < db.getChannelCount() && i < 64; ++i) {
            const uint8_t* channel = db.getChannel(i);
            const IAnimationTrackHandler* handler;
            std::memcpy(&handler, channel + kChannelHandlerSlot, sizeof(handler));
            if (handler == nullptr) {
                continue;
            }
            SKeyCache cache;
            cache.enabled = uint8_t(i & 1);
            const STrackView view{channel, descriptor->data, &cache};
            alignas(16) uint8_t out[64] = {};
            int32_t cursor = 0;
            for (float time : {-250.0f, 0.0f, 16.0f, 33.4f, 100.0f, 999.5f, 4.0e9f}) {
                handler->sample(view, out, true, time);
                handler->sample(view, out, false, time);
                handler->sampleFromCursor(view, out, &cursor, true, time);
            }
        }
    }
}

void playClipLibrary(const vertix::collada::CColladaDatabase& db) {
    using namespace vertix::collada;
    vertix::Ref<CClipTable> table = CClipTable::readClipLibrary(db);
    if (!table) {
        return;
    }
    vertix::Ref<CClipTimelineController> timeline(new CClipTimelineController());
    timeline->setClipTable(table.get());
    for (int32_t i = 0; i < timeline->getClipCount() && i < 64; ++i) {
        timeline->setClip(timeline->findClip(timeline->getClipName(i)) >= 0 ? i : 0);
        timeline->getCurrentClipValue();
        for (float step : {16.0f, 250.0f, -400.0f, 1.0e6f}) {
            timeline->advance(step);
        }
        table->findEntryAt(table->getEntry(i).start);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vertix::collada::fuzzing::useHeapImages();
    vertix::collada::fuzzing::noFilesManager();
    vertix::collada::installTrackHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix::collada;
    CBinaryResourceFileManager& manager = fuzzing::noFilesManager();
    vertix::Ref<vertix::io::IReadFile> file = fuzzing::openInput(data, size);
    {
        vertix::Ref<CBinaryResourceFile> loaded = manager.loadFromFile(file.get(), 0);
        if (loaded) {
            sampleEverything(CColladaDatabase::view(loaded.get()));
            playClipLibrary(CColladaDatabase::view(loaded.get()));
        }
    }
    manager.unload("fuzz.bdae", true);
    return 0;
}
