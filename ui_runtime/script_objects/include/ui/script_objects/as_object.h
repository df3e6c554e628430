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
#include "ui/script_objects/player_context.h"

namespace swf {

class PlayerContext;
// The record of one call (defined with the call machinery, ui/script/function_call.h).
struct FunctionCall;
using NativeFunction = void (*)(FunctionCall& call);

// Standard member ids: 0 to 21 are also the clip property numbers of
// GetProperty and SetProperty.
enum StandardMember : int32_t {
    kMemberX = 0,
    kMemberY = 1,
    kMemberXScale = 2,
    kMemberYScale = 3,
    kMemberCurrentFrame = 4,
    kMemberTotalFrames = 5,
    kMemberAlpha = 6,
    kMemberVisible = 7,
    kMemberWidth = 8,
    kMemberHeight = 9,
    kMemberRotation = 10,
    kMemberTarget = 11,
    kMemberFramesLoaded = 12,
    kMemberName = 13,
    kMemberDropTarget = 14,
    kMemberUrl = 15,
    kMemberHighQuality = 16,
    kMemberFocusRect = 17,
    kMemberSoundBufTime = 18,
    kMemberQuality = 19,
    kMemberXMouse = 20,
    kMemberYMouse = 21,
    kMemberParent = 22,
    kMemberRoot = 23,
    kMemberGlobal = 24,
    kMemberLevel0 = 25,
    kMemberThis = 34,
    kMemberTransform = 42,
};

// The id of a standard member name ("_x" 0 ... "_ymouse" 21, "_parent",
// "this" ...), compared without case; -1 for any other name.
int32_t standardMemberId(const SwfString& name);
// The name of a standard member id, null for an id without one.
const char* standardMemberName(int32_t id);

// Finds the built-in method of a value kind (0 object, 1 sprite, 2 number,
// 3 boolean, 4 string, 5-7 function, 8 text field, 9 array) as a function
// value. The built-in library installs it; without it nothing is found.
using BuiltinMethodLookup = bool (*)(int32_t kind, const SwfString& name, ASValue& out);
void setBuiltinMethodLookup(BuiltinMethodLookup lookup);
bool getBuiltinMethod(int32_t kind, const SwfString& name, ASValue& out);

class ASObject : public RefCounted {
public:
    explicit ASObject(PlayerContext* context);
    ~ASObject() override;

    // The player the object was made for; null once the player ended (or
    // for an object made without one). The player owns its objects through
    // its heap, so the object only links to it weakly.
    PlayerContext* context() const { return link_ ? link_->context : nullptr; }

    // The type test: the base answers true for 0 only.
    virtual bool is(int32_t classId) const { return classId == 0; }
    virtual const char* typeName() const { return "object"; }
    virtual bool setStandardMember(int32_t id, const ASValue& value);
    virtual bool getStandardMember(int32_t id, ASValue& out);
    // The built-in methods of kind 0, the own members, then the prototype
    // chain: the constructor link's "prototype" and the super objects that
    // follow from it.
    virtual bool getMemberByName(const SwfString& name, ASValue& out);
    // A member whose flags have the read-only bit is not replaced.
    virtual bool setMemberByName(const SwfString& name, const ASValue& value);
    // Element access by a number key: the key as text, then as a standard
    // member or by name.
    virtual bool getMemberByKey(const ASValue& key, ASValue& out);
    virtual bool setMemberByKey(const ASValue& key, const ASValue& value);
    // Appends the names of the own members not hidden from enumeration.
    virtual void enumerateMembers(SwfArray<ASValue>& out);
    // The object's text for to-string conversions.
    virtual SwfString toString();
    // The call operation of function objects; plain objects do nothing.
    virtual void call(FunctionCall& call);
    // The per-frame step of objects on a root's frame list (interval
    // timers); the base does nothing.
    virtual void advance(float /*seconds*/) {}
    // Copies the own members' values onto another object.
    virtual void copyMembersTo(ASObject* other);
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
    // Makes the member table ready for `count` members without growing.
    void reserveMembers(int32_t count) { members_.resize(count); }
    // Entries the member table holds before it grows (0 before the first).
    int32_t memberCapacity() const { return members_.slots(); }
    // The own member of that name (no built-ins, no prototypes), or null.
    ASValue* findOwnMember(const SwfString& name) { return members_.find(name); }

    // The constructor link (a strong reference to a function object).
    ASObject* getConstructor() const { return constructor_.get(); }
    void setConstructor(ASObject* function) { constructor_ = function; }
    // The super object: for an instance, the object "super" names in its
    // methods; for a prototype made by Extends, the superclass's prototype.
    ASObject* superObject() const { return superObject_.get(); }
    void setSuperObject(ASObject* object) { superObject_ = object; }
    // Makes and stores the object's super object for its constructor: an
    // object whose constructor link is the constructor's super constructor
    // and whose data members are this object's. Null when the constructor
    // has no superclass.
    ASObject* makeSuperObject(ASObject* constructor);
    // The instance a super object speaks for: the object itself, or for a
    // super object its living instance.
    virtual ASObject* instanceForSuper() { return this; }
    // The AS2 instance test: the prototype chain reaches the constructor's
    // "prototype".
    bool instanceOf(ASObject* constructor);

    // ActionScript 3 trait slots, numbered by the class layout: none until
    // the first trait initialisation gives the object its slot count.
    bool hasSlots() const { return !slots_.empty(); }
    int32_t slotCount() const { return slots_.size(); }
    // `count` undefined values (replacing any there were).
    void allocateSlots(int32_t count) {
        slots_.clear();
        slots_.resize(count);
    }
    // The slot's value; null outside the object's slots.
    ASValue* slotAt(int32_t index) {
        return index >= 0 && index < slots_.size() ? &slots_[index] : nullptr;
    }
    // Out of range: false, and `out` is undefined / nothing is stored.
    bool getSlot(int32_t index, ASValue& out) {
        const ASValue* v = slotAt(index);
        out = v ? *v : ASValue();
        return v != nullptr;
    }
    bool setSlot(int32_t index, const ASValue& value) {
        ASValue* v = slotAt(index);
        if (v) {
            *v = value;
        }
        return v != nullptr;
    }

    // The AS3 class of an instance (a class object) and the traits record
    // its methods are found through; none for every other object.
    ASObject* as3Class() const { return as3Class_.get(); }
    void* as3Traits() const { return as3Traits_; }
    void setAs3Class(ASObject* cls, void* traits) {
        as3Class_ = cls;
        as3Traits_ = traits;
    }
    // The static values a class shares with its instances (and its
    // subclasses); only AS3 classes have any. Member lookup consults the
    // object's class after its own members.
    virtual bool findStaticValue(const SwfString& /*name*/, ASValue& /*out*/) { return false; }

    // The collector's mark: the generation in which the object was last
    // reached. An object without a player is never unreached.
    static constexpr int32_t kNeverCollected = 2147483647;
    int32_t generation = kNeverCollected;

    // Drops every reference the object holds (members, links); subclasses
    // drop theirs too.
    virtual void releaseReferences();

    // The collector's two operations. `mark` reaches the object and,
    // through `markReferences`, everything it holds (iteratively: a long
    // chain of objects does not deepen the native stack). Subclasses that
    // hold objects outside their members extend both.
    void mark();
    virtual void markReferences();
    // Drops every reference to an object of this player that was not
    // reached in `generation` (member values become undefined).
    virtual void clearReferences(int32_t generation);

private:
    RefPtr<PlayerLink> link_;

private:
    SwfHash<SwfString, ASValue, SwfStringKeyCaseless> members_;
    SwfArray<ASValue> slots_;
    RefPtr<ASObject> as3Class_;
    void* as3Traits_ = nullptr;
    RefPtr<ASObject> constructor_;
    RefPtr<ASObject> superObject_;
};

// Marking helpers for `markReferences`: each reaches an object (a value's
// object, a bound method's function and this, a property's accessor
// object) unless it was reached in its player's current generation.
void markObject(ASObject* object);
void markValue(const ASValue& value);
// Runs `markReferences` of every object reached and not yet visited.
void drainMarks();
// Whether the object belongs to `context` and was not reached in
// `generation`: such references are what `clearReferences` drops.
bool isUnreached(const ASObject* object, const PlayerContext* context, int32_t generation);
// Makes the value undefined when it holds such an object (for a bound
// method: its function or its this); true when it did.
bool clearIfUnreached(ASValue& value, const PlayerContext* context, int32_t generation);

// The super object of an instance: its method lookups start at the
// superclass's prototype, while its data members are the instance's own
// (reached through a weak link, so the instance and its super object hold
// no cycle).
class ASSuperObject : public ASObject {
public:
    ASSuperObject(PlayerContext* context, ASObject* self) : ASObject(context), self_(self) {}
    // The instance while it lives.
    ASObject* self() { return self_.get(); }
    ASObject* instanceForSuper() override { return self(); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

private:
    WeakPtr<ASObject> self_;
};

// Base of function objects (class test 5).
// Its "prototype" member is made on first use, an empty object.
class ASFunction : public ASObject {
public:
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == 5 || ASObject::is(classId); }
    const char* typeName() const override { return "function"; }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    SwfString toString() override { return SwfString("[type Function]"); }
    // The "prototype" member's object, made when absent.
    ASObject* prototype();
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

    void releaseReferences() override {
        getter.setUndefined();
        setter.setUndefined();
        ASObject::releaseReferences();
    }
    void markReferences() override {
        markValue(getter);
        markValue(setter);
        ASObject::markReferences();
    }
    void clearReferences(int32_t generation) override {
        clearIfUnreached(getter, context(), generation);
        clearIfUnreached(setter, context(), generation);
        ASObject::clearReferences(generation);
    }

    ASValue getter;
    ASValue setter;
};

}  // namespace swf
