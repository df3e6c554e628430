// The clip's script-facing side: its standard members, member
// enumeration with the named children, frame calls, the frame rate, removal
// by name, render callbacks at a path and AS3 frame scripts.
#include <cstdio>

#include "ui/display/filter_object.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/execute_tag.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

constexpr int32_t kArrayClassId = 19;

// Yields null for a clip without a context, so callers test the result before they use it.
Root* spriteRoot(sprite* clip) {
    PlayerContext* context = clip->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

// A negative count stands for unknown: -1 gives undefined, while 0 is a real count and gives the
// number 0.
void setCountOrUndefined(ASValue& out, int32_t count) {
    if (count < 0) {
        out.setUndefined();
    } else {
        out.setNumber(count);
    }
}

// Switches a clip to 3D placement: its record says so and every ancestor
// is redrawn.
void switchTo3D(sprite* clip) {
    clip->ensureTransformRecord()->has3D = 1;
    clip->invalidate();
}

// The filter records of an array's filter objects; other elements are
// skipped. The array class lives above the display objects, so the array
// is read through its "length" and indexed members.
void collectFilters(ASObject* array, SwfArray<FilterRecord>& out) {
    ASValue length;
    // An array without a readable length leaves the output list empty.
    if (!array->getMemberByName(SwfString("length"), length)) {
        return;
    }
    // NaN fails both comparisons below and counts as 0, as do negative and too large lengths, so
    // the cast sees only values that fit. A length of 2.7 is cut to 2.
    const double n = length.toNumber();
    // An array of the script engine never holds more than int32 elements.
    const int32_t count = n > 0 && n < 2147483647.0 ? static_cast<int32_t>(n) : 0;
    for (int32_t i = 0; i < count; ++i) {
        ASValue element;
        if (!array->getMemberByKey(ASValue::number(i), element)) {
            continue;
        }
        ASObject* object = element.getObject();
        // The class check must come before the cast, because script can put an object of any class
        // in the array.
        if (object != nullptr && object->is(FilterObject::kClassId)) {
            appendFilter(out, static_cast<FilterObject*>(object)->record);
        }
    }
}

}  // namespace

bool sprite::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberCurrentFrame:
            // Frames are counted from 0 here and from 1 in script, so frame 0 reads as 1. A
            // negative frame has no script number and reads as undefined.
            if (getCurrentFrame() < 0) {
                out.setUndefined();
            } else {
                out.setNumber(getCurrentFrame() + 1);
            }
            return true;
        case kMemberTotalFrames:
            setCountOrUndefined(out, getFrameCount());
            return true;
        case kMemberFramesLoaded:
            setCountOrUndefined(out, getFramesLoaded());
            return true;
        case kMemberEnabled:
            out.setBool(enabled != 0);
            return true;
        case kMemberFilters:
            // Hands back the array object that the setter kept, not a new one built from the
            // filter records.
            out.setObject(filterList_.get());
            return true;
        case kMemberCurrentLabel: {
            const SwfArray<SpriteDefinition::FrameLabel>* labels =
                definition_ ? &definition_->getFrameLabels() : nullptr;
            // Leaving early with a null object also protects the index size() - 1 below, which
            // needs at least one label.
            if (labels == nullptr || labels->empty()) {
                out.setObject(nullptr);
                return true;
            }
            // The first label at or after the current frame, else the last.
            const SpriteDefinition::FrameLabel* found = &(*labels)[labels->size() - 1];
            for (const SpriteDefinition::FrameLabel& label : *labels) {
                if (label.frame >= getCurrentFrame()) {
                    found = &label;
                    break;
                }
            }
            out.setSwfString(found->name);
            return true;
        }
        case kMemberCurrentLabels:
            // The hook is optional. Without it the base class decides whether the member exists.
            if (spriteScriptHooks().frameLabels == nullptr) {
                return DisplayObjectContainer::getStandardMember(id, out);
            }
            spriteScriptHooks().frameLabels(this, out);
            return true;
        case kMemberGraphics:
            if (spriteScriptHooks().graphics == nullptr) {
                return DisplayObjectContainer::getStandardMember(id, out);
            }
            spriteScriptHooks().graphics(this, out);
            return true;
        case kMemberFov:
            if (Root* root = spriteRoot(this)) {
                out.setNumber(root->fieldOfView());
            }
            return DisplayObjectContainer::getStandardMember(id, out);
        default:
            return DisplayObjectContainer::getStandardMember(id, out);
    }
}

bool sprite::setStandardMember(int32_t id, const ASValue& value) {
    switch (id) {
        case kMemberEnabled:
            enabled = value.toBool() ? 1 : 0;
            return true;
        case kMemberFilters: {
            ASObject* array = value.getObject();
            // Anything but an array, null included, is ignored yet reported as handled, so the
            // present filters stay. Clearing them takes an empty array.
            if (array == nullptr || !array->is(kArrayClassId)) {
                return true;
            }
            SwfArray<FilterRecord> list;
            collectFilters(array, list);
            // Assigning filters also resets the blend mode.
            setEffects(0, list);
            filterList_ = array;
            return true;
        }
        case kMemberFov:
            if (Root* root = spriteRoot(this)) {
                root->setFieldOfView(static_cast<float>(value.toNumber()));
            }
            return true;
        case kMemberCameraDistanceSort:
            switchTo3D(this);
            ensureTransformRecord()->cameraDistanceSort = value.toBool() ? 1 : 0;
            return DisplayObjectContainer::setStandardMember(id, value);
        case kMemberReflectionDistance:
        case kMemberReflectionAlpha: {
            TransformRecord* record = ensureTransformRecord();
            // Assigning either reflection member turns the reflection on, even when the value is
            // 0.
            record->reflection = 1;
            const float v = finiteOrZero(value.toNumber());
            (id == kMemberReflectionDistance ? record->reflectionDistance
                                             : record->reflectionAlpha) = v;
            return DisplayObjectContainer::setStandardMember(id, value);
        }
        default:
            return DisplayObjectContainer::setStandardMember(id, value);
    }
}

void sprite::enumerateMembers(SwfArray<ASValue>& out) {
    // The base members come first, then the children's names. Two children that share a name
    // produce two entries.
    Character::enumerateMembers(out);
    for (Character* child : displayList()) {
        if (!child->name().empty()) {
            ASValue name;
            name.setSwfString(child->name());
            out.push_back(name);
        }
    }
}

// Turns the value into a frame index, queues that frame's actions, then runs them at once and
// leaves the playhead alone. Numbers count from 1, so 5 means index 4, but the string "5" means
// index 5 unless it is a label.
void sprite::callFrame(const ASValue& value) {
    int32_t frame = -1;
    if (value.isString()) {
        const SwfString text = value.toString();
        if (!definition_ || !definition_->getLabeledFrame(text, &frame)) {
            // A string that is no label is a frame number as written.
            const double n = value.toNumber();
            frame = n >= 0 && n < 2147483647.0 ? static_cast<int32_t>(n) : -1;
        }
    } else {
        const double n = value.toNumber() - 1;
        // NaN fails the first comparison, and -1 is then refused by the range check below. The
        // number 0 gives -1 as well.
        frame = n >= 0 && n < 2147483647.0 ? static_cast<int32_t>(n) : -1;
    }
    if (!definition_ || frame < 0 || frame >= getFrameCount()) {
        logError("error: call_frame('%s') -- unknown frame\n", value.toString().c_str());
        return;
    }
    // A frame that calls itself (directly or through other frames) would
    // recurse until the stack ran out.
    static int32_t nesting = 0;
    if (nesting >= kMaxFrameCallDepth || nestingStackRunsLow()) {
        // A refused call returns before anything is queued, so there is nothing to undo.
        deferNestingRefusal(NestingRefusal::kFrameCalls, nesting, frame + 1);
        return;
    }
    // A script run below may drop the last other reference to this clip, whose members are still
    // needed.
    RefPtr<Character> keep(this);
    const int32_t start = actionQueue_.size();
    for (ExecuteTag* tag : definition_->getPlaylist(frame)) {
        // Only action tags are executed, so the frame's other tags have no effect here.
        if (tag != nullptr && tag->isActionTag()) {
            tag->execute(this);
        }
    }
    // Only the blocks this call queued run now, in this clip's
    // environment; those queued before wait for the frame's own run.
    SwfArray<ActionBuffer> queued;
    for (int32_t i = start; i < actionQueue_.size(); ++i) {
        queued.push_back(actionQueue_[i]);
    }
    actionQueue_.resize(start);
    const SpriteScriptHooks& hooks = spriteScriptHooks();
    // With no runner the blocks just taken from the queue are dropped.
    if (hooks.runBlock == nullptr) {
        return;
    }
    // Every path from here must reach the decrement below. A return in between would leave the
    // depth raised for all clips.
    ++nesting;
    const NestingLevel level;
    ASEnvironment* environment = getEnvironment();
    // Holds a reference so that the old target still exists when it is restored, whatever the
    // scripts remove.
    RefPtr<Character> previous(environment->getTarget());
    for (ActionBuffer& buffer : queued) {
        // Set again for each block, because the one before may have changed the target.
        environment->setTarget(this);
        hooks.runBlock(buffer, environment);
    }
    environment->setTarget(previous.get());
    --nesting;
}

void sprite::setFPS(float framesPerSecond) {
    // The rate belongs to the root, so it changes for the whole movie. Without a root the call
    // does nothing.
    if (Root* root = spriteRoot(this)) {
        root->setFrameRate(framesPerSecond);
    }
}

void sprite::removeDisplayObjectByName(const SwfString& name) {
    // An unknown name is ignored.
    if (Character* child = displayList_.findByName(name)) {
        removeDisplayObject(child->depth(), child->id());
    }
}

void sprite::detachDisplayObject(Character* child) {
    invalidate();
    removeCharacter(child);
}

void sprite::setRenderCallbackAt(const char* path, RenderCallback callback, void* userData) {
    if (path == nullptr) {
        return;
    }
    // The path may lead to another character, which then gets the callback instead of this clip. A
    // path that finds nothing is ignored.
    RefPtr<Character> target = getEnvironment()->findTarget(ASValue::string(path));
    if (target) {
        target->setRenderCallback(callback, userData);
    }
}

void sprite::addFrameScript(int32_t frame, const ASValue& script) {
    // Frames count from 0 here: a clip of 10 frames accepts 0 to 9, and anything else is dropped
    // without an error.
    if (frame < 0 || frame >= getFrameCount()) {
        return;
    }
    frameScripts_.set(frame, script);
    // A script for the frame the clip already stands on must also replace the current one, which
    // would otherwise keep its old value.
    if (frame == getCurrentFrame()) {
        currentFrameScript_ = script;
    }
}

}  // namespace swf
