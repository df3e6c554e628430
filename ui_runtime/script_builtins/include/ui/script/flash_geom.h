// The geometry and colour classes of scripts: Matrix, ColorTransform,
// Point and Transform (the flash.geom package), Color and Selection. A
// Matrix and a ColorTransform store their terms exactly as a display
// object's transform record does, so they are copied to and from clips as
// one block.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/script/function_call.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// Makes a constructed instance of an ActionScript 3 class of the context's
// class registry. The AS3 runtime, which sits above these classes,
// installs it; without it (or without such a class) nothing is made.
using As3InstanceFactory = RefPtr<ASObject> (*)(PlayerContext* context, const char* packageName,
                                                const char* className);
void setAs3InstanceFactory(As3InstanceFactory factory);
// The instance when it answers the class test, else null.
RefPtr<ASObject> makeAs3Instance(PlayerContext* context, const char* packageName,
                                 const char* className, int32_t classId);

// A number made a stored 32-bit term: NaN and anything beyond the float
// range (infinities included) become 0.
float finiteFloat(double value);

// A 2x3 affine matrix (class test 29): x' = a x + b y + tx,
// y' = c x + d y + ty, stored a, b, tx, c, d, ty. Its seven methods are
// members of each instance, hidden from enumeration.
class ASMatrix : public ASObject {
public:
    static constexpr int32_t kClassId = 29;

    explicit ASMatrix(PlayerContext* context);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // "a", "b", "c", "d", "tx", "ty" in any case.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

    Matrix terms;
};

// A new identity Matrix of the context (an instance of the AS3 class in an
// AS3 movie, when the class registry can make one), with the record's
// terms when one is given. Null when none could be made.
RefPtr<ASObject> createMatrix(PlayerContext* context, const Matrix* record);
// The constructor rules: identity, then the first n of a, b, c, d, tx, ty.
void applyMatrixArguments(ASMatrix* matrix, FunctionCall& call);
// The AS2 constructor and the AS3 instance maker and constructor function.
void matrixConstructor(FunctionCall& call);
ASObject* matrixInstanceMaker(PlayerContext* context);
void matrixAs3Constructor(FunctionCall& call);

// Eight colour terms (class test 31), multiply then add for red, green,
// blue and alpha, laid out as a transform record's colour transform.
class ASColorTransform : public ASObject {
public:
    static constexpr int32_t kClassId = 31;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // The eight term names and "rgb" / "color" (any case); "rgb" reads as
    // undefined and sets the three colour offsets with zero multipliers.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

    ColorTransform terms;
};

RefPtr<ASObject> colorTransformFromRecord(PlayerContext* context, const ColorTransform* record);
// Identity, then with 1 to 8 arguments the multipliers and offsets in the
// order red, green, blue, alpha multiply, then the four offsets; more than
// eight arguments leave identity.
void applyColorTransformArguments(ASColorTransform* transform, FunctionCall& call);
void colorTransformConstructor(FunctionCall& call);
ASObject* colorTransformInstanceMaker(PlayerContext* context);
void colorTransformAs3Constructor(FunctionCall& call);

// An AS2 Color bound to one clip (class test 20); its methods change the
// clip's colour transform at once.
class ASColor : public ASObject {
public:
    static constexpr int32_t kClassId = 20;

    ASColor(PlayerContext* context, Character* target);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // The target while it lives; a dead one is forgotten for good.
    Character* target();

private:
    WeakPtr<Character> target_;
};

// Color (target): a Color for exactly one display-object argument, else
// undefined.
void colorConstructor(FunctionCall& call);

// A 2D point (class test 28): "x"/"_x", "y"/"_y" and the read-only
// "length"; "add", "subtract" and "normalize" are members of each point.
class ASPoint : public ASObject {
public:
    static constexpr int32_t kClassId = 28;

    explicit ASPoint(PlayerContext* context);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

    float x = 0;
    float y = 0;
};

// A point of the context (an instance of the AS3 class in an AS3 movie).
RefPtr<ASObject> makePoint(PlayerContext* context, float x, float y);
void pointConstructor(FunctionCall& call);
ASObject* pointInstanceMaker(PlayerContext* context);
void pointAs3Constructor(FunctionCall& call);

// A rectangle of four float edges stored x min, x max, y min, y max
// (class test 63): flash.geom.Rectangle in AS3 movies and the runtime's
// own rectangle object in AS2 ones. "x", "y", "width", "height", "left",
// "top", "right" and "bottom" read and write the edges; writing "x" or "y"
// moves only the left or top edge.
class ASRectangle : public ASObject {
public:
    static constexpr int32_t kClassId = 63;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

    Rect edges;
};

// A new rectangle of the context with all edges 0 (an instance of the AS3
// class in an AS3 movie); null when none could be made.
RefPtr<ASObject> makeRectangle(PlayerContext* context);
ASObject* rectangleInstanceMaker(PlayerContext* context);
// new Rectangle(x, y, width, height): the given values, 0 for the rest.
void rectangleAs3Constructor(FunctionCall& call);
// The Rectangle methods. Every edge counts as inside; a wrong argument
// count or class answers false ("intersection": an all-zero rectangle).
void rectangleContains(FunctionCall& call);
void rectangleContainsPoint(FunctionCall& call);
void rectangleContainsRect(FunctionCall& call);
void rectangleIntersects(FunctionCall& call);
void rectangleIntersection(FunctionCall& call);

// The AS2 global "Selection" (class test 27): "setFocus" (target) sends
// the focus event to the clip the target names.
class ASSelection : public ASObject {
public:
    static constexpr int32_t kClassId = 27;

    explicit ASSelection(PlayerContext* context);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
};

// A display object's matrix and colour transform as script objects (class
// test 30). The members "matrix", "concatenatedMatrix", "colorTransform"
// and "concatenatedColorTransform" are refilled by fill(); assigning a
// Matrix or a ColorTransform to the first and third changes the display
// object, any other value changes nothing.
class ASTransform : public ASObject {
public:
    static constexpr int32_t kClassId = 30;

    ASTransform(PlayerContext* context, Character* target);
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    // Makes new Matrix and ColorTransform members from the display object;
    // a dead display object leaves the members as they were.
    void fill();

private:
    WeakPtr<Character> target_;
};

// flash.geom.Transform (display object): a Transform for exactly one
// display-object argument, else null.
void transformConstructor(FunctionCall& call);
// Installs the display objects' "transform" member (a cached Transform
// refilled on every read).
void installTransformMember();
// The colour transform from the root down to the character.
ColorTransform worldColorTransform(Character* character);

// The AS2 package object "flash" with its member "geom" holding Point,
// Matrix, Transform and ColorTransform, all hidden from enumeration.
RefPtr<ASObject> buildFlashPackage(PlayerContext* context);
// "flash", "Color" and "Selection" on an AS2 global object, and the
// display objects' "transform" member.
void addGeometryGlobals(ASObject* global);

}  // namespace swf
