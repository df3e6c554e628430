// The actions that reach variables, object members, calls, construction and
// function definitions.
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "interpreter_run.h"
#include "ui/display/character.h"
#include "ui/display/sprite.h"
#include "ui/script/function_call.h"
#include "ui/script/host.h"
#include "ui/script/script_function.h"
#include "ui/script/script_memory.h"
#include "ui/script_objects/member_sites.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace interpreter {

namespace {

ASValue nullValue() {
    ASValue v;
    v.setObject(nullptr);
    return v;
}

// The method table of a plain value's kind: 2 number, 3 boolean, 4 string.
int32_t valueKind(const ASValue& value) {
    if (value.isNumber()) {
        return 2;
    }
    if (value.type() == ASValue::kBoolean) {
        return 3;
    }
    if (value.isString()) {
        return 4;
    }
    return -1;
}

// Runs a property's getter with `self` as this.
void readProperty(ASEnvironment* env, const ASValue& self, ASValue& inout) {
    RefPtr<ASObject> property(inout.getProperty());
    ASValue getter = static_cast<ASProperty*>(property.get())->getter;
    inout = call_method(getter, env, self, 0, env->stack.size() - 1, "__get__");
}

// A member of any value: an object's member (standard id first, then by
// name, a getter run), or the built-in method of a plain value's kind.
bool valueMember(ASEnvironment* env, const ASValue& value, const SwfString& name, ASValue& out) {
    if (ASObject* object = value.getObject(); object != nullptr && value.isObject()) {
        return env->getMember(object, name, out);
    }
    const int32_t kind = valueKind(value);
    if (kind < 0 || !getBuiltinMethod(kind, name, out)) {
        return false;
    }
    if (out.type() == ASValue::kProperty) {
        readProperty(env, value, out);
    }
    return true;
}

PlayerContext* contextOf(ASEnvironment* env) {
    return env->context();
}

// The AS2 instance test of any value against a constructor: plain values
// match their own class and Object; objects what their prototype chain
// reaches (and Object).
bool instanceOfValue(ASEnvironment* env, const ASValue& value, ASObject* constructor) {
    if (constructor == nullptr || !constructor->is(5)) {
        return false;
    }
    PlayerContext* context = contextOf(env);
    ASObject* global = context ? context->globalObject() : nullptr;
    const auto isGlobal = [&](const char* name) {
        ASValue v;
        return global != nullptr && global->getMember(-1, name, v) && v.getObject() == constructor;
    };
    if (value.isObject() && value.getObject() != nullptr) {
        return value.getObject()->instanceOf(constructor) || isGlobal("Object");
    }
    const int32_t kind = valueKind(value);
    if (kind < 0) {
        return false;
    }
    const char* own = kind == 2 ? "Number" : kind == 3 ? "Boolean" : "String";
    return isGlobal(own) || isGlobal("Object");
}

}  // namespace

inline bool Run::getRememberedMember() {
    if (stack_.size() < 2) {
        return false;
    }
    ASObject* object = second().isObject() ? second().getObject() : nullptr;
    const ASValue* member =
        MemberSites::find(buffer_.data(), pc_, MemberSites::kRead, object, top().sharedString());
    if (member == nullptr) {
        return false;
    }
    // A read hands out the value without the member's flags; the copy is
    // made before the object's reference on the stack goes.
    ASValue value = *member;
    value.setFlags(0);
    second() = std::move(value);
    popTop();
    return true;
}

namespace {

// A clip of the plain movie-clip class: its variable read by a name that
// is no standard member asks registry 0, then its own members (then its
// children and the clip methods, which an own member hides).
bool isPlainClip(const Character* target) {
    return target != nullptr && typeid(*target) == typeid(sprite);
}

// Whether a local of that name lives in any call's frame, as
// findLocal(name, true) >= 0 tells, without a call: the frames of most calls
// hold their barrier alone, passed over at once.
bool anyLocalNamed(const ASEnvironment& env, const SwfString& name) {
    for (const LocalFrame& local : env.localFrames) {
        if (!local.name.empty() &&
            (&local.name == &name || std::strcmp(local.name.c_str(), name.c_str()) == 0)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool Run::getRememberedVariable(const SwfString& name, ASValue& out) {
    // No with-object and no local may answer before the target.
    if (!withStack.empty() || !name.isInterned()) {
        return false;
    }
    Character* target = env_->getTarget();
    if (!isPlainClip(target)) {
        return false;
    }
    const ASValue* member =
        MemberSites::findOwn(buffer_.data(), pc_, MemberSites::kVariableRead, target, &name);
    if (member == nullptr || anyLocalNamed(*env_, name)) {
        return false;
    }
    out = *member;
    out.setFlags(0);
    return true;
}

void Run::rememberVariable(const SwfString& name) {
    // Remembered only when nothing before the clip's own table could have
    // answered: the site is then trusted while that stays so.
    if (!withStack.empty() || !name.isInterned()) {
        return;
    }
    Character* target = env_->getTarget();
    if (!isPlainClip(target) || env_->findLocal(name, true) >= 0 ||
        swfStricmp(name.c_str(), "super") == 0 || standardMemberId(name) != -1) {
        return;
    }
    MemberSites::rememberOwn(buffer_.data(), pc_, MemberSites::kVariableRead, target, name);
}

inline bool Run::setRememberedMember() {
    if (stack_.size() < 3) {
        return false;
    }
    ASObject* object = third().isObject() ? third().getObject() : nullptr;
    ASValue* member = MemberSites::find(buffer_.data(), pc_, MemberSites::kWrite, object,
                                        second().sharedString());
    if (member == nullptr) {
        return false;
    }
    *member = top();
    if (top().isUndefined()) {
        member->setFlags(0);
    }
    pop(3);
    return true;
}

bool Run::objectAction(uint8_t code) {
    switch (code) {
        case 0x1C: {  // GetVariable
            need(1);
            SwfString scratch;
            const SwfString& name = nameOf(top(), scratch);
            top() = variable(name);
            return true;
        }
        case 0x1D: {  // SetVariable
            need(2);
            SwfString scratch;
            const SwfString& name = nameOf(second(), scratch);
            const ASValue value = top();
            env_->setVariable(name, value, &withStack);
            pop(2);
            return true;
        }
        case 0x3C: {  // DefineLocal
            need(2);
            const SwfString name(second().getString());
            const ASValue value = top();
            env_->setLocal(name, value);
            pop(2);
            return true;
        }
        case 0x41: {  // DefineLocal2
            need(1);
            env_->declareLocal(SwfString(top().getString()));
            pop(1);
            return true;
        }
        case 0x3A: {  // Delete: the member stays, undefined
            need(2);
            const SwfString name(top().getString());
            RefPtr<ASObject> object(second().isObject() ? second().getObject() : nullptr);
            pop(1);
            ASValue existing;
            const bool found = object && object->getMember(-1, name, existing);
            if (found) {
                object->setMember(-1, name, ASValue());
            }
            top().setBool(found);
            return true;
        }
        case 0x3B: {  // Delete2
            need(1);
            const SwfString name(top().getString());
            bool deleted = false;
            if (!env_->getVariableRaw(name, &withStack).isUndefined()) {
                const int32_t local = env_->findLocal(name, true);
                ASValue existing;
                if (local >= 0) {
                    env_->localFrames[local].value.setUndefined();
                    deleted = true;
                } else if (env_->getTargetMember(name, existing)) {
                    env_->getTarget()->setMember(-1, name, ASValue());
                    deleted = true;
                }
            }
            top().setBool(deleted);
            return true;
        }
        case 0x22: {  // GetProperty
            need(2);
            const int32_t number = top().toInt();
            RefPtr<Character> clip(env_->findTarget(second()));
            ASValue out;
            if (clip) {
                out = getPropertyByNumber(clip.get(), number);
            }
            second() = out;
            pop(1);
            return true;
        }
        case 0x23: {  // SetProperty
            need(3);
            RefPtr<Character> clip(env_->findTarget(third()));
            if (clip) {
                const ASValue value = top();
                setPropertyByNumber(clip.get(), second().toInt(), value);
            }
            pop(3);
            return true;
        }
        case 0x4E:
            getMember();
            return true;
        case 0x4F:
            setMember();
            return true;
        case 0x42:
            initArray();
            return true;
        case 0x43:
            initObject();
            return true;
        case 0x46: {  // Enumerate
            need(1);
            const SwfString name(top().getString());
            const ASValue value = env_->getVariable(name, &withStack);
            pop(1);
            enumerate(value);
            return true;
        }
        case 0x55: {  // Enumerate2
            need(1);
            const ASValue value = top();
            pop(1);
            enumerate(value);
            return true;
        }
        case 0x54: {  // InstanceOf
            need(2);
            RefPtr<ASObject> constructor(top().getObject());
            const bool is = instanceOfValue(env_, second(), constructor.get());
            second().setBool(is);
            pop(1);
            return true;
        }
        case 0x2B: {  // CastOp
            need(2);
            RefPtr<ASObject> object(top().isObject() ? top().getObject() : nullptr);
            RefPtr<ASObject> constructor(second().getObject());
            pop(1);
            if (object && instanceOfValue(env_, ASValue::object(object.get()), constructor.get())) {
                top().setObject(object.get());
            } else {
                top().setObject(nullptr);
            }
            return true;
        }
        case 0x69:
            extends();
            return true;
        case 0x3D:
            callFunction();
            return true;
        case 0x52:
            callMethod();
            return true;
        case 0x40:
            newObject();
            return true;
        case 0x53:
            newMethod();
            return true;
        default:
            return false;
    }
}

void Run::getMember() {
    if (getRememberedMember()) {
        return;
    }
    need(2);
    const ASValue objectValue = second();  // keeps the object alive for the step
    ASObject* object = objectValue.isObject() ? objectValue.getObject() : nullptr;
    if (object != nullptr) {
        second().setUndefined();
        ASValue result;
        bool found;
        if (top().isNumber() && !std::isnan(top().getNumber())) {
            const ASValue key = top();
            found = object->getMemberByKey(key, result);
            if (found && result.type() == ASValue::kProperty) {
                readProperty(env_, objectValue, result);
            }
        } else {
            SwfString scratch;
            const SwfString& name =
                top().isString() ? nameOf(top(), scratch) : (scratch = top().toString());
            // Remembered before the read, which may run a getter that
            // changes the object; the slot is checked again on every use.
            MemberSites::remember(buffer_.data(), pc_, MemberSites::kRead, object, name);
            found = env_->getMember(object, name, result);
        }
        if (!found) {
            ASValue resolve;
            if (env_->getMember(object, "__resolve", resolve) && resolve.isFunction()) {
                // The member name is the one argument, still on the stack.
                result = call_method(resolve, env_, objectValue, 1, stack_.size() - 1, "__resolve");
            }
        }
        second() = result;
    } else {
        ASValue result;
        valueMember(env_, objectValue, SwfString(top().getString()), result);
        second() = result;
    }
    pop(1);
}

void Run::setMember() {
    if (setRememberedMember()) {
        return;
    }
    need(3);
    const ASValue objectValue = third();
    ASObject* object = objectValue.isObject() ? objectValue.getObject() : nullptr;
    if (object != nullptr) {
        const ASValue value = top();
        const ASValue& name = second();
        if (name.isNumber() && !std::isnan(name.getNumber())) {
            const ASValue key = name;
            object->setMemberByKey(key, value);
        } else if (name.isString()) {
            SwfString scratch;
            const SwfString& text = nameOf(name, scratch);
            env_->setMember(object, text, value);
            // The store may have added the member: remembered after it.
            MemberSites::remember(buffer_.data(), pc_, MemberSites::kWrite, object, text);
        } else {
            env_->setMember(object, SwfString(), value);
        }
    }
    pop(3);
}

void Run::initArray() {
    need(1);
    if (script_memory::refuseNewObject()) {
        pop(1 + argumentCount(top(), 1));
        push(ASValue());
        return;
    }
    PlayerContext* context = env_->context();
    ASObject* global = context ? context->globalObject() : nullptr;
    ASValue arrayClass;
    if (global != nullptr) {
        global->getMember(-1, "Array", arrayClass);
    }
    ASObject* constructor = arrayClass.getObject();
    if (constructor != nullptr && constructor->is(6)) {
        // The array-literal form: the native pops the count and the
        // elements itself.
        ASValue result;
        ASValue self = nullValue();
        FunctionCall call{&result, nullptr, &self, env_, -1, -1, "array", nullptr};
        RefPtr<ASObject> keep(constructor);
        constructor->call(call);
        push(result);
        return;
    }
    // Without the Array class: a plain object with the same elements.
    const int32_t count = argumentCount(top(), 1);
    pop(1);
    RefPtr<ASObject> object(new ASObject(context));
    for (int32_t i = 0; i < count; ++i) {
        const ASValue value = top();
        object->setMemberByKey(ASValue::number(i), value);
        pop(1);
    }
    object->setMember(-1, "length", ASValue::number(count));
    push(ASValue::object(object.get()));
}

void Run::initObject() {
    need(1);
    // Each member takes two values: a count beyond the stack names members
    // that do not exist.
    int32_t pairs = top().toInt();
    pop(1);
    if (pairs < 0) {
        pairs = 0;
    }
    if (pairs > stack_.size() / 2) {
        pairs = stack_.size() / 2;
    }
    if (script_memory::refuseNewObject()) {
        pop(pairs * 2);
        push(ASValue());
        return;
    }
    RefPtr<ASObject> object(new ASObject(env_->context()));
    for (int32_t i = 0; i < pairs; ++i) {
        const SwfString name(second().getString());
        const ASValue value = top();
        object->setMember(-1, name, value);
        pop(2);
    }
    push(ASValue::object(object.get()));
}

void Run::enumerate(const ASValue& value) {
    push(nullValue());
    if (ASObject* object = value.isObject() ? value.getObject() : nullptr) {
        RefPtr<ASObject> keep(object);
        object->enumerateMembers(stack_);
    }
}

void Run::extends() {
    need(2);
    RefPtr<ASObject> superclass(top().isObject() ? top().getObject() : nullptr);
    RefPtr<ASObject> subclass(second().isObject() ? second().getObject() : nullptr);
    pop(2);
    if (!superclass || !subclass) {
        return;
    }
    ASValue proto;
    env_->getMember(superclass.get(), "prototype", proto);
    RefPtr<ASObject> made(new ASObject(env_->context()));
    made->setSuperObject(proto.getObject());
    made->setConstructor(superclass.get());
    subclass->setMember(-1, "prototype", ASValue::object(made.get()));
}

void Run::callFunction() {
    need(2);
    ASValue callee;
    // A remembered variable read answers most calls by name: with a count
    // that is a number (whose reading runs no code) it is asked first, and
    // a script function of registers alone with no constructor (no class,
    // no "super") is called at once on nothing, as the road below would
    // call it.
    const SwfString* const name = second().isNumber() ? top().sharedString() : nullptr;
    const bool remembered = name != nullptr && getRememberedVariable(*name, callee);
    if (remembered) {
        ASObject* const object = callee.isObject() ? callee.getObject() : nullptr;
        if (object != nullptr && typeid(*object) == typeid(ASScriptFunction) &&
            object->getConstructor() == nullptr &&
            static_cast<ASScriptFunction*>(object)->leanFrame()) {
            const int32_t count = argumentCount(second(), 2);
            const int32_t mark = stack_.size();
            ASValue result;
            static_cast<ASScriptFunction*>(object)->callLean(env_, count, mark - 3, result,
                                                             name->c_str());
            if (stack_.size() >= mark - 2 - count) {
                stack_.truncate(mark - 2 - count);
            } else {
                stack_.resize(mark - 2 - count);
            }
            push(std::move(result));
            return;
        }
    }
    const ASValue nameValue = top();
    const int32_t count = argumentCount(second(), 2);
    ASValue thisValue = nullValue();
    static const SwfString kNoName("?");
    SwfString scratch;
    const SwfString* nameRef = &kNoName;
    RefPtr<Character> switchedFrom;
    bool switched = false;
    if (nameValue.isString()) {
        nameRef = &nameOf(nameValue, scratch);
    }
    const SwfString& nameText = *nameRef;
    if (nameValue.isString()) {
        int32_t withIndex = -1;
        // The remembered sites were asked above for a name of their kind.
        if (name == nullptr) {
            callee = variable(nameText, &withIndex);
        } else if (!remembered) {
            callee = unrememberedVariable(nameText, &withIndex);
        }
        if (withIndex >= 0) {
            ASObject* holder = withStack[withIndex].object.get();
            if (holder != nullptr && holder->is(1)) {
                // A function found on a with-clip runs with that clip as
                // the target.
                switchedFrom = env_->getTarget();
                switched = true;
                env_->setTarget(static_cast<Character*>(holder));
            }
        }
    } else {
        callee = nameValue;
    }
    if (ASObject* object = callee.getObject(); object && object->getConstructor()) {
        const ASValue found = callee;
        callee.setObject(object->getConstructor());
        if (nameText == "super") {
            thisValue = found;
            object->makeSuperObject(object->getConstructor());
        }
    }
    // A function object is asked its class once, for the test and the call.
    ASObject* const function = callee.isObject() ? callee.getObject() : nullptr;
    const bool functionObject = function != nullptr && function->is(5);
    if (!functionObject && !callee.isFunction()) {
        logError("error in call_function: '%s' is not a function\n", nameText.c_str());
    }
    const int32_t mark = stack_.size();
    ASValue result;
    if (functionObject) {
        // What call_method does for a function object, without its copies:
        // `callee` holds the function for the call and `thisValue` is this
        // call's own.
        FunctionCall call{&result,
                          thisValue.isObject() ? thisValue.getObject() : nullptr,
                          &thisValue,
                          env_,
                          count,
                          mark - 3,
                          nameText.c_str(),
                          nullptr};
        function->call(call);
    } else {
        result = call_method(callee, env_, thisValue, count, mark - 3, nameText.c_str());
    }
    if (stack_.size() >= mark - 2 - count) {
        stack_.truncate(mark - 2 - count);
    } else {
        stack_.resize(mark - 2 - count);
    }
    push(std::move(result));
    if (switched) {
        env_->setTarget(switchedFrom.get());
    }
}

void Run::callMethod() {
    need(3);
    SwfString scratch;
    const SwfString& name = nameOf(top(), scratch);
    const bool nameUndefined = top().isUndefined();
    const ASValue objectValue = second();
    const int32_t count = argumentCount(third(), 3);
    const int32_t mark = stack_.size();
    ASValue member;
    ASValue result;
    if (!name.empty() && valueMember(env_, objectValue, name, member)) {
        result = call_method(member, env_, objectValue, count, mark - 4, name.c_str());
    } else if (!nameUndefined && !name.empty()) {
        logError("error: can't find method %s\n", name.c_str());
    } else if (ASObject* object = objectValue.getObject()) {
        // No name: the object itself is called.
        RefPtr<ASObject> keep(object);
        if (object->is(5)) {
            result = call_method(objectValue, env_, objectValue, count, mark - 4, name.c_str());
        } else if (object->instanceForSuper() != nullptr && object->instanceForSuper() != object &&
                   object->getConstructor() != nullptr) {
            // A super object: its constructor is the superclass's, run with
            // the super object as this; the next level is prepared first.
            RefPtr<ASObject> constructor(object->getConstructor());
            object->makeSuperObject(constructor.get());
            result = call_method(ASValue::object(constructor.get()), env_, objectValue, count,
                                 mark - 4, name.c_str());
        } else {
            logError("error: call_method can't call constructor %p.%s\n",
                     static_cast<void*>(object), name.c_str());
        }
    }
    stack_.resize(mark - 3 - count);
    push(std::move(result));
}

ASValue Run::constructWithScript(const ASValue& constructor, int32_t count, const char* name) {
    RefPtr<ASObject> made(new ASObject(env_->context()));
    ASObject* function = constructor.getObject();
    made->makeSuperObject(function);
    // The constructor link is set before the body runs so that the body
    // reaches the class's methods through this.
    made->setConstructor(function);
    const ASValue self = ASValue::object(made.get());
    call_method(constructor, env_, self, count, stack_.size() - 1, name);
    return self;
}

void Run::newObject() {
    need(2);
    const ASValue nameValue = top();
    const int32_t count = argumentCount(second(), 2);
    pop(2);
    const SwfString className = nameValue.toString();
    const ASValue constructor = env_->getVariable(className, &withStack);
    ASObject* function = constructor.getObject();
    ASValue result;
    if (script_memory::refuseNewObject()) {
        // Nothing is made: the arguments go and undefined is the result.
    } else if (function != nullptr && function->is(6)) {
        RefPtr<ASObject> keep(function);
        ASValue self = nullValue();
        FunctionCall call{&result, nullptr, &self, env_, count, stack_.size() - 1, "new", nullptr};
        function->call(call);
    } else if (function != nullptr && function->is(7)) {
        result = constructWithScript(constructor, count, className.c_str());
    } else {
        logError("can't create object with unknown class '%s'\n", nameValue.getString());
    }
    if (ASObject* object = result.getObject()) {
        if (PlayerContext* context = env_->context()) {
            object->generation = context->generation();
        }
    }
    stack_.resize(stack_.size() - count);
    push(result);
}

void Run::newMethod() {
    need(3);
    const ASValue nameValue = top();
    const ASValue objectValue = second();
    const int32_t count = argumentCount(third(), 3);
    pop(3);
    ASValue constructor = nameValue;
    ASObject* function = constructor.getObject();
    if ((function == nullptr || !function->is(5)) && objectValue.getObject() != nullptr) {
        constructor.setUndefined();
        env_->getMember(objectValue.getObject(), SwfString(nameValue.getString()), constructor);
        function = constructor.getObject();
    }
    ASValue made;
    if (script_memory::refuseNewObject()) {
        // Nothing is made: the arguments go and null is the result.
    } else if (function != nullptr && function->is(6)) {
        const ASValue result =
            call_method(constructor, env_, nullValue(), count, stack_.size() - 1, "???");
        if (result.getObject() != nullptr) {
            made.setObject(result.getObject());
        }
    } else if (function != nullptr && function->is(7)) {
        made = constructWithScript(constructor, count, "???");
    }
    if (ASObject* object = made.getObject()) {
        if (PlayerContext* context = env_->context()) {
            object->generation = context->generation();
        }
    } else {
        made = nullValue();
    }
    stack_.resize(stack_.size() - count);
    push(made);
}

void Run::defineFunction(uint8_t code, int32_t pc, int32_t* nextPc) {
    const uint8_t* data = buffer_.data();
    const int32_t end = *nextPc;
    int32_t at = pc + 3;
    // Reads a NUL-terminated string inside the record; false when it runs
    // past it.
    const auto readString = [&](SwfString& out) {
        const void* nul = std::memchr(data + at, 0, static_cast<size_t>(end - at));
        if (at >= end || nul == nullptr) {
            return false;
        }
        const int32_t length = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - data) - at;
        out.assign(reinterpret_cast<const char*>(data + at), length);
        at += length + 1;
        return true;
    };
    const auto readU16At = [&](int32_t& out) {
        if (end - at < 2) {
            return false;
        }
        out = readU16(data + at);
        at += 2;
        return true;
    };
    SwfString name;
    int32_t parameterCount = 0;
    int32_t registerCount = 0;
    int32_t flags = 0;
    if (!readString(name) || !readU16At(parameterCount)) {
        return;  // a record too short for its header defines nothing
    }
    const bool two = code == 0x8E;
    if (two) {
        if (end - at < 1) {
            return;
        }
        registerCount = data[at++];
        if (!readU16At(flags)) {
            return;
        }
    }
    SwfArray<ASScriptFunction::Parameter> parameters;
    for (int32_t i = 0; i < parameterCount; ++i) {
        ASScriptFunction::Parameter p;
        if (two) {
            if (end - at < 1) {
                return;
            }
            p.reg = data[at++];
        }
        if (!readString(p.name)) {
            return;
        }
        parameters.push_back(p);
    }
    int32_t bodySize = 0;
    if (!readU16At(bodySize)) {
        return;
    }
    // A body claimed past the buffer ends with it.
    if (int64_t{end} + bodySize > buffer_.size()) {
        bodySize = buffer_.size() - end;
    }
    *nextPc = end + bodySize;

    Character* target = env_->getTarget();
    if (!name.empty() && target != nullptr) {
        // A script that runs again finds its function in place and keeps it.
        ASObject* existing =
            target->findOwnMember(name) ? target->findOwnMember(name)->getObject() : nullptr;
        if (existing != nullptr && existing->is(7)) {
            ASScriptFunction* f = static_cast<ASScriptFunction*>(existing);
            if (f->buffer.sameBytes(buffer_) && f->bodyStart == end) {
                return;
            }
        }
    }
    RefPtr<ASScriptFunction> function(
        new ASScriptFunction(env_->context(), buffer_, end, withStack));
    function->definingClip = target;
    function->frameRegisters = two;
    function->registerCount = registerCount;
    function->flags = static_cast<uint16_t>(flags);
    function->parameters = parameters;
    function->bodyLength = bodySize;
    const ASValue value = ASValue::object(function.get());
    if (name.empty()) {
        push(value);
    } else if (target != nullptr) {
        target->setMember(-1, name, value);
    } else {
        env_->setLocal(name, value);
    }
}

}  // namespace interpreter
}  // namespace swf
