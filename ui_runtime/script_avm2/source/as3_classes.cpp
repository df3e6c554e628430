/*
 * Answers the AVM2 interpreter's questions about a loaded code block and makes instances of its
 * classes. The interpreter asks an AbcUnit by table index or by name; the unit reads the file's
 * tables, goes to the file's registry for classes and packages, and follows super links for
 * inherited members. Making an object takes two steps: newClassInstance picks or builds it and has
 * attachTraits link it to its class and set its trait values, then the caller runs the
 * constructor. Callers branch on the kind of failure, so null, undefined and false are not
 * interchangeable here.
 */
#include "ui/script/as3_runtime.h"

#include <cmath>

#include "ui/script/as_array.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script/trait_layout.h"

namespace swf {

namespace {

// How far a walk along super links may go: a malformed block could make a
// cycle.
constexpr int32_t kMaxChain = 4096;
// The most slots an activation scope grows to.
constexpr uint32_t kMaxActivationSlots = 1024;

// Class test 44 is what makes the downcast valid. Null and objects of other kinds give null, so a
// walk over super links can start from any as3Class() result.
ASClass* asClass(ASObject* object) {
    return object != nullptr && object->is(44) ? static_cast<ASClass*>(object) : nullptr;
}

}  // namespace

// ---- the unit the interpreter reads -----------------------------------------

bool AbcUnit::constant(int32_t kind, int32_t index, ASValue& out) {
    // False means an index out of range, on which the interpreter ends the method. The kinds
    // differ on a negative index: a string gives entry 0, a double gives 0, an int or uint is
    // refused.
    switch (kind) {
        case kConstantString:
            if (index < 0 || index >= file_->stringCount()) {
                // Optional values name the empty string with a negative index.
                if (index < 0) {
                    out.setSwfString(file_->stringAt(0));
                    return true;
                }
                return false;
            }
            out.setSwfString(file_->stringAt(index));
            return true;
        case kConstantInt:
            if (index < 0 || index >= file_->intCount()) {
                return false;
            }
            out.setNumber(file_->intAt(index));
            return true;
        case kConstantUInt:
            if (index < 0 || index >= file_->uintCount()) {
                return false;
            }
            out.setNumber(file_->uintAt(index));
            return true;
        case kConstantDouble:
            if (index < 0) {
                out.setNumber(0);
                return true;
            }
            if (index >= file_->doubleCount()) {
                return false;
            }
            out.setNumber(file_->doubleAt(index));
            return true;
        case kConstantFalse:
        case kConstantTrue:
            // The kind itself carries the value here, so the index is not looked at.
            out.setBool(kind == kConstantTrue);
            return true;
        case 0x08:
        case kConstantNull:
            out.setObject(nullptr);
            return true;
        default:
            // An unlisted kind reads as undefined and still counts as success.
            out.setUndefined();
            return true;
    }
}

// Fills in what an opcode needs to know of a multiname. The text and package are handed out as
// pointers, not copies, and the interpreter's lex records compare those pointers to recognise a
// name. Index 0 is refused; the interpreter uses it to mark an empty slot among its kept names.
bool AbcUnit::name(int32_t index, Avm2Name& out) {
    if (index <= 0 || index >= file_->multinameCount()) {
        return false;
    }
    AbcFile::NameRecord* record = file_->nameRecord(index);
    const ClassRegistry* registry = file_->registry();
    // A stored answer counts only for the registry it was made with. When the file has another
    // registry, or none, the name is worked out again.
    if (record != nullptr && record->registry != nullptr && record->registry == registry) {
        out.runtime = record->runtime;
        out.id = record->id;
        out.name = record->text;
        out.packageName = record->packageName;
        out.packageQName = record->packageQName;
        return true;
    }
    const uint8_t kind = file_->multinameKind(index);
    // For these kinds the text is known only at run time: out.name stays null, and the property
    // opcodes pop a key from the value stack instead.
    out.runtime =
        kind == kMultinameL || kind == kMultinameLA || kind == kRTQNameL || kind == kRTQNameLA;
    out.id = file_->multinameId(index);
    out.name = out.runtime ? nullptr : &file_->multinameText(index);
    out.packageName = &file_->namespaceName(index);
    // Set only for a QName in a package namespace. The scope search relies on it to pass over a
    // class of another package that has a member of the same text.
    out.packageQName = (kind == kQName || kind == kQNameA) &&
                       file_->namespaceKind(file_->multinameNamespace(index)) == kNamespacePackage;
    // A set search that found nothing yet may find a package later.
    const bool searched = kind == kMultiname || kind == kMultinameA;
    // A kMultiname whose namespace is still 0 is answered but not stored, so the next call
    // searches again. A QName is stored at once, whatever its namespace.
    if (record != nullptr && registry != nullptr &&
        (!searched || file_->multinameNamespace(index) != 0)) {
        record->registry = registry;
        record->text = out.name;
        record->packageName = out.packageName;
        record->id = out.id;
        record->runtime = out.runtime;
        record->packageQName = out.packageQName;
    }
    return true;
}

ASObject* AbcUnit::method(int32_t index) {
    return file_->method(index);
}

ASObject* AbcUnit::findClass(const SwfString& packageName, const SwfString& name, bool initialise) {
    ClassRegistry* registry = file_->registry();
    return registry ? registry->findClass(packageName, name, initialise) : nullptr;
}

// Backs the newclass opcode. The class is not built here: the instance entry only supplies a
// package and a name, and the registry's class of that name is returned, initialised.
ASObject* AbcUnit::instanceClass(int32_t index) {
    TraitsHolder* instance = file_->instance(index);
    if (instance == nullptr) {
        return nullptr;
    }
    return findClass(file_->namespaceName(instance->name), file_->multinameText(instance->name),
                     true);
}

// Finds what can answer a name inside a package. A class is returned itself; for a function the
// package is returned, and the caller then reads the member from it. A class wins over a function
// of the same name.
ASObject* AbcUnit::findInPackage(const SwfString& packageName, const SwfString& name) {
    ClassRegistry* registry = file_->registry();
    if (registry == nullptr) {
        return nullptr;
    }
    ASPackage* package = registry->findPackage(packageName, false);
    if (package == nullptr) {
        return nullptr;
    }
    // The registry's own findClass would look the package up again.
    if (ASClass* cls = package->findClass(name, true)) {
        return cls;
    }
    return package->hasFunction(name) ? package : nullptr;
}

// Tells the scope search whether an object answers a name through its class, after the object's
// own members gave nothing. Nothing is read or run here.
bool AbcUnit::declaresTrait(ASObject* object, int32_t nameId) {
    if (object == nullptr || nameId < 0) {
        return false;
    }
    // A class object answers for its static traits, an instance for the
    // instance traits of its class chain.
    if (object->is(44)) {
        ASClass* cls = static_cast<ASClass*>(object);
        if (TraitsHolder* entry = cls->classEntry()) {
            if (entry->slotTable.find(nameId) != nullptr) {
                return true;
            }
            // Static values are keyed by text while the slot table is keyed by id, so the id is
            // turned back into its text for this second test.
            const SwfString& text = file_->registry()->nameText(nameId);
            if (cls->staticValues.find(text) != nullptr) {
                return true;
            }
        }
    }
    // A class object that declared no such static falls through to this walk too. The step count
    // bounds it, so a cycle of super links ends in false.
    int32_t steps = 0;
    for (ASClass* c = asClass(object->as3Class()); c != nullptr && steps < kMaxChain;
         c = c->superClass(), ++steps) {
        TraitsHolder* entry = c->instanceEntry;
        if (entry != nullptr && (entry->slotTable.find(nameId) != nullptr ||
                                 entry->methodTable.find(nameId) != nullptr)) {
            return true;
        }
    }
    return false;
}

bool AbcUnit::isInstanceOf(const ASValue& value, ASObject* cls) {
    // The swf:: prefix is needed: the bare name would find this member first, and the call would
    // recurse without end.
    return cls != nullptr && cls->is(44) && swf::isInstanceOf(value, static_cast<ASClass*>(cls));
}

bool AbcUnit::isCallableClass(ASObject* cls) {
    // A call on a class that is not callable is treated as a cast by callproperty; a nonzero value
    // here makes the interpreter call it instead.
    return cls != nullptr && cls->is(44) && static_cast<ASClass*>(cls)->callable != 0;
}

RefPtr<ASObject> AbcUnit::newInstance(ASObject* cls) {
    if (cls == nullptr || !cls->is(44)) {
        return RefPtr<ASObject>();
    }
    // The constructor has not run when this returns. The construct opcodes fetch it through
    // classConstructor and call it with the new instance as this.
    return newClassInstance(static_cast<ASClass*>(cls));
}

ASValue AbcUnit::classConstructor(ASObject* cls) {
    ASValue out;
    if (cls != nullptr && cls->is(44)) {
        out.setObject(static_cast<ASClass*>(cls)->constructorFunction.get());
        // A missing constructor must come out as undefined, not as a null object: the construct
        // opcodes test for undefined and would otherwise try to call null.
        if (out.getObject() == nullptr) {
            out.setUndefined();
        }
    }
    return out;
}

// Starts at the class that owns the running code, not at the class of the instance. With C
// extending B extending A, B's constructor must reach A; starting from the instance's class C
// would give B again. Only the direct base is asked: if it has no constructor, the result is
// undefined.
ASValue AbcUnit::superConstructor(ASClass* owningClass) {
    ASValue out;
    ASClass* base = owningClass ? owningClass->superClass() : nullptr;
    if (base != nullptr && base->constructorFunction) {
        out.setObject(base->constructorFunction.get());
    }
    return out;
}

// Finds the nearest base that has a value for the name. Unlike superConstructor it goes on past a
// base that lacks one. The value is returned raw, so the caller must run a getter or bind a
// method.
ASValue AbcUnit::superMember(ASClass* owningClass, int32_t nameId) {
    int32_t steps = 0;
    for (ASClass* c = owningClass ? owningClass->superClass() : nullptr;
         c != nullptr && steps < kMaxChain; c = c->superClass(), ++steps) {
        TraitsHolder* entry = c->instanceEntry;
        if (entry == nullptr) {
            continue;
        }
        // The method table gives a position in values, not the value. A position out of range or
        // an undefined value counts as absent, and the walk goes on to the next base.
        const int32_t* index = entry->methodTable.find(nameId);
        if (index != nullptr && *index >= 0 && *index < entry->values.size() &&
            !entry->values[*index].isUndefined()) {
            return entry->values[*index];
        }
    }
    return ASValue();
}

ASValue* AbcUnit::slot(ASObject* object, uint32_t n) {
    if (object == nullptr || n > kMaxActivationSlots) {
        return nullptr;
    }
    // The bound above also keeps this cast from turning negative.
    const int32_t index = static_cast<int32_t>(n);
    // An activation scope's slots are the method body's traits, which the
    // reader does not keep: the scope grows to the slots its code uses.
    if (index >= object->slotCount() && object->is(59)) {
        // The old values are copied out and put back by index, so growth does not depend on what
        // allocateSlots does with them. A scope of 2 slots asked for slot 5 is given 6, and slots
        // 0 and 1 get their values back.
        SwfArray<ASValue> kept;
        for (int32_t i = 0; i < object->slotCount(); ++i) {
            kept.push_back(*object->slotAt(i));
        }
        object->allocateSlots(index + 1);
        for (int32_t i = 0; i < kept.size(); ++i) {
            *object->slotAt(i) = kept[i];
        }
    }
    return object->slotAt(index);
}

bool AbcUnit::traitMethod(ASObject* object, int32_t nameId, ASValue& out) {
    // Looks only in the one traits holder attached to the object, without a walk up the chain. A
    // getter or setter comes out as a property value, which the caller must run itself.
    TraitsHolder* entry = static_cast<TraitsHolder*>(object->as3Traits());
    if (entry == nullptr || nameId < 0) {
        return false;
    }
    const int32_t* index = entry->methodTable.find(nameId);
    if (index == nullptr || *index < 0 || *index >= entry->values.size() ||
        entry->values[*index].isUndefined()) {
        return false;
    }
    out = entry->values[*index];
    return true;
}

// ---- classes and instances ---------------------------------------------------

bool isInstanceOf(const ASValue& value, ASClass* cls) {
    if (cls == nullptr) {
        return false;
    }
    ASObject* object = value.getObject();
    if (object != nullptr && value.isObject()) {
        // The AS3 class chain decides first. A failed test here is not final, as the rules below
        // may still match.
        if (ASClass* own = asClass(object->as3Class())) {
            if (own->isSubclassOf(cls)) {
                return true;
            }
        }
    }
    // The package must be the unnamed one, so a class that happens to be called Object inside a
    // named package gets no special treatment.
    const bool isObjectClass = cls->name == SwfString("Object") &&
                               static_cast<ASPackage*>(cls->package()) != nullptr &&
                               static_cast<ASPackage*>(cls->package())->name.empty();
    const bool isClassClass = cls->name == SwfString("Class") &&
                              static_cast<ASPackage*>(cls->package()) != nullptr &&
                              static_cast<ASPackage*>(cls->package())->name.empty();
    const bool isFunctionClass = cls->name == SwfString("Function") &&
                                 static_cast<ASPackage*>(cls->package()) != nullptr &&
                                 static_cast<ASPackage*>(cls->package())->name.empty();
    // Plain values match their own class only.
    if (value.isNumber()) {
        return cls->name == SwfString("Number") || cls->name == SwfString("int");
    }
    if (value.type() == ASValue::kBoolean) {
        return cls->name == SwfString("Boolean");
    }
    if (value.isString()) {
        return cls->name == SwfString("String");
    }
    if (value.isFunction() && isFunctionClass) {
        return true;
    }
    if (object != nullptr && (isObjectClass || isClassClass)) {
        return true;
    }
    // The AS2 prototype rule against the class's constructor.
    if (object != nullptr && cls->constructorFunction &&
        object->instanceOf(cls->constructorFunction.get())) {
        return true;
    }
    return false;
}

// A class named Foo gives "<class Foo>"; null gives "<class >".
SwfString describeClass(const ASClass* cls) {
    SwfString out("<class ");
    if (cls != nullptr) {
        out.append(cls->name.c_str(), cls->name.length());
    }
    out.append(">", 1);
    return out;
}

void attachTraits(ASClass* cls, ASObject* instance) {
    // An instance that already has traits is left alone. A pooled instance handed out again
    // therefore keeps the trait values it had.
    if (cls == nullptr || instance == nullptr || instance->as3Traits() != nullptr) {
        return;
    }
    instance->setAs3Class(cls, cls->instanceEntry);
    // From the outermost base inward, so that a subclass's values win.
    for (int32_t i = cls->classChain.size() - 1; i >= 0; --i) {
        ASClass* c = cls->classChain[i];
        if (c->instanceEntry != nullptr && c->instanceEntry->file != nullptr) {
            initTraitValues(c->instanceEntry->file, instance, *c->instanceEntry);
        }
    }
}

RefPtr<ASObject> newClassInstance(ASClass* cls) {
    // Tries a linked library character first, then the pool, then the native constructor or a
    // plain object. cls must not be null, and the script constructor is left to the caller.
    PlayerContext* context = cls->context();
    RefPtr<ASObject> instance;
    // A class bound to a library character makes that character's display
    // object, or a BitmapData of a bitmap; a dead link is dropped and the
    // class makes plain instances again.
    if (cls->characterId >= 0) {
        if (RefCounted* linked = cls->linkedDefinition.get()) {
            // This flag alone chooses the cast, so it must be changed together with
            // linkedDefinition, as the symbol binding does.
            if (cls->linkedBitmap) {
                instance = makeBitmapData(context, static_cast<BitmapDefinition*>(linked));
            } else {
                instance = new sprite(context, nullptr, cls->characterId,
                                      static_cast<SpriteDefinition*>(linked));
            }
            attachTraits(cls, instance.get());
            return instance;
        }
        cls->characterId = -1;
        cls->linkedBitmap = 0;
    }
    if (!cls->pooled) {
        instance = cls->nativeConstructor ? cls->nativeConstructor(context) : new ASObject(context);
    } else {
        for (int32_t i = cls->instancePool.size() - 1; i >= 0; --i) {
            // A count of 1 means that only the pool still holds the instance. While a caller holds
            // it too the count is at least 2, and it is passed over.
            if (cls->instancePool[i]->refCount() == 1) {
                // Taken before the removal, since the pool held the only reference and the
                // instance would be freed with it. Pushing it back at the end makes the search
                // meet recently used instances first.
                RefPtr<ASObject> reused = cls->instancePool[i];
                cls->instancePool.remove(i);
                cls->instancePool.push_back(reused);
                instance = reused;
                break;
            }
        }
        if (!instance) {
            instance =
                cls->nativeConstructor ? cls->nativeConstructor(context) : new ASObject(context);
            cls->instancePool.push_back(instance);
            // The pool decides when an instance is free again (when it holds
            // the only reference): the heap must not hold one too.
            if (context != nullptr) {
                context->heapRemove(instance.get());
            }
        }
    }
    if (instance) {
        attachTraits(cls, instance.get());
    }
    return instance;
}

RefPtr<ASObject> createClassInstance(ClassRegistry* registry, const SwfString& packageName,
                                     const SwfString& className) {
    // Does the whole job for native callers: finds and initialises the class, makes the instance
    // and runs its constructor without arguments. A class without a constructor still gives an
    // instance.
    if (registry == nullptr) {
        return RefPtr<ASObject>();
    }
    ASClass* cls = registry->findClass(packageName, className, true);
    if (cls == nullptr) {
        return RefPtr<ASObject>();
    }
    RefPtr<ASObject> instance = newClassInstance(cls);
    if (!instance) {
        return instance;
    }
    if (cls->constructorFunction) {
        ASEnvironment env(cls->context());
        ASValue constructor = ASValue::object(cls->constructorFunction.get());
        call_method(constructor, &env, ASValue::object(instance.get()), 0, -1, "constructor");
    }
    return instance;
}

void callBoundFunction(FunctionCall& call) {
    // The native function behind "call" on function values. When this is not a bound function, it
    // returns without touching the result.
    if (call.thisValue == nullptr || call.thisValue->type() != ASValue::kBoundFunction) {
        return;
    }
    const ASValue bound = *call.thisValue;
    // The first argument of call names a this object; it is dropped, because the bound one is
    // used. For call(x, 1, 2) the count is 2.
    const int32_t count = call.argumentCount > 1 ? call.argumentCount - 1 : 0;
    ASEnvironment env(call.environment ? call.environment->context() : nullptr);
    // Arguments go on the stack last first, so that the first one is on top, where the call is
    // told to start. For call(x, 1, 2) the stack becomes 2, 1 and the start index is 1.
    for (int32_t i = count; i >= 1; --i) {
        env.stack.push_back(call.arg(i));
    }
    const ASValue self = ASValue::object(bound.boundThis());
    ASValue method = ASValue::object(bound.getObject());
    *call.result = call_method(method, &env, self, count, env.stack.size() - 1, "call");
}

}  // namespace swf
