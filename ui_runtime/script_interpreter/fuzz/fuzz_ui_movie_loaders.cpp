// Any bytes as a movie file loaded by a player through the host, with every
// tag loader of the runtime registered: dictionary, timeline and script
// tags, exports, imports (the host serves the same bytes as "lib.swf", so an
// import reads a second movie and a self-import must be refused), symbol
// classes, byte code, file attributes and sound streams into a sound handler
// that takes them. The movie then steps a few frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/player/player.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/avm2_interpreter.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace {

struct StreamSink final : swf::SoundHandler {
    int32_t load(swf::HostFile&, const char*) override { return -1; }
    int32_t createSound(uint8_t, uint32_t, const uint8_t*, int32_t) override { return 1; }
    void play(int32_t, int32_t) override {}
    void stop(int32_t) override {}
    void setVolume(int32_t, int32_t) override {}
    void deleteSound(int32_t) override {}
    int32_t position(int32_t) override { return 0; }
    int32_t createStreamingSound(uint8_t, int32_t, bool, uint32_t) override { return 2; }
    void appendStreamData(int32_t, const uint8_t* data, int32_t size) override {
        // Touch every byte handed over: a block past its tag would show here.
        for (int32_t i = 0; i < size; ++i) {
            sum += data[i];
        }
    }
    uint32_t sum = 0;
};

struct MemoryHost final : swf::HostInterface {
    swf::HostFile* openFile(const char* path, const char*) override {
        if (std::strcmp(path, "main.swf") == 0 || std::strcmp(path, "lib.swf") == 0) {
            return swf::openMemoryFile(bytes);
        }
        return nullptr;
    }
    void log(int32_t, const char*) override {}
    swf::SoundHandler* soundHandler() override { return &sound; }
    std::vector<uint8_t> bytes;
    StreamSink sound;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The player reads any file whole; larger inputs only repeat what
    // smaller ones reach.
    if (size > (1u << 20)) {
        return 0;
    }
    MemoryHost host;
    host.bytes.assign(data, data + size);
    swf::setHostInterface(&host);
    {
        swf::RefPtr<swf::Player> player(new swf::Player());
        if (swf::Root* root = player->load("main.swf")) {
            for (int frame = 0; frame < 3; ++frame) {
                swf::advanceRoot(root, root->frameInterval());
            }
        }
    }
    swf::setHostInterface(nullptr);
    return 0;
}
