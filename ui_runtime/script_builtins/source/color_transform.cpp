// flash.geom.ColorTransform: eight colour terms, each channel multiplied
// first and offset after, in the transform record's layout.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Lies outside the 1 to 8 that colorTerm accepts, because the colour is no single float. The
// member accessors handle it before they ask for a term.
constexpr int32_t kColorRgb = 9;

// The member ids: 1-4 the multipliers, 5-8 the offsets, 9 the colour.
int32_t colorTermId(const SwfString& name) {
    // "rgb" and "color" share one id, so the two names act as the same member.
    static const struct {
        const char* name;
        int32_t id;
    } kNames[] = {{"redMultiplier", 1},   {"greenMultiplier", 2}, {"blueMultiplier", 3},
                  {"alphaMultiplier", 4}, {"redOffset", 5},       {"greenOffset", 6},
                  {"blueOffset", 7},      {"alphaOffset", 8},     {"rgb", kColorRgb},
                  {"color", kColorRgb}};
    for (const auto& entry : kNames) {
        if (swfStricmp(name.c_str(), entry.name) == 0) {
            return entry.id;
        }
    }
    // No term has the id 0, so the accessors pass such a name on to ASObject as an ordinary
    // member.
    return 0;
}

// Gives the address of the field, so the same lookup serves reading and writing. The order of the
// table must follow the ids: 5 picks terms[4], the red offset.
float* colorTerm(ColorTransform& c, int32_t id) {
    float* const terms[] = {&c.rMul, &c.gMul, &c.bMul, &c.aMul, &c.rAdd, &c.gAdd, &c.bAdd, &c.aAdd};
    return (id >= 1 && id <= 8) ? terms[id - 1] : nullptr;
}

// Answers null unless the this object is an ASColorTransform, which makes the cast valid and lets
// the caller skip a foreign object.
ASColorTransform* colorTransformOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(ASColorTransform::kClassId))
               ? static_cast<ASColorTransform*>(self)
               : nullptr;
}

}  // namespace

bool ASColorTransform::getMemberByName(const SwfString& name, ASValue& out) {
    const int32_t id = colorTermId(name);
    if (id == kColorRgb) {
        out.setUndefined();
        return true;
    }
    if (float* term = colorTerm(terms, id)) {
        // Multipliers are answered as plain factors: 0.5 reads as 0.5, not as the percentage that
        // Color's getTransform gives.
        out.setNumber(*term);
        return true;
    }
    return ASObject::getMemberByName(name, out);
}

bool ASColorTransform::setMemberByName(const SwfString& name, const ASValue& value) {
    const int32_t id = colorTermId(name);
    if (id == kColorRgb) {
        // Setting the colour makes the transform flat: 0x336699 stores offsets of 51, 102 and 153
        // and zero multipliers. The alpha terms stay as they are, unlike in Color's setRGB, which
        // replaces them.
        const int32_t n = value.toInt();
        terms.rMul = terms.gMul = terms.bMul = 0;
        terms.rAdd = static_cast<float>((n >> 16) & 0xFF);
        terms.gAdd = static_cast<float>((n >> 8) & 0xFF);
        terms.bAdd = static_cast<float>(n & 0xFF);
        return true;
    }
    if (float* term = colorTerm(terms, id)) {
        *term = finiteFloat(value.toNumber());
        return true;
    }
    return ASObject::setMemberByName(name, value);
}

// Wraps a transform record in a script object of the movie's kind. A null record leaves the new
// object with its initial terms, and the answer is null without a context or when the AS3 instance
// can't be made.
RefPtr<ASObject> colorTransformFromRecord(PlayerContext* context, const ColorTransform* record) {
    if (context == nullptr) {
        return RefPtr<ASObject>();
    }
    RefPtr<ASObject> made =
        context->isAs3
            ? makeAs3Instance(context, "flash.geom", "ColorTransform", ASColorTransform::kClassId)
            : RefPtr<ASObject>(new ASColorTransform(context));
    if (made && record != nullptr) {
        // The cast holds on both paths, as makeAs3Instance has checked the class id. The record is
        // copied, so later changes to it don't show in the object.
        static_cast<ASColorTransform*>(made.get())->terms = *record;
    }
    return made;
}

// Arguments fill the terms in id order, multipliers before offsets. Terms not passed keep their
// defaults because of the reset in the first step.
void applyColorTransformArguments(ASColorTransform* transform, FunctionCall& call) {
    transform->terms = ColorTransform();
    const int32_t n = argumentCount(call);
    // More than eight arguments leave the defaults, without taking the first eight. The bound also
    // keeps colorTerm from answering null, which the loop dereferences without a test.
    if (n > 8) {
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        *colorTerm(transform->terms, k + 1) = finiteFloat(call.arg(k).toNumber());
    }
}

// The AS2 form makes its own object and puts it in the call both as this and as the result,
// whatever this object the call came with.
void colorTransformConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASColorTransform> made(new ASColorTransform(context));
    applyColorTransformArguments(made.get(), call);
    call.thisObject = made.get();
    call.result->setObject(made.get());
}

ASObject* colorTransformInstanceMaker(PlayerContext* context) {
    return new ASColorTransform(context);
}

// The AS3 form fills an object that already exists and sets no result; on another class of object
// it does nothing.
void colorTransformAs3Constructor(FunctionCall& call) {
    if (ASColorTransform* transform = colorTransformOf(call)) {
        applyColorTransformArguments(transform, call);
    }
}

}  // namespace swf
