#include "ui/script_objects/as_object.h"

#include "ui/script_objects/player_context.h"

namespace swf {

int32_t standardMemberId(const SwfString&) {
    return -1;
}

ASObject::ASObject(PlayerContext* context) : context_(context) {
    if (context) {
        generation = context->generation();
    }
}

ASObject::~ASObject() {
    // Member values release their objects here, before the context link goes.
    members_.resize(0);
}

bool ASObject::setStandardMember(int32_t, const ASValue&) {
    return false;
}

bool ASObject::getStandardMember(int32_t, ASValue&) {
    return false;
}

bool ASObject::getMemberByName(const SwfString& name, ASValue& out) {
    const ASValue* v = members_.find(name);
    if (v == nullptr) {
        return false;
    }
    const uint8_t flags = out.flags();
    out = *v;
    out.setFlags(flags);
    return true;
}

bool ASObject::setMemberByName(const SwfString& name, const ASValue& value) {
    ASValue* v = members_.find(name);
    if (v != nullptr) {
        if (v->flags() & ASValue::kReadOnly) {
            return false;
        }
        const uint8_t flags = v->flags();
        *v = value;
        v->setFlags(flags);
        return true;
    }
    ASValue stored = value;
    stored.setFlags(0);
    members_.insert(name, stored);
    return true;
}

void ASObject::call(FunctionCall&) {}

void ASObject::copyMembersTo(ASObject* other) {
    if (other == nullptr || other == this) {
        return;
    }
    // A snapshot: the target's setters may run scripts.
    SwfArray<SwfString> names;
    SwfArray<ASValue> values;
    members_.forEach([&](const SwfString& name, ASValue& value) {
        names.push_back(name);
        values.push_back(value);
    });
    for (int32_t i = 0; i < names.size(); ++i) {
        other->setMember(other->getTraitNameId(names[i]), names[i], values[i]);
    }
}

bool ASObject::getMember(int32_t, const SwfString& name, ASValue& out) {
    const int32_t id = standardMemberId(name);
    if (id != -1 && getStandardMember(id, out)) {
        return true;
    }
    return getMemberByName(name, out);
}

bool ASObject::setMember(int32_t, const SwfString& name, const ASValue& value) {
    const int32_t id = standardMemberId(name);
    if (id != -1 && setStandardMember(id, value)) {
        return true;
    }
    return setMemberByName(name, value);
}

int32_t ASObject::getTraitNameId(const SwfString&) const {
    return -1;
}

void ASObject::addBuiltinMember(const SwfString& name, const ASValue& value) {
    ASValue stored = value;
    stored.setFlags(ASValue::kHidden);
    const int32_t id = standardMemberId(name);
    if (id != -1 && setStandardMember(id, stored)) {
        return;
    }
    ASValue* v = members_.find(name);
    if (v) {
        *v = stored;
    } else {
        members_.insert(name, stored);
    }
}

void ASCppFunction::call(FunctionCall& call) {
    native_(call);
}

}  // namespace swf
