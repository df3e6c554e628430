#include "ui/script/function_call.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace swf {
namespace {

// Records what a native saw.
struct Seen {
    std::vector<std::string> args;
    ASObject* self = nullptr;
    std::string name;
    int calls = 0;
};
Seen gSeen;

void recordingNative(FunctionCall& call) {
    ++gSeen.calls;
    gSeen.args.clear();
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        gSeen.args.push_back(call.arg(i).toString().c_str());
    }
    gSeen.self = call.thisObject;
    gSeen.name = call.memberName ? call.memberName : "";
    call.result->setNumber(call.argumentCount);
}

TEST(FunctionCall, ArgumentsSitBelowTheFirstIndex) {
    UiFixture f;
    ASEnvironment env(f.context);
    // Pushed last first: c, b, a.
    env.stack.push_back(ASValue::string("c"));
    env.stack.push_back(ASValue::string("b"));
    env.stack.push_back(ASValue::string("a"));
    RefPtr<ASCppFunction> fn(new ASCppFunction(f.context, recordingNative));
    gSeen = Seen();
    const ASValue r = call_method(ASValue::object(fn.get()), &env, ASValue::object(f.hud), 3,
                                  env.stack.size() - 1, "go");
    ASSERT_EQ(gSeen.args.size(), 3u);
    EXPECT_EQ(gSeen.args[0], "a");
    EXPECT_EQ(gSeen.args[2], "c");
    EXPECT_EQ(gSeen.self, f.hud);
    EXPECT_EQ(gSeen.name, "go");
    EXPECT_EQ(r.toNumber(), 3);
}

TEST(FunctionCall, BoundThisWinsOverTheCallersThis) {
    UiFixture f;
    ASEnvironment env(f.context);
    RefPtr<ASCppFunction> fn(new ASCppFunction(f.context, recordingNative));
    ASValue bound;
    bound.setBoundFunction(fn.get(), f.bar);
    gSeen = Seen();
    call_method(bound, &env, ASValue::object(f.hud), 0, -1, "m");
    EXPECT_EQ(gSeen.self, f.bar);
}

TEST(FunctionCall, UncallableValuesLogAndGiveUndefined) {
    UiFixture f;
    ASEnvironment env(f.context);
    const ASValue a = call_method(ASValue(), &env, ASValue(), 0, -1, "missing");
    const ASValue b = call_method(ASValue::number(5), &env, ASValue(), 0, -1, "five");
    RefPtr<ASObject> plain(new ASObject(f.context));
    const ASValue c = call_method(ASValue::object(plain.get()), &env, ASValue(), 0, -1, "obj");
    EXPECT_TRUE(a.isUndefined());
    EXPECT_TRUE(b.isUndefined());
    EXPECT_TRUE(c.isUndefined());
    ASSERT_EQ(f.host.lines.size(), 3u);
    EXPECT_EQ(f.host.lines[0], "1:error in call_method(): method 'missing' is undefined\n");
    EXPECT_EQ(f.host.lines[1], "1:error in call_method(): method 'five' is not a function\n");
    EXPECT_EQ(f.host.lines[2], "1:error in call_method(): method 'obj' is not a function\n");
}

TEST(FunctionCall, CallByNameLeavesTheStackAsItWas) {
    UiFixture f;
    RefPtr<ASCppFunction> fn(new ASCppFunction(f.context, recordingNative));
    f.hud->setMemberByName("show", ASValue::object(fn.get()));
    ASEnvironment* env = f.hud->getEnvironment();
    env->stack.push_back(ASValue::string("below"));
    env->setTarget(f.hud);
    const ASValue args[2] = {ASValue::string("x"), ASValue::number(2)};
    gSeen = Seen();
    const ASValue r = callMethodByName(env, f.hud, "show", args, 2);
    EXPECT_EQ(r.toNumber(), 2);
    EXPECT_EQ(env->stack.size(), 1);
    EXPECT_STREQ(env->stack[0].getString(), "below");
    ASSERT_EQ(gSeen.args.size(), 2u);
    EXPECT_EQ(gSeen.args[0], "x");
    EXPECT_EQ(gSeen.self, f.hud);
    env->setTarget(nullptr);
}

TEST(FunctionCall, CallByNameOnADeadContextCallsNothing) {
    gSeen = Seen();
    ASEnvironment* env = nullptr;
    {
        RefPtr<PlayerContext> context(new PlayerContext(nullptr));
        env = new ASEnvironment(context.get());
    }
    const ASValue args[1] = {ASValue::number(1)};
    EXPECT_TRUE(callMethodByName(env, nullptr, "f", args, 1).isUndefined());
    EXPECT_EQ(env->stack.size(), 0);
    delete env;
}

// The runtime's own calls borrow spare environments: one lent again is as
// fresh as a new one, and it serves only the context it was made for (one
// made for no context never stands in for one whose context died).
TEST(FunctionCall, LentEnvironmentsComeBackFreshAndKeepToTheirContext) {
    UiFixture f;
    ASEnvironment* first = ASEnvironment::lend(f.context);
    ASSERT_EQ(first->context(), f.context);
    first->stack.push_back(ASValue::number(1));
    first->globalRegisters[2].setNumber(2);
    first->localRegisters.push_back(ASValue::number(3));
    first->exception.setNumber(4);
    first->setTarget(f.hud);
    ASEnvironment::giveBack(first);
    ASEnvironment* again = ASEnvironment::lend(f.context);
    EXPECT_EQ(again->context(), f.context);
    EXPECT_EQ(again->stack.size(), 0);
    EXPECT_TRUE(again->globalRegisters[2].isUndefined());
    EXPECT_EQ(again->localRegisters.size(), 0);
    EXPECT_TRUE(again->exception.isUndefined());
    EXPECT_EQ(again->getTarget(), nullptr);
    // While it is lent, another borrower gets another environment.
    ASEnvironment* nested = ASEnvironment::lend(f.context);
    EXPECT_NE(nested, again);
    ASEnvironment::giveBack(nested);
    ASEnvironment::giveBack(again);

    RefPtr<PlayerContext> other(new PlayerContext(nullptr));
    ASEnvironment* forOther = ASEnvironment::lend(other.get());
    EXPECT_EQ(forOther->context(), other.get());
    ASEnvironment::giveBack(forOther);
    other.reset();
    ASEnvironment* forNone = ASEnvironment::lend(nullptr);
    EXPECT_EQ(forNone->context(), nullptr);
    EXPECT_FALSE(forNone->contextDied());
    ASEnvironment::giveBack(forNone);
}

// A lean native called the way scripts call any native: its arguments in
// order from the caller's stack (no more than the stack holds, none for the
// array-literal form's -1), undefined past the last, the this value the
// caller gave, and its answer as the call's result; the caller's stack is
// left as it was.
TEST(FunctionCall, ALeanNativeGetsTheCallersArgumentsThisAndResult) {
    UiFixture f;
    static std::vector<std::string> seen;
    RefPtr<ASLeanFunction> fn(new ASLeanFunction(
        f.context, [](const ASValue& self, const NativeArguments& args, ASValue& result) {
            std::string line = self.isObject() ? "object" : self.toString().c_str();
            for (int32_t i = 0; i <= args.count(); ++i) {
                line += std::string(" ") + args[i].toString().c_str();
            }
            seen.push_back(line);
            result.setNumber(args.count());
        }));
    EXPECT_TRUE(fn->is(5) && fn->is(6));
    struct Case {
        int32_t pushed;  // values on the stack: "a", "b", "c" from the top
        int32_t count;   // the count the caller passes
        const char* seen;
        double result;
    };
    const Case cases[] = {
        {3, 3, "object a b c undefined", 3},
        {3, 2, "object a b undefined", 2},
        {2, 5, "object a b below undefined", 3},  // a count beyond the stack
        {3, -1, "object undefined", 0},     // the array-literal form
        {0, 0, "object undefined", 0},
    };
    for (const Case& c : cases) {
        ASEnvironment env(f.context);
        env.stack.push_back(ASValue::string("below"));
        const int32_t mark = env.stack.size();
        static const char* const kValues[] = {"c", "b", "a"};
        for (int32_t i = 3 - c.pushed; i < 3; ++i) {
            env.stack.push_back(ASValue::string(kValues[i]));
        }
        const int32_t top = c.pushed > 0 ? env.stack.size() - 1 : -1;
        seen.clear();
        const ASValue r =
            call_method(ASValue::object(fn.get()), &env, ASValue::object(f.hud), c.count, top, "go");
        EXPECT_EQ(seen, std::vector<std::string>{c.seen}) << c.seen;
        EXPECT_EQ(r.toNumber(), c.result) << c.seen;
        EXPECT_EQ(env.stack.size(), mark + c.pushed);
    }
    // A primitive this value comes as it is.
    ASEnvironment env(f.context);
    seen.clear();
    call_method(ASValue::object(fn.get()), &env, ASValue::number(7), 0, -1, "go");
    EXPECT_EQ(seen, std::vector<std::string>{"7 undefined"});
}

TEST(FunctionCall, EventHandlerNamesKeepTheirUnderscore) {
    struct Case {
        int id;
        const char* name;
    };
    for (const Case& c : {Case{0, "INVALID"}, Case{3, "onRelease_Outside"}, Case{4, "onRoll_Over"},
                          Case{7, "onDrag_Out"}, Case{12, "onEnterFrame"}, Case{26, "onLoadStart"},
                          Case{27, ""}, Case{-1, ""}}) {
        EXPECT_STREQ(eventHandlerName(c.id).c_str(), c.name) << c.id;
    }
}

}  // namespace
}  // namespace swf
