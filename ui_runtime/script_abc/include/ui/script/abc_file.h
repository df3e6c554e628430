// ActionScript 3 byte code of a movie: one ABC block (a DoABC tag, or the
// runtime's compact tag 300 that carries the same data with every method
// and body prefixed by its length) read into its constant pools, names,
// methods, classes and scripts. Every name becomes an integer name id of the
// context's class registry at load time, so that run-time lookups compare
// integers. The reader checks every count and index against the bytes left
// and against the tables they point into: a block that fails is refused as
// a whole (logged), and the blocks read before it stay.
//
// Ownership: an AbcFile is counted; the class registry of its context keeps
// every file made for it (the classes point into the file's tables), and
// the file holds one reference on each of its method objects.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class AbcFile;
class ASClass;
class ClassRegistry;
class SwfStream;
using MovieStream = SwfStream;
struct FunctionCall;

// Namespace kinds of the ABC format.
enum AbcNamespaceKind : uint8_t {
    kNamespacePrivate = 0x05,
    kNamespace = 0x08,
    kNamespacePackage = 0x16,
    kNamespacePackageInternal = 0x17,
    kNamespaceProtected = 0x18,
    kNamespaceExplicit = 0x19,
    kNamespaceStaticProtected = 0x1A,
};

// Multiname kinds of the ABC format.
enum AbcMultinameKind : uint8_t {
    kQName = 0x07,
    kQNameA = 0x0D,
    kRTQName = 0x0F,
    kRTQNameA = 0x10,
    kRTQNameL = 0x11,
    kRTQNameLA = 0x12,
    kMultiname = 0x09,
    kMultinameA = 0x0E,
    kMultinameL = 0x1B,
    kMultinameLA = 0x1C,
    kTypeName = 0x1D,
};

// Trait kinds (the low four bits of a trait's kind byte).
enum AbcTraitKind : uint8_t {
    kTraitSlot = 0,
    kTraitMethod = 1,
    kTraitGetter = 2,
    kTraitSetter = 3,
    kTraitClass = 4,
    kTraitFunction = 5,
    kTraitConst = 6,
};

// Constant kinds of initial and optional values.
enum AbcConstantKind : uint8_t {
    kConstantUndefined = 0x00,
    kConstantString = 0x01,
    kConstantInt = 0x03,
    kConstantUInt = 0x04,
    kConstantDouble = 0x06,
    kConstantNull = 0x0C,
    kConstantFalse = 0x0A,
    kConstantTrue = 0x0B,
    // No value was given (the value index is 0).
    kConstantNone = 0xFF,
};

// One trait of an instance, class or script record.
struct TraitRecord {
    uint32_t name : 24;       // multiname index
    uint32_t kind : 4;        // AbcTraitKind
    uint32_t attributes : 4;  // upper half of the kind byte (4: metadata followed)
    int32_t id = 0;           // slot id (slots, consts, classes, functions) or disp id
    int32_t index = 0;        // type multiname (slots, consts), method or class index
    int32_t valueIndex = 0;   // constant index of the initial value (slots, consts)
    uint8_t valueKind = kConstantNone;

    TraitRecord() : name(0), kind(0), attributes(0) {}
};

// The traits of one side of a class (instance or static) or of a script,
// with the layout the class initialisation gives them.
struct TraitsHolder {
    enum Kind : uint16_t { kInstance = 0, kClass = 1, kScript = 2 };

    AbcFile* file = nullptr;
    SwfFixedArray<TraitRecord> traits;
    SwfHash<int32_t, int32_t> slotTable;  // name id -> slot index
    uint16_t kind = kInstance;
    uint16_t slotCount = 0;
    // Instances: the class index; classes: the cinit method index.
    int32_t index = 0;
    // Instances only.
    int32_t name = 0;       // multiname index
    int32_t superName = 0;  // multiname index, 0 for none
    int32_t protectedNamespace = 0;
    SwfFixedArray<int32_t> interfaces;  // multiname indexes
    int32_t iinit = 0;
    uint8_t flags = 0;  // 0x01 sealed, 0x02 final, 0x04 interface, 0x08 protected ns
    SwfHash<int32_t, int32_t> methodTable;  // name id -> method index in the values
    int32_t methodCount = 0;
    // Classes (static side): static methods, getters and setters.
    SwfArray<ASValue> values;
};

struct OptionalValue {
    int32_t valueIndex = 0;
    uint8_t kind = kConstantUndefined;
};

struct ExceptionInfo {
    int32_t from = 0;
    int32_t to = 0;
    int32_t target = 0;
    int32_t exceptionType = 0;  // multiname index, 0 for any type
    int32_t variableName = 0;   // multiname index
};

// One method of an ABC block: its signature and, once its body was read, its
// code. The AVM2 interpreter runs it (see setAs3Executor); the reader fills
// every field and has checked each index it holds against its table.
class as_3_function : public ASFunction {
public:
    as_3_function(AbcFile* abc, int32_t methodIndex, PlayerContext* context);
    ~as_3_function() override;

    bool is(int32_t classId) const override { return classId == 8 || ASFunction::is(classId); }
    // Runs the body through the installed executor; without one the call
    // gives undefined.
    void call(FunctionCall& call) override;
    void releaseReferences() override;
    void markReferences() override {
        markObject(nativeOverride.get());
        ASFunction::markReferences();
    }

    const uint8_t* code() const { return code_; }
    int32_t codeLength() const { return static_cast<int32_t>(codeLength_); }
    bool hasBody() const { return hasBody_ != 0; }
    // Takes `length` bytes copied from `bytes` as the code (owned).
    void setCode(const uint8_t* bytes, int32_t length);

    AbcFile* abc;                           // not a reference: the file holds the function
    ASClass* owningClass = nullptr;         // the class whose trait it implements
    SwfFixedArray<int32_t> parameterNames;  // string indexes (flag 0x80)
    uint32_t returnType : 24;               // multiname index
    uint32_t flags : 8;                     // 0x08 optional values, 0x80 parameter names
    uint32_t name : 24;                     // string index
    uint32_t methodIndex : 24;
    uint16_t maxStack = 0;
    uint16_t localCount = 0;
    uint16_t maxScopeDepth = 0;
    uint16_t parameterCount = 0;
    SwfFixedArray<OptionalValue> optionalValues;
    SwfFixedArray<ExceptionInfo> exceptions;
    // When set, its call operation replaces the body.
    RefPtr<ASObject> nativeOverride;

private:
    uint8_t* code_ = nullptr;
    uint32_t codeLength_ : 24;
    uint32_t ownsCode_ : 1;
    uint32_t hasBody_ : 1;
};

// The interpreter that runs method bodies; installed by the AVM2 interpreter
// (the reader's library sits below it).
using As3Executor = void (*)(as_3_function& function, FunctionCall& call);
void setAs3Executor(As3Executor executor);
As3Executor as3Executor();
// Runs a class initialiser once, with the class as this (installed with the
// interpreter; without one class initialisers do not run).
using As3ClassInitRunner = void (*)(ASClass* cls, as_3_function& initialiser);
void setAs3ClassInitRunner(As3ClassInitRunner runner);
As3ClassInitRunner as3ClassInitRunner();

// An AS3 class: its constructor, its traits in its ABC block, its static
// values and its place in the class chain. Made by the reader (or natively)
// and kept by its package in the class registry.
class ASClass : public ASFunction {
public:
    using NativeConstructor = ASObject* (*)(PlayerContext* context);

    // A native class.
    ASClass(PlayerContext* context, const SwfString& name, NativeConstructor native,
            const ASValue& constructor, bool pooled);
    // A class of an ABC block.
    ASClass(PlayerContext* context, ASClass* superClass, const SwfString& name,
            NativeConstructor native, const ASValue& constructor, TraitsHolder* instanceEntry);
    ~ASClass() override;

    bool is(int32_t classId) const override { return classId == 44 || ASFunction::is(classId); }
    void releaseReferences() override;
    // The constructor, the static values, the pooled instances and the
    // class's methods in its file are reached with the class.
    void markReferences() override;
    // An unreached class lets its pooled instances go (the pool is their
    // only owner, so they would otherwise hold the class for ever).
    void clearReferences(int32_t generation) override;

    // First use: sets the initialised flag before anything else, then the
    // constructor, the class chain, the owners of its methods (the super
    // class initialised first).
    void initialize() override;
    // This class, a super class of it, or an interface it (or a super
    // class of it) implements, or a super class of such an interface.
    bool isSubclassOf(const ASClass* other);
    ASClass* superClass() { return superClass_.get(); }
    void setSuperClass(ASClass* superClass) { superClass_ = superClass; }
    ASObject* package() { return package_.get(); }
    void setPackage(ASObject* package) { package_ = package; }
    // The package name, a "." when it is not empty, then the class name.
    SwfString qualifiedName();
    // The class record of the static side (null for a native class).
    TraitsHolder* classEntry();
    // Stores a static value under the context's interned name, replacing
    // one of that name.
    void setStaticValue(const SwfString& name, const ASValue& value);
    // The static value of that name in this class or, failing that, the
    // nearest super class that has one.
    bool findStaticValue(const SwfString& name, ASValue& out) override;
    // The ordinary lookup, then the static values: a native class, which
    // names no class of its own, still shows them as its members.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    const SwfString* as3ClassName() const override { return &name; }

    // The depth of a class's chain of super classes (0 for a class without
    // one) is kept below this bound: every class stores its whole chain.
    static constexpr int32_t kMaxDepth = 256;

    SwfString name;
    NativeConstructor nativeConstructor = nullptr;
    RefPtr<ASObject> constructorFunction;
    TraitsHolder* instanceEntry = nullptr;  // into its file's instances; null when native
    RefPtr<AbcFile> file;                   // keeps the tables instanceEntry points into
    SwfArray<ASClass*> classChain;          // this class first, then each super class
    SwfArray<ASClass*> interfaces;
    SwfHash<SwfString, ASValue, SwfStringKeyExact> staticValues;
    uint8_t initialised = 0;
    uint8_t callable = 0;
    uint8_t pooled = 0;
    uint16_t depth = 0;  // super classes above this one
    int32_t characterId = -1;
    WeakPtr<RefCounted> linkedDefinition;
    // What the linked definition is: a sprite (display objects) or a
    // bitmap (BitmapData objects).
    uint8_t linkedBitmap = 0;
    SwfArray<RefPtr<ASObject>> instancePool;

private:
    WeakPtr<ASClass> superClass_;
    WeakPtr<ASObject> package_;
};

class AbcFile : public RefCounted {
public:
    // Registers the file with the context's class registry.
    AbcFile(PlayerContext* context, const SwfString& movieName);
    ~AbcFile() override;

    // Reads a DoABC block (the bytes after the tag's flags and name). False,
    // with a log line naming the fault, when the block is malformed: the
    // file then defines nothing and holds no method.
    bool read(const uint8_t* bytes, int64_t size);
    // Reads the runtime's compact form of tag 300: the same tables, the
    // methods after the classes and scripts, each method and each body
    // prefixed by its byte length, so that methods of classes defined
    // already are skipped unread.
    bool readCompact(const uint8_t* bytes, int64_t size);
    // The rest of the current tag of a movie stream, read as above.
    bool read(MovieStream& stream);
    bool readCompact(MovieStream& stream);

    PlayerContext* context() { return context_.get(); }
    // The registry while it lives (the context lets it go when it closes).
    ClassRegistry* registry() const { return registry_.get(); }
    const SwfString& movieName() const { return movieName_; }

    // Constant pools; entry 0 of each is the implicit 0 (or empty) entry.
    int32_t intCount() const { return integers_.size(); }
    int32_t intAt(int32_t i) const { return i > 0 && i < integers_.size() ? integers_[i] : 0; }
    int32_t uintCount() const { return uintegers_.size(); }
    uint32_t uintAt(int32_t i) const { return i > 0 && i < uintegers_.size() ? uintegers_[i] : 0; }
    int32_t doubleCount() const { return doubles_.size(); }
    double doubleAt(int32_t i) const { return i > 0 && i < doubles_.size() ? doubles_[i] : 0; }
    int32_t stringCount() const { return stringIds_.size(); }
    // The registry name id of a string constant (entry 0 is the empty string).
    int32_t stringId(int32_t i) const;
    // The interned text of a string constant; the empty string out of range.
    const SwfString& stringAt(int32_t i) const;

    // Namespaces: low 8 bits the kind, high 24 bits the name's string index.
    int32_t namespaceCount() const { return namespaces_.size(); }
    uint8_t namespaceKind(int32_t i) const;
    int32_t namespaceNameIndex(int32_t i) const;
    int32_t namespaceSetCount() const { return namespaceSets_.size(); }
    const SwfFixedArray<int32_t>* namespaceSet(int32_t i) const;

    // Multinames: one 64-bit word each: bits 0-7 the kind, 8-31 the name's
    // string index, 32-63 the namespace index for the kinds that name one
    // namespace (QName, QNameA) or the namespace-set index for the kinds that
    // name a set (Multiname, MultinameA, MultinameL, MultinameLA). Kept whole:
    // a block may hold more than 65535 namespaces.
    int32_t multinameCount() const { return multinames_.size(); }
    uint64_t multinameWord(int32_t i) const {
        return i >= 0 && i < multinames_.size() ? multinames_[i] : 0;
    }
    uint8_t multinameKind(int32_t i) const { return static_cast<uint8_t>(multinameWord(i)); }
    int32_t multinameNameIndex(int32_t i) const {
        return static_cast<int32_t>((multinameWord(i) >> 8) & 0xFFFFFF);
    }
    // The namespace of a QName, or the one a set search found (0 for none).
    int32_t multinameNamespace(int32_t i) const;
    // The namespace set of a multiname kind, 0 for the others.
    int32_t multinameNamespaceSet(int32_t i) const;
    // The registry name id of a multiname's name.
    int32_t multinameId(int32_t i) const {
        return i >= 0 && i < multinameIds_.size() ? multinameIds_[i] : emptyId_;
    }
    // The interned text of that id.
    const SwfString& multinameText(int32_t i) const;
    // True for a multiname without a namespace set whose namespace is private.
    bool isPrivateName(int32_t i) const;
    // The package of a multiname: its namespace's name; for a Multiname(A)
    // without a found namespace, the first namespace of its set whose
    // package holds a class of the multiname's name (remembered so that the
    // search runs once); the empty default namespace name when none does.
    const SwfString& namespaceName(int32_t multiname);
    const SwfString& defaultNamespaceName() const { return *defaultNamespaceName_; }

    // What the interpreter reads of a multiname on each use, resolved once:
    // its text, its package's name, its id and kind. A record is kept only
    // once nothing can change it (a Multiname(A) whose search has found no
    // namespace yet is searched again each time) and holds for the registry
    // it was made with.
    struct NameRecord {
        const ClassRegistry* registry = nullptr;  // null: not resolved
        const SwfString* text = nullptr;          // null for runtime names
        const SwfString* packageName = nullptr;
        int32_t id = -1;
        bool runtime = false;
        bool packageQName = false;
    };
    // The record of a multiname index (made on first use), null out of range.
    NameRecord* nameRecord(int32_t multiname) {
        // Every multiname operand of every instruction asks: the table, once
        // made, answers inline.
        if (multiname >= 0 && multiname < multinames_.size() &&
            nameRecords_.size() == multinames_.size()) {
            return &nameRecords_[multiname];
        }
        return makeNameRecord(multiname);
    }
    NameRecord* makeNameRecord(int32_t multiname);

    // Methods: null for the ones dropped (methods of classes defined
    // already, run script initialisers).
    int32_t methodCount() const { return methods_.size(); }
    as_3_function* method(int32_t i) const {
        return i >= 0 && i < methods_.size() ? methods_[i].get() : nullptr;
    }
    // Releases a method (the class initialiser after its one run).
    void releaseMethod(int32_t i);
    int32_t metadataCount() const { return metadataCount_; }

    int32_t classCount() const { return instances_.size(); }
    TraitsHolder* instance(int32_t i) {
        return i >= 0 && i < instances_.size() ? &instances_[i] : nullptr;
    }
    TraitsHolder* classRecord(int32_t i) {
        return i >= 0 && i < classes_.size() ? &classes_[i] : nullptr;
    }
    int32_t scriptCount() const { return scriptInits_.size(); }
    int32_t scriptInit(int32_t i) const {
        return i >= 0 && i < scriptInits_.size() ? scriptInits_[i] : -1;
    }

    // The init method of the last script: the movie's entry point (null when
    // there is none or it was removed).
    as_3_function* entryMethod() const;
    // Releases every script init method once the entry script has run.
    void releaseScriptInits();
    // Marks every method reachable for the context's collection pass.
    template <class F>
    void forEachMethod(F&& f) {
        for (int32_t i = 0; i < methods_.size(); ++i) {
            if (methods_[i].get()) {
                f(methods_[i].get());
            }
        }
    }
    // The class of the registry, not initialised (null when absent).
    ASClass* findClass(const SwfString& packageName, const SwfString& className);

    // Names that received a slot or a method entry in a layout.
    SwfHash<SwfString, int32_t, SwfStringKeyExact> publicTraitNames;
    SwfHash<SwfString, uint8_t, SwfStringKeyExact> privateTraitNames;

private:
    struct Reader;
    bool readBlock(const uint8_t* bytes, int64_t size, bool compact);
    bool readConstantPool(Reader& r);
    bool assignNameIds();
    bool readTraits(Reader& r, TraitsHolder& holder, bool keep);
    bool readInstances(Reader& r);
    bool readMethodInfo(Reader& r, as_3_function& function);
    bool readMethodBody(Reader& r, as_3_function& function);
    bool checkConstant(Reader& r, uint8_t kind, int32_t index, const char* what);
    bool planClasses(Reader& r);
    void createClasses();
    void clear();

    WeakPtr<PlayerContext> context_;
    mutable WeakPtr<ClassRegistry> registry_;
    SwfString movieName_;
    const SwfString* defaultNamespaceName_;
    int32_t emptyId_ = 0;
    SwfFixedArray<int32_t> integers_;
    SwfFixedArray<uint32_t> uintegers_;
    SwfFixedArray<double> doubles_;
    SwfFixedArray<int32_t> stringIds_;
    SwfFixedArray<int32_t> stringIndexes_;  // reading only: string index -> interned text id
    SwfFixedArray<uint32_t> namespaces_;
    SwfFixedArray<SwfFixedArray<int32_t>> namespaceSets_;
    SwfFixedArray<uint64_t> multinames_;
    SwfFixedArray<int32_t> resolvedNamespaces_;  // Multiname(A): the namespace a search found
    SwfFixedArray<NameRecord> nameRecords_;
    SwfFixedArray<int32_t> multinameIds_;
    SwfFixedArray<RefPtr<as_3_function>> methods_;
    SwfFixedArray<uint8_t> methodMarks_;  // reading only: initialiser / dropped
    int32_t metadataCount_ = 0;
    SwfFixedArray<TraitsHolder> instances_;
    SwfFixedArray<TraitsHolder> classes_;
    SwfFixedArray<int32_t> scriptInits_;
    SwfFixedArray<uint8_t> classDefined_;  // reading only: 1 when defined already
};

// The loaders of tags 82 (DoABC) and 300 (the compact form): the tag's
// 32-bit flags and name, then the block. A block read whole is handed to
// the definition under the tag's name; a refused one is logged and dropped.
class MovieDefinitionSub;
bool readAbcTag(MovieStream& stream, MovieDefinitionSub* definition, bool compact);

}  // namespace swf
