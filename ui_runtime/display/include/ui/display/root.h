// The root of one loaded movie: its root clip, frame rate and the SWF
// version of its file, the pointer slot the player processed last, and the
// frame list of objects (interval timers) that get the elapsed time every
// frame. The movie's context keeps a weak link to it.
#pragma once

#include <cstdint>

#include "ui/display/load_queue.h"
#include "ui/display/local_connection_registry.h"
#include "ui/display/scene_services.h"
#include "ui/display/sprite.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class Root : public RefCounted {
public:
    // Becomes the context's root.
    Root(PlayerContext* context, sprite* rootMovie, float frameRate);
    ~Root() override;

    sprite* getRootMovie() const { return rootMovie_.get(); }
    // The SWF version byte of the root movie's file.
    uint8_t version() const;
    int32_t getVersion() const { return version(); }
    float frameRate() const { return frameRate_; }
    float frameInterval() const { return 1.0f / frameRate_; }
    // Rates outside 1 .. 120 frames per second are ignored.
    void setFrameRate(float rate);

    // Frame list: each object advanced once per frame in the order added,
    // at most once on the list. The list holds its objects as the
    // collector's roots would: an interval nobody else references still
    // fires until it is cancelled.
    // A kind of listener may give a run step: the pass then hands it each
    // stretch of consecutive entries of its kind, starting at a live one,
    // and the step advances them in order, each while it is still on the
    // list (frameListenerInPass), stopping before the first entry that is
    // not (or is not of its kind) or at `end`. It answers how many it
    // advanced, at least the first. The listeners advance exactly as one by
    // one; the kind shares its setup between them.
    using FrameRunStep = int32_t (*)(Root& root, int32_t at, int32_t end, float seconds);
    void addFrameListener(ASObject* object, FrameRunStep run = nullptr);
    // During a pass: the listener at `at`, or null when it was taken off,
    // and its entry's run step.
    ASObject* frameListenerInPass(int32_t at) const {
        const FrameListener& entry = (*frameList_)[at];
        return entry.removed ? nullptr : entry.object.get();
    }
    FrameRunStep frameRunStepAt(int32_t at) const { return (*frameList_)[at].run; }
    // A listener taken off during a pass stays on the list, marked, until
    // the pass ends: it is kept alive and skipped, as a snapshot of the list
    // would have it, without copying the list every frame. An entry taken
    // off has no run step, so that a run step's loop tells a live entry of
    // its kind in one test; its object is never null.
    struct FrameListener {
        RefPtr<ASObject> object;
        bool removed = false;
        FrameRunStep run = nullptr;
    };
    // During a pass, for a run step's loop: the entries. Their storage stays
    // in place through the pass: a list that outgrows it then goes on in new
    // storage and leaves the old to the steps reading it, its entries
    // without run steps (a step stops there, and the pass reads the list
    // again).
    const FrameListener* frameListeners() const { return frameList_->begin(); }
    int32_t frameListenerCount() const { return frameList_->size(); }
    // Set once the movie was refused a timer for holding the most it may,
    // so that the refusal is logged once.
    bool refusedTimers = false;
    // Set once a timer of the movie was cleared for a run past its budget.
    bool clearedTimers = false;
    void removeFrameListener(ASObject* object);
    bool hasFrameListener(ASObject* object);
    // Advances every listener over a snapshot of the list (a listener may
    // add or remove listeners, itself included).
    void advanceFrameListeners(float seconds);

    // Pictures with queued draws (BitmapData objects, counted, each once):
    // the installed renderer draws them into their textures at the start of
    // the next display, before the stage, and the set is emptied.
    void addPendingDraw(ASObject* bitmapData);
    bool hasPendingDraw(ASObject* bitmapData) const;
    using PendingDrawRenderer = void (*)(Root* root, ASObject* bitmapData);
    static void setPendingDrawRenderer(PendingDrawRenderer renderer);
    void renderPendingDraws();

    // The movie's pending Loader loads, completed at the start of every
    // advance and marked with the collector's roots.
    LoadQueue loadQueue;

    // Dragging: one clip at a time follows the pointer; a new drag
    // replaces the old one. The target is a weak link: a clip that dies
    // while dragged ends its drag instead of leaving a dangling pointer.
    // A new drag measures its grab offset afresh on its first update.
    void beginDrag(Character* clip, bool lockCenter, bool bounded, const Rect& bounds);
    void endDrag();
    void stopDrag() { endDrag(); }
    Character* dragTarget() { return dragTarget_.get(); }
    // The whole record; storing one keeps its character weakly.
    DragState dragState();
    void setDragState(const DragState& state);
    bool dragLockCenter() const { return dragLockCenter_ != 0; }
    bool dragBounded() const { return dragBounded_ != 0; }
    const Rect& dragBounds() const { return dragBounds_; }

    // The movie's frame rectangle (pixels): its size in whole pixels (the
    // extent rounded up) is what the Stage answers as its width and height.
    // The viewport starts as the movie's own size, stretched, and the focal
    // length of 3D-placed clips follows the rectangle's right edge.
    void setStageSize(const Rect& frame);
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    const Rect& frameRect() const { return frameRect_; }
    int32_t getMovieWidth() const;
    int32_t getMovieHeight() const;

    // --- Screen mapping ---
    enum ScaleMode : int32_t { kExactFit = 0, kNoBorder = 1, kShowAll = 2, kNoScale = 3 };
    enum AlignFlag : int32_t {
        kAlignBottom = 1,
        kAlignTop = 2,
        kAlignLeft = 0x10,
        kAlignRight = 0x20
    };
    struct PixelRect {
        int32_t x = 0, y = 0, width = 1, height = 1;
        bool operator==(const PixelRect&) const = default;
    };
    // Places the movie in the screen rectangle with the scale mode. A
    // rectangle without area is refused (false, nothing changes): every
    // mapping would divide by it. The same rectangle again keeps the first
    // mode's layout.
    bool setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode);
    // Alignment flags (kAlign...) for SHOW_ALL; lays out again.
    void setAlign(int32_t flags);
    int32_t alignFlags() const { return alignFlags_; }
    const PixelRect& viewport() const { return viewport_; }
    // Where the frame rectangle lands on the screen.
    const PixelRect& displayRect() const { return display_; }
    int32_t scaleMode() const { return scaleMode_; }
    // Screen pixels per movie pixel (the larger axis scale).
    float getPixelScale() const { return pixelScale_; }
    // The bitmap cache draws at its own scale and puts the layout's back.
    void setPixelScale(float scale) { pixelScale_ = scale; }
    void screenToMovie(float& x, float& y) const;
    const Matrix& screenToMovieMatrix() const { return screenToMovie_; }
    const Matrix& movieToScreenMatrix() const { return movieToScreen_; }
    // The screen orientation the layout asks for (0 and 2 upright, others
    // turned by 90 degrees); the render handler installs it. Upright
    // without one.
    using OrientationQuery = int32_t (*)();
    static void setOrientationQuery(OrientationQuery query);

    // --- Perspective of 3D-placed clips ---
    // Stores the angle and answers the new focal length.
    float setFieldOfView(float degrees);
    float fieldOfView() const { return fieldOfView_; }
    float focalLength() const { return focalLength_; }
    // A point at z 0 keeps its place; positive z moves it towards the
    // frame's centre.
    Point projectPoint(float x, float y, float z) const;

    // The pointer (pointerX, pointerY) mapped onto a movie shown on a quad
    // of the 3D scene, in movie pixels; (-100000, -100000) when the ray
    // through the pointer misses the quad. The answer is kept while the
    // pointer and the node do not move.
    Point mapPointerThroughSurface(Surface3D& surface);

    // The 4x4 matrices of a pointer pick through objects in 3D mode, each
    // with the object that pushed it (null for the projection the player
    // pushes before it picks). Pushed and popped in pairs by the pick.
    SwfArray<Matrix4> pickMatrices;
    SwfArray<Character*> pickOwners;

    // The display pass through the render handler: perspective, pixel
    // scales and the clip of the visible movie rectangle, begin display,
    // the root clip's display list, then everything deferred is drawn and
    // the pass ends. Nothing happens while the root clip is hidden; without
    // a render handler the clips are displayed but nothing is drawn.
    void display();
    // The part of the movie the viewport shows, in movie units.
    Rect visibleMovieRect() const;

    void setBackgroundColor(const Rgba& color) { background_ = color; }
    const Rgba& backgroundColor() const { return background_; }
    float getBackgroundAlpha() const { return background_.a / 255.0f; }

    // --- Time ---
    // Seconds not yet stepped as frames. It starts at one second, so the
    // very first advance steps a frame at any rate and any elapsed time.
    float accumulator = 1.0f;
    uint8_t firstAdvanceDone = 0;
    // Adds the elapsed time and answers how many frames to step now: none
    // while less than an interval has gathered, else one, or with catch-up
    // every whole interval. What is left stays, reduced to less than one
    // interval.
    int32_t takeFrameSteps(float seconds, bool catchUp);
    // Sets the context's "name=value,name=value" text as string members of
    // the root clip (once, before its first frame).
    void applyParameters();
    // The pointer slot (0 .. 3) whose event the player processed last.
    int32_t lastPointerSlot = 0;

    // The pointer as buttons see it: its last position and button state,
    // the character under it and the one a press went to.
    float pointerX = 0, pointerY = 0;
    uint8_t pointerDown = 0;
    void setMouseState(int32_t x, int32_t y, int32_t buttons) {
        pointerX = static_cast<float>(x);
        pointerY = static_cast<float>(y);
        pointerDown = buttons != 0 ? 1 : 0;
    }
    WeakPtr<Character> pointerHover;
    WeakPtr<Character> pointerActive;

    // LocalConnection: the connections named in this movie and the
    // messages sent to it, delivered by the frame step.
    LocalConnectionRegistry localConnections;

    // The collector's schedule: a collection begins when the countdown has
    // run out, the period is positive and enough objects were made since
    // the last one; every advance then gives the running collection its
    // budget of milliseconds.
    int32_t collectPeriodMs = 2000;
    int32_t collectMinObjects = 256;
    int32_t collectBudgetMs = 10;
    double collectCountdownMs = 0;
    // Counts the countdown down by the advance's time, begins a collection
    // when one is due (marking the roots) and runs one collection step
    // with a deadline of the budget after `now` (the clock once the
    // frame's work is done).
    void collectGarbage(float seconds, int64_t now);
    // The collector's roots: the frame list, the pending connection
    // messages, the root clip and what the context keeps. Connections are
    // not roots: one that nothing else holds leaves the list when freed.
    void markRoots();
    // A whole collection now: begins one, marks the roots and steps until
    // the collector is idle again.
    void collectNow();

private:
    SwfArray<RefPtr<ASObject>> pendingDraws_;
    void layout();
    void publishViewport();

    RefPtr<sprite> rootMovie_;
    float frameRate_;
    Rect frameRect_;
    PixelRect viewport_;
    PixelRect display_;
    int32_t scaleMode_ = kExactFit;
    int32_t alignFlags_ = 0;
    float pixelScale_ = 1.0f;
    float fieldOfView_ = 55.0f;
    float focalLength_ = 0;
    Matrix screenToMovie_;
    Matrix movieToScreen_;
    Rgba background_;
    void compactFrameListeners();
    SwfArray<FrameListener>* frameList_;
    // The storage of lists that grew during a pass, kept to its end.
    SwfArray<SwfArray<FrameListener>*> outgrownFrameLists_;
    void releaseOutgrownFrameLists();
    // Each listener's newest entry on the frame list.
    SwfHash<ASObject*, int32_t> frameIndex_;
    int32_t framePasses_ = 0;
    bool frameRemovals_ = false;
    // Sets the target and keeps the characters' count of held drags.
    void holdDragTarget(Character* target);
    WeakPtr<Character> dragTarget_;
    // A target was given and not yet let go (it may have died since).
    uint8_t dragHeld_ = 0;
    uint8_t dragLockCenter_ = 0;
    uint8_t dragBounded_ = 0;
    uint8_t dragOffsetTaken_ = 0;
    Rect dragBounds_;
    float dragOffsetX_ = 0;
    float dragOffsetY_ = 0;
};

}  // namespace swf
