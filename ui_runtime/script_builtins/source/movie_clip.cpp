// The MovieClip constructor and the clip methods for the timeline, depths,
// creation and removal of children, and loading. They check and convert
// their arguments, then call the clip's display-list operations.
#include <cmath>

#include "movie_clip_drawing.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script_objects/number_text.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"

namespace swf {

namespace {

// Added to turn a script depth into a stored one and subtracted to turn it back: script depth
// -16383 is stored as 1, 0 as 16384 and 49151 as 65535.
constexpr int32_t kOffset = sprite::kScriptDepthOffset;

// The call's this when it is a clip, else the environment's target when
// that is one, else none.
sprite* clipOf(FunctionCall& call) {
    // The class test has to precede the cast, since a method can be called on an object of another
    // class. Such an object falls through to the environment's target, just as a null this does.
    if (call.thisObject != nullptr && call.thisObject->is(2)) {
        return static_cast<sprite*>(call.thisObject);
    }
    Character* target = call.environment->getTarget();
    return target != nullptr && target->is(2) ? static_cast<sprite*>(target) : nullptr;
}

// A script depth as a stored depth. Stored depths are 16 bits and 0 means
// "on no display list", so script depths outside -16383 .. 49151 are
// refused with a log line.
bool storedDepth(double scriptDepth, uint16_t* out) {
    // The fraction is cut before the offset is added, so 5.9 becomes 5 and is stored as 16389. The
    // sum is made in double, where an int32 depth cannot overflow.
    const double stored = std::trunc(scriptDepth) + kOffset;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
    // 16-bit cast below relies on it. On refusal out stays unset, so callers must test the result
    // before they use it.
    if (!(stored >= 1 && stored <= 65535)) {
        logError("error: depth %.14g is outside -16383 .. 49151\n", scriptDepth);
        return false;
    }
    *out = static_cast<uint16_t>(stored);
    return true;
}

void setClipResult(FunctionCall& call, Character* clip) {
    call.result->setObject(clip);
}

void play(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        // State 0 lets the timeline run and 1 halts it; the goto and step methods below use the
        // same two values.
        clip->setPlayState(0);
    }
}

void stop(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        clip->setPlayState(1);
    }
}

// Script frame numbers count from 1; a text that is not wholly a number is
// a label.
bool gotoFrameOfValue(sprite* clip, const ASValue& frame) {
    // Numbers go through their text as well, so 3 and "3" take the same path.
    const SwfString text = frame.toString();
    double n;
    if (stringToNumber(text.c_str(), &n)) {
        // Frame 3 becomes index 2, and 3.7 is cut to 3 first. 0.5 is cut to 0 and becomes -1,
        // which the test below turns away.
        const double index = std::trunc(n) - 1;
        // The negated test also catches NaN, and the upper limit keeps the cast to int32_t
        // defined. A number out of range goes to gotoFrame as -1 and is not tried as a label.
        if (!(index >= 0 && index < 2147483647.0)) {
            return clip->gotoFrame(-1);
        }
        return clip->gotoFrame(static_cast<int32_t>(index));
    }
    return clip->gotoLabel(text);
}

// Undefined, booleans, objects and NaN are no frame. Both goto methods then do nothing, so the
// play state stays as it was.
bool isFrameArgument(const ASValue& v) {
    return v.isString() || (v.isNumber() && !std::isnan(v.getNumber()));
}

void gotoAndPlay(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount < 1) {
        logError("error: sprite_goto_and_play needs one arg\n");
        return;
    }
    // The clip starts to play only when the jump reports success; an unknown frame leaves its play
    // state alone.
    if (isFrameArgument(call.arg(0)) && gotoFrameOfValue(clip, call.arg(0))) {
        clip->setPlayState(0);
    }
}

void gotoAndStop(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount < 1) {
        logError("error: sprite_goto_and_stop needs one arg\n");
        return;
    }
    if (isFrameArgument(call.arg(0))) {
        // Unlike in gotoAndPlay, the result of the jump is ignored: a valid kind of argument stops
        // the clip even if the frame is not found.
        gotoFrameOfValue(clip, call.arg(0));
        clip->setPlayState(1);
    }
}

void nextFrame(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        if (clip->getCurrentFrame() < clip->getFrameCount()) {
            clip->gotoFrame(clip->getCurrentFrame() + 1);
        }
        // Stepping stops the clip even when the test above allowed no move.
        clip->setPlayState(1);
    }
}

void prevFrame(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        // Frame indexes count from 0 here, so at the first frame there is no step back, but the
        // clip is still stopped.
        if (clip->getCurrentFrame() > 0) {
            clip->gotoFrame(clip->getCurrentFrame() - 1);
        }
        clip->setPlayState(1);
    }
}

void getBytesLoaded(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        call.result->setNumber(clip->getBytesLoaded());
    }
}

void getBytesTotal(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        call.result->setNumber(clip->getBytesTotal());
    }
}

void setFPS(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr || call.argumentCount != 1) {
        return;
    }
    PlayerContext* context = clip->context();
    // The rate belongs to the root, not to the clip, which only serves to reach it through its
    // context. Without a context or root the call does nothing.
    if (Root* root = context ? context->getRoot() : nullptr) {
        root->setFrameRate(static_cast<float>(call.arg(0).toNumber()));
    }
}

void getDepth(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        // Stored depth 16387 reads as 3. A clip on no display list has stored depth 0 and reads as
        // -16384, one below the lowest depth a script may set.
        call.result->setNumber(clip->depth() - kOffset);
    }
}

void getNextHighestDepth(FunctionCall& call) {
    if (sprite* clip = clipOf(call)) {
        call.result->setNumber(clip->getNextHighestDepth() - kOffset);
    }
}

void getInstanceAtDepth(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    Character* found = nullptr;
    if (call.argumentCount >= 1) {
        const double stored = std::trunc(call.arg(0).toNumber()) + kOffset;
        // The same limits as in storedDepth, but a miss is not logged: NaN or a depth out of range
        // just gives a null result, like an empty depth. The cast is reached only by values that
        // fit.
        if (stored >= 1 && stored <= 65535) {
            found = clip->findChildAtDepth(static_cast<int32_t>(stored));
        }
    }
    setClipResult(call, found);
}

// A parent need not be a clip, so callers that need the clip's display-list operations must expect
// null here, as for the root movie.
sprite* parentClip(Character* c) {
    Character* p = c->parent();
    return p != nullptr && p->is(2) ? static_cast<sprite*>(p) : nullptr;
}

// Takes a depth or another clip. A free depth simply moves the clip; an occupied one makes its
// occupant the clip to swap with, and from there both forms share the sibling check and the
// exchange below.
void swapDepths(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount != 1) {
        logError("swapDepths needs one arg\n");
        return;
    }
    const ASValue& target = call.arg(0);
    sprite* other = nullptr;
    if (target.isNumber() && !std::isnan(target.getNumber())) {
        // Widened to 64 bits before the offset is added, as an int near the top of its range would
        // overflow. Depth 3 becomes 16387 and is compared with stored depths from here on.
        const int64_t depth = int64_t{target.toInt()} + kOffset;
        if (depth == clip->depth()) {
            return;
        }
        sprite* parent = parentClip(clip);
        if (parent == nullptr) {
            logError("can't do _root.swapDepths\n");
            return;
        }
        if (depth < 1 || depth > 65535) {
            logError("error: depth %d is outside -16383 .. 49151\n", target.toInt());
            return;
        }
        Character* there = parent->findChildAtDepth(static_cast<int32_t>(depth));
        if (there == nullptr) {
            parent->moveChildToDepth(clip, static_cast<uint16_t>(depth));
            return;
        }
        // An occupant that is not a clip, such as a text field, becomes null and is refused below.
        other = there->is(2) ? static_cast<sprite*>(there) : nullptr;
    } else if (target.isObject()) {
        ASObject* object = target.getObject();
        other = object != nullptr && object->is(2) ? static_cast<sprite*>(object) : nullptr;
    } else {
        logError("swapDepths has received invalid arg\n");
        return;
    }
    if (other == nullptr) {
        logError("It is impossible to swap NULL character\n");
        return;
    }
    Character* parent = clip->parent();
    Character* otherParent = other->parent();
    // Depths have meaning only within one parent's list, so only siblings may trade them. The null
    // test is needed because two clips without parents would otherwise compare as siblings.
    if (parent != nullptr && parent == otherParent) {
        if (other == clip) {
            return;
        }
        // Kept aside because the next line overwrites it. Between the two setDepth calls both
        // children carry the same depth, so the parent is called only after the second.
        const uint16_t depth = clip->depth();
        clip->setDepth(other->depth());
        other->setDepth(depth);
        if (parent->is(2)) {
            static_cast<sprite*>(parent)->swapChildren();
        }
        return;
    }
    logError("MovieClips should have the same parent\n");
}

void createEmptyMovieClip(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount != 2) {
        logError("createEmptyMovieClip needs 2 args\n");
        return;
    }
    uint16_t depth;
    // When the depth is refused nothing is created and the call's result is left untouched.
    if (storedDepth(call.arg(1).toInt(), &depth)) {
        setClipResult(call, clip->createEmptyMovieClip(call.arg(0).getString(), depth));
    }
}

// Either side may be missing: an init argument that is no object, or a clip that could not be
// made, turns this into a no-op, so callers need not test first.
void copyInitObject(const ASValue& init, Character* made) {
    ASObject* object = init.isObject() ? init.getObject() : nullptr;
    if (object != nullptr && made != nullptr) {
        object->copyMembersTo(made);
    }
}

void duplicateMovieClip(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount < 2) {
        logError("duplicateMovieClip needs 2 or 3 args\n");
        return;
    }
    uint16_t depth;
    if (!storedDepth(call.arg(1).toInt(), &depth)) {
        return;
    }
    sprite* copy = clip->cloneChild(call.arg(0).getString(), depth);
    // The result is set before the init members are copied, and it is set even when no copy was
    // made.
    setClipResult(call, copy);
    if (call.argumentCount == 3) {
        copyInitObject(call.arg(2), copy);
    }
}

void attachMovie(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    if (call.argumentCount < 3) {
        logError("attachMovie needs 3 or 4 args\n");
        return;
    }
    uint16_t depth;
    // The depth is the third argument here but the second in the other creating methods. It is
    // checked first, so a bad depth attaches nothing.
    if (!storedDepth(call.arg(2).toInt(), &depth)) {
        return;
    }
    sprite* made = clip->attachMovie(call.arg(0).getString(), call.arg(1).getString(), depth);
    setClipResult(call, made);
    if (call.argumentCount > 3) {
        copyInitObject(call.arg(3), made);
    }
}

void createTextField(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    // Set first so that each refusal below returns null instead of leaving the result untouched.
    call.result->setObject(nullptr);
    if (call.argumentCount != 6) {
        logError("createTextField: the number of arguments must be 6\n");
        return;
    }
    uint16_t depth;
    if (!storedDepth(call.arg(1).toInt(), &depth)) {
        return;
    }
    // The reference keeps the new field alive through its setup and placement, until the result
    // has been set.
    RefPtr<EditTextCharacter> field(new EditTextCharacter(clip->context(), clip, 0));
    field->setName(call.arg(0).getString());
    Matrix m;
    // Position and size pass through toInt, so the field starts at whole units.
    m.m02 = static_cast<float>(call.arg(2).toInt());
    m.m12 = static_cast<float>(call.arg(3).toInt());
    field->setMatrix(m);
    field->localBounds.xMax = static_cast<float>(call.arg(4).toInt());
    field->localBounds.yMax = static_cast<float>(call.arg(5).toInt());
    // Name, matrix and bounds are set before this, so the field is complete when it joins the
    // display list.
    clip->placeCharacter(field.get(), depth);
    setClipResult(call, field.get());
}

void removeMovieClip(FunctionCall& call) {
    sprite* clip = clipOf(call);
    if (clip == nullptr) {
        return;
    }
    // A clip whose parent is not a clip, such as the root movie, cannot be removed this way and
    // stays.
    if (sprite* parent = parentClip(clip)) {
        parent->removeCharacter(clip);
    }
}

void loadMovie(FunctionCall& call) {
    // The clip is looked up only to decide whether to go on; the load itself is addressed to the
    // call's this.
    if (clipOf(call) == nullptr || call.argumentCount < 1) {
        return;
    }
    ASValue self;
    self.setObject(call.thisObject);
    call.environment->loadFile(call.arg(0).getString(), self);
}

void unloadMovie(FunctionCall& call) {
    if (clipOf(call) == nullptr) {
        return;
    }
    ASValue self;
    self.setObject(call.thisObject);
    // Goes through the same loadFile call as loadMovie, addressed in the same way.
    call.environment->loadFile("", self);
}

// Maps the names scripts use to their functions; those starting with clip are defined in
// movie_clip_drawing.cpp. Each function finds and checks its own clip, so a new row needs a
// function that does the same.
const BuiltinMethod kSpriteTable[] = {
    {"play", play},
    {"stop", stop},
    {"gotoAndPlay", gotoAndPlay},
    {"gotoAndStop", gotoAndStop},
    {"nextFrame", nextFrame},
    {"prevFrame", prevFrame},
    {"getBytesLoaded", getBytesLoaded},
    {"getBytesTotal", getBytesTotal},
    {"setFPS", setFPS},
    {"getDepth", getDepth},
    {"getNextHighestDepth", getNextHighestDepth},
    {"getInstanceAtDepth", getInstanceAtDepth},
    {"swapDepths", swapDepths},
    {"createEmptyMovieClip", createEmptyMovieClip},
    {"duplicateMovieClip", duplicateMovieClip},
    {"attachMovie", attachMovie},
    {"createTextField", createTextField},
    {"removeMovieClip", removeMovieClip},
    {"loadMovie", loadMovie},
    {"unloadMovie", unloadMovie},
    {"hitTest", clipHitTest},
    {"getBounds", clipGetBounds},
    {"localToGlobal", clipLocalToGlobal},
    {"globalToLocal", clipGlobalToLocal},
    {"startDrag", clipStartDrag},
    {"stopDrag", clipStopDrag},
    {"beginFill", clipBeginFill},
    {"endFill", clipEndFill},
    {"moveTo", clipMoveTo},
    {"lineTo", clipLineTo},
    {"curveTo", clipCurveTo},
    {"lineStyle", clipLineStyle},
    {"clear", clipClear},
};

}  // namespace

// Builds a clip over a fresh, empty definition with the root movie as its parent argument. It is
// not placed on a display list here.
void movieClipConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    Root* root = context ? context->getRoot() : nullptr;
    sprite* rootMovie = root ? root->getRootMovie() : nullptr;
    RefPtr<SpriteDefinition> empty(new SpriteDefinition());
    RefPtr<sprite> clip(new sprite(context, rootMovie, 0, empty.get()));
    call.result->setObject(clip.get());
}

void registerMovieClipMethods() {
    // The count is computed from the array, so rows can be added without touching this call.
    registerBuiltinMethods(kSpriteMethods, kSpriteTable,
                           sizeof kSpriteTable / sizeof kSpriteTable[0]);
}

}  // namespace swf
