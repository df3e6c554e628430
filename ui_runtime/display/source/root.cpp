/*
 * Hosts a movie at the top of the display: it lays the movie out on screen, advances frames and
 * listeners, keeps the drag state, marks live objects for collection and draws. The frame
 * rectangle, viewport, scale mode and align flags feed layout, whose display rectangle and
 * matrices are then used for drawing and for mapping the pointer. Listener steps, draws and
 * collections can come back into this object, so lists are changed with care during a pass and
 * several methods hold a reference to the root while they work.
 */
#include "ui/display/root.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render/engine_render_handler.h"
#include "ui/render/render_handler.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {
Root::OrientationQuery gOrientationQuery = nullptr;

// A float of any size as a whole pixel count: truncated, absurd values 0.
int32_t wholePixels(double value) {
    // A NaN fails both comparisons and gives 0 too. The cast drops the fraction, so 3.9 gives 3
    // and -3.9 gives -3, while 3e9 is out of range and gives 0.
    return value > -2147483648.0 && value < 2147483647.0 ? static_cast<int32_t>(value) : 0;
}

bool rootStageSize(Root* root, int32_t* width, int32_t* height) {
    *width = root->stageWidth;
    *height = root->stageHeight;
    return true;
}
}  // namespace

void Root::setStageSize(const Rect& frame) {
    // Rounded up, so a frame 549.5 wide gets a stage of 550. The subtraction is done in double to
    // keep large edges exact.
    const double w = std::ceil(static_cast<double>(frame.xMax) - frame.xMin);
    const double h = std::ceil(static_cast<double>(frame.yMax) - frame.yMin);
    // An empty or absurd rectangle reads as no size.
    stageWidth = w > 0 && w < 2147483647.0 ? static_cast<int32_t>(w) : 0;
    stageHeight = h > 0 && h < 2147483647.0 ? static_cast<int32_t>(h) : 0;
    frameRect_ = frame;
    // This and the viewport call read frameRect_, so they must follow its assignment. A frame
    // without area is refused by setViewport, and the old viewport then stays.
    setFieldOfView(fieldOfView_);
    setViewport(0, 0, getMovieWidth(), getMovieHeight(), kExactFit);
}

Root::Root(PlayerContext* context, sprite* rootMovie, float frameRate)
    : rootMovie_(rootMovie),
      frameRate_(frameRate >= 1 && frameRate <= 120 ? frameRate : 12),
      frameList_(new SwfArray<FrameListener>()) {
    setStageSizeQuery(rootStageSize);
    if (context != nullptr) {
        context->setRoot(this);
    }
    // Paired with releaseMovieRenderHandler in the destructor.
    retainMovieRenderHandler();
}

Root::~Root() {
    FrameSteps::dropCarried(this);
    // Also gives back the count that holdDragTarget reported to Character; a root destroyed in the
    // middle of a drag would otherwise leave it raised.
    holdDragTarget(nullptr);
    releaseMovieRenderHandler();
    releaseOutgrownFrameLists();
    delete frameList_;
}

void Root::markRoots() {
    // Entries already marked as removed are included: they keep their references until the list is
    // compacted, and a pass may still be using them.
    for (FrameListener& entry : *frameList_) {
        markObject(entry.object.get());
    }
    for (RefPtr<ASObject>& object : pendingDraws_) {
        markObject(object.get());
    }
    loadQueue.markValues();
    localConnections.markAll();
    markObject(rootMovie_.get());
    // A class registered for an exported symbol is held by its definition
    // alone until a clip of it is made: it must keep its prototype.
    if (rootMovie_ && rootMovie_->definition()) {
        rootMovie_->definition()->forEachExport([](CharacterDefinition* exported) {
            if (exported != nullptr && exported->definitionKind() == CharacterDefinition::kSprite) {
                // Only function objects are ever registered.
                markObject(static_cast<ASObject*>(
                    static_cast<SpriteDefinition*>(exported)->registeredClass()));
            }
        });
    }
    drainMarks();
    if (rootMovie_) {
        if (PlayerContext* context = rootMovie_->context()) {
            context->markRoots();
        }
    }
}

void Root::collectNow() {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context == nullptr) {
        return;
    }
    // A collection may let go of the last outside reference to this root, which must last until
    // the loop ends.
    RefPtr<Root> keep(this);
    context->beginCollection();
    markRoots();
    // At most a sweep, a clearing pass and the step that ends it.
    for (int i = 0; i < 3 && context->phase() != PlayerContext::kIdle; ++i) {
        context->collectStep(-1);
    }
}

void Root::collectGarbage(float seconds, int64_t now) {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context == nullptr) {
        return;
    }
    RefPtr<Root> keep(this);
    // Counted in milliseconds: a frame of 0.016 seconds takes off 16.
    collectCountdownMs -= static_cast<double>(seconds) * 1000.0;
    // Three things must hold: the time is up, a period is set and enough objects were made since
    // the last collection. With too few objects the countdown stays below zero, so the first later
    // call that finds enough starts at once.
    if (collectCountdownMs <= 0 && collectPeriodMs > 0 &&
        context->objectsSinceCollection() >= collectMinObjects) {
        context->beginCollection();
        markRoots();
        collectCountdownMs = collectPeriodMs;
        context->resetObjectsSinceCollection();
    }
    // Runs on every call, whether or not a collection began just now, so one collection can be
    // spread over many frames within its time budget.
    context->collectStep(now + collectBudgetMs);
}

uint8_t Root::version() const {
    SpriteDefinition* definition = rootMovie_ ? rootMovie_->definition() : nullptr;
    return definition ? definition->version() : 0;
}

void Root::setFrameRate(float rate) {
    // A rate outside 1 to 120, or NaN, leaves the present one in force, whereas the constructor
    // falls back to 12.
    if (rate >= 1 && rate <= 120) {
        frameRate_ = rate;
    }
}

void Root::addFrameListener(ASObject* object, FrameRunStep run) {
    // An object is listed once. One whose entry is marked as removed counts as absent, so it may
    // be added again and gets a second entry at the end.
    if (object == nullptr || hasFrameListener(object)) {
        return;
    }
    SwfArray<FrameListener>& list = *frameList_;
    // Outside a pass, or while there is spare capacity, a plain push_back will do, since no
    // storage in use moves.
    if (framePasses_ > 0 && list.size() == list.capacity()) {
        // A run step may be reading this storage: the list goes on in new
        // storage, and the old stays to the pass's end with no run steps.
        auto* grown = new SwfArray<FrameListener>();
        // Room for the new entry and half as many again: a list of 8 asks for 13, so repeated
        // additions during one pass seldom need another copy.
        grown->reserveMore(list.size() + 1 + list.size() / 2);
        for (const FrameListener& entry : list) {
            grown->push_back(entry);
        }
        for (FrameListener& entry : list) {
            entry.run = nullptr;
        }
        outgrownFrameLists_.push_back(frameList_);
        frameList_ = grown;
    }
    // Taken before the push, when the size is still the index the new entry will get. For an
    // object put back after removal this redirects the index to the new entry.
    frameIndex_.set(object, frameList_->size());
    frameList_->push_back(FrameListener{RefPtr<ASObject>(object), false, run});
}

// The entry is only marked while a pass runs, because taking it out would shift the positions that
// the pass and its run steps count by.
void Root::removeFrameListener(ASObject* object) {
    const int32_t* at = frameIndex_.find(object);
    if (at == nullptr || (*frameList_)[*at].removed) {
        return;
    }
    (*frameList_)[*at].removed = true;
    // A run step's loop tells a live entry of its kind by its step alone.
    (*frameList_)[*at].run = nullptr;
    frameRemovals_ = true;
    if (framePasses_ == 0) {
        compactFrameListeners();
    }
}

bool Root::hasFrameListener(ASObject* object) {
    const int32_t* at = frameIndex_.find(object);
    return at != nullptr && !(*frameList_)[*at].removed;
}

void Root::compactFrameListeners() {
    // The dropped references go last: a listener's destructor may come back
    // to the list, which must be whole by then.
    SwfArray<RefPtr<ASObject>> dropped;
    SwfArray<FrameListener> kept;
    for (FrameListener& entry : *frameList_) {
        if (entry.removed) {
            dropped.push_back(entry.object);
        } else {
            kept.push_back(entry);
        }
    }
    *frameList_ = kept;
    // Entries have moved up, so the index is emptied and rebuilt. This also drops the removed
    // objects from it.
    frameIndex_.resize(0);
    for (int32_t i = 0; i < frameList_->size(); ++i) {
        frameIndex_.set((*frameList_)[i].object.get(), i);
    }
    frameRemovals_ = false;
}

void Root::advanceFrameListeners(float seconds) {
    // Only the listeners on the list when the pass starts advance, each
    // while it is still on the list when its turn comes: one taken off and
    // put back during the pass keeps its turn and moves to the end.
    // While a pass runs the list only marks removals (it compacts after the
    // outermost pass), so its own references keep every listener alive
    // through its step: no hold of each is needed.
    const int32_t count = frameList_->size();
    ++framePasses_;
    for (int32_t i = 0; i < count && i < frameList_->size(); ++i) {
        // If a step makes the list grow, this reference points into the outgrown storage. That is
        // kept until the outermost pass ends, so the entry can still be read.
        const FrameListener& entry = (*frameList_)[i];
        if (!entry.removed) {
            if (entry.run != nullptr) {
                // Keeps a run step from going beyond the entries that were listed when the pass
                // began.
                const int32_t end = count < frameList_->size() ? count : frameList_->size();
                // A step answers at least 1; the pass moves on even if not.
                const int32_t advanced = entry.run(*this, i, end, seconds);
                // The loop adds one itself: a step at index 4 that handled 3 entries sets i to 6,
                // and the next turn is 7.
                i += (advanced > 1 ? advanced : 1) - 1;
            } else {
                entry.object->advance(seconds);
            }
        } else if (const int32_t* at = frameIndex_.find(entry.object.get());
                   at != nullptr && *at >= count && !(*frameList_)[*at].removed) {
            (*frameList_)[*at].object->advance(seconds);
        }
    }
    // Passes can nest when a listener starts another. Compacting in the inner one would shift
    // entries under the outer, so both jobs wait for the last to finish.
    if (--framePasses_ == 0) {
        if (frameRemovals_) {
            compactFrameListeners();
        }
        releaseOutgrownFrameLists();
    }
}

void Root::releaseOutgrownFrameLists() {
    // Their references go after the list is whole: a listener's destructor
    // may come back to it.
    while (!outgrownFrameLists_.empty()) {
        SwfArray<FrameListener>* outgrown = outgrownFrameLists_.back();
        outgrownFrameLists_.truncate(outgrownFrameLists_.size() - 1);
        delete outgrown;
    }
}

}  // namespace swf

namespace swf {

void Root::holdDragTarget(Character* target) {
    dragTarget_ = target;
    const uint8_t held = target != nullptr ? 1 : 0;
    // Reported only on a change between held and not held, so replacing one clip by another leaves
    // the count alone and the +1 and -1 calls alternate.
    if (held != dragHeld_) {
        dragHeld_ = held;
        Character::noteDragHeld(held != 0 ? 1 : -1);
    }
}

void Root::beginDrag(Character* clip, bool lockCenter, bool bounded, const Rect& bounds) {
    holdDragTarget(clip);
    dragLockCenter_ = lockCenter ? 1 : 0;
    dragBounded_ = bounded ? 1 : 0;
    dragBounds_ = bounds;
    // The pointer's offset to the clip is not known yet; the cleared flag says it still has to be
    // taken.
    dragOffsetTaken_ = 0;
    dragOffsetX_ = 0;
    dragOffsetY_ = 0;
    // The clip and its parents are redrawn as the pointer moves it, and
    // advanced every frame so that the drag can follow the pointer.
    if (clip != nullptr) {
        clip->invalidate();
        // The whole parent chain is flagged, since a parent that does not advance would not reach
        // the clip below it.
        for (Character* c = clip; c != nullptr; c = c->parent()) {
            c->wantsAdvance = 1;
        }
    }
}

void Root::endDrag() {
    holdDragTarget(nullptr);
}

DragState Root::dragState() {
    DragState out;
    out.character = dragTarget_.get();
    out.offsetTaken = dragOffsetTaken_;
    out.lockCenter = dragLockCenter_;
    out.constrain = dragBounded_;
    out.xMin = dragBounds_.xMin;
    out.yMin = dragBounds_.yMin;
    out.xMax = dragBounds_.xMax;
    out.yMax = dragBounds_.yMax;
    out.offsetX = dragOffsetX_;
    out.offsetY = dragOffsetY_;
    return out;
}

// Takes over a complete state, offset included. Unlike beginDrag it neither invalidates the clip
// nor flags its parents for advancing.
void Root::setDragState(const DragState& state) {
    holdDragTarget(state.character);
    dragOffsetTaken_ = state.offsetTaken;
    dragLockCenter_ = state.lockCenter;
    dragBounded_ = state.constrain;
    // Rect lists both x values before the y values, while dragState copies the minimums first; the
    // order here matters.
    dragBounds_ = Rect{state.xMin, state.xMax, state.yMin, state.yMax};
    dragOffsetX_ = state.offsetX;
    dragOffsetY_ = state.offsetY;
}

}  // namespace swf

namespace swf {

void Root::setOrientationQuery(OrientationQuery query) {
    gOrientationQuery = query;
}

// Truncates, where setStageSize rounds up: a frame 549.5 wide is 549 here with a stageWidth of
// 550.
int32_t Root::getMovieWidth() const {
    return wholePixels(static_cast<double>(frameRect_.xMax) - frameRect_.xMin);
}

int32_t Root::getMovieHeight() const {
    return wholePixels(static_cast<double>(frameRect_.yMax) - frameRect_.yMin);
}

bool Root::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode) {
    // Refused before anything is stored, so layout can divide by the viewport's size.
    if (width <= 0 || height <= 0) {
        return false;
    }
    const PixelRect wanted{x, y, width, height};
    if (wanted == viewport_) {
        return true;
    }
    viewport_ = wanted;
    scaleMode_ = mode;
    // Precedes the event below, so that handlers of the resize see the new matrices.
    layout();
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context != nullptr && context->isAs3 != 0) {
        ASObject* stage = context->getStage();
        if (stage != nullptr && stage->is(1) && displayEventHooks().dispatch != nullptr) {
            // A handler may drop the stage from its context; this reference carries it through the
            // dispatch.
            RefPtr<ASObject> keep(stage);
            displayEventHooks().dispatch(static_cast<Character*>(stage), "resize");
        }
    }
    return true;
}

void Root::setAlign(int32_t flags) {
    alignFlags_ = flags;
    layout();
}

void Root::layout() {
    const int32_t orientation = gOrientationQuery != nullptr ? gOrientationQuery() : 0;
    // For the other orientations the movie is turned on the screen, so its height runs along the
    // screen's width and the two swap roles below.
    const bool upright = orientation == 0 || orientation == 2;
    const double movieW = static_cast<double>(frameRect_.xMax) - frameRect_.xMin;
    const double movieH = static_cast<double>(frameRect_.yMax) - frameRect_.yMin;
    const double wide = upright ? movieW : movieH;
    const double high = upright ? movieH : movieW;
    int64_t x = viewport_.x, y = viewport_.y, w = viewport_.width, h = viewport_.height;
    // A movie without area has no aspect to keep: it is stretched.
    const bool hasArea = wide > 0 && high > 0;
    // Vertical scale over horizontal scale. A 400 by 400 movie in an 800 by 600 viewport gives 1.5
    // / 2 = 0.75, so below 1 the height is the tighter side.
    const double f = hasArea ? (h / high) / (w / wide) : 1.0;
    if (scaleMode_ == kNoBorder && hasArea) {
        if (f >= 1) {
            const int64_t w2 = wholePixels(w * f + 0.5);
            x -= (w2 - w) / 2;
            w = w2;
        } else {
            // Fills the viewport and lets the overflow be cut: with f = 0.75 a height of 600 grows
            // to 800, and y moves up by 100 to centre it.
            const int64_t h2 = wholePixels(h / f + 0.5);
            y -= (h2 - h) / 2;
            h = h2;
        }
    } else if (scaleMode_ == kShowAll && hasArea) {
        if (f >= 1) {
            // The width is the tighter side, so the height shrinks and leaves bands. An empty
            // branch for top alignment keeps y, bottom adds the whole spare height, and otherwise
            // half of it is added.
            const int64_t h2 = wholePixels(h / f + 0.5);
            if ((alignFlags_ & kAlignTop) != 0) {
            } else if ((alignFlags_ & kAlignBottom) != 0) {
                y += h - h2;
            } else {
                y -= (h2 - h) / 2;
            }
            h = h2;
        } else {
            // The height is the tighter side: with f = 0.75 a width of 800 shrinks to 600, leaving
            // 200 to share. Left alignment keeps x, right adds 200 and centring adds 100.
            const int64_t w2 = wholePixels(w * f + 0.5);
            if ((alignFlags_ & kAlignLeft) != 0) {
            } else if ((alignFlags_ & kAlignRight) != 0) {
                x += w - w2;
            } else {
                x -= (w2 - w) / 2;
            }
            w = w2;
        }
    } else if (scaleMode_ == kNoScale) {
        // The movie keeps its own size at the viewport's corner. Exact fit matches none of these
        // branches and so uses the viewport as it is.
        w = wholePixels(movieW);
        h = wholePixels(movieH);
    }
    const PixelRect placed{wholePixels(static_cast<double>(x)), wholePixels(static_cast<double>(y)),
                           wholePixels(static_cast<double>(w)),
                           wholePixels(static_cast<double>(h))};
    if (placed == display_) {
        return;
    }
    display_ = placed;
    // A display rectangle without area (a movie without one, kept at its
    // own size) maps nothing: the matrices stay as they were.
    if (display_.width <= 0 || display_.height <= 0) {
        return;
    }
    // The screen extent that carries the movie's x axis (its height when
    // the screen is turned) and the one that carries its y axis.
    const double sw = upright ? display_.width : display_.height;
    const double sh = upright ? display_.height : display_.width;
    // Screen pixels per movie unit, taking the larger of the two directions: 400 by 400 units
    // shown on 800 by 600 pixels give 2.
    pixelScale_ = hasArea
                      ? static_cast<float>(std::max(display_.width / wide, display_.height / high))
                      : 1.0f;
    // Movie units per screen pixel, the other way round from pixelScale_: 400 units across 800
    // pixels give 0.5.
    const double sx = hasArea ? movieW / sw : 1.0;
    const double sy = hasArea ? movieH / sh : 1.0;
    const double x0 = upright ? display_.x : display_.y;
    const double y0 = upright ? display_.y : display_.x;
    Matrix m;
    m.m00 = finiteOrZero(sx);
    m.m11 = finiteOrZero(sy);
    // Shifts the display's edge to movie coordinate 0: at x = 100 with 0.5 units per pixel the
    // offset is -50, and 100 * 0.5 - 50 is 0.
    m.m02 = finiteOrZero(-x0 * sx);
    m.m12 = finiteOrZero(-y0 * sy);
    screenToMovie_ = m;
    movieToScreen_ = m.inverse();
    publishViewport();
}

void Root::publishViewport() {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    // Movies with isAs3 set are left out here; they learn of a new viewport through the resize
    // event in setViewport.
    if (context == nullptr || context->isAs3 != 0 || context->globalObject() == nullptr) {
        return;
    }
    const Point origin = screenToMovie_.transform(0, 0);
    // Added in 64 bits, since x plus width may exceed a 32-bit integer.
    const Point corner = screenToMovie_.transform(
        static_cast<float>(static_cast<int64_t>(viewport_.x) + viewport_.width),
        static_cast<float>(static_cast<int64_t>(viewport_.y) + viewport_.height));
    // A new object is made each time, so a script that kept the earlier one still sees the earlier
    // numbers.
    RefPtr<ASObject> area(new ASObject(context));
    ASValue v;
    v.setNumber(origin.x);
    area->setMemberByName(SwfString("xMin"), v);
    v.setNumber(origin.y);
    area->setMemberByName(SwfString("yMin"), v);
    v.setNumber(corner.x);
    area->setMemberByName(SwfString("xMax"), v);
    v.setNumber(corner.y);
    area->setMemberByName(SwfString("yMax"), v);
    v.setObject(area.get());
    context->globalObject()->setMemberByName(SwfString("Viewport"), v);
}

void Root::screenToMovie(float& x, float& y) const {
    const Point p = screenToMovie_.transform(x, y);
    x = p.x;
    y = p.y;
}

float Root::setFieldOfView(float degrees) {
    fieldOfView_ = degrees;
    const double edge = static_cast<double>(wholePixels(frameRect_.xMax));
    // Dividing by 360 takes half the angle in radians: at 90 degrees the tangent is 1, and the
    // focal length equals the frame's right edge. An angle of 0 would divide by zero and ends as
    // 0.
    focalLength_ = finiteOrZero(
        edge / std::tan(static_cast<double>(degrees) * 3.14159265358979323846 / 360.0));
    return focalLength_;
}

namespace {

// What the render handler needs of the display objects above it: a deferred
// character is drawn by its own display operation, 3D bounds are projected
// by the root of the pass, and the layout asks the handler which way the
// screen is turned.
void installRenderHooks() {
    // A filled hook shows that installation has been done, so display can call this on every
    // frame.
    if (renderDisplayHooks().displayCharacter != nullptr) {
        return;
    }
    RenderDisplayHooks hooks;
    hooks.displayCharacter = [](Character* character) { character->display(); };
    hooks.projectPoint = [](Root* root, float x, float y, float z) {
        return root->projectPoint(x, y, z);
    };
    setRenderDisplayHooks(hooks);
    Root::setOrientationQuery([] {
        RenderHandler* handler = renderHandler();
        return handler != nullptr ? handler->getOrientation() : 0;
    });
}

}  // namespace

Rect Root::visibleMovieRect() const {
    const Point a =
        screenToMovie_.transform(static_cast<float>(viewport_.x), static_cast<float>(viewport_.y));
    const Point b = screenToMovie_.transform(
        static_cast<float>(static_cast<int64_t>(viewport_.x) + viewport_.width),
        static_cast<float>(static_cast<int64_t>(viewport_.y) + viewport_.height));
    return Rect{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

namespace {
Root::PendingDrawRenderer pendingDrawRenderer = nullptr;
}  // namespace

void Root::setPendingDrawRenderer(PendingDrawRenderer renderer) {
    pendingDrawRenderer = renderer;
}

bool Root::hasPendingDraw(ASObject* bitmapData) const {
    for (const RefPtr<ASObject>& entry : pendingDraws_) {
        if (entry.get() == bitmapData) {
            return true;
        }
    }
    return false;
}

void Root::addPendingDraw(ASObject* bitmapData) {
    // A bitmap queued twice before the next batch is rendered once.
    if (bitmapData != nullptr && !hasPendingDraw(bitmapData)) {
        pendingDraws_.push_back(RefPtr<ASObject>(bitmapData));
    }
}

void Root::renderPendingDraws() {
    if (pendingDraws_.empty()) {
        return;
    }
    // Taken first: a source's display may queue draws for the next batch.
    SwfArray<RefPtr<ASObject>> batch;
    // The swap leaves an empty queue behind, and the batch holds its own references while the
    // renderer works. With no renderer set, the batch is simply dropped.
    batch.swap(pendingDraws_);
    RefPtr<Root> keep(this);
    if (pendingDrawRenderer != nullptr) {
        for (RefPtr<ASObject>& entry : batch) {
            pendingDrawRenderer(this, entry.get());
        }
    }
}

void Root::display() {
    RenderHandler* handler = renderHandler();
    sprite* movie = rootMovie_.get();
    // An invisible movie leaves before the pending draws, so these stay queued until it is shown.
    if (movie == nullptr || movie->visible == 0) {
        return;
    }
    // Done ahead of beginDisplay, so bitmap drawing is finished before this frame's own pass
    // opens, and also ahead of the handler test, so the queue empties without one.
    renderPendingDraws();
    if (handler == nullptr) {
        // Nothing is drawn, but the clips still go through their display
        // (a clip's first frame and render callbacks run there).
        RefPtr<Character> keepMovie(movie);
        movie->display();
        return;
    }
    installRenderHooks();
    // Callbacks run during the display could release the root or the movie; both are still needed
    // after movie->display() returns.
    RefPtr<Root> keepRoot(this);
    RefPtr<Character> keepMovie(movie);
    handler->getOrientation();
    const int32_t frameWidth = static_cast<int32_t>(std::ceil(frameRect_.xMax - frameRect_.xMin));
    const int32_t frameHeight = static_cast<int32_t>(std::ceil(frameRect_.yMax - frameRect_.yMin));
    handler->setPerspective(frameWidth, frameHeight, fieldOfView_);
    // The scale is a divisor just below, so a value that is not positive is replaced by 1.
    const float scale = pixelScale_ > 0 ? pixelScale_ : 1.0f;
    handler->pixelScaleX = scale;
    handler->pixelScaleY = scale;
    handler->inversePixelScale = 1.0f / scale;
    const Rect visible = visibleMovieRect();
    handler->setClipRect(visible);
    handler->state.blendMode = 0;
    PlayerContext* context = movie->context();
    handler->setOwner(context != nullptr ? context->runtime() : nullptr);
    handler->setProjectionRoot(this);
    handler->beginDisplay(packColor(background_), viewport_.x, viewport_.y, viewport_.width,
                          viewport_.height, visible.xMin, visible.xMax, visible.yMin, visible.yMax);
    movie->display();
    // Drawing still held back is flushed while the pass is open and the owner and projection root
    // are set.
    handler->flushAll();
    handler->endDisplay();
    // Both pointers are taken back after the pass, so the handler does not keep them beyond the
    // life of this root or its runtime.
    handler->setOwner(nullptr);
    handler->setProjectionRoot(nullptr);
}

// Perspective about half the frame's right and bottom edges. At z = 0 a point stays where it is;
// at z equal to the focal length its distance from the centre halves, so with the centre at 200, x
// = 300 becomes 250. A depth of 0 would divide by zero and gives 0.
Point Root::projectPoint(float x, float y, float z) const {
    const double cx = frameRect_.xMax / 2.0;
    const double cy = frameRect_.yMax / 2.0;
    const double f = focalLength_;
    const double depth = static_cast<double>(z) + f;
    Point p;
    p.x = finiteOrZero(cx + f * (x - cx) / depth);
    p.y = finiteOrZero(cy + f * (y - cy) / depth);
    return p;
}

int32_t Root::takeFrameSteps(float seconds, bool catchUp) {
    const double interval = frameInterval();
    // A clock that steps exactly one interval must step one frame whatever
    // the rounding of the sum: a ten-thousandth of an interval is slack.
    const double slack = interval * 1e-4;
    // An infinite or NaN time counts as no time, which keeps it from spoiling the accumulator for
    // good.
    double gathered = static_cast<double>(accumulator) + (std::isfinite(seconds) ? seconds : 0.0f);
    if (gathered + slack < interval) {
        accumulator = static_cast<float>(std::max(gathered, 0.0));
        return 0;
    }
    int32_t steps = 1;
    if (catchUp) {
        const double whole = std::floor((gathered + slack) / interval);
        // Limited before the cast, as a huge quotient would not fit an int32_t.
        steps = whole < 1e6 ? static_cast<int32_t>(whole) : 1000000;
    }
    gathered -= steps * interval;
    // Whole intervals still left are thrown away. With an interval of 0.1 and 0.35 gathered,
    // catching up takes 3 steps and otherwise 1 is taken, but 0.05 remains either way. Adding the
    // slack before fmod and taking it off again turns a remainder just short of a full interval
    // into 0.
    double left = std::fmod(std::max(gathered, 0.0) + slack, interval) - slack;
    accumulator = static_cast<float>(left > 0 ? left : 0.0);
    return steps;
}

void Root::applyParameters() {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context == nullptr || !rootMovie_) {
        return;
    }
    // Setting a member may run code that changes the context's text; the pointers below refer to
    // this local string.
    const SwfString text = context->parameterText;
    const char* s = text.c_str();
    const int32_t n = text.length();
    int32_t at = 0;
    while (at < n) {
        const char* eq =
            static_cast<const char*>(std::memchr(s + at, '=', static_cast<size_t>(n - at)));
        // Text without a further equals sign is ignored. The search does not stop at commas, so
        // "x,y=1" sets a member named "x,y".
        if (eq == nullptr) {
            break;
        }
        const int32_t nameEnd = static_cast<int32_t>(eq - s);
        // The value runs to the next comma and may contain equals signs: "a=b=c,d=2" sets a to
        // "b=c" and d to "2". Values are set as strings, even when they look like numbers.
        const char* comma = static_cast<const char*>(
            std::memchr(eq + 1, ',', static_cast<size_t>(n - nameEnd - 1)));
        const int32_t valueEnd = comma != nullptr ? static_cast<int32_t>(comma - s) : n;
        ASValue value;
        value.setSwfString(SwfString(eq + 1, valueEnd - nameEnd - 1));
        rootMovie_->setMemberByName(SwfString(s + at, nameEnd - at), value);
        if (comma == nullptr) {
            break;
        }
        at = valueEnd + 1;
    }
}

}  // namespace swf

namespace swf {

// Reads 16 floats with the translation in elements 12 to 14. Elements 3, 7, 11 and 15 are not
// used, so a perspective part would have no effect. The sums run in double and are narrowed at the
// end.
Vector3 transformByNode(const float* m, const Vector3& p) {
    Vector3 out;
    out.x = finiteOrZero(static_cast<double>(p.x) * m[0] + static_cast<double>(p.y) * m[4] +
                         static_cast<double>(p.z) * m[8] + m[12]);
    out.y = finiteOrZero(static_cast<double>(p.x) * m[1] + static_cast<double>(p.y) * m[5] +
                         static_cast<double>(p.z) * m[9] + m[13]);
    out.z = finiteOrZero(static_cast<double>(p.x) * m[2] + static_cast<double>(p.y) * m[6] +
                         static_cast<double>(p.z) * m[10] + m[14]);
    return out;
}

namespace {

double dot3(const Vector3& a, const Vector3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.z) * b.z;
}

Vector3 minus3(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Whether the segment lies wholly on one side of the triangle on an axis.
bool segmentMissesBox(const Vector3& s, const Vector3& e, const Triangle3& t) {
    // Indexing from x relies on x, y and z lying one after another in Vector3.
    const float* sp = &s.x;
    const float* ep = &e.x;
    const float* corners[3] = {&t.a.x, &t.b.x, &t.c.x};
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = std::min({corners[0][axis], corners[1][axis], corners[2][axis]});
        const float hi = std::max({corners[0][axis], corners[1][axis], corners[2][axis]});
        // Full separation on one axis is enough to rule the triangle out. A false answer proves no
        // hit; intersectLine settles that.
        if (std::max(sp[axis], ep[axis]) < lo || std::min(sp[axis], ep[axis]) > hi) {
            return true;
        }
    }
    return false;
}

}  // namespace

Point Root::mapPointerThroughSurface(Surface3D& surface) {
    if (surface.node == nullptr) {
        // This far-off point stands for no hit, both here and when the ray finds nothing below.
        return Point{-100000, -100000};
    }
    const float* world = surface.node->getAbsoluteTransformation();
    // The last answer is reused while the pointer and the node's matrix are unchanged. The matrix
    // is compared byte by byte, which can at worst cause a needless new search.
    if (surface.hasLast != 0 && surface.lastPointer[0] == pointerX &&
        surface.lastPointer[1] == pointerY &&
        std::memcmp(surface.lastTransform, world, sizeof surface.lastTransform) == 0) {
        return surface.lastMapped;
    }
    Point mapped{-100000, -100000};
    Vector3 start, end;
    if (surface.picking != nullptr &&
        surface.picking->getPickingRay(static_cast<int32_t>(pointerX),
                                       static_cast<int32_t>(pointerY), start, end)) {
        Vector3 direction = minus3(end, start);
        const double length = std::sqrt(dot3(direction, direction));
        direction.normalize();
        // Starting at the segment's length leaves out hits beyond its end, and the test for along
        // >= 0 leaves out those behind its start, as the intersection works on the endless line.
        double nearest = length;
        bool hit = false;
        Vector3 best;
        for (const Triangle3& local : surface.triangles) {
            const Triangle3 placed{transformByNode(world, local.a), transformByNode(world, local.b),
                                   transformByNode(world, local.c)};
            Vector3 at;
            if (segmentMissesBox(start, end, placed) ||
                !placed.intersectLine(start, direction, at)) {
                continue;
            }
            const double along = dot3(minus3(at, start), direction);
            if (along >= 0 && along < nearest) {
                nearest = along;
                best = at;
                hit = true;
            }
        }
        const int32_t n = surface.vertexCount;
        if (hit && surface.vertices != nullptr && surface.originCorner < n && surface.uCorner < n &&
            surface.vCorner < n) {
            Matrix4 node;
            std::memcpy(node.m, world, sizeof node.m);
            Matrix4 inverse;
            if (node.getInverse(inverse)) {
                // The hit was found in world space, but the corner vertices are in the node's own
                // space, so it is taken back there before they are compared.
                best = transformByNode(inverse.m, best);
            }
            const Vector3& o = surface.vertices[surface.originCorner];
            const Vector3 u = minus3(surface.vertices[surface.uCorner], o);
            const Vector3 v = minus3(surface.vertices[surface.vCorner], o);
            const Vector3 rel = minus3(best, o);
            const double uu = dot3(u, u);
            const double vv = dot3(v, v);
            // Share of the way from the origin corner to the u corner: for u = (10, 0, 0) and a
            // hit 2.5 along it, 25 / 100 = 0.25. An edge of no length gives 0 and avoids the
            // division.
            const double fu = uu > 0 ? dot3(rel, u) / uu : 0.0;
            const double fv = vv > 0 ? dot3(rel, v) / vv : 0.0;
            // The shares are scaled to the viewport's size, so 0.25 of 800 is screen x 200, and
            // then go through the same matrix as an ordinary pointer.
            mapped = screenToMovie_.transform(finiteOrZero(fu * viewport_.width),
                                              finiteOrZero(fv * viewport_.height));
        }
    }
    // Misses are stored as well, so a resting pointer off the surface does not repeat the triangle
    // search.
    surface.hasLast = 1;
    surface.lastPointer[0] = pointerX;
    surface.lastPointer[1] = pointerY;
    std::memcpy(surface.lastTransform, world, sizeof surface.lastTransform);
    surface.lastMapped = mapped;
    return mapped;
}

}  // namespace swf
