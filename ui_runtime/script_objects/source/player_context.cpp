#include "ui/script_objects/player_context.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ui/script/memory.h"
#include "ui/script/random_clock.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/stage_object.h"

namespace swf {

namespace {
constexpr size_t kArenaBlock = 4096;

GlobalsInstaller gGlobalsInstaller = nullptr;
StageSizeQuery gStageSizeQuery = nullptr;
PlayerContext::RegistryMarker gRegistryMarker = nullptr;
void (*gFsCommandSink)(Player*, const char*, const char*) = nullptr;

bool pastDeadline(int64_t deadline) {
    // Unsigned, so that -1 is a deadline no clock reaches.
    return static_cast<uint64_t>(clockMilliseconds()) > static_cast<uint64_t>(deadline);
}
}  // namespace

RuntimeContext* defaultRuntimeContext() {
    static RuntimeContext* runtime = new RuntimeContext();
    return runtime;
}

void setGlobalsInstaller(GlobalsInstaller installer) {
    gGlobalsInstaller = installer;
}

void setStageSizeQuery(StageSizeQuery query) {
    gStageSizeQuery = query;
}

void PlayerContext::setRegistryMarker(RegistryMarker marker) {
    gRegistryMarker = marker;
}

void setFsCommandSink(void (*sink)(Player*, const char*, const char*)) {
    gFsCommandSink = sink;
}

PlayerContext* createPlayerContext(RuntimeContext* runtime) {
    PlayerContext* context = new PlayerContext(nullptr, runtime);
    context->addRef();
    context->installGlobals();
    return context;
}

StageObject::StageObject(PlayerContext* context) : ASObject(context) {
    setMemberByName("width", ASValue::number(1.0));
    setMemberByName("height", ASValue::number(1.0));
}

bool StageObject::getStandardMember(int32_t id, ASValue& out) {
    if (id != kMemberWidth && id != kMemberHeight) {
        return ASObject::getStandardMember(id, out);
    }
    // Without a live root (or before the display library answers) the
    // Stage reads 0 rather than failing the member read.
    int32_t width = 0;
    int32_t height = 0;
    PlayerContext* player = context();
    Root* root = player ? player->getCurrentRoot() : nullptr;
    if (root == nullptr || gStageSizeQuery == nullptr || !gStageSizeQuery(root, &width, &height)) {
        width = height = 0;
    }
    out.setNumber(id == kMemberWidth ? width : height);
    return true;
}

bool StageObject::getMemberByName(const SwfString& name, ASValue& out) {
    const int32_t id = standardMemberId(name);
    if (id == kMemberWidth || id == kMemberHeight || name == "width" || name == "height") {
        return getStandardMember(name == "width" || id == kMemberWidth ? kMemberWidth
                                                                         : kMemberHeight,
                                 out);
    }
    return ASObject::getMemberByName(name, out);
}

PlayerContext::PlayerContext(Player* player, RuntimeContext* runtime)
    : link_(new PlayerLink()), runtime_(runtime ? runtime : defaultRuntimeContext()),
      player_(player) {
    link_->context = this;
    isAs3.bind(link_.get());
    global_ = new ASObject(this);
    stage_ = new StageObject(this);
    {
        RefPtr<ASObject> spare(new ASObject(this));
        spareObject.setObject(spare.get());
    }
    startTime_ = clockMilliseconds();
    runtime_->players.push_back(this);
}

void PlayerContext::installGlobals() {
    // Called with a reference held: installing may hold and drop the
    // context, which must not free it.
    if (gGlobalsInstaller != nullptr && !globalsInstalled) {
        gGlobalsInstaller(this);
    }
}

const SwfArray<PlayerContext*>& PlayerContext::allContexts() {
    return defaultRuntimeContext()->players;
}

void PlayerContext::setGlobalObject(ASObject* global) {
    global_ = global;
}

void PlayerContext::setStage(ASObject* stage) {
    stage_ = stage;
}

void PlayerContext::fsCommand(const char* command, const char* arguments) {
    if (gFsCommandSink != nullptr && player_ != nullptr) {
        gFsCommandSink(player_, command ? command : "", arguments ? arguments : "");
    }
}

void PlayerContext::releaseScriptObjects() {
    if (ended_) {
        return;
    }
    ended_ = 1;
    // Scripts' objects may drop the last outside reference to the context
    // while they are cleared.
    RefPtr<PlayerContext> keep(this);
    root_.reset();
    stage_.reset();
    global_.reset();
    for (RefPtr<ASObject>& event : reusableInstances) {
        event.reset();
    }
    classRegistry_.reset();
    collectAll();
    clearLibrary();
    clipConstructor.setUndefined();
    spareObject.setUndefined();
    keepAlive.clear();
    // Objects made while the heap was cleared (a destructor's doing) go too.
    collectAll();
}

PlayerContext::~PlayerContext() {
    // Leave the runtime's list first: nothing may find a dying context.
    SwfArray<PlayerContext*>& list = runtime_->players;
    for (int32_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
            list.remove(i);
            break;
        }
    }
    if (!ended_) {
        // Hold a count again while the objects let go: a member that looks
        // at its context must not see it freed twice.
        addRef();
        releaseScriptObjects();
        // No drop: the count goes with the object.
    }
    link_->context = nullptr;
    link_->liveAs2 = 0;
    noteInternedStringsReleased();
    pool_.forEach([](const SwfString&, SwfString*& s) {
        s->~SwfString();
        swfFree(s, sizeof(SwfString));
    });
    pool_.resize(0);
    for (void* block : arenaBlocks_) {
        swfFree(block, 0);
    }
}

void PlayerContext::clearLibrary() {
    // A definition the game still holds is reported and left to the game:
    // forcing its count down would free it under the holder.
    library_.forEach([](const SwfString&, RefPtr<CharacterDefinition>& definition) {
        CharacterDefinition* d = definition.get();
        if (d != nullptr && d->refCount() > 1) {
            std::printf("memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\n");
            std::printf("this = 0x%p, ref_count = %d\n", static_cast<void*>(d), d->refCount());
        }
    });
    library_.resize(0);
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

// ---------------------------------------------------------------------------
// Heap and collector

void PlayerContext::heapAdd(ASObject* object) {
    object->generation = generation_;
    object->addRef();
    heap_.push_back(object);
    if (root_.get() != nullptr) {
        ++madeSinceCollection_;
    }
}

void PlayerContext::heapRemove(ASObject* object) {
    for (int32_t i = heap_.size() - 1; i >= 0; --i) {
        if (heap_[i] == object) {
            heap_.remove(i);
            object->dropRef();
            return;
        }
    }
}

bool PlayerContext::heapContains(const ASObject* object) const {
    for (const ASObject* o : heap_) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

void PlayerContext::beginCollection() {
    if (phase_ != kIdle) {
        collectStep(-1);
    }
    ++generation_;
    phase_ = kSweeping;
    cursor_ = heap_.size() - 1;
    survivor_ = 0;
    madeSinceCollection_ = 0;
}

void PlayerContext::collectStep(int64_t deadline) {
    // Objects freed below may drop the last outside reference to us.
    RefPtr<PlayerContext> keep(this);
    int32_t batch = 0;
    if (phase_ == kSweeping) {
        while (cursor_ >= 0) {
            // The script engine may have taken objects out of the heap
            // since the sweep began: then wait for the next collection.
            if (cursor_ >= heap_.size()) {
                return;
            }
            ASObject* object = heap_[cursor_];
            if (object->generation < generation_) {
                object->clearReferences(generation_);
                if (object->refCount() > 1) {
                    survivor_ = 1;
                }
                // The entry may have moved while references were dropped.
                const int32_t at = cursor_ < heap_.size() && heap_[cursor_] == object
                                       ? cursor_
                                       : -1;
                if (at >= 0) {
                    heap_[at] = heap_.back();
                    heap_.resize(heap_.size() - 1);
                    object->dropRef();
                }
            }
            --cursor_;
            if (++batch == kStepBatch) {
                batch = 0;
                if (pastDeadline(deadline)) {
                    return;
                }
            }
        }
        if (survivor_) {
            phase_ = kClearing;
            cursor_ = heap_.size() - 1;
        } else {
            phase_ = kIdle;
        }
        return;
    }
    if (phase_ == kClearing) {
        if (cursor_ < 0 || cursor_ >= heap_.size()) {
            phase_ = kIdle;
            return;
        }
        while (cursor_ >= 0) {
            if (cursor_ < heap_.size()) {
                heap_[cursor_]->clearReferences(generation_);
            }
            --cursor_;
            if (++batch == kStepBatch) {
                batch = 0;
                if (pastDeadline(deadline)) {
                    return;
                }
            }
        }
    }
}

void PlayerContext::collectAll() {
    RefPtr<PlayerContext> keep(this);
    if (phase_ != kIdle) {
        collectStep(-1);
    }
    ++generation_;
    phase_ = kSweeping;
    cursor_ = heap_.size() - 1;
    survivor_ = 0;
    for (ASObject* object : heap_) {
        object->generation = -1;
    }
    collectStep(-1);
    phase_ = kClearing;
    cursor_ = heap_.size() - 1;
    collectStep(-1);
    phase_ = kIdle;
    cursor_ = -1;
    // Whatever is left (objects made while the heap was cleared) is let go
    // as it is.
    SwfArray<ASObject*> rest = heap_;
    heap_.clear();
    for (ASObject* object : rest) {
        object->dropRef();
    }
}

void PlayerContext::markRoots() {
    markObject(global_.get());
    markObject(stage_.get());
    markValue(spareObject);
    markValue(clipConstructor);
    for (RefPtr<ASObject>& event : reusableInstances) {
        markObject(event.get());
    }
    for (RefPtr<ASObject>& object : keepAlive) {
        markObject(object.get());
    }
    if (classRegistry_ && gRegistryMarker != nullptr) {
        gRegistryMarker(classRegistry_.get());
    }
    drainMarks();
}

}  // namespace swf
