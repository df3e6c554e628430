// A movie clip: a character with a display list in depth order, the
// definition whose timeline it plays, its current frame and play state, the
// action blocks its frames queued, and its own script environment.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/display/display_list.h"
#include "ui/display/display_object_container.h"
#include "ui/display/place_object.h"
#include "ui/display/shape_definition.h"
#include "ui/movie/sprite_definition.h"

namespace swf {

class sprite;

// What a clip's frame step needs from the script engine, which sits above
// the display objects and installs these. Without them a clip still steps
// its timeline, but runs no action block and calls no handler, frame
// script or class constructor.
struct SpriteScriptHooks {
    // Runs one action block in an environment.
    void (*runBlock)(ActionBuffer& block, ASEnvironment* environment) = nullptr;
    // Attaches the class registered for the clip's definition and runs
    // its constructor on the clip.
    void (*construct)(sprite* clip) = nullptr;
    // Calls the clip's handler of a clip event (10 onLoad, 12 onEnterFrame
    // ...); false when the clip has no such handler.
    bool (*callEventHandler)(sprite* clip, int32_t eventId) = nullptr;
    // Calls a function value with the clip as this and no arguments; the
    // call carries `name` for messages.
    void (*callFunction)(sprite* clip, const ASValue& function, const char* name) = nullptr;
    // The clip's "currentLabels": an array of its definition's labels
    // (the class library makes it); undefined without the hook.
    void (*frameLabels)(sprite* clip, ASValue& out) = nullptr;
    // The clip's AS3 "graphics" object, made on the first read; undefined
    // without the hook.
    void (*graphics)(sprite* clip, ASValue& out) = nullptr;
};
void setSpriteScriptHooks(const SpriteScriptHooks& hooks);
const SpriteScriptHooks& spriteScriptHooks();

class sprite : public DisplayObjectContainer {
public:
    // Script depths are stored with this offset; stored depths below it
    // belong to the timeline.
    static constexpr int32_t kScriptDepthOffset = 16384;
    // Clips nest no deeper than kMaxNesting (DisplayObjectContainer). A clip
    // is not placed either once the thread's stack runs low
    // (nestingStackRunsLow): placing one runs its first frame.
    // Frame jumps that scripts of one frame may chain before the rest wait
    // for the next advance.
    static constexpr int32_t kMaxGotoPasses = 12;
    // Display objects one player's movies may hold alive at once (clips,
    // shapes, texts, buttons, those of the movies loaded into it counted
    // together): past it no clip is made. The menus and HUD we ship hold
    // about a thousand; every clip costs its advance each frame and about a
    // kilobyte, so the bound keeps both to a few milliseconds and 16 MB.
    static constexpr int32_t kMaxLiveCharacters = 16384;
    // Frame calls nested in one another (a frame calling itself), fewer
    // where the thread's stack runs low first.
    static constexpr int32_t kMaxFrameCallDepth = 200;
    // Clip-event ids the frame step sends.
    static constexpr int32_t kEventLoad = 10;
    static constexpr int32_t kEventEnterFrame = 12;
    static constexpr int32_t kEventConstruct = 19;

    // A movie's root has id -1 and no parent.
    sprite(PlayerContext* context, Character* parent, int32_t id, SpriteDefinition* definition);
    ~sprite() override;

    bool is(int32_t classId) const override;
    const char* typeName() const override { return "movieclip"; }

    // One frame of the clip, then of its children. The first advance runs
    // the class constructor and sends onLoad but neither steps nor sends
    // onEnterFrame (frame 0 ran when the clip was made); later a hidden
    // clip stops here. Then: the actions frame jumps left (at most twelve
    // passes), the pending frame script, the step of a playing clip,
    // onEnterFrame, the init actions and actions the frame queued, the
    // frame script, the children. `wantsAdvance` tells afterwards whether
    // the clip needs the next call.
    void advance(float seconds) override;
    // Once per clip: the registered class and its constructor (AS2), then
    // every child's initialization in display-list order.
    void initialize() override;
    // Handler members make the clip want advances or take the pointer.
    void onMemberSet(const SwfString& name, const ASValue& value) override;
    bool hasKeyPressHandler() override;
    // Enabled, and taking the pointer or named like "btnPlay".
    bool isButtonLike() override;
    // Disabled clips never take the pointer; in AS3 movies every enabled
    // clip does, in AS2 ones the button-like clips.
    bool canHandleMouse() override;
    // Sends a clip event through the script engine; false without handler.
    bool callEventHandler(int32_t eventId);
    // Marks this clip and its ancestors as wanting the next advance.
    void markWantsAdvance();
    // Whether executing the frame's tags would only mark the clip wanted:
    // no init actions, no tags, no frame script set or pending.
    bool runsNothing(int32_t frame) const;
    // The entry scripts of an AS3 movie's byte-code blocks (through the
    // movie hook) and the init actions collected so far.
    void runEntryScripts();
    // Runs the blocks of a list in the clip's environment with the clip as
    // target. The list is emptied first, so that blocks queued meanwhile
    // wait for the next run.
    void executeActions(SwfArray<ActionBuffer>& list);
    // A whole number n jumps to frame n - 1 (scripts count from 1), any
    // other text to the frame of that label.
    bool gotoFrameByText(const SwfString& text);
    // AS3 frame scripts by 0-based frame; an undefined value removes one.
    void setFrameScript(int32_t frame, const ASValue& script);
    const ASValue* frameScript(int32_t frame) const;
    // The variable at a path ("a.b.c", "/a/b:c"), stored as a string or
    // read as text. A null path or text given to setVariable is logged and
    // ignored.
    void setVariable(const char* path, const char* text);
    void setVariable(const char* path, const uint16_t* text);
    // The text of the value a path names from this clip ("" for a null
    // path), the caller's own: a later call does not overwrite it.
    SwfString getVariable(const char* path);
    bool isEnabled() override;
    // The clip methods of the sprites' built-in table, then own members,
    // then the children on the display list by name.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // The clip members beyond a character's: frame counts (undefined
    // when negative), "enabled", "filters", "currentLabel", the 3D camera
    // and reflection members.
    bool getStandardMember(int32_t id, ASValue& out) override;
    // "enabled"; "filters" takes an array (anything else changes nothing)
    // whose filter objects become the filter list and resets the blend
    // mode; `_fov` sets the root's field of view; the camera-sort and
    // reflection members switch the clip to 3D and are also stored as
    // plain members by the caller.
    bool setStandardMember(int32_t id, const ASValue& value) override;
    // The character's members, then the names of the named children in
    // display-list order.
    void enumerateMembers(SwfArray<ASValue>& out) override;
    // Runs a frame's actions now, in this clip's environment: a string is
    // a label first, else a frame number as written; other values count
    // from 1. An unknown frame is logged.
    void callFrame(const ASValue& frame);
    // Root::setFrameRate (1 .. 120 frames a second; others ignored).
    void setFPS(float framesPerSecond);
    // Removes the child of exactly that name.
    void removeDisplayObjectByName(const SwfString& name);
    // Invalidates the clip and takes the child off the display list.
    void detachDisplayObject(Character* child);
    // Resolves a path from this clip; a display object found gets the
    // render callback.
    void setRenderCallbackAt(const char* path, RenderCallback callback, void* userData);
    // An AS3 frame script for a frame in range; the current frame's takes
    // effect at once.
    void addFrameScript(int32_t frame, const ASValue& script);
    // The filter list last assigned to "filters", or null.
    ASObject* filterList() const { return filterList_.get(); }
    // Also empties the environment, whose values may hold the clip.
    void releaseReferences() override;
    // The display list, the clip's script environment and its drawing
    // canvas belong to the clip: reached with it. Clearing leaves the
    // display list to the timeline and scripts.
    void markReferences() override;
    void clearReferences(int32_t generation) override;
    ASEnvironment* getEnvironment() override { return &environment_; }

    // Empties the display list with the removal events.
    void clearDisplayList() override { displayList_.clear(); }
    // The children through the display list, while visible.
    void display() override;
    CharacterDefinition* getMovieDefinition() override;
    // Places a child at a depth (replacing what stood there); takes a reference.
    void placeCharacter(Character* child, uint16_t depth);
    // Invalidates the sprite, takes the child off the list (its depth becomes
    // 0; its parent link stays) and drops the list's reference.
    void removeCharacter(Character* child) override;
    Character* findChildByName(const SwfString& name) {
        return name.empty() ? nullptr : displayList_.findByNameNoCase(name);
    }
    Character* findChildAtDepth(int32_t depth);
    // One above the highest stored depth of the children, at least the
    // script depth offset.
    int32_t getNextHighestDepth() const;
    // Moves a child of this sprite to a free depth, keeping the list sorted.
    void moveChildToDepth(Character* child, uint16_t depth);
    // Re-sorts the display list after two children exchanged their depths.
    void swapChildren();

    // Timeline operations of the place and remove records. The transform
    // and effects pointers are the records' own (or the shared
    // identities), null meaning "not given": the instance keeps its own.
    // addDisplayObject makes an instance of the movie's character `id`
    // (logging an unknown id) with a copy of the clip events, unless the
    // same character with the same name already stands there, which is
    // then only moved; `replace` lets it take the place of what occupies
    // the depth. Null when nothing was made.
    Character* addDisplayObject(int32_t id, const SwfString& className, const SwfString& name,
                                const SwfArray<swf_event>* events, int32_t depth, bool replace,
                                const ColorTransform* colorTransform, float ratio,
                                const Matrix* matrix, const CharacterEffects* effects,
                                uint16_t clipDepth, bool cacheAsBitmap);
    void moveDisplayObject(int32_t depth, const ColorTransform* colorTransform,
                           const Matrix* matrix, const CharacterEffects* effects, float ratio,
                           uint16_t clipDepth);
    // Both transforms are always given.
    void replaceDisplayObject(int32_t id, const SwfString& name, int32_t depth,
                              const ColorTransform* colorTransform, const Matrix* matrix,
                              const CharacterEffects* effects, float ratio, uint16_t clipDepth);
    // The child at the depth, when id is -1 or its id.
    void removeDisplayObject(int32_t depth, int32_t id);
    // The last place tag of frames frame-1 down to 0 whose key is
    // depth << 16 | (id & 0xFFFF).
    ExecuteTag* findPreviousPlaceTag(int32_t frame, int32_t depth, int32_t id);
    // Removes the timeline-placed children whose depth is not listed.
    void removeTimelineChildrenExcept(const SwfArray<int32_t>& depths);

    // Script creation. Each new clip has frame 0 executed; null when no
    // clip was made.
    sprite* createEmptyMovieClip(const SwfString& name, uint16_t depth);
    // A copy of this clip (same definition, transforms, members) in its
    // live parent at that stored depth; null without a sprite parent
    // ("can't clone _root" is logged) or for a depth outside 1 .. 65535.
    // A clip placed by a timeline carries its drawing into the copy; a
    // script-made one (id -1) does not, and its copy keeps the definition
    // only when that is a whole movie.
    sprite* cloneChild(const SwfString& name, int32_t depth);
    // Puts a new instance of a movie's definition in a child's place, with
    // the child's name and depth, and returns it.
    sprite* replaceChildWithMovie(Character* child, SpriteDefinition* movie);
    // An instance of a definition exported by the movie.
    sprite* attachMovie(const SwfString& exportName, const SwfString& name, uint16_t depth);

    SpriteDefinition* definition() const { return definition_.get(); }
    int32_t getCurrentFrame() const override { return currentFrame_; }
    int32_t getFrameCount() const final { return definition_ ? definition_->frameCount() : 1; }
    int32_t getFramesLoaded() const override { return getFrameCount(); }
    int32_t getFrameOfLabel(const SwfString& label) const;
    int32_t getBytesLoaded() const { return getBytesTotal(); }
    int32_t getBytesTotal() const;
    int32_t getPlayState() const override { return playState_; }
    void setPlayState(int32_t state) override {
        playState_ = static_cast<uint8_t>(state);
        markWantsAdvance();
    }
    // Outside 0 .. frame count - 1: stops, false. The current frame: stops,
    // true. Otherwise undoes (going back) or replays state-only (going
    // forward) the frames in between, executes the target frame, stops and
    // leaves the actions it queued to run at the next advance.
    bool gotoFrame(int32_t frame) override;
    bool gotoLabel(const SwfString& label) override;
    // The frame's init actions when it plays first, then its control tags
    // (with bit 0 of `flags`, state only: only their effect on the display
    // list).
    void executeFrameTags(int32_t frame, uint32_t flags) final;
    // The step of a playing clip: the next frame (the first after the
    // last) is made current and executed. Back on the first frame, the
    // timeline's children that frame does not place are removed first.
    // False when there is no other frame to step to.
    bool stepTimeline();
    // The step to `next` when its frame runs something or the timeline's
    // children leave.
    [[gnu::noinline]] bool stepToFrame(int32_t next, bool leaving);

    // The clip's drawing: made on first use, an empty canvas shown by a
    // child at the next highest depth with identity transforms, and kept
    // until releaseCanvas.
    Canvas* getCanvas();
    Canvas* canvas() const { return canvas_.get(); }
    // The display object showing the canvas, null without one.
    Character* canvasCharacter() const;
    // The AS3 Graphics object fronting the canvas, kept with the clip.
    RefPtr<ASObject> graphicsObject;
    // Takes the drawing's child off the display list and lets the canvas
    // go; nothing without one.
    void releaseCanvas();

    CharacterDefinition* findExportedDefinition(const SwfString& name) override;
    // The topmost button under a point of the parent's space, searched
    // from the highest depth down; null for a hidden clip.
    Character* findTopmostMouseEntity(float x, float y) override;
    void queueActionBuffer(const ActionBuffer& buffer) override { actionQueue_.push_back(buffer); }
    // Actions queued by the frame being executed.
    SwfArray<ActionBuffer>& actionQueue() { return actionQueue_; }
    // Actions a frame jump left for the next advance.
    SwfArray<ActionBuffer>& gotoActions() { return gotoActions_; }
    // Init actions collected from executed frames, run once by the movie
    // before its first frame step.
    SwfArray<ActionBuffer>& initActionQueue() { return initActionQueue_; }

    uint8_t enabled = 1;
    uint8_t advancedOnce = 0;
    uint8_t initialized = 0;
    // A movie a Loader brought in is its own root: its scripts' "root" is
    // the loaded movie, not the movie that loaded it.
    uint8_t ownRoot = 0;
    Character* getRootMovie() override {
        return ownRoot != 0 ? this : DisplayObjectContainer::getRootMovie();
    }
    // An enterFrame handler was stored on the clip.
    uint8_t enterFrameWanted = 0;
    // 1 while the clip's enterFrame waits among the runs a frame carried
    // (its next ones are not carried again), 2 once it ran from there, so
    // that its own turn in that frame is passed.
    uint8_t carriedEnterFrame = 0;
    // The look-up generation (ASObject::lookupGeneration) at which a read
    // of the clip's onEnterFrame found nothing at all; until the next change
    // that could give it one, the per-frame read is skipped. 0: not known.
    uint64_t noEnterFrameHandlerAt = 0;

private:
    // advance past its short road: everything a clip's frame may do.
    [[gnu::noinline]] void advanceInFull(float seconds);
    // False, logged, when a new instance of the definition would nest too
    // deep under this clip or, placed by a timeline, inside itself.
    bool mayHoldInstanceOf(SpriteDefinition* definition, bool timeline);
    // False, logged once a player, when its movies hold kMaxLiveCharacters.
    bool roomForClip();
    sprite* makeChild(SpriteDefinition* definition, int32_t id, const SwfString& name,
                      uint16_t depth);
    // A new instance of a definition this timeline places (null when it
    // may not be made here); not yet on the display list.
    Character* makeTimelineChild(CharacterDefinition* definition, int32_t id);

    // The play state and everything the frame step tests on every clip
    // come first, right after the flags above and the display list before
    // them; the environment and the rest are reached only when there is
    // work to do.
    RefPtr<SpriteDefinition> definition_;
    int32_t currentFrame_ = 0;
    uint8_t playState_ = 0;
    SwfArray<ActionBuffer> actionQueue_;
    SwfArray<ActionBuffer> gotoActions_;
    SwfArray<ActionBuffer> initActionQueue_;
    // AS3 frame scripts by frame, the script of the frame executed last
    // (run at the end of the advance) and that of a frame a jump reached
    // (run at the next advance).
    SwfHash<int32_t, ASValue> frameScripts_;
    ASValue currentFrameScript_;
    ASValue pendingFrameScript_;
    ASEnvironment environment_;
    SwfArray<uint8_t> initDone_;
    RefPtr<Canvas> canvas_;
    RefPtr<Character> canvasCharacter_;
    RefPtr<ASObject> filterList_;
};

}  // namespace swf
