// flash.geom.Transform: a display object's matrix and colour transform
// handed to scripts as Matrix and ColorTransform objects, and taken back.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Builds Transform objects from a display object's matrices and colours, and applies script
// assignments back to it. A read through the member hook creates or refills a cached ASTransform,
// whose fill writes four members through the base class. Script assignments go through the
// override instead, which passes a Matrix or ColorTransform on to the target and ignores stores to
// the concatenated forms. Member names are sorted by transformSlot, whose table must keep the
// order of this enum.
enum TransformSlot {
    kTransformMatrix,
    kTransformWorldMatrix,
    kTransformColor,
    kTransformWorldColor,
    kTransformOther
};

TransformSlot transformSlot(const SwfString& name) {
    static const char* const kNames[] = {"matrix", "concatenatedMatrix", "colorTransform",
                                         "concatenatedColorTransform"};
    // The index of the match is cast straight to the enum, so a name and its enumerator must move
    // together. Case is ignored: "COLORTRANSFORM" matches index 2, kTransformColor.
    for (int32_t i = 0; i < 4; ++i) {
        if (swfStricmp(name.c_str(), kNames[i]) == 0) {
            return static_cast<TransformSlot>(i);
        }
    }
    return kTransformOther;
}

// The display object's cached Transform, refilled on every read.
bool transformMemberOf(Character* character, ASValue& out) {
    PlayerContext* context = character->context();
    if (context == nullptr) {
        return false;
    }
    // The constructor already fills a new object, so only an existing one is refilled here.
    // Scripts get the same Transform at each read, but with its members set anew.
    if (!character->transformObject) {
        character->transformObject = new ASTransform(context, character);
    } else {
        static_cast<ASTransform*>(character->transformObject.get())->fill();
    }
    out.setObject(character->transformObject.get());
    return true;
}

}  // namespace

ColorTransform worldColorTransform(Character* character) {
    ColorTransform world = character->colorTransform();
    // Works outwards from the object. For C inside B inside A it forms B.concatenate(C), then
    // A.concatenate(that result). The parent is always the left side, and swapping the sides could
    // change the outcome.
    for (Character* p = character->parent(); p != nullptr; p = p->parent()) {
        ColorTransform outer = p->colorTransform();
        outer.concatenate(world);
        world = outer;
    }
    return world;
}

ASTransform::ASTransform(PlayerContext* context, Character* target) : ASObject(context) {
    // The target must be set before fill, which reads it and returns early when it is null.
    target_ = target;
    fill();
}

void ASTransform::fill() {
    Character* target = target_.get();
    PlayerContext* context = this->context();
    // With the target or context gone, the members keep the values of the last fill.
    if (target == nullptr || context == nullptr) {
        return;
    }
    const ColorTransform color = target->colorTransform();
    const ColorTransform worldColor = worldColorTransform(target);
    const Matrix matrix = target->matrix();
    const Matrix worldMatrix = target->getWorldMatrix();
    // The base store: the overrides below take only script assignments.
    ASObject::setMemberByName("colorTransform",
                              ASValue::object(colorTransformFromRecord(context, &color).get()));
    ASObject::setMemberByName(
        "concatenatedColorTransform",
        ASValue::object(colorTransformFromRecord(context, &worldColor).get()));
    ASObject::setMemberByName("matrix", ASValue::object(createMatrix(context, &matrix).get()));
    ASObject::setMemberByName("concatenatedMatrix",
                              ASValue::object(createMatrix(context, &worldMatrix).get()));
}

bool ASTransform::getMemberByName(const SwfString& name, ASValue& out) {
    // The base lookup runs first, so a name that is not found returns false before any colour is
    // computed.
    if (!ASObject::getMemberByName(name, out)) {
        return false;
    }
    // The concatenated colour follows the parents' changes at every read.
    if (transformSlot(name) == kTransformWorldColor) {
        ASObject* object = out.getObject();
        Character* target = target_.get();
        if (object != nullptr && object->is(ASColorTransform::kClassId) && target != nullptr) {
            // The stored object is updated in place, so a script that kept it from an earlier read
            // sees the new terms too. The other three members stay as the last fill or assignment
            // left them.
            static_cast<ASColorTransform*>(object)->terms = worldColorTransform(target);
        }
    }
    return true;
}

bool ASTransform::setMemberByName(const SwfString& name, const ASValue& value) {
    const TransformSlot member = transformSlot(name);
    if (member == kTransformOther) {
        return ASObject::setMemberByName(name, value);
    }
    // These four are always handled: anything but the right class, and any
    // store into the concatenated forms, changes nothing.
    ASObject* object = value.isObject() ? value.getObject() : nullptr;
    Character* target = target_.get();
    // Without a target nothing is stored, yet the call still reports the member as handled.
    if (object == nullptr || target == nullptr) {
        return true;
    }
    if (member == kTransformMatrix && object->is(ASMatrix::kClassId)) {
        ASObject::setMemberByName(name, value);
        // The terms reach the display object at the moment of assignment. A script that edits its
        // Matrix afterwards has to assign it again for the change to be passed on from here.
        target->setMatrix(static_cast<ASMatrix*>(object)->terms);
    } else if (member == kTransformColor && object->is(ASColorTransform::kClassId)) {
        ASObject::setMemberByName(name, value);
        target->setColorTransform(static_cast<ASColorTransform*>(object)->terms);
    }
    return true;
}

void transformConstructor(FunctionCall& call) {
    // Set first, so a missing context, a wrong argument count or an argument of the wrong class
    // gives null.
    call.result->setObject(nullptr);
    PlayerContext* context = call.environment->context();
    if (context == nullptr || argumentCount(call) != 1) {
        return;
    }
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    // This test guards the cast to Character below.
    if (object == nullptr || !object->is(1)) {
        return;
    }
    // A separate Transform for the same target: the one cached on the character is neither used
    // nor replaced.
    RefPtr<ASTransform> made(new ASTransform(context, static_cast<Character*>(object)));
    call.result->setObject(made.get());
}

void installTransformMember() {
    // Reads reach transformMemberOf through this hook, so this has to run before scripts read the
    // member.
    setTransformMemberHook(transformMemberOf);
}

}  // namespace swf
