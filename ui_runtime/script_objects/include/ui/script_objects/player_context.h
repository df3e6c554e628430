// The runtime context of one loaded movie: its string pool, its arena, the
// generation stamped on new script objects, its start time, its ActionScript
// 3 flag and its player. Every script object of the movie points to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class ASObject;
class Player;
class Root;

class PlayerContext : public RefCounted {
public:
    explicit PlayerContext(Player* player);
    ~PlayerContext() override;

    // The pool's shared string of that text, made on first use: interned
    // (flag bit 23) and alive as long as the context.
    const SwfString* intern(const char* text);
    const SwfString* intern(const SwfString& text);
    int32_t internedCount() const { return pool_.count(); }

    // Memory freed with the context, never one block at a time.
    void* arenaAlloc(size_t size);

    Player* player() const { return player_; }
    void setPlayer(Player* player) { player_ = player; }
    uint32_t generation() const { return generation_; }
    void nextGeneration() { ++generation_; }
    int64_t startTime() const { return startTime_; }
    uint8_t isAs3 = 0;
    // The folder of the first movie file the player loaded, with its last
    // "/" (empty when none): relative stream names resolve against it.
    const SwfString& getWorkingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(const SwfString& folder) { workingDirectory_ = folder; }

    // The movie's AS2 global object ("_global"), attached by the script
    // engine. Its members hold the context, so it is let go before the
    // context (the player does so for its contexts).
    ASObject* globalObject() const { return global_.get(); }
    void setGlobalObject(ASObject* global);
    // Every live script object of the context is on its list; closing the
    // context makes each drop its references (see ASObject::
    // releaseReferences), so objects that hold each other are freed too.
    // The player calls it when it lets the context go.
    void releaseScriptObjects();
    int32_t liveObjectCount() const { return liveCount_; }
    // The event objects the runtime reuses for every dispatch of a kind
    // (0 TimerEvent, 1 NetStatusEvent), made on first use by the event
    // library; let go with the script objects.
    RefPtr<ASObject> sharedEvents[2];
    // The ActionScript 3 class registry, made by the AS3 layer on first use
    // (a counted object here, since that layer sits above this one). It is
    // let go with the script objects: its classes hold the context.
    RefCounted* classRegistry() const { return classRegistry_.get(); }
    void setClassRegistry(RefCounted* registry) { classRegistry_ = registry; }
    // Every live context of the runtime (one per loaded movie), in the
    // order they were made.
    static const SwfArray<PlayerContext*>& allContexts();

    // A stack shared by the player's display lists: a container pushes
    // each child while it advances it, so that scripts removing children
    // cannot free one mid-turn. Whatever is left goes with the player.
    SwfArray<RefPtr<ASObject>> keepAlive;
    // The blend modes in force while containers draw.
    SwfArray<int32_t> blendModes;

    // The movie's current root, while it lives (a weak link).
    Root* getRoot() { return root_.get(); }
    template <class R>
    void setRoot(R* root) {
        root_ = root;
    }

private:
    friend class ASObject;
    void addLive(ASObject* object);
    void removeLive(ASObject* object);

    ASObject* firstLive_ = nullptr;
    int32_t liveCount_ = 0;
    RefPtr<ASObject> global_;
    RefPtr<RefCounted> classRegistry_;
    Player* player_;
    SwfHash<SwfString, SwfString*, SwfStringKeyExact> pool_;
    SwfArray<void*> arenaBlocks_;
    char* arenaCurrent_ = nullptr;
    size_t arenaUsed_ = 0;
    uint32_t generation_ = 0;
    int64_t startTime_;
    WeakPtr<Root> root_;
    SwfString workingDirectory_;
};

}  // namespace swf
