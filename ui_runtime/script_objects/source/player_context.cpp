#include "ui/script_objects/player_context.h"

#include <cstring>
#include <new>

#include "ui/script/memory.h"
#include "ui/script/random_clock.h"
#include "ui/script_objects/as_object.h"

namespace swf {

namespace {
constexpr size_t kArenaBlock = 4096;

// The runtime's contexts; made on first use and never freed, so that a
// context that dies during exit can still leave it.
SwfArray<PlayerContext*>& contextList() {
    static SwfArray<PlayerContext*>* list = new SwfArray<PlayerContext*>();
    return *list;
}
}  // namespace

PlayerContext::PlayerContext(Player* player) : player_(player), startTime_(clockMilliseconds()) {
    contextList().push_back(this);
}

const SwfArray<PlayerContext*>& PlayerContext::allContexts() {
    return contextList();
}

void PlayerContext::setGlobalObject(ASObject* global) {
    global_ = global;
}

void PlayerContext::addLive(ASObject* object) {
    object->previousLive_ = nullptr;
    object->nextLive_ = firstLive_;
    if (firstLive_) {
        firstLive_->previousLive_ = object;
    }
    firstLive_ = object;
    ++liveCount_;
}

void PlayerContext::removeLive(ASObject* object) {
    if (object->previousLive_) {
        object->previousLive_->nextLive_ = object->nextLive_;
    } else if (firstLive_ == object) {
        firstLive_ = object->nextLive_;
    } else {
        return;  // not on the list
    }
    if (object->nextLive_) {
        object->nextLive_->previousLive_ = object->previousLive_;
    }
    object->previousLive_ = object->nextLive_ = nullptr;
    --liveCount_;
}

void PlayerContext::releaseScriptObjects() {
    global_.reset();
    keepAlive.clear();
    RefPtr<PlayerContext> keepForRegistry(this);
    for (RefPtr<ASObject>& event : sharedEvents) {
        event.reset();
    }
    classRegistry_.reset();
    // Each object is held while the others let go, so none dies while the
    // list is walked; the holds go last, freeing what nothing else keeps.
    RefPtr<PlayerContext> keep(this);
    SwfArray<ASObject*> held;
    for (ASObject* o = firstLive_; o != nullptr; o = o->nextLive_) {
        o->addRef();
        held.push_back(o);
    }
    for (ASObject* o : held) {
        o->releaseReferences();
    }
    for (ASObject* o : held) {
        o->dropRef();
    }
}

PlayerContext::~PlayerContext() {
    SwfArray<PlayerContext*>& list = contextList();
    for (int32_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
            list.remove(i);
            break;
        }
    }
    global_.reset();
    classRegistry_.reset();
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
