// The script-object base: a reference-counted object of a movie's context
// with its member table (names hashed case-folded, compared without case),
// and the function objects. Display objects, built-in classes and script
// functions derive from it.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class PlayerContext;
// The record of one call (defined with the call machinery, ui/script/function_call.h).
struct FunctionCall;
using NativeFunction = void (*)(FunctionCall& call);

// The id of a standard member name ("_x" ...), -1 for any other name. No
// standard members exist yet: every name is stored by name.
int32_t standardMemberId(const SwfString& name);

class ASObject : public RefCounted {
public:
    explicit ASObject(PlayerContext* context);
    ~ASObject() override;

    PlayerContext* context() const { return context_.get(); }

    // The type test: the base answers true for 0 only.
    virtual bool is(int32_t classId) const { return classId == 0; }
    virtual const char* typeName() const { return "object"; }
    virtual bool setStandardMember(int32_t id, const ASValue& value);
    virtual bool getStandardMember(int32_t id, ASValue& out);
    virtual bool getMemberByName(const SwfString& name, ASValue& out);
    // A member whose flags have the read-only bit is not replaced.
    virtual bool setMemberByName(const SwfString& name, const ASValue& value);
    // The call operation of function objects; plain objects do nothing.
    virtual void call(FunctionCall& call);
    // The per-frame step of objects on a root's frame list (interval
    // timers); the base does nothing.
    virtual void advance(float /*seconds*/) {}
    // Copies the own members (values and flags) onto another object.
    virtual void copyMembersTo(ASObject* other);
    // The own member of that name (any case), or null; its flags byte may be
    // changed in place.
    ASValue* findOwnMember(const SwfString& name) { return members_.find(name); }
    // Calls f(name, value) for every own member; f must not add or remove
    // members.
    template <class F>
    void forEachOwnMember(F&& f) {
        members_.forEach([&f](const SwfString& name, ASValue& value) { f(name, value); });
    }

    // The standard member when the name has an id, else by name (AS3 trait
    // slots come with the AS3 layout; AS2 objects have no trait ids).
    bool getMember(int32_t traitNameId, const SwfString& name, ASValue& out);
    bool setMember(int32_t traitNameId, const SwfString& name, const ASValue& value);
    int32_t getTraitNameId(const SwfString& name) const;
    // Stored hidden from enumeration.
    void addBuiltinMember(const SwfString& name, const ASValue& value);
    int32_t memberCount() const { return members_.count(); }

    // The constructor link (a strong reference to a function object).
    ASObject* getConstructor() const { return constructor_.get(); }
    void setConstructor(ASObject* function) { constructor_ = function; }

    uint32_t generation = 0;

protected:
    RefPtr<PlayerContext> context_;

private:
    SwfHash<SwfString, ASValue, SwfStringKeyCaseless> members_;
    RefPtr<ASObject> constructor_;
};

// Base of function objects (class test 5).
class ASFunction : public ASObject {
public:
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == 5 || ASObject::is(classId); }
    const char* typeName() const override { return "function"; }
};

// A function object that runs a native function (class tests 5 and 6).
class ASCppFunction : public ASFunction {
public:
    ASCppFunction(PlayerContext* context, NativeFunction native)
        : ASFunction(context), native_(native) {}
    bool is(int32_t classId) const override { return classId == 6 || ASFunction::is(classId); }
    void call(FunctionCall& call) override;

private:
    NativeFunction native_;
};

// A member with a getter and a setter (stored in a property value, type 7).
// The two values are kept as given, unconverted.
class ASProperty : public ASObject {
public:
    ASProperty(PlayerContext* context, const ASValue& getter, const ASValue& setter)
        : ASObject(context), getter(getter), setter(setter) {}

    ASValue getter;
    ASValue setter;
};

}  // namespace swf
