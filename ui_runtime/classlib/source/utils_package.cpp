// "flash.utils": Timer, Dictionary, getTimer, the interval functions and
// the class-name functions.
#include "ui/classlib/utils_package.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kqf/thread.h"
#include "ui/classlib/class_library.h"
#include "ui/script/interval_timer.h"

namespace swf {

namespace {

// Object keys of a default Dictionary are named by serial number, not by
// address: two live objects never share a name, and an object made after
// another died never finds the dead one's entry.
SwfString objectKeyName(const ASObject* object) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIx64, object->serial());
    return SwfString(text);
}

struct PackageTimerTable {
    SwfHash<int64_t, WeakPtr<ASTimer>> timers;
    int64_t lastId = 0;
};

PackageTimerTable& packageTimerTable() {
    static PackageTimerTable table;
    return table;
}

// setInterval (function, delay, arguments...) and setTimeout: a running
// Timer that calls the function with the arguments after the delay (a
// timeout once). A bound method gives the function and its this; a plain
// function runs with no this. Anything else makes no timer and answers
// undefined.
void startPackageTimer(FunctionCall& call, int32_t repeatCount) {
    PlayerContext* context = call.environment != nullptr ? call.environment->context() : nullptr;
    if (context == nullptr || nativeArgumentCount(call) < 2 || !call.arg(0).isFunction()) {
        return;
    }
    RefPtr<ASObject> made =
        ClassRegistry::of(context)->createInstance(SwfString("flash.utils"), SwfString("Timer"));
    if (!made || !made->is(42)) {
        return;
    }
    ASTimer* timer = static_cast<ASTimer*>(made.get());
    const ASValue& function = call.arg(0);
    if (ASObject* self = function.boundThis()) {
        timer->thisValue = ASValue::object(self);
        timer->function = ASValue::object(function.getObject());
    } else {
        timer->function = function;
    }
    timer->delay = static_cast<float>(call.arg(1).toNumber() / 1000.0);
    timer->repeatCount = repeatCount;
    timer->running = 1;
    for (int32_t i = 2; i < call.argumentCount; ++i) {
        timer->extraArguments.push_back(call.arg(i));
    }
    call.result->setNumber(static_cast<double>(registerPackageTimer(timer)));
}

void packageSetInterval(FunctionCall& call) {
    startPackageTimer(call, 0);
}

void packageSetTimeout(FunctionCall& call) {
    startPackageTimer(call, 1);
}

// clearInterval and clearTimeout alike: a number that names no live timer
// of this movie does nothing.
void packageClearTimer(FunctionCall& call) {
    PlayerContext* context = call.environment != nullptr ? call.environment->context() : nullptr;
    if (nativeArgumentCount(call) < 1) {
        return;
    }
    if (ASTimer* timer = findPackageTimer(context, call.arg(0).toInt())) {
        cancelTimer(timer);
    }
}

// Whole milliseconds since the first call in the process.
void packageGetTimer(FunctionCall& call) {
    static const int64_t base = kqf::GetMilliseconds();
    call.result->setNumber(static_cast<double>(static_cast<int32_t>(kqf::GetMilliseconds() - base)));
}

// Only the dotted form names a class; anything but a string names none.
void packageGetDefinitionByName(FunctionCall& call) {
    PlayerContext* context = call.environment != nullptr ? call.environment->context() : nullptr;
    call.result->setObject(nullptr);
    if (context == nullptr) {
        return;
    }
    SwfString text;
    if (nativeArgumentCount(call) >= 1 && call.arg(0).isString()) {
        text = SwfString(call.arg(0).getString());
    }
    if (std::strstr(text.c_str(), "::") != nullptr) {
        return;
    }
    SwfString packageName, className;
    splitQualifiedName(text, packageName, className);
    if (ASClass* cls = ClassRegistry::of(context)->findClass(packageName, className, true)) {
        call.result->setObject(cls);
    }
}

// "package.Class" of an instance of a class; "Object" for anything else.
void packageGetQualifiedClassName(FunctionCall& call) {
    ASObject* object = nativeArgumentCount(call) >= 1 && call.arg(0).isObject()
                           ? call.arg(0).getObject()
                           : nullptr;
    ASObject* cls = object != nullptr ? object->as3Class() : nullptr;
    if (cls != nullptr && cls->is(44)) {
        const SwfString name = static_cast<ASClass*>(cls)->qualifiedName();
        call.result->setString(name.c_str());
        return;
    }
    call.result->setString("Object");
}

}  // namespace

ASDictionary::~ASDictionary() = default;

uint64_t ASDictionary::keySerial(const ASValue& key) {
    ASObject* object = key.isObject() ? key.getObject() : nullptr;
    return object != nullptr ? object->serial() : 0;
}

SwfString ASDictionary::keyName(const ASValue& key) {
    if (key.isObject() && key.getObject() != nullptr) {
        return objectKeyName(key.getObject());
    }
    return key.toString();
}

bool ASDictionary::getMemberByKey(const ASValue& key, ASValue& out) {
    if (!weakKeys) {
        return getMember(-1, keyName(key), out);
    }
    const uint64_t serial = keySerial(key);
    Entry* entry = serial != 0 ? table_.find(serial) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    if (entry->key.get() == nullptr) {
        entry->key.reset();
        return false;
    }
    out = entry->value;
    return true;
}

bool ASDictionary::setMemberByKey(const ASValue& key, const ASValue& value) {
    if (!weakKeys) {
        return setMember(-1, keyName(key), value);
    }
    const uint64_t serial = keySerial(key);
    Entry entry;
    if (serial != 0) {
        entry.key = key.getObject();
    }
    entry.value = value;
    table_.set(serial, entry);
    return true;
}

bool ASDictionary::deleteMemberByKey(const ASValue& key) {
    if (!weakKeys) {
        return deleteMember(keyName(key));
    }
    return table_.remove(keySerial(key));
}

void ASDictionary::enumerateMembers(SwfArray<ASValue>& out) {
    if (!weakKeys) {
        ASObject::enumerateMembers(out);
        return;
    }
    table_.forEach([&out](const uint64_t&, Entry& entry) {
        if (ASObject* key = entry.key.get()) {
            out.push_back(ASValue::object(key));
        } else {
            entry.key.reset();
        }
    });
}

void ASDictionary::dropDeadEntries() {
    SwfArray<uint64_t> dead;
    table_.forEach([&dead](const uint64_t& serial, Entry& entry) {
        if (entry.key.get() == nullptr) {
            dead.push_back(serial);
        }
    });
    for (const uint64_t serial : dead) {
        table_.remove(serial);
    }
}

void ASDictionary::releaseReferences() {
    table_.resize(0);
    ASObject::releaseReferences();
}

void ASDictionary::markReferences() {
    ASObject::markReferences();
    table_.forEach([](const uint64_t&, Entry& entry) {
        if (entry.key.get() != nullptr) {
            markValue(entry.value);
        }
    });
    dropDeadEntries();
}

// Runs after the marking: an entry whose key was not reached loses its key
// in this collection, so the entry goes now (its value, reached through the
// key while that lived, goes at the next collection).
void ASDictionary::clearReferences(int32_t generation) {
    ASObject::clearReferences(generation);
    PlayerContext* owner = context();
    SwfArray<uint64_t> dying;
    table_.forEach([owner, generation, &dying](const uint64_t& serial, Entry& entry) {
        ASObject* key = entry.key.get();
        if (key == nullptr || isUnreached(key, owner, generation)) {
            dying.push_back(serial);
        } else {
            clearIfUnreached(entry.value, owner, generation);
        }
    });
    for (const uint64_t serial : dying) {
        table_.remove(serial);
    }
}

ASObject* dictionaryInstanceMaker(PlayerContext* context) {
    return new ASDictionary(context);
}

// new Dictionary(weakKeys): the flag counts only as the one argument.
void dictionaryConstructor(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(0) || nativeArgumentCount(call) != 1) {
        return;
    }
    if (ASDictionary* dictionary = dynamic_cast<ASDictionary*>(self)) {
        dictionary->weakKeys = call.arg(0).toBool();
    }
}

int64_t registerPackageTimer(ASTimer* timer) {
    PackageTimerTable& table = packageTimerTable();
    // Dead links go now and then, so that the table follows the live timers.
    if (table.timers.count() >= 64 && (table.timers.count() & 63) == 0) {
        SwfArray<int64_t> dead;
        table.timers.forEach([&dead](const int64_t& id, WeakPtr<ASTimer>& link) {
            if (link.get() == nullptr) {
                dead.push_back(id);
            }
        });
        for (const int64_t id : dead) {
            table.timers.remove(id);
        }
    }
    const int64_t id = ++table.lastId;
    table.timers.set(id, WeakPtr<ASTimer>(timer));
    return id;
}

ASTimer* findPackageTimer(PlayerContext* context, int64_t id) {
    PackageTimerTable& table = packageTimerTable();
    WeakPtr<ASTimer>* link = table.timers.find(id);
    if (link == nullptr) {
        return nullptr;
    }
    ASTimer* timer = link->get();
    if (timer == nullptr) {
        table.timers.remove(id);
        return nullptr;
    }
    return context != nullptr && timer->context() == context ? timer : nullptr;
}

void buildUtilsPackage(ClassRegistry* registry) {
    PlayerContext* context = registry->context();
    ASPackage* utils = registry->findPackage(SwfString("flash.utils"), true);
    ASClass* dispatcher = registry->findClass(SwfString("flash.events"),
                                              SwfString("EventDispatcher"), false);
    addNativeClass(utils, "Timer", timerInstanceMaker, timerConstructor, dispatcher,
                   {{"start", timerStart}, {"stop", timerStop}, {"reset", timerReset}});
    addNativeClass(utils, "Dictionary", dictionaryInstanceMaker, dictionaryConstructor, nullptr);
    for (const NativeMethod& function :
         {NativeMethod{"getTimer", packageGetTimer},
          NativeMethod{"setInterval", packageSetInterval},
          NativeMethod{"clearInterval", packageClearTimer},
          NativeMethod{"setTimeout", packageSetTimeout},
          NativeMethod{"clearTimeout", packageClearTimer},
          NativeMethod{"getDefinitionByName", packageGetDefinitionByName},
          NativeMethod{"getQualifiedClassName", packageGetQualifiedClassName}}) {
        utils->addFunction(SwfString(function.name),
                           nativeFunctionValue(context, function.function));
    }
}

}  // namespace swf
