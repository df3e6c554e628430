#include "ui/script_objects/as_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/script/memory.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/number_text.h"

namespace swf {

namespace {

SwfString* newString(const char* text, int32_t length) {
    return new (swfNew(sizeof(SwfString))) SwfString(text, length);
}

void deleteString(SwfString* s) {
    s->~SwfString();
    swfFree(s, sizeof(SwfString));
}

}  // namespace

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
    SwfString* copy = other.type_ == kString
                          ? newString(other.string_->c_str(), other.string_->length())
                          : nullptr;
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

void ASValue::setNumber(double v) {
    dropRefs();
    type_ = kNumber;
    number_ = v;
}

void ASValue::setBool(bool v) {
    dropRefs();
    type_ = kBoolean;
    boolean_ = v;
}

void ASValue::setObject(ASObject* object) {
    if (object) {
        object->addRef();
    }
    dropRefs();
    type_ = kObject;
    object_ = object;
}

void ASValue::setString(const char* text) {
    SwfString* s = newString(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
    dropRefs();
    type_ = kString;
    string_ = s;
}

void ASValue::setSwfString(const SwfString& text) {
    if (text.isInterned()) {
        dropRefs();
        type_ = kSharedString;
        string_ = const_cast<SwfString*>(&text);
        return;
    }
    SwfString* s = newString(text.c_str(), text.length());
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

double ASValue::toNumber() const {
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
        default:
            return swfNaN();
    }
}

bool ASValue::toBool() const {
    switch (type_) {
        case kBoolean:
            return boolean_;
        case kNumber:
            return number_ != 0 && !std::isnan(number_);
        case kSharedString:
        case kString:
            return string_->length() > 0;
        case kObject:
        case kBoundFunction:
            return object_ != nullptr;
        default:
            return false;
    }
}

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
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%.14g", number_);
            return SwfString(buffer);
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
            return "function";
        default:
            return object_ ? object_->typeName() : "null";
    }
}

bool ASValue::equals(const ASValue& a, const ASValue& b) {
    const auto isUndefinedOrNull = [](const ASValue& v) { return v.isUndefined() || v.isNull(); };
    if (a.isUndefined() || b.isUndefined()) {
        return isUndefinedOrNull(a) && isUndefinedOrNull(b);
    }
    if (a.isNumber() || b.isNumber()) {
        const ASValue& number = a.isNumber() ? a : b;
        const ASValue& other = a.isNumber() ? b : a;
        if (other.isNumber() || other.isString()) {
            return number.number_ == other.toNumber();
        }
        if (other.type_ == kBoolean) {
            return (number.number_ != 0 && !std::isnan(number.number_)) == other.boolean_;
        }
        return false;
    }
    if (a.isString() && b.isString()) {
        return std::strcmp(a.string_->c_str(), b.string_->c_str()) == 0;
    }
    if (a.type_ == kBoolean && b.type_ == kBoolean) {
        return a.boolean_ == b.boolean_;
    }
    const bool aObject = a.type_ == kObject || a.type_ == kBoundFunction;
    const bool bObject = b.type_ == kObject || b.type_ == kBoundFunction;
    return aObject && bObject && a.object_ == b.object_ && a.self_ == b.self_;
}

}  // namespace swf
