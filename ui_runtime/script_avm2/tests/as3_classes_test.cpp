// AS3 calls and classes on blocks written by the project's ABC writer:
// optional parameters, class initialisers in chain order, construction and
// method calls through the interpreter, pooled instances and the instance
// test.
#include "ui/classlib/class_library.h"
#include "ui/script/as3_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "kqtools/abc_writer.h"
#include "ui/player/player.h"
#include "ui/script/host.h"

namespace swf {
namespace {

using kqtools::AbcBuilder;
using kqtools::AbcBytes;

// Keeps each host message as "level:text", so a trace of "init A" is compared as "0:init A\n". The
// text is copied into a std::string, since the pointer is only borrowed for the call.
struct ClassTestLog : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

// Pool indices are appended through this because a u30 varies in length: a value below 128 takes
// one byte, a larger one takes more. The fixed bytes of an instruction can be written as a list,
// its index cannot.
void u30(AbcBytes& code, uint32_t v) {
    kqtools::abcU30(code, v);
}

class As3Test : public ::testing::Test {
protected:
    // The log is installed before the player exists, so messages sent while the runtime is set up
    // are caught as well. The context comes from the player and is kept as a plain pointer, used
    // while the player lives.
    As3Test() {
        setHostInterface(&log);
        player = new Player();
        context = player->createContext();
        initSwfRuntimeAs3(context);
    }
    // Tears down in the reverse order of use: the block was built on the player's context, so it
    // goes before the player. The host pointer is cleared last, so messages during teardown still
    // find the log and none can reach it after the fixture is gone.
    ~As3Test() override {
        file.reset();
        player.reset();
        setHostInterface(nullptr);
    }

    // Writes the builder's block and reads it back into `file`. A second load replaces `file`, so
    // a test that still needs the earlier block holds its own RefPtr to it. The ASSERT ends this
    // function alone; the test body goes on after it.
    void load(AbcBuilder& b) {
        // Every body gets room enough for the tests' expressions.
        for (auto& body : b.bodies) {
            // Overwrites the limits of every body. Eight is enough for 5 + k.f(1, 2, 3, 4), which
            // holds six values at its deepest: the 5, k and four arguments.
            body.maxStack = 8;
            body.maxScope = 4;
        }
        const AbcBytes block = b.write();
        file = new AbcFile(context, SwfString("test"));
        ASSERT_TRUE(file->read(block.data(), static_cast<int64_t>(block.size())));
    }

    // Calls method `index` of the block with this = null and the arguments.
    ASValue call(int32_t index, std::vector<double> arguments) {
        // Arguments are pushed last to first, so the first one lies on top and the call is given
        // the index of the top entry. For {1, 2} the stack is 2, 1 and the start index 1, from
        // which the arguments run downwards.
        ASEnvironment env(context);
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            env.stack.push_back(ASValue::number(*it));
        }
        return call_method(ASValue::object(file->method(index)), &env, ASValue(),
                           static_cast<int32_t>(arguments.size()), env.stack.size() - 1, "test");
    }

    // trace(text) as bytecode.
    void traceText(AbcBuilder& b, AbcBytes& code, const char* text) {
        // Finds the object that holds trace, pushes the string and calls with one argument,
        // dropping the result. The sequence leaves the operand stack as it found it, so it can
        // stand in front of any other code.
        const uint32_t trace = b.qname(b.ns(0x16, ""), "trace");
        code.push_back(0x5D);
        u30(code, trace);
        code.push_back(0x2C);
        u30(code, b.string(text));
        code.push_back(0x4F);
        u30(code, trace);
        code.push_back(1);
    }

    ClassTestLog log;
    RefPtr<Player> player;
    PlayerContext* context;
    RefPtr<AbcFile> file;
};

TEST_F(As3Test, OptionalParametersFillFromTheLastEntries) {
    AbcBuilder b;
    // r1 * 100 + r2 * 10 + r3
    const AbcBytes code = {0xD1, 0x24, 100, 0xA2, 0xD2, 0x24, 10, 0xA2, 0xA0, 0xD3, 0xA0, 0x48};
    // Pool entries are counted from 1, so option {1, 0x03} is the 7 and {2, 0x03} the 8.
    b.ints = {7, 8};
    const uint32_t withOptions = b.function(code, 3);
    // The flag tells the reader that the method carries optional values; `plain` has the same code
    // and parameter count but neither flag nor options.
    b.methods[withOptions].flags = 0x08;
    b.methods[withOptions].options = {{1, 0x03}, {2, 0x03}};  // int pool 7 and 8
    const uint32_t plain = b.function(code, 3);
    b.scripts.push_back({b.function({0xD0, 0x30, 0x02, 0x47}), {}});
    load(b);

    // The two options belong to the last two of three parameters: 1 * 100 + 7 * 10 + 8 = 178.
    // Matching them from the first parameter on would give register 3 no value.
    EXPECT_EQ(call(withOptions, {1}).toNumber(), 178);  // registers 2 and 3 from the options
    EXPECT_EQ(call(withOptions, {1, 2, 3, 4}).toNumber(), 123);  // the fourth is dropped
    // The option is picked by the parameter's place and not by how many are missing: register 3
    // takes the second entry, 8, giving 100 + 20 + 8.
    EXPECT_EQ(call(withOptions, {1, 2}).toNumber(), 128);        // only register 3 from option 1
    // Registers 2 and 3 stay undefined, and undefined times 10 is NaN, which carries through the
    // additions.
    EXPECT_TRUE(std::isnan(call(plain, {1}).toNumber()));        // undefined without options
}

// Class A (with method m answering 5) and B extends A; each class
// initialiser traces its name.
class As3ClassesTest : public As3Test {
protected:
    // Builds the block once for each test. Instances and classes are parallel lists: entry 0 of
    // both describes A and entry 1 describes B, so the two must be pushed in the same order.
    void SetUp() override {
        AbcBuilder b;
        const uint32_t ns = b.ns(0x16, "");
        const uint32_t nameA = b.qname(ns, "A");
        const uint32_t nameB = b.qname(ns, "B");
        const uint32_t nameM = b.qname(ns, "m");
        AbcBytes cinitA;
        traceText(b, cinitA, "init A");
        cinitA.push_back(0x47);
        AbcBytes cinitB;
        traceText(b, cinitB, "init B");
        cinitB.push_back(0x47);
        const uint32_t iinitA = b.function({0xD0, 0x30, 0x47});
        // B's constructor calls its super constructor with no arguments, so making a B runs A's
        // constructor too.
        const uint32_t iinitB = b.function({0xD0, 0x49, 0, 0x47});
        const uint32_t m = b.function({0x24, 5, 0x48});
        kqtools::AbcInstance a;
        a.name = nameA;
        a.iinit = iinitA;
        // The method trait sits on A's instance side. B gets no traits of its own, so a call of m
        // on a B has to walk up to A.
        kqtools::AbcTrait trait;
        trait.name = nameM;
        trait.kind = 1;
        trait.index = m;
        a.traits.push_back(trait);
        b.instances.push_back(a);
        kqtools::AbcInstance sub;
        sub.name = nameB;
        // B names its super class by multiname, which the runtime has to resolve to the A of this
        // block.
        sub.superName = nameA;
        sub.iinit = iinitB;
        b.instances.push_back(sub);
        b.classes.push_back({b.function(cinitA), {}});
        b.classes.push_back({b.function(cinitB), {}});
        // new B().m()
        AbcBytes run = {0x5D};
        // The name is written twice because finding the holder of B and constructing B from it are
        // separate instructions, each with its own index. The zero after the second is the
        // argument count; the call of m then takes the new object from the stack and its result is
        // returned.
        u30(run, nameB);
        run.push_back(0x4A);
        u30(run, nameB);
        run.push_back(0);
        run.push_back(0x46);
        u30(run, nameM);
        run.push_back(0);
        run.push_back(0x48);
        // Kept as a member because the test bodies need the method's index after the builder is
        // gone.
        runMethod = b.function(run);
        b.scripts.push_back({b.function({0xD0, 0x30, 0x02, 0x47}), {}});
        load(b);
    }

    // With `initialise` true the lookup also runs class initialisers that have not run yet, the
    // super class's before the class's own. With false the class is only looked up.
    ASClass* find(const char* name, bool initialise) {
        return ClassRegistry::of(context)->findClass(SwfString(""), SwfString(name), initialise);
    }

    int32_t runMethod = 0;
};

// B is asked for first, so A's line can stand ahead of it only if the chain is walked upwards. The
// repeated lookups of B and A must add nothing, hence exactly two lines.
TEST_F(As3ClassesTest, SuperClassInitialisesFirstAndOnce) {
    ASClass* b = find("B", true);
    ASSERT_NE(b, nullptr);
    find("B", true);
    find("A", true);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "0:init A\n");
    EXPECT_EQ(log.lines[1], "0:init B\n");
    EXPECT_EQ(describeClass(b), "<class B>");
}

TEST_F(As3ClassesTest, PlayerHearsEachClassInitialisedOnce) {
    // A listener on the test's own stack, which the player holds by pointer.
    struct Heard : PlayerListener {
        void onClassInitialised(ASObject* cls) override {
            names.push_back(static_cast<ASClass*>(cls)->name.c_str());
        }
        std::vector<std::string> names;
    } heard;
    // Set before the first lookup, since a class initialised earlier would not be reported. It has
    // to be taken off again before `heard` leaves scope, because the player outlives the test
    // body.
    player->setListener(&heard);
    find("B", true);
    find("B", true);
    find("A", true);
    player->setListener(nullptr);
    EXPECT_EQ(heard.names, (std::vector<std::string>{"A", "B"}));
}

// Goes both ways to an instance: bytecode that constructs B and calls m, which answers 5 through
// A's trait, and the registry's native call, whose result is then checked against both classes.
TEST_F(As3ClassesTest, ConstructAndCallAnInheritedMethod) {
    const ASValue result = call(runMethod, {});
    EXPECT_EQ(result.toNumber(), 5);

    RefPtr<ASObject> instance =
        createClassInstance(ClassRegistry::of(context), SwfString(""), SwfString("B"));
    ASSERT_TRUE(instance);
    ASClass* a = find("A", false);
    ASClass* b = find("B", false);
    EXPECT_TRUE(isInstanceOf(ASValue::object(instance.get()), a));
    EXPECT_TRUE(isInstanceOf(ASValue::object(instance.get()), b));
    // The class object A is itself a value but not an instance of B, so the test must look at what
    // the object is made from.
    EXPECT_FALSE(isInstanceOf(ASValue::object(a), b));
}

// The interpreter reads a multiname's text and package once; a name with a
// namespace set whose packages hold no class of its name yet is asked again
// on each use, so that a class another block defines later is found.
TEST_F(As3Test, MultinamesAreResolvedOnceButASetSearchWaitsForItsClass) {
    AbcBuilder user;
    const uint32_t pub = user.ns(0x16, "");
    const uint32_t game = user.ns(0x16, "game");
    // Set entries are counted from 1 like pool entries, so `late.ns = 1` below means this set,
    // with the unnamed package ahead of "game".
    user.namespaceSets = {{pub, game}};
    kqtools::AbcMultiname late;
    late.kind = 0x09;
    late.name = user.string("Late");
    late.ns = 1;
    // Pushed before any qname is made, so this name gets index 1, which the lookups further down
    // use directly. Adding a qname above it would shift the index.
    user.multinames.push_back(late);
    const uint32_t plain = user.qname(game, "plain");
    user.scripts.push_back({user.function({0xD0, 0x30, 0x47}), {}});
    load(user);
    // The second load replaces `file`, while `unit` goes on reading from this block, so a
    // reference of its own keeps it alive.
    RefPtr<AbcFile> userFile = file;
    AbcUnit unit(userFile.get());
    // The second pass asks again after the first has read the names, so a remembered answer must
    // equal the fresh one. With no Late in either package, the answer names the first package of
    // the set, "".
    for (int pass = 0; pass < 2; ++pass) {
        Avm2Name name;
        ASSERT_TRUE(unit.name(1, name));
        ASSERT_NE(name.name, nullptr);
        EXPECT_EQ(*name.name, "Late");
        EXPECT_EQ(*name.packageName, "");
        ASSERT_TRUE(unit.name(static_cast<int32_t>(plain), name));
        EXPECT_EQ(*name.name, "plain");
        EXPECT_EQ(*name.packageName, "game");
        EXPECT_TRUE(name.packageQName);
        EXPECT_FALSE(name.runtime);
    }

    AbcBuilder definer;
    // The same name in the set's second package. Until this block is loaded, nothing in the set
    // holds a class Late.
    const uint32_t className = definer.qname(definer.ns(0x16, "game"), "Late");
    kqtools::AbcInstance instance;
    instance.name = className;
    instance.iinit = definer.function({0xD0, 0x30, 0x47});
    definer.instances.push_back(instance);
    definer.classes.push_back({definer.function({0xD0, 0x30, 0x47}), {}});
    // Ties the script's name to the class: the trait's index 0 refers to the first entry of this
    // block's class list.
    kqtools::AbcTrait classTrait;
    classTrait.name = className;
    classTrait.kind = 4;
    classTrait.id = 1;
    classTrait.index = 0;
    definer.scripts.push_back({definer.function({0xD0, 0x30, 0x47}), {classTrait}});
    load(definer);
    // The same unit now answers "game" for the same index, so the earlier "" was not kept for
    // good. The second pass checks that the found package stays.
    for (int pass = 0; pass < 2; ++pass) {
        Avm2Name name;
        ASSERT_TRUE(unit.name(1, name));
        EXPECT_EQ(*name.name, "Late");
        EXPECT_EQ(*name.packageName, "game");
    }
    // Index 0 and the count itself are both refused, which leaves 1 to multinameCount() - 1 as the
    // usable range.
    Avm2Name outside;
    EXPECT_FALSE(unit.name(0, outside));
    EXPECT_FALSE(unit.name(userFile->multinameCount(), outside));
}

// One getproperty and one setproperty action meet plain objects of two
// layouts (in b, h took the slot x hashes to, as the newest key of a chain
// does), an instance whose class has a getter x over an own member x, and a
// game native named x: each answer is the one the general lookup gives.
TEST_F(As3Test, RememberedPropertySlotsGiveWayToClassTraitsAndNatives) {
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t x = b.qname(pub, "x");
    const uint32_t probe = b.qname(pub, "Probe");
    // All reads in this test go through this one instruction, so anything it remembers about one
    // object is met by the next. The same holds for the single write below.
    AbcBytes read = {0xD1, 0x66};  // return o.x
    u30(read, x);
    read.push_back(0x48);
    const uint32_t readMethod = b.function(read, 1);
    AbcBytes write = {0xD1, 0xD2, 0x61};  // o.x = v
    u30(write, x);
    write.push_back(0x47);
    const uint32_t writeMethod = b.function(write, 2);
    kqtools::AbcInstance instance;
    instance.name = probe;
    instance.iinit = b.function({0xD0, 0x30, 0x47});
    // The getter answers the constant 5, so it can't be confused with the 9 that the instance
    // later stores under the same name.
    kqtools::AbcTrait getter;
    getter.name = x;
    getter.kind = 2;
    getter.index = b.function({0x24, 0x05, 0x48});
    instance.traits = {getter};
    b.instances.push_back(instance);
    b.classes.push_back({b.function({0xD0, 0x30, 0x47}), {}});
    kqtools::AbcTrait classTrait;
    classTrait.name = probe;
    classTrait.kind = 4;
    classTrait.id = 1;
    classTrait.index = 0;
    b.scripts.push_back({b.function({0xD0, 0x30, 0x47}), {classTrait}});
    load(b);

    // The value is pushed first and the object last, so the object is the first argument (register
    // 1) and the value the second. The read method is also given two arguments, though it has one
    // parameter, and the extra one is dropped.
    const auto callWith = [&](uint32_t method, ASObject* object, const ASValue& value) {
        ASEnvironment env(context);
        env.stack.push_back(value);
        env.stack.push_back(ASValue::object(object));
        return call_method(ASValue::object(file->method(static_cast<int32_t>(method))), &env,
                           ASValue(), 2, env.stack.size() - 1, "test");
    };
    const auto get = [&](ASObject* object) { return callWith(readMethod, object, ASValue()); };
    const auto put = [&](ASObject* object, double v) {
        callWith(writeMethod, object, ASValue::number(v));
    };
    RefPtr<ASObject> a(new ASObject(context));
    a->setMember(SwfString("x"), ASValue::number(1));
    RefPtr<ASObject> other(new ASObject(context));
    other->setMember(SwfString("x"), ASValue::number(2));
    // The second member gives `other` a layout unlike that of `a`, so a slot remembered from `a`
    // is wrong here.
    other->setMember(SwfString("h"), ASValue::number(0));
    // Alternates between the objects: a reads 1, then 3 after the write; other must still read 2,
    // and writing 4 there must leave a at 3. A slot used without checking its object would mix
    // these up.
    EXPECT_EQ(get(a.get()).toNumber(), 1);
    put(a.get(), 3);
    EXPECT_EQ(get(a.get()).toNumber(), 3);
    EXPECT_EQ(get(other.get()).toNumber(), 2);
    put(other.get(), 4);
    EXPECT_EQ(get(other.get()).toNumber(), 4);
    EXPECT_EQ(get(a.get()).toNumber(), 3);

    ASClass* cls = ClassRegistry::of(context)->findClass(SwfString(""), SwfString("Probe"), true);
    ASSERT_NE(cls, nullptr);
    RefPtr<ASObject> withGetter = newClassInstance(cls);
    ASSERT_TRUE(withGetter);
    // The own member is stored after construction, yet the read must give the getter's 5 and not
    // 9, as class traits come before own members.
    withGetter->setMember(SwfString("x"), ASValue::number(9));
    EXPECT_EQ(get(withGetter.get()).toNumber(), 5);
    EXPECT_EQ(get(a.get()).toNumber(), 3);

    // The native is registered by name without a context, so it is not bound to this fixture and
    // must be removed again. While it stands it hides the own member x of `a`; the answer is
    // stored first and checked after the removal.
    registerNativeFunction("x", [](FunctionCall&) {});
    const ASValue native = get(a.get());
    removeBuiltinMethod(kRegistryObject, SwfString("x"));
    EXPECT_TRUE(native.isFunction());
    // With the native gone the own value, 3, must come back through the same instruction.
    EXPECT_EQ(get(a.get()).toNumber(), 3);
}

// A class name searched past the scope stack (getlex), run again after
// each change that lets a scope answer or gives the package another class
// of the name: each answer is the one the full search gives.
TEST_F(As3Test, RememberedClassNamesGiveWayToScopesAndNewClasses) {
    AbcBuilder b;
    uint32_t plainLex = 0;
    uint32_t scopedLex = 0;
    {
        const uint32_t probe = b.qname(b.ns(0x16, ""), "Probe");
        AbcBytes plain = {0x60};  // return Probe
        u30(plain, probe);
        plain.push_back(0x48);
        plainLex = b.function(plain, 0);
        // Pushes the argument on the scope stack before the name is looked up, so an object
        // holding a member Probe can answer ahead of the package's class.
        AbcBytes scoped = {0xD1, 0x30, 0x60};  // with (o) return Probe
        u30(scoped, probe);
        scoped.push_back(0x48);
        scopedLex = b.function(scoped, 1);
        kqtools::AbcInstance instance;
        instance.name = probe;
        instance.iinit = b.function({0xD0, 0x30, 0x47});
        b.instances.push_back(instance);
        b.classes.push_back({b.function({0xD0, 0x30, 0x47}), {}});
        kqtools::AbcTrait classTrait;
        classTrait.name = probe;
        classTrait.kind = 4;
        classTrait.id = 1;
        classTrait.index = 0;
        b.scripts.push_back({b.function({0xD0, 0x30, 0x47}), {classTrait}});
        load(b);
    }
    RefPtr<AbcFile> first = file;
    // The argument is pushed even when it is null, so the stack is never empty and the start index
    // is valid; the argument count is then 0 and the entry is not passed on.
    const auto call = [&](uint32_t method, ASObject* scope) {
        ASEnvironment env(context);
        env.stack.push_back(ASValue::object(scope));
        return call_method(ASValue::object(first->method(static_cast<int32_t>(method))), &env,
                           ASValue(), scope != nullptr ? 1 : 0, env.stack.size() - 1, "test");
    };
    ClassRegistry* registry = ClassRegistry::of(context);
    ASClass* probe = registry->findClass(SwfString(""), SwfString("Probe"), true);
    ASSERT_NE(probe, nullptr);
    RefPtr<ASObject> holder(new ASObject(context));
    holder->setMember(SwfString("Probe"), ASValue::number(8));
    RefPtr<ASObject> scope(new ASObject(context));
    // The first pass makes the full search, the second repeats it with whatever was remembered.
    // The empty scope object must let the search go on to the class both times.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(call(plainLex, nullptr).getObject(), probe);
        EXPECT_EQ(call(scopedLex, scope.get()).getObject(), probe);
    }
    // Another object on the stack that holds the name, then the remembered
    // scope object given it.
    EXPECT_EQ(call(scopedLex, holder.get()).toNumber(), 8);
    // Back to the empty object after `holder` answered 8, so neither the 8 nor its scope may stick
    // to the instruction.
    EXPECT_EQ(call(scopedLex, scope.get()).getObject(), probe);
    // The object is the one already seen as empty, so recognising it by address alone would
    // wrongly give the class. It has gained the name since, and must answer 7.
    scope->setMember(SwfString("Probe"), ASValue::number(7));
    EXPECT_EQ(call(scopedLex, scope.get()).toNumber(), 7);
    // The package is given another class of the name.
    EXPECT_EQ(call(plainLex, nullptr).getObject(), probe);
    // Built directly, without a block, and added to the package under the name already taken. The
    // lookup has to drop the remembered class and return this one.
    RefPtr<ASClass> replaced(new ASClass(context, SwfString("Probe"), nullptr, ASValue(), false));
    registry->findPackage(SwfString(""), false)->addClass(replaced.get());
    EXPECT_EQ(call(plainLex, nullptr).getObject(), replaced.get());
}

// One call of a static method (callproperty on a class object) meets two
// classes that keep the method in different slots, a method replaced, a
// game native of the name and a deleted method: each call reaches the
// function the general read finds.
TEST_F(As3Test, RememberedStaticMethodsFollowTheirClasses) {
    AbcBuilder b;
    const uint32_t run = b.qname(b.ns(0x16, ""), "run");
    // The calls below share this one call instruction, with the class in register 1 and no
    // arguments.
    AbcBytes code = {0xD1, 0x46};  // return k.run()
    u30(code, run);
    code.push_back(0x00);
    code.push_back(0x48);
    const uint32_t caller = b.function(code, 1);
    b.scripts.push_back({b.function({0xD0, 0x30, 0x47}), {}});
    load(b);
    const auto call = [&](ASObject* cls) {
        ASEnvironment env(context);
        env.stack.push_back(ASValue::object(cls));
        return call_method(ASValue::object(file->method(static_cast<int32_t>(caller))), &env,
                           ASValue(), 1, env.stack.size() - 1, "test");
    };
    // Wraps a captureless lambda as a function object, so each version of `run` can be told apart
    // by the number it sets.
    const auto native = [&](NativeFunction f) {
        return ASValue::object(RefPtr<ASObject>(new ASCppFunction(context, f)).get());
    };
    RefPtr<ASClass> a(new ASClass(context, SwfString("A"), nullptr, ASValue(), false));
    RefPtr<ASClass> other(new ASClass(context, SwfString("B"), nullptr, ASValue(), false));
    a->setMember(SwfString("run"), native([](FunctionCall& c) { c.result->setNumber(1); }));
    // The member h goes in first so that `run` lies in another slot here than in `a`.
    other->setMember(SwfString("h"), ASValue::number(0));
    other->setMember(SwfString("run"), native([](FunctionCall& c) { c.result->setNumber(2); }));
    // The results are collected in order and compared as a whole at the end, so one failure shows
    // the entire sequence.
    std::vector<double> got;
    got.push_back(call(a.get()).toNumber());
    got.push_back(call(a.get()).toNumber());
    got.push_back(call(other.get()).toNumber());
    got.push_back(call(a.get()).toNumber());
    // Replaces the function under the same key, so the class and the slot may be unchanged while
    // the value differs; the next call must give 3.
    a->setMember(SwfString("run"), native([](FunctionCall& c) { c.result->setNumber(3); }));
    got.push_back(call(a.get()).toNumber());
    // A native registered by name goes ahead of the class's own member and answers 4. It must be
    // removed again, after which the class's 3 returns.
    registerNativeFunction("run", [](FunctionCall& c) { c.result->setNumber(4); });
    got.push_back(call(a.get()).toNumber());
    removeBuiltinMethod(kRegistryObject, SwfString("run"));
    got.push_back(call(a.get()).toNumber());
    a->deleteMember(SwfString("run"));
    // Calling the deleted method yields undefined, recorded as -1 to keep it apart from any number
    // the functions set.
    got.push_back(call(a.get()).isUndefined() ? -1 : 0);
    EXPECT_EQ(got, (std::vector<double>{1, 1, 2, 1, 3, 4, 3, -1}));
}

// A static AS3 method called again, through the member its first call
// remembered, gets the same arguments, optional values and this; the
// caller's stack below the call stays, an exception the callee leaves
// reaches the caller's handler, and a native override set later answers
// instead of the body.
TEST_F(As3Test, RememberedStaticAs3MethodsRunAsOnTheirFirstCall) {
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t nameF = b.qname(pub, "f");
    const uint32_t nameMe = b.qname(pub, "me");
    const uint32_t nameBoom = b.qname(pub, "boom");
    b.ints = {7, 8};
    // f(a, b = 7, c = 8): a * 100 + b * 10 + c
    const uint32_t f =
        b.function({0xD1, 0x24, 100, 0xA2, 0xD2, 0x24, 10, 0xA2, 0xA0, 0xD3, 0xA0, 0x48}, 3);
    // Same layout as in the options test: parameters 2 and 3 fall back to 7 and 8, so k.f(1) is
    // 178.
    b.methods[f].flags = 0x08;
    b.methods[f].options = {{1, 0x03}, {2, 0x03}};
    const uint32_t me = b.function({0xD0, 0x48});
    const uint32_t boom = b.function({0xD0, 0x03});  // throw this
    // Assembles one call on k: `code` is what runs before it, `bytes` are the arguments, each
    // pushed as a small constant, and `after` is what follows. `count` is written as given and
    // must equal the number of bytes. The receiver goes on the stack ahead of the arguments.
    const auto callThen = [&](AbcBytes code, uint32_t name, std::initializer_list<uint8_t> bytes,
                              uint8_t count, std::initializer_list<uint8_t> after) {
        code.push_back(0xD1);
        for (const uint8_t byte : bytes) {
            code.insert(code.end(), {0x24, byte});
        }
        // With nothing after the call, its result is dropped; otherwise it is left on the stack
        // for the following bytes to use.
        code.push_back(after.size() == 0 ? 0x4F : 0x46);
        u30(code, name);
        code.push_back(count);
        code.insert(code.end(), after);
        return code;
    };
    // k.f(1); 5 + k.f(1, 2, 3, 4); k.me()
    const uint32_t one = b.function(callThen({}, nameF, {1}, 1, {0x48}), 1);
    // The 5 is pushed before the call and added after it, so the sum is right only if the call
    // leaves the stack below its arguments alone: 5 + 123 = 128, the fourth argument being
    // dropped.
    const uint32_t four = b.function(callThen({0x24, 5}, nameF, {1, 2, 3, 4}, 4, {0xA0, 0x48}), 1);
    const uint32_t self = b.function(callThen({}, nameMe, {}, 0, {0x48}), 1);
    // try { k.boom(); return 1 } catch (e) { return e }
    AbcBytes caughtCode = callThen({}, nameBoom, {}, 0, {});
    // The length of the code so far is the offset just past the call, where the guarded range
    // ends. Here the call takes 4 bytes, so the range is 0 to 4 and the handler starts at 7.
    const uint32_t to = static_cast<uint32_t>(caughtCode.size());
    // The first three bytes return 1 if nothing was thrown. The last one is the handler, which
    // returns the exception it finds on the stack.
    caughtCode.insert(caughtCode.end(), {0x24, 1, 0x48, 0x48});
    const uint32_t caught = b.function(caughtCode, 1);
    // The handler goes on the body added last, so this must follow directly on the b.function call
    // for `caught`.
    b.bodies.back().exceptions.push_back({0, to, to + 3, 0, 0});
    b.scripts.push_back({b.function({0xD0, 0x30, 0x47}), {}});
    load(b);

    RefPtr<ASClass> k(new ASClass(context, SwfString("K"), nullptr, ASValue(), false));
    // The block's methods are stored as plain members of a class made by hand, so the calls find
    // them as static methods of k.
    k->setMember(SwfString("f"), ASValue::object(file->method(static_cast<int32_t>(f))));
    k->setMember(SwfString("me"), ASValue::object(file->method(static_cast<int32_t>(me))));
    k->setMember(SwfString("boom"), ASValue::object(file->method(static_cast<int32_t>(boom))));
    const auto call = [&](uint32_t caller) {
        ASEnvironment env(context);
        env.stack.push_back(ASValue::object(k.get()));
        return call_method(ASValue::object(file->method(static_cast<int32_t>(caller))), &env,
                           ASValue(), 1, env.stack.size() - 1, "test");
    };
    // The first round makes each call instruction remember its method, and the later rounds run
    // through that memory. `me` and `boom` both hand back this, so they show that k is still the
    // receiver.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(call(one).toNumber(), 178);
        EXPECT_EQ(call(four).toNumber(), 128);
        EXPECT_EQ(call(self).getObject(), k.get());
        EXPECT_EQ(call(caught).getObject(), k.get());
    }
    // Set on the method object after the calls have remembered it; the member of k does not
    // change. Both callers must notice: the first gives -1, the second 5 + -1 = 4.
    file->method(static_cast<int32_t>(f))->nativeOverride =
        new ASCppFunction(context, [](FunctionCall& c) { c.result->setNumber(-1); });
    EXPECT_EQ(call(one).toNumber(), -1);
    EXPECT_EQ(call(four).toNumber(), 4);
}

TEST_F(As3Test, InstanceTestOfObjectClassAndPlainValues) {
    ClassRegistry* registry = ClassRegistry::of(context);
    ASClass* object = registry->findClass(SwfString(""), SwfString("Object"), true);
    ASClass* cls = registry->findClass(SwfString(""), SwfString("Class"), true);
    ASClass* number = registry->findClass(SwfString(""), SwfString("Number"), true);
    ASSERT_TRUE(object && cls && number);
    RefPtr<ASObject> plain(new ASObject(context));
    EXPECT_TRUE(isInstanceOf(ASValue::object(plain.get()), object));
    // A plain object counts as an instance of Class as well as of Object.
    EXPECT_TRUE(isInstanceOf(ASValue::object(plain.get()), cls));
    // A bare number is not an Object but is a Number, while a null value, or a null class, always
    // gives false here.
    EXPECT_FALSE(isInstanceOf(ASValue::number(1), object));
    EXPECT_TRUE(isInstanceOf(ASValue::number(1), number));
    EXPECT_FALSE(isInstanceOf(ASValue::object(nullptr), object));
    EXPECT_FALSE(isInstanceOf(ASValue::object(plain.get()), nullptr));
}

TEST_F(As3Test, StaticValuesReachSubclassesAndInstances) {
    auto make = [](PlayerContext* c) { return new ASObject(c); };
    // The super class is passed in by pointer and `derived` does not keep it alive, which the end
    // of the test relies on.
    RefPtr<ASClass> base(
        new ASClass(context, nullptr, SwfString("Base"), make, ASValue(), nullptr));
    RefPtr<ASClass> derived(
        new ASClass(context, base.get(), SwfString("Derived"), make, ASValue(), nullptr));
    base->setStaticValue(SwfString("count"), ASValue::number(3));
    base->setStaticValue(SwfString("onlyBase"), ASValue::string("base"));
    derived->setStaticValue(SwfString("count"), ASValue::number(7));
    // Setting a name twice replaces the entry, so the count stays 1 and does not include what the
    // super class holds.
    derived->setStaticValue(SwfString("count"), ASValue::number(8));  // replaces
    EXPECT_EQ(derived->staticValues.count(), 1);

    RefPtr<ASObject> instance(new ASObject(context));
    instance->setAs3Class(derived.get(), nullptr);
    instance->setMemberByName(SwfString("own"), ASValue::number(1));
    // One lookup: who is asked, for which name, whether it is found and how the value reads as
    // text. `value` is ignored when `found` is false.
    struct Case {
        ASObject* holder;
        const char* name;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {base.get(), "count", true, "3"},           // a class's members show its statics
        {derived.get(), "count", true, "8"},        // the nearest class wins
        {derived.get(), "onlyBase", true, "base"},  // super classes are searched
        {instance.get(), "count", true, "8"},       // instances see their class's
        {instance.get(), "onlyBase", true, "base"}, {instance.get(), "own", true, "1"},
        {instance.get(), "Count", false, ""},  // static names keep their case
        {instance.get(), "missing", false, ""},
    };
    for (const Case& c : cases) {
        ASValue out;
        EXPECT_EQ(c.holder->getMemberByName(SwfString(c.name), out), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::string(out.toString().c_str()), c.value) << c.name;
        }
    }
    // An own member hides the class's static value of that name.
    instance->setMemberByName(SwfString("count"), ASValue::number(2));
    ASValue out;
    ASSERT_TRUE(instance->getMemberByName(SwfString("count"), out));
    EXPECT_EQ(out.toNumber(), 2);

    // A dead super class ends the search.
    base->releaseReferences();
    base.reset();
    EXPECT_FALSE(derived->findStaticValue(SwfString("onlyBase"), out));
    EXPECT_TRUE(derived->findStaticValue(SwfString("count"), out));
    EXPECT_EQ(out.toNumber(), 8);
    instance->releaseReferences();
    derived->releaseReferences();
}

TEST_F(As3Test, PooledInstancesAreReusedOnceReleased) {
    RefPtr<ASClass> pooled(new ASClass(
        context, SwfString("Pooled"), [](PlayerContext* c) { return new ASObject(c); }, ASValue(),
        true));
    // The class comes from no block and has no initialiser to run, so it is marked as initialised
    // by hand before instances are made.
    pooled->initialised = 1;
    RefPtr<ASObject> first = newClassInstance(pooled.get());
    // Made while `first` is still held, so the pool has to provide another object.
    RefPtr<ASObject> second = newClassInstance(pooled.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // The bare address is kept for comparison only; `first` has to be released so that its object
    // becomes free for the next request.
    ASObject* firstAddress = first.get();
    first.reset();
    RefPtr<ASObject> third = newClassInstance(pooled.get());
    EXPECT_EQ(third.get(), firstAddress);
    // The pool lists objects that are lent out too: both are in use here and the size is still 2,
    // so the third request added none.
    EXPECT_EQ(pooled->instancePool.size(), 2);
    third.reset();
    second.reset();
    pooled->releaseReferences();
}

TEST_F(As3Test, AClassAnswersItsOwnName) {
    RefPtr<ASClass> foo(new ASClass(
        context, SwfString("Foo"), [](PlayerContext* c) { return new ASObject(c); }, ASValue(),
        false));
    // No member Foo is ever set, so the lookup of that name must be answered by the class itself,
    // and a static value must still be found beside it.
    foo->setStaticValue(SwfString("Bar"), ASValue::number(1));
    ASValue out;
    ASSERT_TRUE(foo->getMemberByName(SwfString("Foo"), out));
    EXPECT_EQ(out.getObject(), foo.get());
    ASSERT_TRUE(foo->getMemberByName(SwfString("Bar"), out));
    EXPECT_EQ(out.toNumber(), 1);
    foo->releaseReferences();
}

TEST_F(As3Test, AClassLinkedToALibrarySpriteMakesItsClip) {
    RefPtr<ASClass> badge(new ASClass(
        context, SwfString("Badge"), [](PlayerContext* c) { return new ASObject(c); }, ASValue(),
        false));
    badge->initialised = 1;
    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    definition->setContext(context, context);
    // The link is a character id together with a pointer to the definition. With both set, a new
    // instance is a clip of that definition and carries the id.
    badge->characterId = 7;
    badge->linkedDefinition = definition.get();
    RefPtr<ASObject> clip = newClassInstance(badge.get());
    ASSERT_TRUE(clip);
    // The kind is checked before the casts below, which do no check of their own.
    ASSERT_TRUE(clip->is(2));
    EXPECT_EQ(static_cast<sprite*>(clip.get())->definition(), definition.get());
    EXPECT_EQ(static_cast<Character*>(clip.get())->id(), 7);
    EXPECT_EQ(clip->as3Class(), badge.get());
    // Two instances are two clips.
    RefPtr<ASObject> other = newClassInstance(badge.get());
    EXPECT_NE(other.get(), clip.get());
    clip.reset();
    other.reset();
    // A collection frees the clips nothing reaches.
    context->beginCollection();
    context->markRoots();
    // The test goes on using `badge` after the collection, so it is marked by hand in addition to
    // the context's roots.
    badge->mark();
    // Bounded at three steps, so a collection that never returns to idle can't hang the test.
    for (int i = 0; i < 3 && context->phase() != PlayerContext::kIdle; ++i) {
        context->collectStep(-1);
    }
    // Once the definition is gone the link is dropped and plain instances
    // are made again.
    definition.reset();
    // The request itself finds the definition gone, sets the character id back to -1 and falls
    // back to the class's own factory.
    RefPtr<ASObject> plain = newClassInstance(badge.get());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->is(2));
    EXPECT_EQ(badge->characterId, -1);
    plain.reset();
    badge->releaseReferences();
}

}  // namespace
}  // namespace swf
