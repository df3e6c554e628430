// flash.geom.Matrix: six single-precision terms in the transform record's
// order, the products computed in single precision as the renderer does.
#include <cmath>
#include <limits>

#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// Narrows to float, turning whatever a finite float cannot hold into 0: 1e39, an infinity and NaN
// all give 0. The range is tested before the cast because converting an out-of-range double to
// float is undefined in C++.
float finiteFloat(double value) {
    const double kMax = std::numeric_limits<float>::max();
    if (!(value >= -kMax && value <= kMax)) {
        return 0;  // NaN fails both comparisons
    }
    return static_cast<float>(value);
}

namespace {

// The terms by member name, in the order names are compared.
float* matrixMatrixTerm(Matrix& m, const SwfString& name) {
    struct Term {
        const char* name;
        float Matrix::*term;
    };
    static const Term kTerms[] = {{"a", &Matrix::m00}, {"b", &Matrix::m01},  {"c", &Matrix::m10},
                                  {"d", &Matrix::m11}, {"tx", &Matrix::m02}, {"ty", &Matrix::m12}};
    for (const Term& t : kTerms) {
        if (swfStricmp(name.c_str(), t.name) == 0) {
            return &(m.*t.term);
        }
    }
    return nullptr;
}

// Checks the class id before the cast; the methods below do nothing when this gives nullptr.
ASMatrix* matrixOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(ASMatrix::kClassId)) ? static_cast<ASMatrix*>(self)
                                                             : nullptr;
}

// M <- P * M: the new matrix maps a point through M first, then through P.
Matrix matrixProduct(const Matrix& p, const Matrix& m) {
    Matrix out;
    out.m00 = finiteFloat(p.m00 * m.m00 + p.m01 * m.m10);
    out.m01 = finiteFloat(p.m00 * m.m01 + p.m01 * m.m11);
    out.m02 = finiteFloat(p.m02 + p.m00 * m.m02 + p.m01 * m.m12);
    out.m10 = finiteFloat(p.m10 * m.m00 + p.m11 * m.m10);
    out.m11 = finiteFloat(p.m10 * m.m01 + p.m11 * m.m11);
    out.m12 = finiteFloat(p.m12 + p.m10 * m.m02 + p.m11 * m.m12);
    return out;
}

void matrixTranslate(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr || argumentCount(call) < 2) {
        return;
    }
    // Only the translation is filled in here; the rest relies on a default Matrix being the
    // identity, as the rotation and scale below also do.
    Matrix t;
    t.m02 = finiteFloat(call.arg(0).toNumber());
    t.m12 = finiteFloat(call.arg(1).toNumber());
    self->terms = matrixProduct(t, self->terms);
}

void matrixRotate(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr || argumentCount(call) < 1) {
        return;
    }
    // The angle is in radians. A quarter turn gives s = 1 and c close to 0, which sends the point
    // (1, 0) to about (0, 1). With a NaN angle, finiteFloat makes all four rotation terms 0, and
    // the product then loses the old translation too.
    const float angle = static_cast<float>(call.arg(0).toNumber());
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    Matrix r;
    r.m00 = finiteFloat(c);
    r.m01 = finiteFloat(-s);
    r.m10 = finiteFloat(s);
    r.m11 = finiteFloat(c);
    self->terms = matrixProduct(r, self->terms);
}

void matrixScale(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr || argumentCount(call) < 2) {
        return;
    }
    Matrix s;
    s.m00 = static_cast<float>(call.arg(0).toNumber());
    s.m11 = static_cast<float>(call.arg(1).toNumber());
    self->terms = matrixProduct(s, self->terms);
}

void matrixConcat(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr || argumentCount(call) < 1) {
        return;
    }
    // The argument must be a matrix object before its terms can be read; anything else leaves this
    // matrix as it was.
    ASObject* other = call.arg(0).getObject();
    if (other == nullptr || !other->is(ASMatrix::kClassId)) {
        return;
    }
    self->terms = matrixProduct(static_cast<ASMatrix*>(other)->terms, self->terms);
}

void matrixClone(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr) {
        return;
    }
    // The terms are copied into the new object, so later changes to either matrix do not reach the
    // other.
    RefPtr<ASObject> copy = createMatrix(call.environment->context(), &self->terms);
    call.result->setObject(copy.get());
}

// Replaces the matrix with its inverse. With m00 = 2, m11 = 4, m02 = 6, m12 = 8 and the other
// terms 0, det is 8 and r is 0.125, giving m00 = 0.5, m11 = 0.25, m02 = -3 and m12 = -2. The point
// (1, 1), which went to (8, 12), comes back to (1, 1).
void matrixInvert(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr) {
        return;
    }
    const Matrix m = self->terms;
    const float det = m.m00 * m.m11 - m.m01 * m.m10;
    Matrix out;
    // A matrix that flattens the plane has no inverse; dividing by det would fail, so only the
    // translation is reversed and the other terms stay at their defaults.
    if (det == 0) {
        out.m02 = finiteFloat(-m.m02);
        out.m12 = finiteFloat(-m.m12);
    } else {
        const float r = 1.0f / det;
        out.m00 = finiteFloat(m.m11 * r);
        out.m01 = finiteFloat(-m.m01 * r);
        out.m10 = finiteFloat(-m.m10 * r);
        out.m11 = finiteFloat(m.m00 * r);
        // The translation uses the inverted terms just stored in out, so these two lines must
        // follow the four above.
        out.m02 = finiteFloat(-(out.m00 * m.m02 + out.m01 * m.m12));
        out.m12 = finiteFloat(-(out.m10 * m.m02 + out.m11 * m.m12));
    }
    self->terms = out;
}

void matrixTransformPoint(FunctionCall& call) {
    ASMatrix* self = matrixOf(call);
    if (self == nullptr || argumentCount(call) < 1) {
        return;
    }
    ASObject* object = call.arg(0).getObject();
    if (object == nullptr || !object->is(ASPoint::kClassId)) {
        return;
    }
    // The argument is only read; the mapped position goes back to the script as a new point.
    const ASPoint* p = static_cast<ASPoint*>(object);
    const Matrix& m = self->terms;
    const float x = m.m02 + (m.m00 * p->x + m.m01 * p->y);
    const float y = m.m12 + (m.m10 * p->x + m.m11 * p->y);
    RefPtr<ASObject> point = makePoint(call.environment->context(), x, y);
    call.result->setObject(point.get());
}

}  // namespace

ASMatrix::ASMatrix(PlayerContext* context) : ASObject(context) {
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"translate", matrixTranslate},
                    {"rotate", matrixRotate},
                    {"scale", matrixScale},
                    {"concat", matrixConcat},
                    {"clone", matrixClone},
                    {"invert", matrixInvert},
                    {"transformPoint", matrixTransformPoint}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        addBuiltinMember(method.name, ASValue::object(function.get()));
    }
}

// The six terms live in the terms field, not among the object's members, so they are tried first
// and other names fall through to ASObject.
bool ASMatrix::getMemberByName(const SwfString& name, ASValue& out) {
    if (float* term = matrixMatrixTerm(terms, name)) {
        out.setNumber(*term);
        return true;
    }
    return ASObject::getMemberByName(name, out);
}

// Writes follow the same order as reads, so a term name never creates an ordinary member that
// getMemberByName would hide. Setting a term to Infinity reads back as 0.
bool ASMatrix::setMemberByName(const SwfString& name, const ASValue& value) {
    if (float* term = matrixMatrixTerm(terms, name)) {
        *term = finiteFloat(value.toNumber());
        return true;
    }
    return ASObject::setMemberByName(name, value);
}

// Makes a matrix of the kind the context's script version needs and copies the record into it. A
// null record keeps the terms the new object starts with; a null context gives an empty RefPtr,
// which callers must expect.
RefPtr<ASObject> createMatrix(PlayerContext* context, const Matrix* record) {
    if (context == nullptr) {
        return RefPtr<ASObject>();
    }
    RefPtr<ASObject> made =
        context->isAs3 ? makeAs3Instance(context, "flash.geom", "Matrix", ASMatrix::kClassId)
                       : RefPtr<ASObject>(new ASMatrix(context));
    if (made && record != nullptr) {
        static_cast<ASMatrix*>(made.get())->terms = *record;
    }
    return made;
}

// Starts from a default Matrix, so terms without an argument do not keep old values: three
// arguments set m00, m01 and m10 only. Arguments past the sixth are ignored. The matrix must not
// be null.
void applyMatrixArguments(ASMatrix* matrix, FunctionCall& call) {
    matrix->terms = Matrix();
    float* order[] = {&matrix->terms.m00, &matrix->terms.m01, &matrix->terms.m10,
                      &matrix->terms.m11, &matrix->terms.m02, &matrix->terms.m12};
    const int32_t n = argumentCount(call) < 6 ? argumentCount(call) : 6;
    for (int32_t i = 0; i < n; ++i) {
        *order[i] = finiteFloat(call.arg(i).toNumber());
    }
}

// Creates the object itself and hands it back as both receiver and result, whereas
// matrixAs3Constructor fills in a receiver that already exists.
void matrixConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASMatrix> matrix(new ASMatrix(context));
    applyMatrixArguments(matrix.get(), call);
    call.thisObject = matrix.get();
    call.result->setObject(matrix.get());
}

// Returns a bare pointer without taking a reference, so the caller has to take ownership.
ASObject* matrixInstanceMaker(PlayerContext* context) {
    return new ASMatrix(context);
}

void matrixAs3Constructor(FunctionCall& call) {
    if (ASMatrix* matrix = matrixOf(call)) {
        applyMatrixArguments(matrix, call);
    }
}

}  // namespace swf
