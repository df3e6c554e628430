/*
 * Calls the script language's global functions and built-in methods with arguments on the
 * environment's stack, and checks their results, their log lines and the registries they are found
 * in. Global functions are looked up in a global object built for each test, while methods are
 * found by receiver kind and wrapped in a function object; both then take the same calling path,
 * which restores the stack. The log belongs to the fixture and starts out empty for each test. The
 * registries outlive a fixture, so a test that empties them has to fill them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/script/builtins.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui_fixture.h"

namespace swf {
namespace {

struct GlobalsTest : ::testing::Test {
    GlobalsTest() : env(ui.context) {
        env.setTarget(ui.hud);
        global = buildAs2GlobalObject(ui.context);
    }

    // Calls `function` with the arguments the way the interpreter does:
    // pushed last first, argument 0 on top.
    ASValue call(const ASValue& function, const ASValue& self, std::vector<ASValue> args) {
        // The height is remembered so that the stack ends up as it was, even if the native leaves
        // values on it.
        const int32_t base = env.stack.size();
        // The index is unsigned, so it is tested before it is decremented; with no arguments the
        // loop body never runs. For (a, b) it pushes b and then a.
        for (size_t i = args.size(); i-- > 0;) {
            env.stack.push_back(args[i]);
        }
        // The last index of the stack is where argument 0 lies. With no arguments it points below
        // this call's part of the stack, so the count of 0 has to keep a native from reading it.
        const ASValue result = call_method(function, &env, self, static_cast<int32_t>(args.size()),
                                           env.stack.size() - 1, "test");
        env.stack.resize(base);
        return result;
    }
    ASValue callGlobal(const char* name, std::vector<ASValue> args) {
        ASValue function;
        // A missing name is recorded as a failure but doesn't stop the test; the call still goes
        // ahead with whatever the lookup left in the value.
        EXPECT_TRUE(global->getMember(-1, name, function)) << name;
        return call(function, ASValue(), std::move(args));
    }
    // A built-in method of a kind, called on `self`.
    ASValue callMethod(int32_t kind, const char* name, const ASValue& self,
                       std::vector<ASValue> args) {
        NativeFunction native = findBuiltinMethod(kind, name);
        EXPECT_NE(native, nullptr) << name;
        // The counted reference keeps the wrapper alive until the call has returned.
        RefPtr<ASCppFunction> function(new ASCppFunction(ui.context, native));
        return call(ASValue::object(function.get()), self, std::move(args));
    }

    // Declared ahead of the environment because members are constructed in this order and the
    // environment takes its context from here.
    UiFixture ui;
    ASEnvironment env;
    RefPtr<ASObject> global;
};

ASValue str(const char* text) {
    return ASValue::string(text);
}
ASValue num(double v) {
    return ASValue::number(v);
}

// NaN is unequal to itself, so an expected NaN needs its own check; other numbers must match
// exactly. The assertion leaves only this helper, and the calling test carries on.
void expectNumber(const ASValue& v, double expected, const char* what) {
    ASSERT_TRUE(v.isNumber()) << what;
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(v.getNumber())) << what;
    } else {
        EXPECT_EQ(v.getNumber(), expected) << what;
    }
}

TEST_F(GlobalsTest, NumberParsingFunctions) {
    struct Case {
        const char* function;
        std::vector<ASValue> args;
        double expected;
    };
    // The parse functions want exactly one string that is a number as a whole, so "3.5abc", a
    // plain number or a second argument give NaN, though a leading space is accepted. parseInt
    // also refuses hexadecimal and fractions. Number answers 0 when it isn't given exactly one
    // argument.
    const Case cases[] = {
        {"parseFloat", {str("3.5")}, 3.5},
        {"parseFloat", {str("3.5abc")}, NAN},
        {"parseFloat", {str("")}, NAN},
        {"parseFloat", {num(3.5)}, NAN},
        {"parseFloat", {str(" 42")}, 42},
        {"parseFloat", {str("1"), str("2")}, NAN},
        {"parseInt", {str("42")}, 42},
        {"parseInt", {str("0x1F")}, NAN},
        {"parseInt", {str("4.5")}, NAN},
        {"parseInt", {num(42)}, NAN},
        {"parseInt", {}, NAN},
        {"Number", {}, 0},
        {"Number", {str("7")}, 7},
        {"Number", {str("7"), str("8")}, 0},
        {"Number", {str("x")}, NAN},
    };
    for (const Case& c : cases) {
        expectNumber(callGlobal(c.function, c.args), c.expected, c.function);
    }
    // Arguments that can't be parsed give NaN silently.
    EXPECT_TRUE(ui.host.lines.empty());

    // The radix is reported and then ignored: "42" is read as decimal, where base 16 would give
    // 66.
    expectNumber(callGlobal("parseInt", {str("42"), num(16)}), 42, "radix");
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0], "1:parseInt: radix is not yet supported\n");
}

TEST_F(GlobalsTest, IsNaNIsTrueUnlessGivenOneNumber) {
    // A wrong number of arguments answers true whatever the values are. A single argument is
    // converted first, so the string "12" counts as a number and "abc" doesn't.
    EXPECT_TRUE(callGlobal("isNaN", {}).getBool());
    EXPECT_TRUE(callGlobal("isNaN", {num(1), num(2)}).getBool());
    EXPECT_TRUE(callGlobal("isNaN", {str("abc")}).getBool());
    EXPECT_FALSE(callGlobal("isNaN", {str("12")}).getBool());
    EXPECT_FALSE(callGlobal("isNaN", {num(0)}).getBool());
}

TEST_F(GlobalsTest, ObjectConstructorMakesPlainObjects) {
    // The argument is ignored: Object(1) is as empty as Object(), and each call makes a separate
    // object.
    const ASValue a = callGlobal("Object", {num(1)});
    const ASValue b = callGlobal("Object", {});
    ASSERT_TRUE(a.isObject() && a.getObject());
    EXPECT_NE(a.getObject(), b.getObject());
    EXPECT_EQ(a.getObject()->context(), ui.context);
    EXPECT_EQ(a.getObject()->memberCount(), 0);
}

TEST_F(GlobalsTest, NumberToString) {
    struct Case {
        double number;
        std::vector<ASValue> args;
        const char* expected;
    };
    // With a radix the number is cut to a whole one and written in upper-case digits, so 35 in
    // base 36 is "Z" and 3.9 is "3". A radix outside 2..36 gives an empty text, NaN counts as 0,
    // and 1e20 stops at the largest 32-bit integer. The smallest one, -2147483648, has no positive
    // counterpart in 32 bits, yet keeps all its digits. Without a radix the usual number format
    // applies.
    const Case cases[] = {
        {255, {num(16)}, "FF"},
        {255, {num(2)}, "11111111"},
        {35, {num(36)}, "Z"},
        {32, {num(36)}, "W"},
        {0, {num(10)}, "0"},
        {3.9, {num(10)}, "3"},
        {255, {num(1)}, ""},
        {255, {num(37)}, ""},
        {NAN, {num(10)}, "0"},
        {-255, {num(16)}, "-FF"},
        {-2147483648.0, {num(16)}, "-80000000"},
        {1e20, {num(16)}, "7FFFFFFF"},
        {1e15, {}, "1e+15"},
        {0.1, {}, "0.1"},
        {NAN, {}, "NaN"},
        {-3, {}, "-3"},
    };
    for (const Case& c : cases) {
        const ASValue text = callMethod(kNumberMethods, "toString", num(c.number), c.args);
        EXPECT_STREQ(text.getString(), c.expected) << c.number;
    }
    expectNumber(callMethod(kNumberMethods, "valueOf", num(4.5), {}), 4.5, "valueOf");
    // Names are matched without regard to case, and both spellings lead to the same native.
    EXPECT_EQ(findBuiltinMethod(kNumberMethods, "TOSTRING"),
              findBuiltinMethod(kNumberMethods, "toString"));
    // A method of another kind isn't found through numbers, and an unknown kind gives null.
    EXPECT_EQ(findBuiltinMethod(kNumberMethods, "addProperty"), nullptr);
    EXPECT_EQ(findBuiltinMethod(99, "toString"), nullptr);
}

TEST_F(GlobalsTest, AddPropertyStoresGetterAndSetter) {
    RefPtr<ASObject> object(new ASObject(ui.context));
    // Any function object will do as getter, since it is stored and compared here but not called.
    RefPtr<ASCppFunction> getter(new ASCppFunction(ui.context, as2NumberConstructor));
    const ASValue self = ASValue::object(object.get());

    // Without a setter argument the call is refused and the object stays unchanged.
    EXPECT_FALSE(
        callMethod(kObjectMethods, "addProperty", self, {str("x"), ASValue::object(getter.get())})
            .getBool());
    EXPECT_EQ(object->memberCount(), 0);

    EXPECT_TRUE(callMethod(kObjectMethods, "addProperty", self,
                           {str("x"), ASValue::object(getter.get()), num(3)})
                    .getBool());
    ASValue member;
    // Reading the member this way returns the property itself and doesn't run the getter, so both
    // of its halves can be inspected.
    ASSERT_TRUE(object->getMember(-1, "x", member));
    ASSERT_EQ(member.type(), ASValue::kProperty);
    auto* property = static_cast<ASProperty*>(member.getProperty());
    EXPECT_EQ(property->getter.getObject(), getter.get());
    // The setter is kept as given, unconverted.
    expectNumber(property->setter, 3, "setter");

    // The stored name is "x", so finding "X" shows that case is ignored. A second argument makes
    // the answer false even for a member that exists.
    EXPECT_TRUE(callMethod(kObjectMethods, "hasOwnProperty", self, {str("X")}).getBool());
    EXPECT_FALSE(callMethod(kObjectMethods, "hasOwnProperty", self, {str("y")}).getBool());
    EXPECT_FALSE(
        callMethod(kObjectMethods, "hasOwnProperty", self, {str("x"), str("x")}).getBool());
}

TEST_F(GlobalsTest, RegisterClassFindsExportsThroughParents) {
    RefPtr<SpriteDefinition> exported(new SpriteDefinition());
    // The root's definition exports it; the target is a child clip.
    ui.root->definition()->addExport("Hud", exported.get());
    RefPtr<ASCppFunction> constructor(new ASCppFunction(ui.context, as2ObjectConstructor));
    const ASValue fn = ASValue::object(constructor.get());
    const ASValue self = ASValue::object(ui.hud);
    // The leaf is below the bar, which is below the HUD, and its own definition exports nothing.
    // The name can only be found by climbing from the target to the root.
    RefPtr<SpriteDefinition> leafDefinition(new SpriteDefinition());
    env.setTarget(ui.add<sprite>(ui.bar, "leaf", 2, leafDefinition.get()));

    // A missing class or one that isn't a function is refused before the export is looked up, so
    // nothing is registered and nothing is logged.
    EXPECT_FALSE(callMethod(kObjectMethods, "registerClass", self, {str("hud")}).getBool());
    EXPECT_FALSE(callMethod(kObjectMethods, "registerClass", self, {str("hud"), num(1)}).getBool());
    EXPECT_EQ(exported->registeredClass(), nullptr);
    EXPECT_TRUE(ui.host.lines.empty());

    // The export was added as "Hud", so the lower-case name also shows that case doesn't matter
    // here.
    EXPECT_TRUE(callMethod(kObjectMethods, "registerClass", self, {str("hud"), fn}).getBool());
    EXPECT_EQ(exported->registeredClass(), constructor.get());

    EXPECT_FALSE(callMethod(kObjectMethods, "registerClass", self, {str("Nope"), fn}).getBool());
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0], "1:can't find exported resource 'Nope'\n");

    // The search starts at the environment's target, so without one even a name that was found
    // before gives false.
    env.setTarget(nullptr);
    EXPECT_FALSE(callMethod(kObjectMethods, "registerClass", self, {str("hud"), fn}).getBool());
}

// Does nothing when called; the tests need it just to have a native that isn't a built-in.
void gameNative(FunctionCall&) {}

TEST_F(GlobalsTest, RegistriesAnswerByReceiverKind) {
    // "toString" of a number, a boolean, a string and an array: four natives.
    const int32_t kinds[] = {kRegistryNumber, kRegistryBoolean, kRegistryString, kRegistryArray};
    // These pointers hold no reference and are only compared, to show that no two kinds share a
    // function object.
    std::vector<ASObject*> functions;
    for (int32_t kind : kinds) {
        ASValue f;
        ASSERT_TRUE(findBuiltinMethod(kind, "TOSTRING", &f)) << kind;
        ASSERT_TRUE(f.isFunction()) << kind;
        for (ASObject* other : functions) {
            EXPECT_NE(other, f.getObject()) << kind;
        }
        functions.push_back(f.getObject());
    }
    ASValue length;
    ASSERT_TRUE(findBuiltinMethod(kRegistryString, "length", &length));
    EXPECT_EQ(length.type(), ASValue::kProperty) << "a getter, not a method";
    // Passing null for the result asks only whether the name exists.
    EXPECT_TRUE(findBuiltinMethod(kRegistrySprite, "gotoAndPlay", nullptr));
    EXPECT_FALSE(findBuiltinMethod(kRegistryNumber, "gotoAndPlay", nullptr));
    // Registry 0 reaches every object, ahead of its own members.
    RefPtr<ASObject> plain(new ASObject(ui.context));
    plain->setMember(-1, "hasOwnProperty", num(1));
    ASValue found;
    ASSERT_TRUE(plain->getMember(-1, "hasownproperty", found));
    EXPECT_TRUE(found.isFunction());
}

TEST_F(GlobalsTest, ClipMethodsComeAfterChildrenAndMembers) {
    ASValue method;
    // Kept for comparison: the lookup through the clip below must return this same function
    // object.
    ASSERT_TRUE(findBuiltinMethod(kRegistrySprite, "play", &method));
    ASValue found;
    ASSERT_TRUE(ui.hud->getMember(-1, "PLAY", found));
    EXPECT_EQ(found.getObject(), method.getObject()) << "no child or member: the method";

    ui.add<sprite>(ui.hud, "play", 9, ui.root->definition());
    ASSERT_TRUE(ui.hud->getMember(-1, "play", found));
    EXPECT_TRUE(found.getObject() != nullptr && found.getObject()->is(2)) << "the child";

    // The bar is used because the HUD now has a child of that name, which would be found instead
    // of the method.
    ui.bar->setMember(-1, "play", num(3));
    ASSERT_TRUE(ui.bar->getMember(-1, "play", found));
    EXPECT_EQ(found.getNumber(), 3) << "a plain member hides the method too";
}

TEST_F(GlobalsTest, ShutdownEmptiesRegistriesAndStartRefillsOnlyBuiltins) {
    // A native registered by the game lands in the object registry, and its name too is found in
    // any case.
    registerNativeFunction("LOGcommand", gameNative);
    ASSERT_TRUE(findBuiltinMethod(kRegistryObject, "logcommand", nullptr));
    clearBuiltinRegistries();
    EXPECT_FALSE(findBuiltinMethod(kRegistryObject, "LOGcommand", nullptr));
    EXPECT_FALSE(findBuiltinMethod(kRegistryNumber, "toString", nullptr));
    EXPECT_EQ(builtinMethodCount(kRegistrySprite), 0);

    // A native the game registers before start stays in front of a built-in
    // of the same name.
    registerNativeFunction("hasOwnProperty", gameNative);
    ASValue game;
    ASSERT_TRUE(findBuiltinMethod(kRegistryObject, "hasOwnProperty", &game));
    // Starting fills in the built-ins around what is already registered. The earlier LOGcommand
    // doesn't come back, because it was the game's and was not registered again.
    registerAs2Builtins();
    EXPECT_TRUE(findBuiltinMethod(kRegistryNumber, "toString", nullptr));
    EXPECT_TRUE(findBuiltinMethod(kRegistryObject, "addProperty", nullptr));
    EXPECT_FALSE(findBuiltinMethod(kRegistryObject, "LOGcommand", nullptr));
    ASValue now;
    ASSERT_TRUE(findBuiltinMethod(kRegistryObject, "hasOwnProperty", &now));
    EXPECT_EQ(now.getObject(), game.getObject());
    // The game's hasOwnProperty takes the place of the built-in one, so it doesn't raise the count
    // to 4.
    EXPECT_EQ(builtinMethodCount(kRegistryObject), 3);
    // Leave the registries as other tests expect them.
    clearBuiltinRegistries();
    // Registering alone would leave the game's hasOwnProperty in front, which is why the
    // registries are emptied first.
    registerAs2Builtins();
}

}  // namespace
}  // namespace swf
