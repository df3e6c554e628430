// Any bytes as the body of a DoAction tag: the movie around them is made
// here, the tag read by the runtime's reader into a timeline, and two frames
// run (the second run reads the pool and the rewritten Push items). Only
// this target bounds the actions a run may carry out, so loops end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/builtins.h"
#include "ui/script/timeline.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // FWS header, a 1-bit-wide empty RECT, rate, one frame, the DoAction
    // tag in its long form, ShowFrame and End.
    std::vector<uint8_t> movie = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x08, 0x00, 30, 1, 0};
    put16(movie, (12 << 6) | 0x3F);
    put32(movie, static_cast<uint32_t>(size));
    movie.insert(movie.end(), data, data + size);
    put16(movie, 1 << 6);
    put16(movie, 0);
    const uint32_t length = static_cast<uint32_t>(movie.size());
    movie[4] = static_cast<uint8_t>(length);
    movie[5] = static_cast<uint8_t>(length >> 8);
    movie[6] = static_cast<uint8_t>(length >> 16);
    movie[7] = static_cast<uint8_t>(length >> 24);

    swf::MovieSource source;
    if (!source.openMemory(movie.data(), static_cast<int32_t>(movie.size()))) {
        return 0;
    }
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::Root* root = swf::loadMovie(player.get(), source);
    swf::advanceRoot(root, root->frameInterval());
    swf::advanceRoot(root, root->frameInterval());
    root->getRootMovie()->getEnvironment()->stack.clear();
    return 0;
}
