// The context of one loaded movie: it owns the movie's script world (the
// global object, the Stage object, the heap of every script object made for
// it with the collector that frees their cycles, the interned names), its
// movie library of definitions already read, its working directory and a
// weak link to the root being advanced. Script objects link to it weakly;
// the player holds it and ends it (`releaseScriptObjects`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/movie/character_definition.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class ASObject;
class Player;
class Root;
class PlayerContext;

// The runtime-wide object every player context joins: the list of live
// contexts, in the order they were made.
struct RuntimeContext {
    SwfArray<PlayerContext*> players;
};
// The one runtime-wide context (made on first use, never freed, so that a
// context that dies during exit can still leave its list).
RuntimeContext* defaultRuntimeContext();

// The Stage of an ActionScript 2 movie (class test 24): its "width" and
// "height" answer the current root's frame size in whole pixels.
class StageObject;

// Fills a fresh context's global object with the built-in globals; the
// script library installs it (it sits above this one). Without one the
// global object stays empty.
using GlobalsInstaller = void (*)(PlayerContext* context);
void setGlobalsInstaller(GlobalsInstaller installer);

// The frame size of a movie's root, asked by the Stage object; the display
// library installs it. Without one (or without a root) the Stage answers 0.
using StageSizeQuery = bool (*)(Root* root, int32_t* width, int32_t* height);
void setStageSizeQuery(StageSizeQuery query);

// Where a context's FS commands go: the player library installs the
// delivery to its players' handlers.
void setFsCommandSink(void (*sink)(Player* player, const char* command, const char* arguments));

// What a script object holds of its player: a counted link that the player
// empties when it dies, so that objects outliving it (held by the game) see
// no player instead of a freed one. One link per player, whatever the
// number of objects.
struct PlayerLink : RefCounted {
    PlayerContext* context = nullptr;
    // 1 while the context lives and runs ActionScript 2 (its isAs3 is 0),
    // kept by the context: a frame's timers tell both in one test.
    uint8_t liveAs2 = 0;
    // The display objects made for the context that are alive (a clip, a
    // shape, a text, a button), counted by the display objects themselves,
    // and whether a clip was refused for them (logged once).
    int32_t liveCharacters = 0;
    uint8_t refusedCharacters = 0;
};

// A context's isAs3 flag: read as the byte it is, while a write also keeps
// the context's link's liveAs2.
class ContextKindFlag {
public:
    ContextKindFlag() = default;
    ContextKindFlag(const ContextKindFlag&) = delete;
    ContextKindFlag& operator=(const ContextKindFlag&) = delete;
    ContextKindFlag& operator=(uint8_t value) {
        value_ = value;
        if (link_ != nullptr && link_->context != nullptr) {
            link_->liveAs2 = value == 0 ? 1 : 0;
        }
        return *this;
    }
    operator uint8_t() const { return value_; }
    // The context's link, given once by the context when it has made it.
    void bind(PlayerLink* link) {
        link_ = link;
        *this = value_;
    }

private:
    uint8_t value_ = 0;
    PlayerLink* link_ = nullptr;
};

class PlayerContext : public RefCounted {
public:
    // Collector phases.
    enum Phase : int32_t { kIdle = 0, kSweeping = 1, kClearing = 2 };
    // The collector looks at the clock once per this many heap entries.
    static constexpr int32_t kStepBatch = 1024;

    explicit PlayerContext(Player* player, RuntimeContext* runtime = nullptr);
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
    RuntimeContext* runtime() const { return runtime_; }
    PlayerLink* link() const { return link_.get(); }
    // The player's start time: the clock when the globals were installed,
    // the origin of the script timer.
    int64_t startTime() const { return startTime_; }
    void setStartTime(int64_t time) { startTime_ = time; }
    ContextKindFlag isAs3;
    // Text fields keep their glyph quads in a mesh set and draw it again
    // while nothing changed; nothing in the runtime turns it on.
    uint8_t glyphMeshSwitch = 0;
    // The folder of the movie file the player loaded, with its last
    // separator (empty when none): relative names resolve against it.
    const SwfString& getWorkingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(const SwfString& folder) { workingDirectory_ = folder; }
    const SwfString& getWorkDir() const { return workingDirectory_; }
    // A null text changes nothing.
    void setWorkDir(const char* folder) {
        if (folder != nullptr) {
            workingDirectory_ = SwfString(folder);
        }
    }
    // Name-and-value pairs ("a=1,b=2") the root turns into members of its
    // clip on its first frame.
    SwfString parameterText;

    // The global object ("_global") and the Stage object (no new
    // reference). A movie made as ActionScript 3 replaces the Stage.
    ASObject* globalObject() const { return global_.get(); }
    ASObject* getGlobal() const { return global_.get(); }
    void setGlobalObject(ASObject* global);
    ASObject* getStage() const { return stage_.get(); }
    void setStage(ASObject* stage);
    // A plain object kept for the player's life, and the native MovieClip
    // constructor every new clip takes (set by the script library).
    ASValue spareObject;
    ASValue clipConstructor;
    // Set once the built-in globals are on the global object.
    uint8_t globalsInstalled = 0;
    // Puts the built-in globals on the global object through the installed
    // installer (nothing without one, or when they are there). The context
    // factories call it once they hold their reference.
    void installGlobals();

    // Ends the player: drops the Stage, the global object and the shared
    // objects, runs a full collection (every heap object loses its
    // references and leaves the heap, so objects that hold each other are
    // freed too) and empties the movie library. The player calls it when it
    // lets the context go; the destructor does it when nobody did. Later
    // calls do nothing.
    void releaseScriptObjects();
    bool ended() const { return ended_ != 0; }
    int32_t liveObjectCount() const { return heap_.size(); }
    // The instances the runtime reuses for every dispatch of a kind: one
    // each of Event, MouseEvent, KeyboardEvent, TextEvent, TimerEvent,
    // NetStatusEvent, FocusEvent, Model3DEvent and a LoaderInfo (the order
    // of ui/display/event_dispatcher.h). The class library makes them when
    // it registers its packages; let go with the script objects.
    static constexpr int32_t kReusableInstanceCount = 9;
    RefPtr<ASObject> reusableInstances[kReusableInstanceCount];
    // The ActionScript 3 class registry, made by the AS3 layer on first use
    // (a counted object here, since that layer sits above this one). It is
    // let go with the script objects: its classes hold the context.
    RefCounted* classRegistry() const { return classRegistry_.get(); }
    void setClassRegistry(RefCounted* registry) { classRegistry_ = registry; }
    // Marks what the class registry keeps (its packages, classes and
    // methods); the AS3 layer installs it.
    using RegistryMarker = void (*)(RefCounted* registry);
    static void setRegistryMarker(RegistryMarker marker);
    // Every live context of the runtime, in the order they were made.
    static const SwfArray<PlayerContext*>& allContexts();

    // The movie's current root, while it lives (a weak link).
    Root* getRoot() { return root_.get(); }
    Root* getCurrentRoot() { return root_.get(); }
    template <class R>
    void setRoot(R* root) {
        root_ = root;
    }
    template <class R>
    void setCurrentRoot(R* root) {
        root_ = root;
    }

    // Hands a script's "FSCommand:" request to the owning player.
    void fsCommand(const char* command, const char* arguments);

    // The movie library: definitions read by this player, by file name
    // (compared without case); one reference each.
    using Library = SwfHash<SwfString, RefPtr<CharacterDefinition>, SwfStringKeyCaseless>;
    Library& getLibrary() { return library_; }
    // Reports, on standard output, every definition something else still
    // holds (and leaves it alive with the holder), then empties the library.
    void clearLibrary();


    // A stack shared by the player's display lists: a container pushes
    // each child while it advances it, so that scripts removing children
    // cannot free one mid-turn. Whatever is left goes with the player.
    SwfArray<RefPtr<ASObject>> keepAlive;
    // The blend modes in force while containers draw.
    SwfArray<int32_t> blendModes;

    // --- Heap and collector ---
    // The heap holds one reference on each object made for the player.
    void heapAdd(ASObject* object);
    // Removes the last entry equal to the object and drops its reference.
    void heapRemove(ASObject* object);
    bool heapContains(const ASObject* object) const;
    int32_t heapSize() const { return heap_.size(); }
    ASObject* heapAt(int32_t i) const { return heap_[i]; }

    int32_t generation() const { return generation_; }
    int32_t phase() const { return phase_; }
    int32_t cursor() const { return cursor_; }
    bool survivorSeen() const { return survivor_ != 0; }
    // Objects made since the last collection began, counted while the
    // current root lives.
    int32_t objectsSinceCollection() const { return madeSinceCollection_; }
    void resetObjectsSinceCollection() { madeSinceCollection_ = 0; }

    // Finishes a running collection's sweep (one step without deadline),
    // then starts a new one; the caller marks the roots next.
    void beginCollection();
    // Collection work until the clock passes the deadline (compared
    // without sign: -1 never passes) or the phase ends.
    void collectStep(int64_t deadline);
    // Every heap object loses its references to heap objects and leaves
    // the heap, reachable or not.
    void collectAll();
    // Marks what the context itself keeps: the global object, the Stage,
    // the spare object, the clip constructor, the shared events, the
    // keep-alive stack and, for ActionScript 3, the class registry.
    void markRoots();

private:
    RefPtr<PlayerLink> link_;
    RuntimeContext* runtime_;
    Player* player_;
    SwfArray<ASObject*> heap_;
    int32_t generation_ = 1;
    int32_t phase_ = kIdle;
    int32_t cursor_ = -1;
    uint8_t survivor_ = 0;
    uint8_t ended_ = 0;
    int32_t madeSinceCollection_ = 0;
    RefPtr<ASObject> global_;
    RefPtr<ASObject> stage_;
    RefPtr<RefCounted> classRegistry_;
    SwfHash<SwfString, SwfString*, SwfStringKeyExact> pool_;
    SwfArray<void*> arenaBlocks_;
    char* arenaCurrent_ = nullptr;
    size_t arenaUsed_ = 0;
    int64_t startTime_ = 0;
    WeakPtr<Root> root_;
    SwfString workingDirectory_;
    Library library_;
};

// Free-function forms of the heap operations.
inline void heapAdd(PlayerContext* context, ASObject* object) {
    context->heapAdd(object);
}
inline void heapRemove(PlayerContext* context, ASObject* object) {
    context->heapRemove(object);
}
inline bool heapContains(PlayerContext* context, const ASObject* object) {
    return context->heapContains(object);
}
inline void beginCollection(PlayerContext* context) {
    context->beginCollection();
}
inline void collectStep(PlayerContext* context, int64_t deadline) {
    context->collectStep(deadline);
}
inline void collectAll(PlayerContext* context) {
    context->collectAll();
}

// A new context of the runtime context (the runtime-wide one when null);
// the caller takes the reference.
PlayerContext* createPlayerContext(RuntimeContext* runtime);

}  // namespace swf
