// A script value: undefined, boolean, number, string (shared interned, or
// owned, its text shared by the value's copies), object (a strong reference; a null object is AS2's null), function
// with a bound this, or property. Copying a value takes references on the
// objects it holds.
#pragma once

#include <cstdint>

#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class ASObject;

// The text of a function value: "<function 0x...>" with its address.
SwfString functionText(const void* function);

// fmod, with whole numbers of either sign below 2^53 divided as integers:
// the same exact answer (the sign of a zero taken from the dividend) for
// the counters loops divide, without the library call.
double numberRemainder(double dividend, double divisor);

class ASValue {
public:
    enum Type : uint8_t {
        kUndefined = 0,
        kBoolean = 1,
        kNumber = 2,
        kSharedString = 3,  // an interned string, not owned
        kString = 4,        // an owned string
        kObject = 5,
        kBoundFunction = 6,
        kProperty = 7,
    };
    // Member flags carried by stored values.
    static constexpr uint8_t kHidden = 1;
    static constexpr uint8_t kThirdFlag = 2;
    static constexpr uint8_t kReadOnly = 4;

    ASValue() = default;
    ASValue(const ASValue& other) { *this = other; }
    // A moved value leaves the source undefined and takes its references
    // without counting them again: the operand stack and the calls hand
    // values on this way.
    ASValue(ASValue&& other) noexcept
        : type_(other.type_), flags_(other.flags_), self_(other.self_) {
        number_ = other.number_;
        other.type_ = kUndefined;
        other.self_ = nullptr;
    }
    [[gnu::always_inline]] ASValue& operator=(ASValue&& other) noexcept {
        if (this == &other) {
            return *this;
        }
        // The source is emptied before this value lets go of what it held:
        // the source may live inside an object released here.
        const Type type = other.type_;
        const uint8_t flags = other.flags_;
        const double bits = other.number_;
        ASObject* self = other.self_;
        other.type_ = kUndefined;
        other.self_ = nullptr;
        if (!isPlain()) {
            release();
        }
        type_ = type;
        flags_ = flags;
        number_ = bits;
        self_ = self;
        return *this;
    }
    // Values that hold no reference and no owned text are copied as bits;
    // every other copy takes the references it needs.
    ASValue& operator=(const ASValue& other) {
        if (isPlain()) {
            if (other.isPlain()) {
                type_ = other.type_;
                flags_ = other.flags_;
                number_ = other.number_;
                return *this;
            }
            // An object into a value that holds nothing: one reference taken.
            if (other.type_ == kObject && other.self_ == nullptr) {
                return takeObject(other);
            }
        }
        return assign(other);
    }
    [[gnu::always_inline]] ~ASValue() {
        if (!isPlain()) {
            release();
        }
    }

    static ASValue number(double v) {
        ASValue out;
        out.setNumber(v);
        return out;
    }
    static ASValue object(ASObject* o) {
        ASValue out;
        out.setObject(o);
        return out;
    }
    // An interned string, held shared (the string outlives the value).
    static ASValue shared(const SwfString& interned) {
        ASValue out;
        out.type_ = kSharedString;
        out.string_ = const_cast<SwfString*>(&interned);
        return out;
    }
    static ASValue string(const char* text) {
        ASValue out;
        out.setString(text);
        return out;
    }

    Type type() const { return type_; }
    uint8_t flags() const { return flags_; }
    void setFlags(uint8_t flags) { flags_ = flags; }

    // Releases what the value holds; it becomes undefined.
    void dropRefs();
    void setUndefined() {
        if (isPlain()) {
            type_ = kUndefined;
        } else {
            release();
        }
    }
    [[gnu::always_inline]] void setNumber(double v) {
        if (!isPlain()) {
            release();
        }
        type_ = kNumber;
        number_ = v;
    }
    [[gnu::always_inline]] void setBool(bool v) {
        if (!isPlain()) {
            release();
        }
        type_ = kBoolean;
        boolean_ = v;
    }
    // A null object is AS2's null. The common cases, a value that held
    // nothing or one plain object, are inline and skip the general release
    // (the old object goes after the value is whole, as there: its
    // destructor may read the value).
    [[gnu::always_inline]] void setObject(ASObject* object) {
        if (object != nullptr) {
            counted(object)->addRef();
        }
        if (isPlain()) {
            type_ = kObject;
            object_ = object;
            return;
        }
        if (type_ == kObject && self_ == nullptr) {
            ASObject* old = object_;
            object_ = object;
            if (old != nullptr) {
                counted(old)->dropRef();
            }
            return;
        }
        setObjectOther(object);
    }
    void setString(const char* text);
    // An interned string is stored shared (type 3), any other as a copy.
    void setSwfString(const SwfString& text);
    // setSwfString that takes the text of a string that is not interned
    // rather than copying it; `text` is left empty.
    void takeSwfString(SwfString& text);
    void setBoundFunction(ASObject* function, ASObject* self);
    // A getter/setter pair (an ASProperty) stored as a member.
    void setProperty(ASObject* property);

    bool isUndefined() const { return type_ == kUndefined; }
    bool isString() const { return type_ == kSharedString || type_ == kString; }
    bool isNumber() const { return type_ == kNumber; }
    // An object value (the null object included).
    bool isObject() const { return type_ == kObject; }
    bool isNull() const { return type_ == kObject && object_ == nullptr; }
    // The object of an object value, the function of a bound function.
    ASObject* getObject() const {
        return (type_ == kObject || type_ == kBoundFunction) ? object_ : nullptr;
    }
    ASObject* getProperty() const { return type_ == kProperty ? object_ : nullptr; }
    ASObject* boundThis() const { return type_ == kBoundFunction ? self_ : nullptr; }
    double getNumber() const { return type_ == kNumber ? number_ : 0; }
    bool getBool() const { return type_ == kBoolean && boolean_; }

    // A bound function, or an object that answers is(5).
    bool isFunction() const;
    // The characters of a string value; empty for any other type.
    const char* getString() const;
    // The interned string of a shared string value (alive as long as its
    // context), else null.
    const SwfString* sharedString() const { return type_ == kSharedString ? string_ : nullptr; }
    // The string of a string value, shared or owned (alive as long as the
    // value holds it), else null.
    const SwfString* stringValue() const { return isString() ? string_ : nullptr; }
    // undefined NaN, booleans 0 or 1, strings through stringToNumber (NaN
    // when they are not numbers), objects by their own toNumber (null NaN).
    double toNumber() const { return type_ == kNumber ? number_ : toNumberOther(); }
    // Numbers are true unless 0 (NaN is true), strings unless empty,
    // objects by their own toBool (null false).
    bool toBool() const {
        switch (type_) {
            case kBoolean:
                return boolean_;
            case kNumber:
                // NaN compares unequal to 0, so it is true.
                return number_ != 0;
            default:
                return toBoolOther();
        }
    }
    // Truncated toward zero to 32 bits; NaN gives 0.
    int32_t toInt() const;
    // The value's text ("%.14g" numbers, "NaN", "true", "undefined", "null",
    // "[object Object]"...).
    SwfString toString() const;
    // "undefined", "string", "boolean", "number", "null", or the object's
    // own type name; null for a bound method, which has none.
    const char* typeOfName() const;
    // The loose equality of scripts, by the left operand's kind: undefined
    // equals undefined and null (both ways); a boolean equals a number when
    // it equals the number's truth, a number equals a boolean or string
    // with its number (so true == 2 but 2 != true); strings by their
    // characters or against numbers and booleans by number; objects by
    // identity; a bound method equals a value holding its function.
    static bool equals(const ASValue& a, const ASValue& b);

private:
    // Only a bound function holds a bound this (every other kind is set
    // after dropRefs, which clears it), so the type alone tells.
    bool isPlain() const { return type_ <= kSharedString; }
    double toNumberOther() const;
    bool toBoolOther() const;
    ASValue& assign(const ASValue& other);
    // setObject for a value of another kind, the object's reference taken.
    void setObjectOther(ASObject* object);
    // An object's counts sit in its one base, RefCounted, at the object's
    // start (ASObject derives from it alone, first): a value takes and
    // drops object references inline, without ASObject's definition.
    static RefCounted* counted(ASObject* object) { return reinterpret_cast<RefCounted*>(object); }
    // An object into a value that holds nothing: one reference taken.
    ASValue& takeObject(const ASValue& other) {
        if (other.object_ != nullptr) {
            counted(other.object_)->addRef();
        }
        type_ = kObject;
        flags_ = other.flags_;
        object_ = other.object_;
        return *this;
    }
    // What a value that is not plain lets go of: an object inline (the
    // value is undefined before the object may go: its destructor may
    // read the value), anything else through dropRefs.
    [[gnu::always_inline]] void release() {
        if (type_ == kObject) {
            ASObject* object = object_;
            type_ = kUndefined;
            object_ = nullptr;
            if (object != nullptr) {
                counted(object)->dropRef();
            }
            return;
        }
        dropRefs();
    }

    Type type_ = kUndefined;
    uint8_t flags_ = 0;
    union {
        bool boolean_;
        double number_ = 0;
        SwfString* string_;
        ASObject* object_;
    };
    ASObject* self_ = nullptr;  // the bound this of type 6
};

}  // namespace swf
