#include "ui/movie/tag_loader.h"

#include <cstdlib>

#include <zlib.h>

#include "ui/movie/asset_loaders.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {

namespace {

using LoaderTable = SwfHash<int32_t, TagLoader>;

// Absent until the first registration; freed at shutdown and at exit.
LoaderTable* gLoaders = nullptr;
bool gReleaseAtExit = false;

SwfArray<void (*)()>& extensions() {
    static SwfArray<void (*)()> list;
    return list;
}

void releaseLoadersAtExit() {
    clearTagLoaders();
}

LoaderTable& loaders() {
    if (gLoaders == nullptr) {
        gLoaders = new LoaderTable();
        if (!gReleaseAtExit) {
            gReleaseAtExit = true;
            std::atexit(releaseLoadersAtExit);
        }
    }
    return *gLoaders;
}

void loadNothing(SwfStream& /*stream*/, int32_t /*code*/, MovieDefinitionSub* /*definition*/) {}

void loadFrameLabel(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    SwfString label;
    stream.readString(label);
    if (stream.overruns() != overruns) {
        logError("error: FrameLabel at %d has no end\n", start);
        return;
    }
    definition->addFrameName(label);
}

void loadDebugId(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    uint8_t id[16];
    if (!stream.readBytes(id, sizeof(id))) {
        logError("error: DebugID at %d holds fewer than 16 bytes\n", stream.position());
        return;
    }
    definition->setDebugId(id);
}

void loadFileAttributes(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    const uint8_t flags = stream.readU8();
    definition->hasMetadata = (flags & 0x10) ? 1 : 0;
    if (flags & 0x08) {
        definition->usesActionScript3 = 1;
    }
}

// Scene offsets and frame labels in file order; a list cut by the tag's end
// keeps the names read before the cut.
void loadSceneAndFrameLabels(SwfStream& stream, int32_t /*code*/, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    SwfString name;
    for (int list = 0; list < 2; ++list) {
        const uint32_t count = stream.readEncodedU32();
        for (uint32_t i = 0; i < count && stream.overruns() == overruns; ++i) {
            const uint32_t number = stream.readEncodedU32();
            stream.readString(name);
            if (stream.overruns() != overruns) {
                break;
            }
            if (list == 0) {
                definition->addScene(static_cast<int32_t>(number), name);
            } else {
                definition->addFrameLabel(static_cast<int32_t>(number), name);
            }
        }
        if (stream.overruns() != overruns) {
            logError("error: DefineSceneAndFrameLabelData at %d is cut by its tag's end\n", start);
            return;
        }
    }
}

// The codes whose bodies carry nothing the runtime uses.
constexpr int32_t kIgnoredCodes[] = {
    8,   // JPEGTables: JPEG data is never decoded
    15,  // StartSound: movie sound is never played, so nothing starts
    24,  // Protect
    58,  // EnableDebugger
    64,  // EnableDebugger2
    66,  // SetTabIndex
    77,  // Metadata
};

}  // namespace

void registerTagLoaders() {
    LoaderTable& table = loaders();
    // Room for every code at once, so registration never rebuilds the table.
    int32_t wanted = table.count() > 96 ? table.count() : 96;
    wanted += wanted / 2;
    if (table.slots() < wanted) {
        table.resize(wanted);
    }
    if (table.count() > 0) {
        return;
    }
    registerTagLoader(0, loadNothing);
    for (int32_t code : kIgnoredCodes) {
        registerTagLoader(code, loadNothing);
    }
    registerTagLoader(43, loadFrameLabel);
    registerTagLoader(63, loadDebugId);
    registerTagLoader(69, loadFileAttributes);
    registerTagLoader(86, loadSceneAndFrameLabels);
    registerAssetTagLoaders();
    for (void (*extension)() : extensions()) {
        extension();
    }
}

void registerTagLoader(int32_t code, TagLoader loader) {
    loaders().set(code, loader);
}

bool findTagLoader(int32_t code, TagLoader* loader) {
    if (gLoaders == nullptr) {
        return false;
    }
    const TagLoader* found = gLoaders->find(code);
    if (found == nullptr) {
        return false;
    }
    if (loader) {
        *loader = *found;
    }
    return true;
}

void clearTagLoaders() {
    delete gLoaders;
    gLoaders = nullptr;
}

int32_t tagLoaderCount() {
    return gLoaders ? gLoaders->count() : 0;
}

int32_t tagLoaderSlots() {
    return gLoaders ? gLoaders->slots() : 0;
}

void addTagLoaderExtension(void (*registerLoaders)()) {
    for (void (*known)() : extensions()) {
        if (known == registerLoaders) {
            return;
        }
    }
    extensions().push_back(registerLoaders);
    if (tagLoaderCount() > 0) {
        registerLoaders();
    }
}

bool inflate_wrapper(SwfFile* file, void* buffer, int32_t size) {
    z_stream z = {};
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = size > 0 ? static_cast<uInt>(size) : 0u;
    int result = inflateInit(&z);
    if (result != Z_OK) {
        logError("error: inflate_wrapper() inflateInit() returned %d\n", result);
        return false;
    }
    bool ended = false;
    for (;;) {
        // One byte at a time: zlib never takes a byte past its stream's end,
        // so the file stops exactly after it.
        uint8_t byte;
        if (file->read(&byte, 1) != 1) {
            logError("error: inflate_wrapper() ran out of data before the stream's end\n");
            break;
        }
        z.next_in = &byte;
        z.avail_in = 1;
        result = inflate(&z, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (result != Z_OK) {
            // A damaged stream or a buffer too small for it: stop at the
            // first error, keeping what was inflated.
            logError("error: inflate_wrapper() inflate() returned %d\n", result);
            break;
        }
    }
    result = inflateEnd(&z);
    if (result != Z_OK) {
        logError("error: inflate_wrapper() inflateEnd() return %d\n", result);
    }
    return ended;
}

}  // namespace swf
