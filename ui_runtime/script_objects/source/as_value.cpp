/*
 * Holds a script value as a type tag with one payload, and converts it to number, truth, integer,
 * text or type name by switching on that tag. Owned strings sit in counted records shared between
 * copies; interned strings are only pointed at, and objects are held by reference count. Each
 * setter takes hold of its new payload before calling dropRefs, because the release may destroy
 * whatever the new payload came from. The conversions change nothing, and equals builds on them
 * when its operands differ in kind.
 */
#include "ui/script_objects/as_value.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/script/memory.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/number_text.h"

namespace swf {

namespace {

// An owned string value's text. Values never change the text they hold,
// so copies of a value share one record: a script that reads a long string
// from a variable takes a count rather than a copy of megabytes.
struct OwnedString {
    OwnedString() = default;
    OwnedString(const char* bytes, int32_t length) : text(bytes, length) {}

    SwfString text;
    // Starts at 1 for the value that makes the record. The count is a plain integer, so values
    // sharing a record must stay on one thread.
    uint32_t holders = 1;
};
static_assert(offsetof(OwnedString, text) == 0, "a value's string is its record's start");

// Works only on strings made by newString or newStringTaking, where the text is the first field of
// a record. An interned string has no record around it, so passing one here would change memory
// that is not a count.
OwnedString* recordOf(SwfString* s) {
    return reinterpret_cast<OwnedString*>(s);
}

SwfString* newString(const char* text, int32_t length) {
    auto* record = new (swfNew(sizeof(OwnedString))) OwnedString(text, length);
    return &record->text;
}

// Takes the text out of `from` (left empty) when it owns its buffer,
// copies it otherwise.
SwfString* newStringTaking(SwfString& from) {
    auto* record = new (swfNew(sizeof(OwnedString))) OwnedString;
    // A heap string that does not own its buffer must be copied, since its characters may go away
    // with their real owner. Inline and owning strings are swapped with the empty new text, which
    // avoids the copy.
    if (from.isHeap() && (from.flags() & SwfString::kOwnsBuffer) == 0) {
        record->text.assign(from.c_str(), from.length());
    } else {
        record->text.swap(from);
    }
    return &record->text;
}

SwfString* shareString(SwfString* s) {
    ++recordOf(s)->holders;
    return s;
}

void deleteString(SwfString* s) {
    OwnedString* record = recordOf(s);
    if (--record->holders != 0) {
        return;
    }
    // The record was built by placement new in swfNew memory, so its destructor is run by hand and
    // the block goes back with the size it was requested with.
    record->~OwnedString();
    swfFree(record, sizeof(OwnedString));
}

}  // namespace

// Takes a fast integer path when both operands are whole and smaller than 2^53 in size, where a
// double converts to int64_t without loss. Fractions, NaN, huge values and a zero divisor fall
// through to fmod, so 5.5 % 2 gives 1.5 and 5 % 0 gives NaN.
double numberRemainder(double dividend, double divisor) {
    constexpr double kExact = 9007199254740992.0;
    if (dividend > -kExact && dividend < kExact && divisor > -kExact && divisor < kExact) {
        const int64_t a = static_cast<int64_t>(dividend);
        const int64_t b = static_cast<int64_t>(divisor);
        if (static_cast<double>(a) == dividend && static_cast<double>(b) == divisor && b != 0) {
            const int64_t r = a % b;
            // An integer zero has no sign, while fmod keeps the dividend's: -6 % 3 must give -0,
            // not +0.
            return r == 0 ? std::copysign(0.0, dividend) : static_cast<double>(r);
        }
    }
    return std::fmod(dividend, divisor);
}

ASValue& ASValue::assign(const ASValue& other) {
    if (this == &other) {
        return *this;
    }
    // Take the new references before the old ones go: the other value may
    // live inside an object this value releases.
    ASObject* object =
        other.type_ == kObject || other.type_ == kBoundFunction || other.type_ == kProperty
            ? other.object_
            : nullptr;
    if (object) {
        object->addRef();
    }
    if (other.self_) {
        other.self_->addRef();
    }
    // Only an owned string takes a count here. A kSharedString is copied as a bare pointer in the
    // switch below.
    SwfString* copy = other.type_ == kString ? shareString(other.string_) : nullptr;
    dropRefs();
    type_ = other.type_;
    flags_ = other.flags_;
    switch (type_) {
        case kBoolean:
            boolean_ = other.boolean_;
            break;
        case kNumber:
            number_ = other.number_;
            break;
        case kSharedString:
            string_ = other.string_;
            break;
        case kString:
            string_ = copy;
            break;
        case kObject:
        case kBoundFunction:
        case kProperty:
            object_ = object;
            break;
        default:
            break;
    }
    self_ = other.self_;
    return *this;
}

// Leaves the value undefined with no references. The tag and each pointer are cleared before the
// matching release, because dropping an object can run code that reaches this same value again; it
// then finds nothing left to release twice.
void ASValue::dropRefs() {
    const Type type = type_;
    type_ = kUndefined;
    if (type == kString) {
        deleteString(string_);
    } else if ((type == kObject || type == kBoundFunction || type == kProperty) && object_) {
        ASObject* o = object_;
        object_ = nullptr;
        o->dropRef();
    }
    if (self_) {
        ASObject* s = self_;
        self_ = nullptr;
        s->dropRef();
    }
}

// Adds no reference, though dropRefs will later give one up, so the caller must already have taken
// a count on the object for this value. That count also keeps the object alive when the old
// payload is released here.
void ASValue::setObjectOther(ASObject* object) {
    dropRefs();
    type_ = kObject;
    object_ = object;
}

void ASValue::setString(const char* text) {
    // The copy is made before dropRefs because the text may point into the string this value holds
    // now. Null text becomes an empty string.
    SwfString* s = newString(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
    dropRefs();
    type_ = kString;
    string_ = s;
}

void ASValue::setSwfString(const SwfString& text) {
    if (text.isInterned()) {
        dropRefs();
        type_ = kSharedString;
        // The value keeps the address of the caller's interned string without counting it, so that
        // string must outlive the value and its copies.
        string_ = const_cast<SwfString*>(&text);
        return;
    }
    SwfString* s = newString(text.c_str(), text.length());
    dropRefs();
    type_ = kString;
    string_ = s;
}

// Like setSwfString, but may leave the argument empty, as its buffer is moved instead of copied.
// Interned text is shared and stays untouched.
void ASValue::takeSwfString(SwfString& text) {
    if (text.isInterned()) {
        setSwfString(text);
        return;
    }
    SwfString* s = newStringTaking(text);
    dropRefs();
    type_ = kString;
    string_ = s;
}

void ASValue::setBoundFunction(ASObject* function, ASObject* self) {
    if (function) {
        function->addRef();
    }
    if (self) {
        self->addRef();
    }
    dropRefs();
    type_ = kBoundFunction;
    object_ = function;
    self_ = self;
}

void ASValue::setProperty(ASObject* property) {
    if (property) {
        property->addRef();
    }
    dropRefs();
    type_ = kProperty;
    object_ = property;
}

bool ASValue::isFunction() const {
    if (type_ == kBoundFunction) {
        return true;
    }
    return type_ == kObject && object_ != nullptr && object_->is(5);
}

const char* ASValue::getString() const {
    return isString() ? string_->c_str() : "";
}

// Undefined and property values give NaN, and so does a string that is not a number from end to
// end: "12" gives 12, while "12abc" and "" give NaN.
double ASValue::toNumberOther() const {
    switch (type_) {
        case kBoolean:
            return boolean_ ? 1 : 0;
        case kNumber:
            return number_;
        case kSharedString:
        case kString: {
            double v;
            return stringToNumber(string_->c_str(), &v) ? v : swfNaN();
        }
        case kObject:
        case kBoundFunction:
            // The object speaks for itself (a Number object its value, a
            // Date its time); null is no number.
            return object_ != nullptr ? object_->toNumber() : swfNaN();
        default:
            return swfNaN();
    }
}

bool ASValue::toBoolOther() const {
    switch (type_) {
        case kBoolean:
            return boolean_;
        case kNumber:
            // NaN compares unequal to 0, so it is true.
            return number_ != 0;
        case kSharedString:
        case kString:
            // Only the length counts, so "0" and "false" are both true.
            return string_->length() > 0;
        case kObject:
        case kBoundFunction:
            return object_ != nullptr && object_->toBool();
        default:
            return false;
    }
}

// Truncates toward zero and clamps to the 32-bit range: -3.9 gives -3 and 1e10 gives 2147483647.
// NaN is handled first because it would pass both range tests, and casting it or an out-of-range
// double is undefined behaviour.
int32_t ASValue::toInt() const {
    const double v = toNumber();
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

SwfString ASValue::toString() const {
    switch (type_) {
        case kBoolean:
            return SwfString(boolean_ ? "true" : "false");
        case kNumber: {
            if (std::isnan(number_)) {
                return SwfString("NaN");
            }
            // "%.14g" as printf spells it in the C locale, whatever locale
            // the host program set (to_chars with a precision is defined
            // as that format).
            char buffer[50];
            const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, number_,
                                                         std::chars_format::general, 14);
            // to_chars writes no terminating zero, so the length comes from the end pointer. With
            // 14 digits, 0.1 + 0.2 reads "0.3".
            return SwfString(buffer, static_cast<int32_t>(r.ptr - buffer));
        }
        case kSharedString:
        case kString:
            return *string_;
        case kObject:
            return object_ == nullptr ? SwfString("null") : object_->toString();
        case kBoundFunction:
            return functionText(object_);
        default:
            return SwfString("undefined");
    }
}

SwfString functionText(const void* function) {
    char text[50];
    std::snprintf(text, sizeof text, "<function 0x%p>", function);
    return SwfString(text);
}

const char* ASValue::typeOfName() const {
    switch (type_) {
        case kUndefined:
            return "undefined";
        case kBoolean:
            return "boolean";
        case kNumber:
            return "number";
        case kSharedString:
        case kString:
            return "string";
        case kBoundFunction:
            // A bound method has no type name; typeof then gives "".
            return nullptr;
        default:
            return object_ ? object_->typeName() : "null";
    }
}

bool ASValue::equals(const ASValue& a, const ASValue& b) {
    // The rules go by the left operand's kind, so they are not symmetric:
    // true == 2 (the number's truth), but 2 != true (the boolean's number).
    switch (a.type_) {
        case kUndefined:
            // Undefined equals itself and null; the kObject case below gives the same answer with
            // the operands swapped.
            return b.type_ == kUndefined || b.isNull();
        case kBoolean:
            if (b.type_ == kBoolean) {
                return a.boolean_ == b.boolean_;
            }
            if (b.type_ == kNumber) {
                return a.boolean_ == b.toBool();
            }
            // Compared as numbers: true == "1" holds, but true == "true" does not, since "true"
            // converts to NaN.
            return b.isString() && a.toNumber() == b.toNumber();
        case kNumber:
            if (b.type_ == kNumber || b.type_ == kBoolean || b.isString()) {
                return a.number_ == b.toNumber();
            }
            return false;
        case kSharedString:
        case kString:
            if (b.type_ == kBoolean || b.type_ == kNumber) {
                return a.toNumber() == b.toNumber();
            }
            // The pointer test spares the comparison for copies that share a record or an interned
            // string. Otherwise the match is case-sensitive.
            return b.isString() && (a.string_ == b.string_ ||
                                    std::strcmp(a.string_->c_str(), b.string_->c_str()) == 0);
        case kObject:
            if (b.type_ == kObject) {
                return a.object_ == b.object_;
            }
            return b.type_ == kUndefined && a.object_ == nullptr;
        case kBoundFunction:
            // Only the function is compared, not self_, so one function bound to two different
            // objects counts as equal.
            return (b.type_ == kObject || b.type_ == kBoundFunction) && b.object_ == a.object_;
        default:
            return false;
    }
}

}  // namespace swf
