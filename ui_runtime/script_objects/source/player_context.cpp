#include "ui/script_objects/player_context.h"

#include <cstring>
#include <new>

#include "ui/script/memory.h"
#include "ui/script/random_clock.h"

namespace swf {

namespace {
constexpr size_t kArenaBlock = 4096;
}

PlayerContext::PlayerContext(Player* player) : player_(player), startTime_(clockMilliseconds()) {}

PlayerContext::~PlayerContext() {
    pool_.forEach([](const SwfString&, SwfString*& s) {
        s->~SwfString();
        swfFree(s, sizeof(SwfString));
    });
    pool_.resize(0);
    for (void* block : arenaBlocks_) {
        swfFree(block, 0);
    }
}

const SwfString* PlayerContext::intern(const SwfString& text) {
    if (SwfString** found = pool_.find(text)) {
        return *found;
    }
    SwfString* s = new (swfNew(sizeof(SwfString))) SwfString(text);
    s->setInterned(true);
    pool_.insert(*s, s);
    return s;
}

const SwfString* PlayerContext::intern(const char* text) {
    return intern(SwfString(text));
}

void* PlayerContext::arenaAlloc(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (size > kArenaBlock) {
        void* block = swfMalloc(size);
        arenaBlocks_.push_back(block);
        return block;
    }
    if (arenaCurrent_ == nullptr || arenaUsed_ + size > kArenaBlock) {
        arenaCurrent_ = static_cast<char*>(swfMalloc(kArenaBlock));
        arenaBlocks_.push_back(arenaCurrent_);
        arenaUsed_ = 0;
    }
    void* p = arenaCurrent_ + arenaUsed_;
    arenaUsed_ += size;
    return p;
}

}  // namespace swf
