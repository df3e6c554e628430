// The AS2 Color class: bound to one clip, it reads and replaces the clip's
// colour transform at once.
#include <cmath>

#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// The clip of a Color call, or null when this is no Color or its clip died.
Character* colorTarget(FunctionCall& call) {
    // A script can call these natives on an object of its choosing, so the class is tested before
    // the cast below.
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(ASColor::kClassId)) {
        return nullptr;
    }
    // The clip is asked for anew on each call, since it may have gone since the last one. The
    // natives that get null here return with the result untouched.
    return static_cast<ASColor*>(self)->target();
}

// Rounds towards positive infinity, not to the nearest: 127.2 gives 128 and -3.7 gives -3.
int32_t colorRoundedUp(float value) {
    return static_cast<int32_t>(std::ceil(value));
}

void colorGetRGB(FunctionCall& call) {
    Character* target = colorTarget(call);
    if (target == nullptr) {
        return;
    }
    const ColorTransform& c = target->colorTransform();
    // Builds the number from the offsets and leaves the multipliers out of it. Offsets of 255, 128
    // and 0 give 0xFF8000, which is 16744448.
    const int32_t rgb = (colorRoundedUp(c.rAdd) << 16) | ((colorRoundedUp(c.gAdd) & 0xFF) << 8) |
                        colorRoundedUp(c.bAdd);
    call.result->setNumber(rgb);
}

// Replaces the whole transform by a flat colour. Without an argument the clip keeps the transform
// it has.
void colorSetRGB(FunctionCall& call) {
    Character* target = colorTarget(call);
    if (target == nullptr || argumentCount(call) < 1) {
        return;
    }
    const int32_t rgb = call.arg(0).toInt();
    // The record is new, not a copy of the clip's, so the clip's present alpha terms are replaced
    // by those a new ColorTransform holds.
    ColorTransform c;
    // With the three multipliers at 0 nothing of the clip's own colours remains, and the offsets
    // alone decide what is seen.
    c.rMul = c.gMul = c.bMul = 0;
    // 0xFF8040 splits into 255, 128 and 64. The mask drops bits above the 24 of the colour, so
    // 0x1FF8040 gives the same three.
    c.rAdd = static_cast<float>((rgb >> 16) & 0xFF);
    c.gAdd = static_cast<float>((rgb >> 8) & 0xFF);
    c.bAdd = static_cast<float>(rgb & 0xFF);
    target->setColorTransform(c);
}

// Ties the two script names of a channel to the fields they stand for, by pointers to members, so
// that getTransform and setTransform run over the same table and cannot disagree on a name.
struct ColorChannel {
    const char* multiply;
    const char* add;
    float ColorTransform::*mul;
    float ColorTransform::*offset;
};
const ColorChannel kColorChannels[] = {{"ra", "rb", &ColorTransform::rMul, &ColorTransform::rAdd},
                                       {"ga", "gb", &ColorTransform::gMul, &ColorTransform::gAdd},
                                       {"ba", "bb", &ColorTransform::bMul, &ColorTransform::bAdd},
                                       {"aa", "ab", &ColorTransform::aMul, &ColorTransform::aAdd}};

// Answers a new plain object with two members a channel. It is a copy: a change to it reaches the
// clip once it is passed to setTransform.
void colorGetTransform(FunctionCall& call) {
    Character* target = colorTarget(call);
    PlayerContext* context = call.environment->context();
    if (target == nullptr || context == nullptr) {
        return;
    }
    const ColorTransform& c = target->colorTransform();
    RefPtr<ASObject> out(new ASObject(context));
    for (const ColorChannel& channel : kColorChannels) {
        // The multiplier as a percentage in steps of 1/255.
        const float percent = std::ceil(c.*channel.mul * 255.0f) / 255.0f * 100.0f;
        // The rounding shows in what scripts read: a multiplier of 0.5 is 127.5 steps, goes up to
        // 128, and reads as about 50.2 rather than 50.
        out->setMember(-1, channel.multiply, ASValue::number(percent));
        out->setMember(-1, channel.add, ASValue::number(colorRoundedUp(c.*channel.offset)));
    }
    call.result->setObject(out.get());
}

void colorSetTransform(FunctionCall& call) {
    Character* target = colorTarget(call);
    if (target == nullptr || argumentCount(call) < 1) {
        return;
    }
    // An object value may still hold null, so the type test alone is not enough and the pointer is
    // tested too.
    ASObject* source = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    if (source == nullptr) {
        return;
    }
    // Starts from a new record, not from the clip's transform: a member the source lacks resets
    // its term. An object with just ra at 50 gives a red multiplier of 0.5 and default terms
    // elsewhere.
    ColorTransform c;
    for (const ColorChannel& channel : kColorChannels) {
        ASValue value;
        if (source->getMember(-1, channel.multiply, value)) {
            c.*channel.mul = finiteFloat(value.toNumber() / 100.0);
        }
        ASValue offset;
        if (source->getMember(-1, channel.add, offset)) {
            c.*channel.offset = finiteFloat(offset.toNumber());
        }
    }
    // Set once, after the loop, so that the clip goes from the old transform to the complete new
    // one in a single step.
    target->setColorTransform(c);
}

}  // namespace

// The four natives are added to each instance as members of its own. They find their clip through
// the this object, so one function serves whichever Color it is called on.
ASColor::ASColor(PlayerContext* context, Character* target) : ASObject(context) {
    target_ = target;
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"getRGB", colorGetRGB},
                    {"setRGB", colorSetRGB},
                    {"getTransform", colorGetTransform},
                    {"setTransform", colorSetTransform}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        addBuiltinMember(method.name, ASValue::object(function.get()));
    }
    RefPtr<ASCppFunction> constructor(new ASCppFunction(context, colorConstructor));
    setConstructor(constructor.get());
}

// The handle answers null once the clip has gone, and is then let go at the first call that
// notices. Callers must test the answer and should not keep the pointer beyond their own call.
Character* ASColor::target() {
    Character* target = target_.get();
    if (target == nullptr) {
        target_.reset();
    }
    return target;
}

void colorConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    // Exactly one argument is taken; with none or two no Color is made and the result stays as it
    // was.
    if (context == nullptr || argumentCount(call) != 1) {
        return;
    }
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    // Class 1 is what allows the cast to Character below. A clip's path given as text is no
    // object, so it is refused here, not looked up.
    if (object == nullptr || !object->is(1)) {
        return;
    }
    RefPtr<ASColor> color(new ASColor(context, static_cast<Character*>(object)));
    call.result->setObject(color.get());
}

}  // namespace swf
