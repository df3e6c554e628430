// The player: one loaded movie as the game sees it. It owns the movie's
// context and root, keeps four pointer slots for touch and mouse input and
// the behaviour flags, and finds clips by path for the game. The lifetime
// and input operations that need the script engines (load, advance,
// display, the pointer state machine) are defined by the class library
// (ui/classlib), which sits above the interpreters.
#pragma once

#include <cstdint>

#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"

namespace kqf {
struct CoreEvent;
}

namespace vertix::video {
class ITexture;
}

namespace swf {

class CharacterHandle;

// What a pointer change means to the character it reaches.
enum PointerEventType : int32_t {
    kPointerFocusIn = 0,
    kPointerFocusOut = 1,
    kPointerPress = 3,
    kPointerDragMove = 4,
    kPointerRelease = 5,
    kPointerReleaseOutside = 6,
    kPointerClick = 7,
    kPointerRollOver = 8,
    kPointerRollOut = 9,
    kPointerDragOver = 10,
    kPointerDragOut = 11,
    kPointerMove = 12,
    kPointerClicked = 13,
};

// One pointer event, built on the stack for each delivery. Events made by
// the advance (deferred clicks) and by focus changes carry only the type,
// the target and the pointer index.
struct PointerEvent {
    int32_t type = 0;
    Character* target = nullptr;
    int32_t pointerIndex = 0;
    // A listener sets it in onMouseEvent to stop the delivery.
    uint8_t consumed = 0;
    float localX = 0, localY = 0;
    int32_t down = 0;
    float stageX = 0, stageY = 0;
    int32_t buttonDown = 0;
};

// What the game hears from the movie a player runs. Every operation of the
// base does nothing (acceptEvent accepts).
class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    // Every pointer event before it is delivered; may set `consumed`.
    virtual void onMouseEvent(PointerEvent& /*event*/) {}
    virtual void onFSCommand(const char* /*command*/, const char* /*arguments*/) {}
    // Asked before most pointer events; false drops the event.
    virtual bool acceptEvent(PointerEvent& /*event*/) { return true; }
    // Reached only through Player::forwardToListener.
    virtual void onForward(intptr_t /*word*/) {}
    // An AS3 class (an ASClass) finished its first initialisation.
    virtual void onClassInitialised(ASObject* /*cls*/) {}
};

class Player : public RefCounted {
public:
    static constexpr int32_t kPointerCount = 4;

    // Behaviour flags (setFlags); the game sets 34.
    enum Flags : int32_t {
        kPressWithoutHit = 0x01,
        kHitFromRootClip = 0x02,
        kFocusOnPressOnly = 0x08,
        kPlainFlashInput = 0x10,
        kDragMovesFocus = 0x20,
        kBlockWhilePendingClick = 0x40,
    };

    // Per-pointer state of the pointer state machine.
    struct PointerSlot {
        float lastX = 0, lastY = 0;
        bool lastDown = false;
        RefPtr<Character> focus;
        RefPtr<Character> hover;
        RefPtr<Character> pendingClick;
        RefPtr<Character> capture;
        RefPtr<Character> pressTarget;
        bool enabled = true;
    };
    // The input of one pointer as the framework's events left it.
    struct PointerRecord {
        float x = 0, y = 0;
        bool down = false;
        int64_t touchId = -1;
    };

    Player() = default;
    ~Player() override;

    // A new movie context of this player (one reference for the player), in
    // the runtime context given (the runtime-wide one when null).
    PlayerContext* createContext(RuntimeContext* runtime = nullptr);
    // Turns the glyph-mesh switch of this player's contexts on or off, those
    // made later included: text fields then keep their glyph quads and draw
    // them again while nothing of them changed. Off by default.
    void setGlyphMeshes(bool on);

    // --- Lifetime (defined by the class library) ---
    // Registers the native "forceFlashInputBehavior" (for the movies of
    // every player). Makes a context of this player (the runtime-wide runtime context when
    // `runtime` is null), gives it the folder of the path (up to and
    // including its last '/' or '\\') and creates the movie; its root
    // becomes the player's. Null when the movie could not be made (the
    // error lines say why); the player then has no root and every later
    // call is harmless.
    Root* load(const char* fileName, RuntimeContext* runtime = nullptr);
    // Drops the pointer slots' characters, the root and the contexts; the
    // player is as constructed. Harmless twice. Asked for while the player
    // advances (by a listener hearing the movie's FSCommand), it waits for
    // the advance to end: the running script finishes first.
    void unload();
    // Advances the movie by `milliseconds`, then (unless plain Flash input
    // is on) reports the deferred clicks of clips whose animation stopped.
    void advance(int32_t milliseconds, bool fixedStep);
    // Draws the movie with the render handler's display option set for the
    // pass; nothing without a root.
    void display(int32_t option = 0);
    bool hasRoot() const { return current_.get() != nullptr; }
    Root* getRoot() { return current_.get(); }
    Root* currentRoot() { return current_.get(); }
    // The root movie clip; null without a root.
    sprite* getRootClip() { return current_ ? current_->getRootMovie() : nullptr; }
    // The movie's stage size in pixels; 0 without a root.
    int32_t getMovieWidth() const { return current_ ? current_->getMovieWidth() : 0; }
    int32_t getMovieHeight() const { return current_ ? current_->getMovieHeight() : 0; }
    // Places the movie on the screen (Root::setViewport); false without a
    // movie or for a rectangle without area.
    bool setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode) {
        return current_ && current_->setViewport(x, y, width, height, scaleMode);
    }
    // The path given to load ("" before and after).
    const SwfString& path() const { return path_; }

    // Makes a sprite the root of a movie (id -1, no parent); the player
    // keeps it.
    void addRoot(sprite* root);
    const SwfArray<sprite*>& roots() const { return roots_; }
    // Keeps a movie's root (its context only links to it weakly).
    void keepRoot(Root* root) { movieRoots_.push_back(RefPtr<Root>(root)); }

    // The listener is not owned; null restores the default listener, which
    // ignores everything.
    void setListener(PlayerListener* listener) {
        listener_ = listener != nullptr ? listener : &defaultListener_;
    }
    PlayerListener* listener() const { return listener_; }
    // Passes an FS command to the listener.
    void onFSCommand(const char* command, const char* arguments);
    // Hands one word to the listener's onForward.
    void forwardToListener(intptr_t word) { listener_->onForward(word); }
    // Tells the listener a class was initialised.
    void classInitialised(ASObject* cls);

    // --- Finding clips ---
    // Null for a null or empty path. With a start clip, the path relative to
    // it by member lookup ('/' and '.' separate names, a leading '/' starts
    // at the root); then the same from the root clip; then a breadth search
    // by instance names under the start clip, then under the root clip: the
    // start compared first, names may skip levels, the shallowest match
    // first and equal depths in display-list order.
    Character* findCharacter(const char* path, Character* start);
    // The same from a handle; an empty handle when nothing matches.
    CharacterHandle findCharacterHandle(const char* path, CharacterHandle& start);
    // A handle on the movie's root clip, where its global functions live;
    // empty without a movie.
    CharacterHandle getRootHandle();
    // Empties `out`, then adds a handle on every character from `start`
    // down that passes the filter bits (0 visible, 1 enabled sprites, 2
    // named, 3 sprites; 6 the name equals the pattern instead of containing
    // it). A character that fails bits 0, 1 or 3 is skipped with its
    // subtree. Answers the number of handles.
    int32_t findCharacters(SwfArray<CharacterHandle>& out, CharacterHandle& start,
                           const char* pattern, int32_t filter);
    // Lays out again every text field below the start (the root clip for an
    // empty handle); answers 1.
    int32_t refreshTextFields(CharacterHandle& start);
    // Gives every loaded movie's exported bitmap of that name the texture
    // (and, when given, the recorded size); nothing without a root.
    void replaceBitmap(const char* name, vertix::video::ITexture* texture, const int32_t* size);

    // --- Input (defined by the class library) ---
    void setFlags(int32_t flags) { flags_ = flags; }
    int32_t flags() const { return flags_; }
    // On: saves the flags (unless they already are exactly 0x10) and sets
    // 0x10. Off: restores the saved flags unless they are 0.
    void setFlashInputBehavior(bool on);
    // Mouse (200-202), key (204, 205) and touch (216-218) events; false for
    // every other type. The event's record must be as large as its type's.
    bool onInputEvent(const kqf::CoreEvent& event);
    // The pointer state machine for one slot (0-3).
    void processPointer(PointerRecord& record, int32_t slot);
    // Delivers one pointer event: the listener first, then the movie.
    void dispatchMouseEvent(PointerEvent& event);
    // Moves a pointer slot's focus (see the class library); by press the
    // old focus hears onFocusOut and the new one onFocusIn, which starts an
    // input field's editing.
    void setFocus(Character* focus, int32_t slot, bool byPress);
    void releaseTouch(int32_t slot);
    void resetTouchSlot(int32_t slot);
    // The slot's last raw position (two floats); null outside 0-3.
    const float* getPointerPosition(int32_t slot) const;
    const PointerSlot& pointerSlot(int32_t slot) const { return slots_[slot & 3]; }
    PointerSlot& pointerSlot(int32_t slot) { return slots_[slot & 3]; }
    const PointerRecord& pointerRecord(int32_t slot) const { return records_[slot & 3]; }

    // Pointer and key input are processed only while set.
    bool inputEnabled = true;

    // Takes the focus of every pointer slot away from the character, with
    // no event (a field that ends its own editing, which it has told
    // itself).
    void clearFocus(Character* character);
    // The character that has pointer 0's focus, which keys go to; null
    // without one.
    Character* focus() { return slots_[0].focus.get(); }
    // A key (204 pressed, 205 released) for the focused character: a
    // "keyDown"/"keyUp" KeyboardEvent dispatched on it (capturing from the
    // stage, then bubbling), the character code of a letter key (10 to 35)
    // lowered by 32 with shift held (the framework's modifier bits:
    // kqf::Keyboard::kModShift, kModControl, kModAlt); a focused input text
    // field then edits unless a listener stopped the event. True when the
    // key reached a field; false for other types or while input is off.
    bool onInputEvent(int32_t eventType, int32_t keyCode, int32_t character, int32_t modifiers);

private:
    void sendPointerEvent(int32_t type, Character* target, const PointerRecord& record,
                          int32_t slot, bool ask);
    Character* hitTest(float x, float y);
    void dropContexts();
    struct SearchEntry {
        Character* character;
        const char* rest;
    };
    Character* breadthSearch(Character* start, const char* path);
    // The breadth search for a name without dots, answered from the name
    // index of `root`'s tree; `start` is `root` or a clip inside it.
    Character* searchBareName(Character* root, Character* start, const char* name);
    // The breadth search for a dotted path, answered from the same index.
    Character* searchDottedPath(Character* root, Character* start, const char* path);
    struct NameIndex;
    // The node of `start` in the name index of `root`'s tree, current or
    // built now; -1 when the search walks instead: the first one after a
    // change, or a start outside the tree.
    int32_t indexedStart(Character* root, Character* start);
    void dropNameIndex();
    // The member walk of a path from `from`, answered from the path memo
    // when an entry for it still holds; `byChildren` tells whether the
    // answer came from children alone (and so holds while the memo's does).
    Character* followPath(Character* from, const char* path, bool* byChildren);
    // findCharacter without a start clip.
    Character* findFromRoot(Character* root, const char* path);
    struct PathMemo;
    PathMemo& pathMemo();

    // The breadth search's queue, kept between searches.
    SwfArray<SearchEntry> searchQueue_;
    // Built by the second search by name after a change to a display list
    // or an instance name.
    NameIndex* nameIndex_ = nullptr;
    // Paths whose every step a clip's child answered; made on first use.
    PathMemo* pathMemo_ = nullptr;
    SwfArray<PlayerContext*> contexts_;
    uint8_t glyphMeshes_ = 0;
    SwfArray<sprite*> roots_;
    SwfArray<RefPtr<Root>> movieRoots_;
    RefPtr<Root> current_;
    SwfString path_;
    int32_t savedFlags_ = 0;
    int32_t flags_ = 0;
    // Advances under way (a script may advance the player again), and an
    // unload asked for during them.
    int32_t advancing_ = 0;
    bool unloadDeferred_ = false;
    PointerSlot slots_[kPointerCount];
    PointerRecord records_[kPointerCount];
    PlayerListener defaultListener_;
    PlayerListener* listener_ = &defaultListener_;
};

}  // namespace swf
