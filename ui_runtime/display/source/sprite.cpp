#include "ui/display/sprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ui/display/generic_character.h"
#include "ui/display/root.h"
#include "ui/movie/movie_definition.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script_objects/frame_steps.h"

namespace swf {

namespace {

SpriteScriptHooks gSpriteHooks;

// Names whose store makes an AS2 clip take pointer events.
constexpr const char* kPointerHandlerNames[] = {
    "onKeyPress", "onRelease",        "onDragOver", "onDragOut",
    "onPress",    "onReleaseOutside", "onRollOut",  "onRollOver",
};

}  // namespace

void setSpriteScriptHooks(const SpriteScriptHooks& hooks) {
    gSpriteHooks = hooks;
}

const SpriteScriptHooks& spriteScriptHooks() {
    return gSpriteHooks;
}

sprite::sprite(PlayerContext* context, Character* parent, int32_t id, SpriteDefinition* definition)
    : DisplayObjectContainer(context, parent, id, 2),
      definition_(definition),
      environment_(context) {}

// The display list lets its children go with it.
sprite::~sprite() = default;

void sprite::display() {
    RefPtr<Character> keep(this);
    TransformRecord* record = transformRecord();
    // A clip shown on a 3D surface is drawn by that surface.
    if (!visible || (record != nullptr && record->surface != nullptr)) {
        return;
    }
    // A clip made after its parent advanced shows its first frame with
    // that frame's scripts run.
    if (!advancedOnce) {
        advance(1.0f);
        // Its scripts may have hidden it or given it a transform record.
        record = transformRecord();
        if (!visible) {
            return;
        }
    }
    // A clip moved since its last draw takes its children along: their
    // world transforms were made from its old one.
    const bool worldMatrixWasStale = matrixChanged != 0;
    const bool worldColorWasStale = colorTransformChanged != 0;
    refreshWorldTransforms();
    if (record != nullptr && record->has3D != 0 && record->cameraDistanceSort != 0) {
        sortChildrenFor3D(projectionFor3D());
    }
    displayList_.display(worldMatrixWasStale, worldColorWasStale);
    callRenderCallback();
    if (record == nullptr || !record->reflection) {
        return;
    }
    // The mirror image: the children again, flipped about the local line
    // y = d and faded, after what was batched so far is drawn.
    if (RenderHandler* renderer = getRenderHandler()) {
        renderer->flush();
    }
    const Matrix* ownMatrix = &matrix();
    const ColorTransform* ownColor = &colorTransform();
    Matrix mirror;
    mirror.m11 = -1;
    mirror.m12 = 2 * record->reflectionDistance;
    const Matrix mirrored = ownMatrix->concatenate(mirror);
    ColorTransform faded = *ownColor;
    faded.aMul *= record->reflectionAlpha;
    // Shared for the pass only: nothing is invalidated, and the clip's own
    // transforms are put back as they were.
    shareMatrix(&mirrored);
    shareColorTransform(&faded);
    refreshWorldTransforms();
    displayList_.display(true, true);
    shareMatrix(ownMatrix);
    shareColorTransform(ownColor);
    // The subtree's cached world transforms are the mirrored ones now.
    updateWorldMatrix();
    updateWorldColorTransform();
}

CharacterDefinition* sprite::getMovieDefinition() {
    if (definition_) {
        return definition_.get();
    }
    return Character::getMovieDefinition();
}

bool sprite::is(int32_t classId) const {
    return classId == 2 || DisplayObjectContainer::is(classId);
}

bool sprite::isEnabled() {
    if (!enabled) {
        return false;
    }
    Character* p = parent();
    return p ? p->isEnabled() : true;
}

void sprite::placeCharacter(Character* child, uint16_t depth) {
    RefPtr<Character> hold(child);
    const int32_t i = displayList_.firstPositionFor(depth);
    if (Character* there = displayList_.at(i); there != nullptr && there->depth() == depth) {
        removeCharacter(there);
    }
    child->setParent(this);
    child->setDepth(depth);
    displayList_.insertAt(displayList_.firstPositionFor(depth), child);
    // A clip that was idle must advance again to play its new child.
    markWantsAdvance();
    invalidate();
}

void sprite::removeCharacter(Character* child) {
    invalidate();
    const int32_t i = displayList_.indexOf(child);
    if (i >= 0) {
        child->setDepth(0);
        displayList_.eraseAt(i);
    }
}

Character* sprite::findChildAtDepth(int32_t depth) {
    return displayList_.findAtDepth(depth);
}

int32_t sprite::getNextHighestDepth() const {
    return displayList_.getNextHighestDepth();
}

void sprite::moveChildToDepth(Character* child, uint16_t depth) {
    if (child->parent() != this || findChildAtDepth(depth) != nullptr) {
        return;
    }
    child->setDepth(depth);
    displayList_.sortByDepth();
    invalidate();
}

void sprite::swapChildren() {
    displayList_.sortByDepth();
    invalidate();
}

bool sprite::mayHoldInstanceOf(SpriteDefinition* definition, bool timeline) {
    if (!roomForClip()) {
        return false;
    }
    int32_t levels = 0;
    for (Character* c = this; c != nullptr; c = c->parent()) {
        // A timeline that places its own sprite (or an ancestor's) would make
        // instances without end as each new one plays its first frame.
        if (timeline && c->is(2) && static_cast<sprite*>(c)->definition() == definition) {
            logError("error: sprite %d places itself\n", id());
            return false;
        }
        if (++levels >= kMaxNesting) {
            deferNestingRefusal(NestingRefusal::kClips, kMaxNesting);
            return false;
        }
    }
    // Placing a clip runs its first frame, which may place the next level.
    if (nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kClips, levels);
        return false;
    }
    return true;
}

bool sprite::roomForClip() {
    PlayerLink* link = playerLink();
    if (link == nullptr || link->liveCharacters < kMaxLiveCharacters) [[likely]] {
        return true;
    }
    if (link->refusedCharacters == 0) {
        link->refusedCharacters = 1;
        // The movie's file: that of this clip's root movie, else that of the
        // player's root.
        MovieDefImpl* movie = nullptr;
        PlayerContext* player = context();
        Root* root = player != nullptr ? player->getRoot() : nullptr;
        for (Character* top :
             {getRootMovie(),
              root != nullptr ? static_cast<Character*>(root->getRootMovie()) : nullptr}) {
            SpriteDefinition* definition =
                top != nullptr && top->is(2) ? static_cast<sprite*>(top)->definition() : nullptr;
            MovieDefImpl* file = definition != nullptr ? definition->asMovieDefImpl() : nullptr;
            if (movie == nullptr && file != nullptr && !file->url().empty()) {
                movie = file;
            }
        }
        logError(
            "error: a script of '%s' asked for a clip past the %d display objects a movie "
            "may hold: none is made\n",
            movie != nullptr && !movie->url().empty() ? movie->url().c_str() : "(unnamed movie)",
            kMaxLiveCharacters);
    }
    return false;
}

sprite* sprite::makeChild(SpriteDefinition* definition, int32_t id, const SwfString& name,
                          uint16_t depth) {
    RefPtr<sprite> child(new sprite(context(), this, id, definition));
    child->setNameBeforePlacing(name);
    placeCharacter(child.get(), depth);
    const NestingLevel level;
    child->executeFrameTags(0, 0);
    return child.get();
}

namespace {

// Placed children keep their own copies of the placement's transforms: a
// child may outlive the timeline whose records it was placed by.
void copyPlacement(Character* child, const ColorTransform* colorTransform, const Matrix* matrix,
                   const CharacterEffects* effects) {
    if (matrix != nullptr) {
        child->setMatrix(*matrix);
    }
    if (colorTransform != nullptr) {
        child->setColorTransform(*colorTransform);
    }
    if (effects != nullptr) {
        child->setEffects(static_cast<int32_t>(effects->blendMode), effects->filters);
    }
}

}  // namespace

Character* sprite::makeTimelineChild(CharacterDefinition* any, int32_t id) {
    if (any->definitionKind() == CharacterDefinition::kSprite) {
        SpriteDefinition* definition = static_cast<SpriteDefinition*>(any);
        if (!mayHoldInstanceOf(definition, true)) {
            return nullptr;
        }
        return new sprite(context(), this, id, definition);
    }
    // Buttons and shapes make their own instances.
    return any->createInstance(this, id);
}

Character* sprite::addDisplayObject(int32_t id, const SwfString& /*className*/,
                                    const SwfString& name, const SwfArray<swf_event>* events,
                                    int32_t depth, bool replace,
                                    const ColorTransform* colorTransform, float ratio,
                                    const Matrix* matrix, const CharacterEffects* effects,
                                    uint16_t clipDepth, bool cacheAsBitmap) {
    CharacterDefinition* any = definition_ ? definition_->getDefinition(id) : nullptr;
    if (any == nullptr) {
        logError("sprite::addDisplayObject(): unknown cid = %d\n", id);
        return nullptr;
    }
    if (depth < 0 || depth > 65535) {
        return nullptr;
    }
    Character* existing = findChildAtDepth(depth);
    if (existing != nullptr && existing->id() == id &&
        std::strcmp(existing->name().c_str(), name.c_str()) == 0) {
        moveDisplayObject(depth, colorTransform, matrix, effects, ratio, clipDepth);
        return nullptr;
    }
    RefPtr<Character> child(makeTimelineChild(any, id));
    if (!child) {
        return nullptr;
    }
    child->setParent(this);
    child->timelinePlaced = 1;
    child->setNameBeforePlacing(name);
    child->cacheAsBitmap = cacheAsBitmap ? 1 : 0;
    if (events != nullptr && clipEventInstaller() != nullptr) {
        for (const swf_event& event : *events) {
            clipEventInstaller()(child.get(), event);
        }
    }
    // The list runs the first frame of a new clip as it places it.
    const NestingLevel level;
    displayList_.addDisplayObject(child.get(), static_cast<uint16_t>(depth), replace, nullptr,
                                  nullptr, nullptr, clipDepth, ratio);
    copyPlacement(child.get(), colorTransform, matrix, effects);
    if (child->is(2)) {
        static_cast<sprite*>(child.get())->callEventHandler(kEventConstruct);
    }
    markWantsAdvance();
    invalidate();
    return child.get();
}

void sprite::moveDisplayObject(int32_t depth, const ColorTransform* colorTransform,
                               const Matrix* matrix, const CharacterEffects* effects, float ratio,
                               uint16_t /*clipDepth*/) {
    Character* child = findChildAtDepth(depth);
    if (child == nullptr || !child->acceptTimelineMove()) {
        return;
    }
    copyPlacement(child, colorTransform, matrix, effects);
    child->ratio = ratio;
    invalidate();
}

void sprite::replaceDisplayObject(int32_t id, const SwfString& name, int32_t depth,
                                  const ColorTransform* colorTransform, const Matrix* matrix,
                                  const CharacterEffects* effects, float ratio,
                                  uint16_t clipDepth) {
    CharacterDefinition* any = definition_ ? definition_->getDefinition(id) : nullptr;
    if (any == nullptr) {
        logError("sprite::replaceDisplayObject(): unknown cid = %d\n", id);
        return;
    }
    if (depth < 0 || depth > 65535) {
        return;
    }
    RefPtr<Character> child(makeTimelineChild(any, id));
    if (!child) {
        return;
    }
    Character* old = findChildAtDepth(depth);
    child->setParent(this);
    child->timelinePlaced = 1;
    child->setNameBeforePlacing(name.empty() && old ? old->name() : name);
    displayList_.replaceDisplayObject(child.get(), static_cast<uint16_t>(depth), nullptr, nullptr,
                                      nullptr, clipDepth, ratio);
    copyPlacement(child.get(), colorTransform, matrix, effects);
    markWantsAdvance();
    invalidate();
}

void sprite::removeDisplayObject(int32_t depth, int32_t id) {
    // Through the display list, so that the child empties its own list
    // and its onUnload handlers run.
    if (depth < 0 || depth > 65535 || findChildAtDepth(depth) == nullptr) {
        return;
    }
    invalidate();
    displayList_.removeDisplayObject(static_cast<uint16_t>(depth), id);
}

ExecuteTag* sprite::findPreviousPlaceTag(int32_t frame, int32_t depth, int32_t id) {
    if (!definition_) {
        return nullptr;
    }
    const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(depth) << 16) |
                                             (static_cast<uint32_t>(id) & 0xFFFF));
    for (int32_t f = frame - 1; f >= 0; --f) {
        const SwfArray<ExecuteTag*>* list = definition_->frameTags(f);
        if (list == nullptr) {
            continue;
        }
        for (int32_t i = list->size() - 1; i >= 0; --i) {
            if ((*list)[i]->getDepthIdOfReplaceOrAddTag() == key) {
                return (*list)[i];
            }
        }
    }
    return nullptr;
}

void sprite::removeTimelineChildrenExcept(const SwfArray<int32_t>& depths) {
    for (int32_t i = displayList_.size() - 1; i >= 0; --i) {
        Character* child = displayList_.at(i);
        if (child == nullptr) {
            continue;
        }
        if (!child->timelinePlaced) {
            continue;
        }
        bool kept = false;
        for (int32_t d : depths) {
            kept = kept || d == child->depth();
        }
        if (!kept) {
            removeCharacter(child);
        }
    }
}

sprite* sprite::createEmptyMovieClip(const SwfString& name, uint16_t depth) {
    RefPtr<SpriteDefinition> empty(new SpriteDefinition());
    if (!mayHoldInstanceOf(empty.get(), false)) {
        return nullptr;
    }
    return makeChild(empty.get(), 0, name, depth);
}

sprite* sprite::cloneChild(const SwfString& name, int32_t depth) {
    Character* p = parent();
    if (p == nullptr || !p->is(2)) {
        logError("can't clone _root\n");
        return nullptr;
    }
    // A script-made clip (id -1) keeps its definition in the copy only
    // when that is a whole movie; its drawing is not carried over.
    const bool scriptMade = id() == -1;
    RefPtr<SpriteDefinition> definition(definition_.get());
    if (scriptMade && (!definition_ || definition_->movie() != definition_.get())) {
        definition = new SpriteDefinition();
    }
    if (depth < 1 || depth > 65535 ||
        !static_cast<sprite*>(p)->mayHoldInstanceOf(definition.get(), false)) {
        return nullptr;
    }
    sprite* copy = static_cast<sprite*>(p)->makeChild(definition.get(), scriptMade ? -1 : 0, name,
                                                      static_cast<uint16_t>(depth));
    if (!scriptMade && canvas_) {
        copy->getCanvas()->copyDrawingFrom(*canvas_);
    }
    copy->clipDepth = clipDepth;
    copy->ratio = ratio;
    copy->setColorTransform(colorTransform());
    copy->setMatrix(matrix());
    copy->setEffects(blendMode(), filters());
    copy->visible = visible;
    copyMembersTo(copy);
    return copy;
}

sprite* sprite::attachMovie(const SwfString& exportName, const SwfString& name, uint16_t depth) {
    SpriteDefinition* definition = findExportedResource(exportName);
    if (definition == nullptr || !mayHoldInstanceOf(definition, false)) {
        return nullptr;
    }
    return makeChild(definition, 0, name, depth);
}

int32_t sprite::getFrameOfLabel(const SwfString& label) const {
    return definition_ ? definition_->frameOfLabel(label) : -1;
}

int32_t sprite::getBytesTotal() const {
    if (!definition_) {
        return 0;
    }
    SpriteDefinition* movie = definition_->movie();
    return movie ? movie->bytesTotal : definition_->bytesTotal;
}

void sprite::executeFrameTags(int32_t frame, uint32_t flags) {
    const bool stateOnly = (flags & 1) != 0;
    if (!definition_) {
        return;
    }
    RefPtr<Character> keep(this);
    const SwfArray<ExecuteTag*>* inits = definition_->initActions(frame);
    if (inits != nullptr && !inits->empty()) {
        while (initDone_.size() <= frame) {
            initDone_.push_back(0);
        }
        if (!initDone_[frame]) {
            initDone_[frame] = 1;
            // The init actions queue like frame actions; they move to their
            // own list, which runs before the frame's actions.
            const int32_t mark = actionQueue_.size();
            for (ExecuteTag* tag : *inits) {
                tag->execute(this);
            }
            for (int32_t i = mark; i < actionQueue_.size(); ++i) {
                initActionQueue_.push_back(actionQueue_[i]);
            }
            actionQueue_.resize(mark);
        }
    }
    if (const SwfArray<ExecuteTag*>* list = definition_->frameTags(frame)) {
        for (ExecuteTag* tag : *list) {
            if (stateOnly) {
                tag->executeState(this);
            } else {
                tag->execute(this);
            }
        }
    }
    if (const ASValue* script = frameScript(frame)) {
        currentFrameScript_ = *script;
    } else if (!currentFrameScript_.isUndefined()) {
        currentFrameScript_.setUndefined();
    }
    markWantsAdvance();
}

bool sprite::gotoFrame(int32_t target) {
    if (target < 0 || target >= getFrameCount()) {
        playState_ = 1;
        return false;
    }
    if (target == currentFrame_ || !definition_) {
        playState_ = 1;
        return target == currentFrame_;
    }
    RefPtr<Character> keep(this);
    // Actions an earlier jump left are dropped; those the current frame
    // queued run after the jump.
    gotoActions_ = actionQueue_;
    actionQueue_.clear();
    if (target < currentFrame_) {
        for (int32_t f = currentFrame_; f > target; --f) {
            const SwfArray<ExecuteTag*>* list = definition_->frameTags(f);
            for (int32_t i = list ? list->size() - 1 : -1; i >= 0; --i) {
                (*list)[i]->executeStateReverse(this, f);
            }
        }
    } else {
        for (int32_t f = currentFrame_ + 1; f < target; ++f) {
            executeFrameTags(f, 1);
        }
    }
    actionQueue_.clear();
    executeFrameTags(target, 0);
    currentFrame_ = target;
    playState_ = 1;
    for (const ActionBuffer& buffer : actionQueue_) {
        gotoActions_.push_back(buffer);
    }
    actionQueue_.clear();
    // The reached frame's script runs at the next advance, with its actions.
    pendingFrameScript_ = currentFrameScript_;
    currentFrameScript_.setUndefined();
    PlayerContext* player = context();
    if (player != nullptr && player->isAs3) {
        displayList_.initializeChildren();
    }
    markWantsAdvance();
    invalidate();
    return true;
}

// Inline in both steps: most clips of a playing movie ask it every frame.
[[gnu::always_inline]] inline bool sprite::runsNothing(int32_t frame) const {
    if (!definition_ || frameScripts_.count() != 0 || !currentFrameScript_.isUndefined()) {
        return false;
    }
    const SwfArray<ExecuteTag*>* inits = definition_->initActions(frame);
    const SwfArray<ExecuteTag*>* tags = definition_->frameTags(frame);
    return (inits == nullptr || inits->empty()) && (tags == nullptr || tags->empty());
}

bool sprite::stepTimeline() {
    const int32_t count = getFrameCount();
    const int32_t next = currentFrame_ + 1 >= count ? 0 : currentFrame_ + 1;
    if (next == currentFrame_) {
        return false;
    }
    const bool leaving = next == 0 && count >= 2 && definition_ && displayList_.size() > 0;
    if (!leaving && runsNothing(next)) {
        // What the frame's tags would do for a frame that holds nothing: most
        // frames of most playing clips.
        currentFrame_ = next;
        markWantsAdvance();
        return true;
    }
    return stepToFrame(next, leaving);
}

bool sprite::stepToFrame(int32_t next, bool leaving) {
    RefPtr<Character> keep(this);
    currentFrame_ = next;
    // Back at frame 0 the timeline's own children leave, but for those frame
    // 0 places; a clip without children has none to look at.
    if (leaving) {
        SwfArray<int32_t> depths;
        if (const SwfArray<ExecuteTag*>* list = definition_->frameTags(0)) {
            for (ExecuteTag* tag : *list) {
                if (tag->getDepthIdOfReplaceOrAddTag() != -1) {
                    depths.push_back(static_cast<int32_t>(
                        static_cast<uint32_t>(tag->getDepthIdOfReplaceOrAddTag()) >> 16));
                }
            }
        }
        removeTimelineChildrenExcept(depths);
    }
    executeFrameTags(currentFrame_, 0);
    return true;
}

bool sprite::gotoLabel(const SwfString& label) {
    const int32_t frame = getFrameOfLabel(label);
    if (frame < 0) {
        return false;
    }
    return gotoFrame(frame);
}

bool sprite::gotoFrameByText(const SwfString& text) {
    // Only a whole decimal number is a frame number; "2a" is a label.
    const char* p = text.c_str();
    bool digits = *p != 0;
    int64_t n = 0;
    for (; *p != 0 && digits; ++p) {
        digits = *p >= '0' && *p <= '9';
        n = std::min<int64_t>(n * 10 + (*p - '0'), INT32_MAX);
    }
    if (digits) {
        return gotoFrame(static_cast<int32_t>(n - 1));
    }
    return gotoLabel(text);
}

void sprite::markWantsAdvance() {
    for (Character* c = this; c != nullptr; c = c->parent()) {
        c->wantsAdvance = 1;
    }
}

bool sprite::callEventHandler(int32_t eventId) {
    return gSpriteHooks.callEventHandler != nullptr && gSpriteHooks.callEventHandler(this, eventId);
}

void sprite::executeActions(SwfArray<ActionBuffer>& list) {
    if (list.empty()) {
        return;
    }
    RefPtr<Character> keep(this);
    // A frame's few blocks are copied to storage on the stack, and the
    // list keeps its own for the next frame: no allocation either way.
    constexpr int32_t kInline = 32;
    alignas(ActionBuffer) unsigned char inlineStorage[kInline * sizeof(ActionBuffer)];
    SwfArray<ActionBuffer> running;
    if (list.size() <= kInline) {
        running.setFixedBuffer(reinterpret_cast<ActionBuffer*>(inlineStorage), kInline);
        for (const ActionBuffer& buffer : list) {
            running.push_back(buffer);
        }
        list.resize(0);
    } else {
        running.swap(list);
    }
    ASEnvironment* environment = getEnvironment();
    // The clip's own environment must not keep the clip alive after the run.
    RefPtr<Character> previous(environment->getTarget());
    for (int32_t i = 0, n = running.size(); i < n; ++i) {
        if (FrameSteps::spent()) [[unlikely]] {
            // The frame's steps are spent: the rest of the blocks run first
            // thing next frame, in their order.
            SwfArray<ActionBuffer> rest;
            for (int32_t j = i; j < n; ++j) {
                rest.push_back(running[j]);
            }
            RefPtr<sprite> clip(this);
            FrameSteps::carry([clip, rest]() mutable { clip->executeActions(rest); });
            break;
        }
        environment->setTarget(this);
        if (gSpriteHooks.runBlock != nullptr) {
            gSpriteHooks.runBlock(running[i], environment);
        }
    }
    environment->setTarget(previous.get());
}

void sprite::initialize() {
    if (initialized) {
        return;
    }
    initialized = 1;
    PlayerContext* player = context();
    if (player != nullptr && player->isAs3) {
        return;
    }
    RefPtr<Character> keep(this);
    if (gSpriteHooks.construct != nullptr) {
        gSpriteHooks.construct(this);
    }
    displayList_.initializeChildren();
}

void sprite::runEntryScripts() {
    executeActions(initActionQueue_);
}

void sprite::advance(float seconds) {
    // Most clips of a playing movie are shown, stepped before, hold no
    // children, and have nothing queued, no frame script and no handler to
    // call: their advance is at most a step to a frame that runs nothing
    // (without children none leave at frame 0), which no script can see.
    if (advancedOnce && visible && gotoActions_.empty() && initActionQueue_.empty() &&
        actionQueue_.empty() && pendingFrameScript_.isUndefined() &&
        currentFrameScript_.isUndefined() && displayList_.size() == 0 &&
        noEnterFrameHandlerAt == ASObject::lookupGeneration() && !isDragged()) {
        if (playState_ != 0) {
            wantsAdvance = enterFrameWanted != 0 ? 1 : 0;
            return;
        }
        const int32_t count = getFrameCount();
        const int32_t next = currentFrame_ + 1 >= count ? 0 : currentFrame_ + 1;
        if (next == currentFrame_) {
            wantsAdvance = enterFrameWanted || count > 1 ? 1 : 0;
            return;
        }
        if (runsNothing(next)) {
            currentFrame_ = next;
            markWantsAdvance();
            return;
        }
    }
    advanceInFull(seconds);
}

void sprite::advanceInFull(float seconds) {
    RefPtr<Character> keep(this);
    // Most frames drag nothing: the test is made here without a call.
    if (isDragged()) {
        updateDrag(this);
    }
    if (!advancedOnce) {
        initialize();
        callEventHandler(kEventLoad);
    } else if (!visible) {
        // A hidden clip neither steps nor advances its children.
        return;
    }
    bool wants = !gotoActions_.empty();
    // Init actions that executed frames collected run before anything else
    // the frame does. (Most frames of most clips have no actions at all:
    // the empty queues are passed over here.)
    if (!initActionQueue_.empty()) {
        executeActions(initActionQueue_);
    }
    for (int32_t pass = 1; !gotoActions_.empty(); ++pass) {
        executeActions(gotoActions_);
        if (pass == kMaxGotoPasses) {
            // What is still queued waits for the next advance.
            logError("stop recursive loop gotoAndPlay/gotoAndStop (more than 10)\n");
            break;
        }
    }
    if (!pendingFrameScript_.isUndefined()) {
        const ASValue script = pendingFrameScript_;
        pendingFrameScript_.setUndefined();
        if (gSpriteHooks.callFunction != nullptr) {
            gSpriteHooks.callFunction(this, script, "<Frame Script>");
        }
    }
    if (playState_ == 0) {
        wants = wants || getFrameCount() > 1;
        if (advancedOnce && stepTimeline()) {
            wants = true;
        }
    }
    if (advancedOnce) {
        // The handler is looked up every frame rather than trusted to the
        // stored-member flag: a class prototype's onEnterFrame is never
        // stored on the clip itself. A read that found nothing in the
        // current look-up generation is not repeated (the script hooks
        // remember it; no call is made for it here).
        if (noEnterFrameHandlerAt != ASObject::lookupGeneration() &&
            callEventHandler(kEventEnterFrame)) {
            wants = true;
        }
    }
    wants = wants || enterFrameWanted;
    // Init actions of a frame reached by the step run before its actions.
    if (!initActionQueue_.empty()) {
        executeActions(initActionQueue_);
    }
    if (!actionQueue_.empty()) {
        wants = true;
        executeActions(actionQueue_);
    }
    if (!currentFrameScript_.isUndefined()) {
        const ASValue script = currentFrameScript_;
        currentFrameScript_.setUndefined();
        if (gSpriteHooks.callFunction != nullptr) {
            gSpriteHooks.callFunction(this, script, "<Frame Script>");
        }
    }
    if (displayList_.advanceChildren(seconds)) {
        wants = true;
    }
    advancedOnce = 1;
    // A dragged clip goes on following the pointer.
    wantsAdvance = wants || isDragged() ? 1 : 0;
}

void sprite::onMemberSet(const SwfString& name, const ASValue& value) {
    PlayerContext* player = context();
    const bool as3 = player != nullptr && player->isAs3;
    const char* text = name.c_str();
    if (std::strcmp(text, as3 ? "enterFrame" : "onEnterFrame") == 0) {
        enterFrameWanted = 1;
        markWantsAdvance();
        return;
    }
    if (as3) {
        if (std::strncmp(text, "mouse", 5) == 0) {
            mouseEnabled = 1;
        }
    } else {
        for (const char* handler : kPointerHandlerNames) {
            if (std::strcmp(text, handler) == 0) {
                mouseEnabled = 1;
                break;
            }
        }
    }
    Character::onMemberSet(name, value);
}

bool sprite::hasKeyPressHandler() {
    ASValue handler;
    return getMember(-1, SwfString("onKeyPress"), handler);
}

bool sprite::isButtonLike() {
    return isEnabled() && (mouseEnabled || std::strncmp(name().c_str(), "btn", 3) == 0);
}

bool sprite::canHandleMouse() {
    PlayerContext* c = context();
    if (c != nullptr && c->isAs3 != 0) {
        return isEnabled();
    }
    return isButtonLike();
}

void sprite::setFrameScript(int32_t frame, const ASValue& script) {
    if (script.isUndefined()) {
        frameScripts_.remove(frame);
    } else {
        frameScripts_.set(frame, script);
    }
}

const ASValue* sprite::frameScript(int32_t frame) const {
    return frameScripts_.count() == 0 ? nullptr : frameScripts_.find(frame);
}

void sprite::setVariable(const char* path, const char* text) {
    if (path == nullptr) {
        logError("error: NULL path_to_var passed to setVariable()\n");
        return;
    }
    if (text == nullptr) {
        logError("error: NULL passed to setVariable('%s', NULL)\n", path);
        return;
    }
    RefPtr<Character> keep(this);
    ASEnvironment* environment = getEnvironment();
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(this);
    environment->setVariable(SwfString(path), ASValue::string(text), nullptr);
    environment->setTarget(previous.get());
}

void sprite::setVariable(const char* path, const uint16_t* text) {
    if (text == nullptr) {
        setVariable(path, static_cast<const char*>(nullptr));
        return;
    }
    // Code units become UTF-8; a lone surrogate is kept as its own unit.
    SwfString utf8;
    for (const uint16_t* p = text; *p != 0; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00u);
            ++p;
        }
        utf8.appendCodePoint(c);
    }
    setVariable(path, utf8.c_str());
}

SwfString sprite::getVariable(const char* path) {
    if (path == nullptr) {
        return SwfString();
    }
    RefPtr<Character> keep(this);
    ASEnvironment* environment = getEnvironment();
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(this);
    const ASValue value = environment->getVariable(SwfString(path), nullptr);
    environment->setTarget(previous.get());
    return value.toString();
}

CharacterDefinition* sprite::findExportedDefinition(const SwfString& name) {
    if (definition_) {
        if (CharacterDefinition* found = definition_->findExportedDefinition(name)) {
            return found;
        }
        // Sprites of a movie find the movie's exports.
        SpriteDefinition* movie = definition_->movie();
        if (movie != nullptr && movie != definition_.get()) {
            if (CharacterDefinition* found = movie->findExportedDefinition(name)) {
                return found;
            }
        }
    }
    return Character::findExportedDefinition(name);
}

Character* sprite::findTopmostMouseEntity(float x, float y) {
    if (!visible) {
        return nullptr;
    }
    const Point local = matrix().inverse().transform(x, y);
    for (int32_t i = displayList_.size() - 1; i >= 0; --i) {
        if (Character* hit = displayList_.at(i)->findTopmostMouseEntity(local.x, local.y)) {
            return hit;
        }
    }
    return nullptr;
}

}  // namespace swf

namespace swf {

Canvas* sprite::getCanvas() {
    if (!canvas_) {
        canvas_ = new Canvas();
        // A generic character draws its definition; the canvas is one.
        canvasCharacter_ = createGenericCharacter(context(), canvas_.get(), this, -1);
        const int32_t depth = getNextHighestDepth();
        if (depth <= 65535) {
            placeCharacter(canvasCharacter_.get(), static_cast<uint16_t>(depth));
        }
    }
    return canvas_.get();
}

Character* sprite::canvasCharacter() const {
    return canvasCharacter_.get();
}

void sprite::releaseCanvas() {
    if (!canvas_) {
        return;
    }
    removeCharacter(canvasCharacter_.get());
    canvasCharacter_.reset();
    canvas_.reset();
}

}  // namespace swf
