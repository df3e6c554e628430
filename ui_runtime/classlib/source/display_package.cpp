// Package "flash.display": the display-object and container methods over
// the runtime's display objects, Sprite and MovieClip made by scripts, the
// MovieClip timeline methods, and FrameLabel. The classes are added in a
// fixed order, since each finds its base class in the package by name.
#include <cmath>
#include <cstdio>

#include "ui/classlib/bitmap_classes.h"
#include "ui/classlib/class_library.h"
#include "ui/classlib/loader_classes.h"
#include "ui/classlib/stage.h"
#include "ui/display/display_object_container.h"
#include "ui/display/generic_character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/as_array.h"
#include "ui/script/flash_geom.h"
#include "ui/script/host.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

// Type tags asked through is() before a static_cast in this file. The casts rely on an object
// answering a tag only when it really is of the matching C++ type.
constexpr int32_t kDisplayObjectTag = 1;
constexpr int32_t kSpriteTag = 2;

// An argument counts as a display object only when it is an object that
// answers the display-object tag; anything else counts as null.
Character* displayObjectArg(const FunctionCall& call, int32_t i) {
    // Testing the index here lets callers pass it without counting arguments first: addChild()
    // with no argument gets null and does nothing.
    if (i >= nativeArgumentCount(call)) {
        return nullptr;
    }
    ASObject* object = call.arg(i).isObject() ? call.arg(i).getObject() : nullptr;
    return object != nullptr && object->is(kDisplayObjectTag) ? static_cast<Character*>(object)
                                                              : nullptr;
}

// A script can call a method with any object as its this, so the receiver is tested by tag before
// the cast. Callers must handle null; the two helpers below follow the same pattern for containers
// and sprites.
Character* thisDisplayObject(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(kDisplayObjectTag) ? static_cast<Character*>(self) : nullptr;
}

DisplayObjectContainer* thisContainer(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(DisplayObjectContainer::kClassId)
               ? static_cast<DisplayObjectContainer*>(self)
               : nullptr;
}

sprite* thisSprite(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(kSpriteTag) ? static_cast<sprite*>(self) : nullptr;
}

PlayerContext* callContext(const FunctionCall& call) {
    // The calling environment's context is preferred; the receiver's is used only when the
    // environment is missing or has none. The result can still be null.
    if (call.environment != nullptr && call.environment->context() != nullptr) {
        return call.environment->context();
    }
    return call.thisObject != nullptr ? call.thisObject->context() : nullptr;
}

// The argument as a point, when it is a Point.
ASPoint* pointArg(const FunctionCall& call, int32_t i) {
    // Unlike displayObjectArg, this does not test the index against the argument count, so the
    // caller must do that first, as mapPointCall does.
    ASObject* object = call.arg(i).isObject() ? call.arg(i).getObject() : nullptr;
    return object != nullptr && object->is(ASPoint::kClassId) ? static_cast<ASPoint*>(object)
                                                              : nullptr;
}

void setObjectResult(FunctionCall& call, ASObject* object) {
    call.result->setObject(object);
}

bool isAncestor(Character* ancestor, Character* of) {
    // The walk starts at the parent, so an object is not its own ancestor. getBounds depends on
    // this only after it has dealt with target == self.
    for (Character* c = of->parent(); c != nullptr; c = c->parent()) {
        if (c == ancestor) {
            return true;
        }
    }
    return false;
}

// ---- DisplayObject ---------------------------------------------------------

void displayObjectGetBounds(FunctionCall& call) {
    Character* self = thisDisplayObject(call);
    PlayerContext* context = callContext(call);
    if (self == nullptr || context == nullptr) {
        return;
    }
    // No argument and a bad argument differ: with none the result is in the object's own space,
    // while null or a non-display object leads to the root movie below.
    Character* target = nativeArgumentCount(call) >= 1 ? displayObjectArg(call, 0) : self;
    if (target == nullptr) {
        // A target that is not a display object: the stage stands in.
        target = self->getRootMovie();
    }
    // This box is in the parent's coordinate space. Each branch below starts from that space and
    // ends in the target's.
    Rect b = self->getBoundsWithPerspective();
    // The usual empty bounds become a zero rectangle at the origin.
    if (b.empty()) {
        const Rect e = b;
        // An inverted box, say xMin 1000 and xMax -1000, becomes 0 and 0, because the minimum is
        // capped at zero from above and the maximum from below. It must happen before the
        // transforms, which would otherwise work on the inverted edges.
        b.xMin = std::fmin(e.xMin, 0.0f);
        b.xMax = std::fmax(e.xMax, 0.0f);
        b.yMin = std::fmin(e.yMin, 0.0f);
        b.yMax = std::fmax(e.yMax, 0.0f);
    }
    if (target == self) {
        // The object's own matrix leads from its space to the parent's, so its inverse brings the
        // box back to local coordinates.
        b = self->matrix().inverse().transform(b);
    } else if (target != nullptr && isAncestor(target, self)) {
        // Going up through the matrices in between avoids a trip through world space and an
        // inverse. If the target is the direct parent, the chain stays empty and the box is
        // already in the right space.
        Matrix ordered;
        SwfArray<Character*> chain;
        for (Character* c = self->parent(); c != nullptr && c != target; c = c->parent()) {
            chain.push_back(c);
        }
        // The chain was gathered from the inside out but is multiplied from the outside in. For an
        // object in B, in A, in the target, it holds B, A and the product is A times B, so that
        // B's matrix acts on the box first and A's second.
        for (int32_t i = chain.size() - 1; i >= 0; --i) {
            ordered = ordered.concatenate(chain[i]->matrix());
        }
        b = ordered.transform(b);
    } else {
        // For a target elsewhere in the tree, world space is the common ground: parent to world,
        // then world to target. Without a parent the box is taken as world coordinates already,
        // and without a target it stays in them.
        if (Character* p = self->parent()) {
            b = p->getWorldMatrix().transform(b);
        }
        if (target != nullptr) {
            b = target->getWorldMatrix().inverse().transform(b);
        }
    }
    RefPtr<ASObject> rectangle = makeRectangle(context);
    if (!rectangle || !rectangle->is(ASRectangle::kClassId)) {
        return;
    }
    // The edges are written straight into the new rectangle, which is why its class tag is checked
    // above. On a failed check the call returns without setting a result.
    static_cast<ASRectangle*>(rectangle.get())->edges = b;
    setObjectResult(call, rectangle.get());
}

// localToGlobal and globalToLocal: one Point argument, mapped through
// `map` into a new Point; anything else gives undefined.
void mapPointCall(FunctionCall& call, void (*map)(Character* self, Point& p)) {
    // The count must be exactly one, so extra arguments also end the call without a result. The
    // two callers differ only in the mapping function, which has no captures and so converts to a
    // plain function pointer.
    Character* self = thisDisplayObject(call);
    PlayerContext* context = callContext(call);
    if (self == nullptr || context == nullptr || nativeArgumentCount(call) != 1) {
        return;
    }
    ASPoint* point = pointArg(call, 0);
    if (point == nullptr) {
        return;
    }
    // The mapping works on a copy, so the script's own Point keeps its coordinates.
    Point p{point->x, point->y};
    map(self, p);
    RefPtr<ASObject> made = makePoint(context, p.x, p.y);
    setObjectResult(call, made.get());
}

void displayObjectLocalToGlobal(FunctionCall& call) {
    mapPointCall(call,
                 [](Character* self, Point& p) { p = self->getWorldMatrix().transform(p.x, p.y); });
}

void displayObjectGlobalToLocal(FunctionCall& call) {
    mapPointCall(call, [](Character* self, Point& p) { self->globalToLocal(p); });
}

void displayObjectHitTestObject(FunctionCall& call) {
    Character* self = thisDisplayObject(call);
    Character* other = displayObjectArg(call, 0);
    // The answer is written even for a bad receiver or argument, so a script gets false here
    // rather than undefined.
    call.result->setBool(self != nullptr && other != nullptr &&
                         Character::hitTestObject(self, other));
}

void displayObjectHitTestPoint(FunctionCall& call) {
    Character* self = thisDisplayObject(call);
    if (self == nullptr || nativeArgumentCount(call) < 2) {
        call.result->setBool(false);
        return;
    }
    // The third argument is optional and counts as false when left out. It comes last in the
    // script's call but first in the runtime's.
    const bool shapeFlag = nativeArgumentCount(call) >= 3 && call.arg(2).toBool();
    call.result->setBool(self->hitTestPoint(shapeFlag, finiteOrZero(call.arg(0).toNumber()),
                                            finiteOrZero(call.arg(1).toNumber())));
}

// ---- DisplayObjectContainer ------------------------------------------------

void containerAddChild(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    if (self != nullptr && child != nullptr) {
        self->addChild(child);
    }
}

void containerAddChildAt(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    // Both arguments are required: without an index the child is not added at all, instead of
    // being put at the end.
    if (self != nullptr && child != nullptr && nativeArgumentCount(call) >= 2) {
        self->addChildAt(child, call.arg(1).toInt());
    }
}

void containerRemoveChild(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    if (self != nullptr && child != nullptr) {
        self->removeChild(child);
        self->invalidate();
    }
}

void containerRemoveChildAt(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    if (self != nullptr && nativeArgumentCount(call) >= 1) {
        self->removeChildAt(call.arg(0).toInt());
    }
}

void containerGetChildAt(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = nullptr;
    if (self != nullptr && nativeArgumentCount(call) >= 1) {
        child = self->getChildAt(call.arg(0).toInt());
    }
    // The result is written on each path, so a call without an index gives null, not undefined.
    setObjectResult(call, child);
}

void containerGetChildByName(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = nullptr;
    if (self != nullptr && nativeArgumentCount(call) >= 1) {
        // A name that is not a string is not converted: passing the number 5 searches for an empty
        // name, not for a child named "5".
        const SwfString name = call.arg(0).isString() ? call.arg(0).toString() : SwfString();
        child = self->getChildByName(name);
    }
    setObjectResult(call, child);
}

void containerGetChildIndex(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    // -1 stands for a wrong receiver or an argument that is not a display object; otherwise the
    // container's own answer is passed on.
    call.result->setNumber(self != nullptr && child != nullptr ? self->getChildIndex(child) : -1);
}

void containerContains(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    call.result->setBool(self != nullptr && child != nullptr && self->contains(child));
}

void containerSetChildIndex(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    Character* child = displayObjectArg(call, 0);
    if (self != nullptr && child != nullptr && nativeArgumentCount(call) >= 2) {
        self->setChildIndex(child, call.arg(1).toInt());
    }
}

void containerSwapChildren(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    if (self != nullptr && nativeArgumentCount(call) >= 2) {
        self->swapChildPlaces(displayObjectArg(call, 0), displayObjectArg(call, 1));
    }
}

void containerSwapChildrenAt(FunctionCall& call) {
    DisplayObjectContainer* self = thisContainer(call);
    if (self != nullptr && nativeArgumentCount(call) >= 2) {
        self->swapChildPlacesAt(call.arg(0).toInt(), call.arg(1).toInt());
    }
}

// ---- Sprite and MovieClip --------------------------------------------------

// FrameLabels come only from the runtime: a script's new makes none.
ASObject* noFrameLabel(PlayerContext*) {
    return nullptr;
}

// A script-made clip: one empty frame of its own definition, no parent.
ASObject* spriteInstanceMaker(PlayerContext* context) {
    RefPtr<SpriteDefinition> empty(new SpriteDefinition());
    return createSpriteInstance(context, empty.get(), nullptr, -1);
}

// Runs the first frame's tags (none for a script-made clip) once, as a
// timeline does for a clip it places.
void spriteConstructor(FunctionCall& call) {
    if (sprite* clip = thisSprite(call)) {
        clip->executeFrameTags(0, 0);
    }
}

void movieClipAddFrameScript(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    if (clip == nullptr) {
        return;
    }
    // Complete pairs only: an odd last argument is ignored.
    for (int32_t i = 0; i + 1 < nativeArgumentCount(call); i += 2) {
        const int32_t frame = call.arg(i).toInt();
        // Frames count from 0 here, so a clip of three frames takes 0 to 2. A frame out of range
        // skips its own pair and the later pairs are still added.
        if (frame < 0 || frame >= clip->getFrameCount()) {
            continue;
        }
        clip->addFrameScript(frame, call.arg(i + 1));
    }
}

Root* rootOfCall(const FunctionCall& call) {
    PlayerContext* context = callContext(call);
    return context != nullptr ? context->getRoot() : nullptr;
}

void movieClipStartDrag(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    Root* root = rootOfCall(call);
    if (clip == nullptr || root == nullptr) {
        return;
    }
    const int32_t n = nativeArgumentCount(call);
    const bool lockCenter = n >= 1 && call.arg(0).toBool();
    // A second argument is what turns the bounds on. With fewer, the rectangle below is still
    // filled from the fallbacks but is passed along with bounded set to false.
    const bool bounded = n >= 2;
    // Takes argument i if the call has it and the fallback if not. A call with three arguments
    // therefore sets xMin and yMin itself and gets 9999 for both xMax and yMax.
    auto number = [&](int32_t i, float fallback) {
        return i < n ? finiteOrZero(call.arg(i).toNumber()) : fallback;
    };
    Rect bounds;
    bounds.xMin = number(1, 0);
    bounds.yMin = number(2, -9999);
    bounds.xMax = number(3, 9999);
    bounds.yMax = number(4, 9999);
    root->beginDrag(clip, lockCenter, bounded, bounds);
}

void movieClipStopDrag(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    Root* root = rootOfCall(call);
    // The root holds the drag, and another clip may be the one dragged, so only the clip being
    // dragged can end it.
    if (clip != nullptr && root != nullptr && root->dragTarget() == clip) {
        root->stopDrag();
    }
}

constexpr int32_t kPlaying = 0;
constexpr int32_t kStopped = 1;

void movieClipPlay(FunctionCall& call) {
    if (sprite* clip = thisSprite(call)) {
        clip->setPlayState(kPlaying);
    }
}

void movieClipStop(FunctionCall& call) {
    if (sprite* clip = thisSprite(call)) {
        clip->setPlayState(kStopped);
    }
}

// The frame argument of the goto methods: its text when it is a string or
// a number other than NaN; false for anything else.
bool frameText(const FunctionCall& call, SwfString& out) {
    // Argument 0 is read without a count check, so callers must first make sure there is one.
    // Numbers and labels both leave as text: 5 becomes "5", and gotoFrameByText receives one form
    // for either.
    const ASValue& frame = call.arg(0);
    if (frame.isString() || (frame.isNumber() && !std::isnan(frame.toNumber()))) {
        out = frame.toString();
        return true;
    }
    return false;
}

void movieClipGotoAndPlay(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    if (clip == nullptr) {
        return;
    }
    if (nativeArgumentCount(call) < 1) {
        logError("error: sprite_goto_and_play needs one arg\n");
        return;
    }
    SwfString text;
    // Playing starts only if the jump succeeds; with an unusable argument or an unknown frame the
    // clip keeps its present play state.
    if (frameText(call, text) && clip->gotoFrameByText(text)) {
        clip->setPlayState(kPlaying);
    }
}

void movieClipGotoAndStop(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    if (clip == nullptr) {
        return;
    }
    if (nativeArgumentCount(call) < 1) {
        logError("error: sprite_goto_and_stop needs one arg\n");
        return;
    }
    SwfString text;
    if (frameText(call, text)) {
        clip->gotoFrameByText(text);
    }
    // Unlike gotoAndPlay, this does not depend on the jump: the clip stops even if the frame was
    // not found. Only a call without arguments leaves it as it was.
    clip->setPlayState(kStopped);
}

void movieClipNextFrame(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    if (clip == nullptr) {
        return;
    }
    if (clip->getCurrentFrame() < clip->getFrameCount()) {
        clip->gotoFrame(clip->getCurrentFrame() + 1);
    }
    clip->setPlayState(kStopped);
}

void movieClipPrevFrame(FunctionCall& call) {
    sprite* clip = thisSprite(call);
    if (clip == nullptr) {
        return;
    }
    // Frame 0 is the first, so there the clip stays where it is and is merely stopped.
    if (clip->getCurrentFrame() > 0) {
        clip->gotoFrame(clip->getCurrentFrame() - 1);
    }
    clip->setPlayState(kStopped);
}

// ---- FrameLabel ------------------------------------------------------------

// The Array of one FrameLabel per label of the clip's definition, in the
// order of the definition's label table.
void spriteFrameLabels(sprite* clip, ASValue& out) {
    PlayerContext* context = clip->context();
    SpriteDefinition* definition = clip->definition();
    if (context == nullptr || definition == nullptr) {
        // Null means there is no context or definition to read from. A clip that has a definition
        // but no labels gets an empty Array instead.
        out.setObject(nullptr);
        return;
    }
    RefPtr<ASObject> array(new ASArray(context));
    // Looked up once for the whole list. If the class is missing, the labels are still created,
    // just without a script class.
    ASClass* labelClass = ClassRegistry::of(context)->findClass(SwfString("flash.display"),
                                                                SwfString("FrameLabel"), false);
    for (const SpriteDefinition::FrameLabel& label : definition->getFrameLabels()) {
        // Made directly in C++, because the class's registered factory, noFrameLabel, returns
        // null. That is also why the script class has to be attached by hand below.
        RefPtr<ASFrameLabel> made(new ASFrameLabel(context));
        made->frame = label.frame;
        const SwfString* interned = context->intern(label.name);
        made->name = interned != nullptr ? *interned : label.name;
        if (labelClass != nullptr) {
            made->setAs3Class(labelClass, nullptr);
        }
        static_cast<ASArray*>(array.get())->push(ASValue::object(made.get()));
    }
    out.setObject(array.get());
}

// Display objects the timeline places in an AS3 movie have no symbol
// class: clips take MovieClip, so that scripts find the container and
// timeline methods on them.
void bindPlacedObject(Character* character) {
    // An object that already has a class keeps it, and one that is not a sprite is left without
    // one. The hook installed by installDisplayClassHooks brings placed objects here.
    if (character->as3Class() != nullptr || !character->is(kSpriteTag)) {
        return;
    }
    PlayerContext* context = character->context();
    if (context == nullptr) {
        return;
    }
    if (ASClass* movieClip = ClassRegistry::of(context)->findClass(SwfString("flash.display"),
                                                                   SwfString("MovieClip"), false)) {
        attachTraits(movieClip, character);
    }
}

}  // namespace

bool ASFrameLabel::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberName:
            out.setSwfString(name);
            return true;
        case kMemberFrame:
            // The stored frame counts from 0 and scripts see it counted from 1, so a label on
            // stored frame 4 reads as 5. The cast comes before the addition, so the sum is done in
            // double and cannot overflow an integer.
            out.setNumber(static_cast<double>(frame) + 1);
            return true;
        default:
            return ASObject::getStandardMember(id, out);
    }
}

SwfString ASFrameLabel::toString() {
    char text[128];
    // Uses the same count from 1 as the frame member, for example "[FrameLabel 5:intro]" for
    // stored frame 4. A long name is cut so that the text fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "[FrameLabel %d:%s]", frame + 1, name.c_str());
    return SwfString(text);
}

void buildDisplayObjectClass(ASPackage* display, ASClass* dispatcher) {
    // Has neither a factory nor a constructor; the class is here to pass its methods on to the
    // classes built on it.
    addNativeClass(display, "DisplayObject", nullptr, nullptr, dispatcher,
                   {{"getBounds", displayObjectGetBounds},
                    {"localToGlobal", displayObjectLocalToGlobal},
                    {"globalToLocal", displayObjectGlobalToLocal},
                    {"hitTestObject", displayObjectHitTestObject},
                    {"hitTestPoint", displayObjectHitTestPoint}});
}

void buildDisplayObjectContainerClass(ASPackage* display) {
    // The base is found by name in the same package, so buildDisplayObjectClass must have run
    // before.
    addNativeClass(display, "DisplayObjectContainer", nullptr, nullptr,
                   display->findClass(SwfString("DisplayObject")),
                   {{"addChild", containerAddChild},
                    {"addChildAt", containerAddChildAt},
                    {"removeChild", containerRemoveChild},
                    {"removeChildAt", containerRemoveChildAt},
                    {"getChildAt", containerGetChildAt},
                    {"getChildByName", containerGetChildByName},
                    {"getChildIndex", containerGetChildIndex},
                    {"contains", containerContains},
                    {"setChildIndex", containerSetChildIndex},
                    {"swapChildren", containerSwapChildren},
                    {"swapChildrenAt", containerSwapChildrenAt}});
}

void buildDisplayPackage(ClassRegistry* registry) {
    ASPackage* display = registry->findPackage(SwfString("flash.display"), true);
    // Fetched up front because both DisplayObject and the loader classes are given it.
    ASClass* dispatcher =
        registry->findClass(SwfString("flash.events"), SwfString("EventDispatcher"), true);
    // Scripts cannot make FrameLabels: the runtime hands them out.
    addNativeClass(display, "FrameLabel", noFrameLabel, nullptr, nullptr);
    buildDisplayObjectClass(display, dispatcher);
    buildDisplayObjectContainerClass(display);
    ASClass* container = display->findClass(SwfString("DisplayObjectContainer"));
    addNativeClass(display, "Sprite", spriteInstanceMaker, spriteConstructor, container);
    // Shares its factory and constructor with Sprite, so the two differ in their methods: the
    // timeline and drag methods are registered on MovieClip alone.
    addNativeClass(display, "MovieClip", spriteInstanceMaker, spriteConstructor,
                   display->findClass(SwfString("Sprite")),
                   {{"addFrameScript", movieClipAddFrameScript},
                    {"startDrag", movieClipStartDrag},
                    {"stopDrag", movieClipStopDrag},
                    {"play", movieClipPlay},
                    {"stop", movieClipStop},
                    {"gotoAndPlay", movieClipGotoAndPlay},
                    {"gotoAndStop", movieClipGotoAndStop},
                    {"nextFrame", movieClipNextFrame},
                    {"prevFrame", movieClipPrevFrame}});
    buildLoaderClasses(display, container, dispatcher);
    addStageAlignClass(display);
    addNativeClass(display, "Stage", stageInstanceMaker, nullptr, container);
    buildBitmapClasses(display);
}

void installDisplayClassHooks() {
    // Both hook sets are read, changed in one field and written back. This keeps the hasListeners
    // and dispatch hooks that installClassLibrary sets just before calling this.
    SpriteScriptHooks sprites = spriteScriptHooks();
    sprites.frameLabels = spriteFrameLabels;
    setSpriteScriptHooks(sprites);
    DisplayEventHooks events = displayEventHooks();
    events.placed = bindPlacedObject;
    setDisplayEventHooks(events);
}

}  // namespace swf
