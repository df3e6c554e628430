// The AVM2 loop on hand-assembled bodies: arithmetic and conversions,
// branches and lookupswitch, enumeration, exceptions, and the bounds a
// malformed body must not cross.
#include "ui/script/avm2_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/player/player.h"
#include "ui/script/abc_file.h"
#include "ui/script/function_call.h"
#include "ui/script/host.h"
#include "ui/script/script_budget.h"
#include "ui/script_objects/builtin_registry.h"

namespace swf {
namespace {

struct LogLines : HostInterface {
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

// A unit of a few constants and names; no classes.
class TestUnit : public Avm2Unit {
public:
    explicit TestUnit(PlayerContext* context) : context_(context) {}

    bool constant(int32_t kind, int32_t index, ASValue& out) override {
        if (kind == 1) {
            if (index < 0 || index >= static_cast<int32_t>(strings.size())) {
                return false;
            }
            out.setSwfString(*context_->intern(strings[index].c_str()));
            return true;
        }
        if (kind == 3 || kind == 6) {
            if (index < 0 || index >= static_cast<int32_t>(numbers.size())) {
                return false;
            }
            out.setNumber(numbers[index]);
            return true;
        }
        return false;
    }
    bool name(int32_t index, Avm2Name& out) override {
        if (index < 0 || index >= static_cast<int32_t>(names.size())) {
            return false;
        }
        out = Avm2Name();
        out.name = context_->intern(names[index].c_str());
        out.packageName = context_->intern("");
        out.runtime = names[index].empty();
        return true;
    }
    ASObject* method(int32_t) override { return nullptr; }
    ASObject* findClass(const SwfString&, const SwfString&, bool) override { return nullptr; }
    ASObject* instanceClass(int32_t) override { return nullptr; }
    ASObject* findInPackage(const SwfString&, const SwfString&) override { return nullptr; }
    bool declaresTrait(ASObject*, int32_t) override { return false; }
    bool isInstanceOf(const ASValue&, ASObject*) override { return false; }
    bool isCallableClass(ASObject*) override { return false; }
    RefPtr<ASObject> newInstance(ASObject*) override { return RefPtr<ASObject>(); }
    ASValue classConstructor(ASObject*) override { return ASValue(); }
    ASValue superConstructor(ASClass*) override { return ASValue(); }
    ASValue superMember(ASClass*, int32_t) override { return ASValue(); }
    ASValue* slot(ASObject*, uint32_t) override { return nullptr; }
    // An object given a class link answers every name with 42 from its
    // class's methods.
    bool traitMethod(ASObject* object, int32_t, ASValue& out) override {
        if (object == nullptr || object != traitObject) {
            return false;
        }
        out.setNumber(42);
        return true;
    }
    ASObject* traitObject = nullptr;

    std::vector<std::string> strings{""};
    std::vector<double> numbers{0};
    std::vector<std::string> names{"*"};

private:
    PlayerContext* context_;
};

class Avm2Test : public ::testing::Test {
protected:
    Avm2Test() {
        setHostInterface(&log);
        player = new Player();
        context = player->createContext();
        context->isAs3 = 1;
        unit = new TestUnit(context);
    }
    ~Avm2Test() override {
        delete unit;
        player.reset();
        setHostInterface(nullptr);
    }

    // Runs a body with four registers (register 0 an empty object, the
    // others as given) and a stack and scope stack of 16; the result.
    ASValue run(std::vector<uint8_t> code, std::vector<ExceptionInfo> handlers = {},
                std::initializer_list<ASValue> arguments = {}) {
        SwfArray<ASValue> registers;
        registers.resize(4);
        RefPtr<ASObject> self(new ASObject(context));
        registers[0].setObject(self.get());
        int32_t r = 1;
        for (const ASValue& a : arguments) {
            registers[r++] = a;
        }
        SwfArray<ASValue> stack;
        SwfArray<RefPtr<ASObject>> scopes;
        ASValue result;
        Avm2Frame frame;
        frame.code = code.data();
        frame.codeLength = static_cast<int32_t>(code.size());
        frame.exceptions = handlers.data();
        frame.exceptionCount = static_cast<int32_t>(handlers.size());
        frame.unit = unit;
        frame.context = context;
        frame.registers = &registers;
        frame.stack = &stack;
        frame.scopes = &scopes;
        frame.stackLimit = 16;
        frame.scopeLimit = 16;
        frame.result = &result;
        frame.environment = &caller;
        Avm2Interpreter::execute(frame);
        lastScopeDepth = scopes.size();
        for (int32_t i = 0; i < registers.size(); ++i) {
            lastRegisters[i] = registers[i];
        }
        return result;
    }
    std::string text(const ASValue& v) { return v.toString().c_str(); }

    LogLines log;
    RefPtr<Player> player;
    PlayerContext* context;
    TestUnit* unit;
    ASEnvironment caller{nullptr};
    int32_t lastScopeDepth = 0;
    ASValue lastRegisters[4];
};

// Opcodes used below.
enum : uint8_t {
    kThrow = 0x03,
    kIfNlt = 0x0C,
    kJump = 0x10,
    kIfLt = 0x15,
    kIfStrictEq = 0x19,
    kLookupSwitch = 0x1B,
    kPushNull = 0x20,
    kPushUndefined = 0x21,
    kPushByte = 0x24,
    kPushTrue = 0x26,
    kPushNan = 0x28,
    kPop = 0x29,
    kPushString = 0x2C,
    kPushDouble = 0x2F,
    kPushScope = 0x30,
    kHasNext2 = 0x32,
    kReturnValue = 0x48,
    kNewObject = 0x55,
    kGetLocal = 0x62,
    kGetLocal0 = 0xD0,
    kGetLocal1 = 0xD1,
    kGetLocal2 = 0xD2,
    kGetLocal3 = 0xD3,
    kReturnVoid = 0x47,
    kSetLocal1 = 0xD5,
    kIncrementI = 0xC0,
    kAdd = 0xA0,
    kModulo = 0xA4,
    kLShift = 0xA5,
    kRShift = 0xA6,
};

TEST_F(Avm2Test, BodyWithoutReturnGivesUndefined) {
    EXPECT_TRUE(run({kPushByte, 1, kPop}).isUndefined());
}

TEST_F(Avm2Test, ArithmeticTable) {
    unit->numbers = {0, 2.5, -7, 33, -0.0};
    struct Case {
        std::vector<uint8_t> code;
        const char* expected;
    } cases[] = {
        {{kPushByte, 7, kPushByte, 0, kModulo}, "0"},     // 7 % 0
        {{kPushByte, 7, kPushDouble, 1, kModulo}, "2"},   // 7 % 2.5
        {{kPushByte, 23, kPushByte, 7, kModulo}, "2"},    // 23 % 7
        {{kPushDouble, 2, kPushByte, 1, kRShift}, "-4"},  // -7 >> 1
        {{kPushByte, 1, kPushDouble, 3, kLShift}, "2"},   // 1 << 33
        {{kPushDouble, 1, kIncrementI}, "3.5"},           // increment_i 2.5
        {{kPushByte, 0xFF}, "-1"},                        // pushbyte is signed
        {{kPushByte, 2, kPushUndefined, kAdd}, "NaN"},    // 2 + undefined
        {{kPushTrue, kPushByte, 2, kAdd}, "3"},           // true + 2
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = c.code;
        code.push_back(kReturnValue);
        const ASValue result = run(code);
        EXPECT_TRUE(result.isNumber()) << c.expected;
        EXPECT_EQ(text(result), c.expected);
    }
    // -0 % 7 keeps the dividend's negative zero.
    const double negativeZero =
        run({kPushDouble, 4, kPushByte, 7, kModulo, kReturnValue}).toNumber();
    EXPECT_EQ(negativeZero, 0);
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST_F(Avm2Test, AddingAStringConcatenates) {
    unit->strings = {"", "1"};
    const ASValue result = run({kPushString, 1, kPushByte, 2, kAdd, kReturnValue});
    ASSERT_TRUE(result.isString());
    EXPECT_EQ(text(result), "12");
}

// Each branch picks the return value: 1 when taken, 0 when not.
std::vector<uint8_t> branchBody(std::vector<uint8_t> operands, uint8_t op) {
    std::vector<uint8_t> code = operands;
    code.insert(code.end(),
                {op, 4, 0, 0, kPushByte, 0, kReturnValue, 0x02, kPushByte, 1, kReturnValue});
    return code;
}

TEST_F(Avm2Test, ComparisonsWithNaNAndLooseStrictEquality) {
    unit->strings = {"", "1"};
    EXPECT_EQ(text(run(branchBody({kPushNan, kPushByte, 1}, kIfNlt))), "1");
    EXPECT_EQ(text(run(branchBody({kPushNan, kPushByte, 1}, kIfLt))), "0");
    EXPECT_EQ(text(run(branchBody({kPushByte, 1, kPushByte, 2}, kIfLt))), "1");
    // The strict forms compare loosely: 1 and "1" are equal.
    EXPECT_EQ(text(run(branchBody({kPushByte, 1, kPushString, 1}, kIfStrictEq))), "1");
}

// lookupswitch with two cases (n = 1): offsets count from the opcode.
std::vector<uint8_t> switchBody(std::vector<uint8_t> index) {
    std::vector<uint8_t> code = index;
    // opcode, default s24, n = 1, case 0, case 1: 11 bytes; then three
    // three-byte returns at at+11 (default), at+14 (case 0), at+17 (case 1).
    code.insert(code.end(), {kLookupSwitch, 11, 0, 0, 1, 14, 0, 0, 17, 0, 0});
    code.insert(code.end(), {kPushByte, 9, kReturnValue});
    code.insert(code.end(), {kPushByte, 0, kReturnValue});
    code.insert(code.end(), {kPushByte, 1, kReturnValue});
    return code;
}

TEST_F(Avm2Test, LookupSwitchDefaultsAndNaN) {
    EXPECT_EQ(text(run(switchBody({kPushByte, 0xFF}))), "9");  // -1: default
    EXPECT_EQ(text(run(switchBody({kPushByte, 2}))), "9");     // n + 1: default
    EXPECT_EQ(text(run(switchBody({kPushNan}))), "0");         // NaN is case 0
    EXPECT_EQ(text(run(switchBody({kPushByte, 1}))), "1");     // the last case
}

TEST_F(Avm2Test, NewActivationReservesItsMemberTable) {
    const ASValue result = run({0x57, kReturnValue});
    ASObject* scope = result.getObject();
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->is(59));
    EXPECT_EQ(std::string(scope->toString().c_str()), "[object ScriptScope]");
    EXPECT_EQ(scope->memberCapacity(), 32);
    // A method's locals fill it without the table being rebuilt.
    for (int32_t i = 0; i < 20; ++i) {
        scope->setMemberByName(*context->intern(("local" + std::to_string(i)).c_str()),
                               ASValue::number(i));
    }
    EXPECT_EQ(scope->memberCapacity(), 32);
    ASValue local;
    ASSERT_TRUE(scope->getMemberByName(*context->intern("local19"), local));
    EXPECT_EQ(local.toNumber(), 19);
}

TEST_F(Avm2Test, HasNext2OverAnEmptyObject) {
    // register 1 := {}, register 2 := 0; hasnext2 1, 2
    const ASValue result =
        run({kNewObject, 0, kSetLocal1, kPushByte, 0, 0xD6, kHasNext2, 1, 2, kReturnValue});
    ASSERT_EQ(result.type(), ASValue::kBoolean);
    EXPECT_FALSE(result.getBool());
    EXPECT_TRUE(lastRegisters[2].isUndefined());
}

TEST_F(Avm2Test, HasNext2WalksTheMembers) {
    unit->strings = {"", "a", "b"};
    // {a: 1, b: 2}; count the names hasnext2 walks into register 3.
    const ASValue result =
        run({kPushString, 1, kPushByte, 1, kPushString, 2, kPushByte, 2, kNewObject, 2, kSetLocal1,
             kPushByte, 0, 0xD6, kPushByte, 0, 0xD7,
             // loop: hasnext2 1 2; iffalse end; inclocal_i 3; jump loop
             kHasNext2, 1, 2, 0x12, 6, 0, 0, 0xC2, 3, kJump, 0xF3, 0xFF, 0xFF, 0xD3, kReturnValue});
    EXPECT_EQ(text(result), "2");
}

TEST_F(Avm2Test, ThrowFindsAHandlerWhoseRangeEndsAtTheThrow) {
    // 0: getlocal_0 1: pushscope 2: pushbyte 5 4: throw | 5: handler:
    // returnvalue (the thrown value is on the stack).
    std::vector<uint8_t> code{kGetLocal0, kPushScope, kPushByte, 5, kThrow, kReturnValue};
    // The range ends at the position after the throw: its end counts.
    const ASValue result = run(code, {{0, 5, 5, 0, 0}});
    EXPECT_EQ(text(result), "5");
    EXPECT_EQ(lastScopeDepth, 0);
    EXPECT_TRUE(caller.exception.isUndefined());

    // No handler: the value goes to the caller and the result stays unset.
    const ASValue unhandled = run(code, {{0, 4, 5, 0, 0}});
    EXPECT_TRUE(unhandled.isUndefined());
    EXPECT_EQ(text(caller.exception), "5");
}

// A native that leaves an exception in its call's environment, as a
// method whose throw no handler caught does.
void throwSeven(FunctionCall& call) {
    call.environment->exception = ASValue::number(7);
}

TEST_F(Avm2Test, CallPropVoidHandlesTheCalleesException) {
    unit->names = {"*", "boom"};
    // getlocal_0; callpropvoid boom 0 (ends at 4); pushbyte 1; returnvalue;
    // handler at 7: returnvalue (the thrown value on top of the kept stack).
    std::vector<uint8_t> code{kGetLocal0, 0x4F, 1, 0, kPushByte, 1, kReturnValue, kReturnValue};
    const auto withBoom = [&](std::vector<ExceptionInfo> handlers) {
        SwfArray<ASValue> registers;
        registers.resize(1);
        RefPtr<ASObject> self(new ASObject(context));
        RefPtr<ASObject> boom(new ASCppFunction(context, throwSeven));
        self->setMember(-1, "boom", ASValue::object(boom.get()));
        registers[0].setObject(self.get());
        SwfArray<ASValue> stack;
        SwfArray<RefPtr<ASObject>> scopes;
        ASValue result;
        Avm2Frame frame;
        frame.code = code.data();
        frame.codeLength = static_cast<int32_t>(code.size());
        frame.exceptions = handlers.data();
        frame.exceptionCount = static_cast<int32_t>(handlers.size());
        frame.unit = unit;
        frame.context = context;
        frame.registers = &registers;
        frame.stack = &stack;
        frame.scopes = &scopes;
        frame.stackLimit = 8;
        frame.scopeLimit = 8;
        frame.result = &result;
        frame.environment = &caller;
        Avm2Interpreter::execute(frame);
        return result;
    };
    EXPECT_EQ(text(withBoom({{0, 4, 7, 0, 0}})), "7");
    EXPECT_TRUE(caller.exception.isUndefined());
    // Without a handler the exception goes on to this method's caller.
    EXPECT_TRUE(withBoom({}).isUndefined());
    EXPECT_EQ(text(caller.exception), "7");
}

// Answers this's member "n" plus its first argument.
void addToN(FunctionCall& call) {
    ASValue n;
    call.thisObject->getMember(-1, "n", n);
    call.result->setNumber(n.toNumber() + call.arg(0).toNumber());
}

TEST_F(Avm2Test, CallOfABoundFunctionUsesItsBoundThis) {
    RefPtr<ASObject> self(new ASObject(context));
    self->setMember(-1, "n", ASValue::number(40));
    RefPtr<ASObject> function(new ASCppFunction(context, addToN));
    ASValue bound;
    bound.setBoundFunction(function.get(), self.get());
    ASValue call;
    ASSERT_TRUE(Avm2Interpreter::getProperty(&caller, unit, bound, -1, "call", false, call));
    // call(anyThis, 2): the first argument is not the this.
    ASEnvironment env(context);
    env.stack.push_back(ASValue::number(2));
    env.stack.push_back(ASValue::object(nullptr));
    const ASValue result = call_method(call, &env, bound, 2, 1, "call");
    EXPECT_EQ(text(result), "42");
}

// What a loop's native sees each time round and what it changes before
// the next round.
struct LoopProbe {
    PlayerContext* context = nullptr;
    TestUnit* unit = nullptr;
    ASObject* holder = nullptr;
    ASObject* a = nullptr;
    ASObject* b = nullptr;
    ASObject* classObject = nullptr;
    int calls = 0;
    std::vector<std::string> seen;
};
LoopProbe* gProbe = nullptr;

void xValue(FunctionCall&) {}

std::string seenText(const ASValue& v) {
    return v.isFunction() ? "function" : v.toString().c_str();
}

// Sees o.x (its argument); then changes what the next read must find.
void readRound(FunctionCall& call) {
    LoopProbe& p = *gProbe;
    p.seen.push_back(seenText(call.arg(0)));
    switch (++p.calls) {
        case 3:
            p.a->setMember(-1, "x", ASValue::number(5));
            break;
        case 4:
            p.holder->setMember(-1, "o", ASValue::object(p.b));
            break;
        case 5:
            p.holder->setMember(-1, "o", ASValue::object(p.a));
            break;
        case 6:
            registerNativeFunction("x", xValue);
            break;
        case 7:
            removeBuiltinMethod(kRegistryObject, SwfString("x"));
            break;
        case 8:
            // Enough new names that the table grows and its slots move.
            for (int i = 0; i < 40; ++i) {
                p.a->setMember(-1, ("m" + std::to_string(i)).c_str(), ASValue::number(i));
            }
            break;
        case 9:
            p.a->deleteMember(SwfString("x"));
            p.a->setMember(-1, "x", ASValue::number(6));
            break;
        case 10:
            p.a->setAs3Class(p.classObject, nullptr);
            p.unit->traitObject = p.a;
            break;
        default:
            break;
    }
    call.result->setBool(p.calls < 11);
}

// Sees a.y and b.y after the write of 7; then sets them back to 0 and
// changes where or whether the next write lands.
void writeRound(FunctionCall& call) {
    LoopProbe& p = *gProbe;
    ASValue ay;
    ASValue by;
    p.a->getMember(-1, "y", ay);
    p.b->getMember(-1, "y", by);
    p.seen.push_back(seenText(ay) + "/" + seenText(by));
    ASValue zero = ASValue::number(0);
    switch (++p.calls) {
        case 3:
            zero.setFlags(ASValue::kReadOnly);
            p.a->setMember(-1, "y", zero);
            break;
        case 4:
            p.holder->setMember(-1, "o", ASValue::object(p.b));
            p.b->setMember(-1, "y", zero);
            break;
        case 5:
            p.holder->setMember(-1, "o", ASValue::object(p.a));
            p.b->setMember(-1, "y", zero);
            p.a->deleteMember(SwfString("y"));
            p.a->setMember(-1, "y", zero);
            break;
        case 6:
            for (int i = 0; i < 40; ++i) {
                p.a->setMember(-1, ("m" + std::to_string(i)).c_str(), ASValue::number(i));
            }
            p.a->setMember(-1, "y", zero);
            break;
        default:
            p.a->setMember(-1, "y", zero);
            break;
    }
    call.result->setBool(p.calls < 7);
}

// One getproperty and one setproperty run again and again in one run of
// a loop, with the member changed, moved, shadowed by a native, deleted,
// made read-only, the object swapped and given a class between rounds:
// each round answers as the general lookup would.
TEST_F(Avm2Test, MemberReadsAndWritesOfALoopFollowEveryChange) {
    unit->names = {"*", "x", "o", "y"};
    RefPtr<ASObject> holder(new ASObject(context));
    RefPtr<ASObject> a(new ASObject(context));
    RefPtr<ASObject> b(new ASObject(context));
    RefPtr<ASObject> classObject(new ASObject(context));
    a->setMember(-1, "x", ASValue::number(1));
    a->setMember(-1, "y", ASValue::number(0));
    b->setMember(-1, "h", ASValue::number(0));
    b->setMember(-1, "x", ASValue::number(2));
    b->setMember(-1, "y", ASValue::number(0));
    holder->setMember(-1, "o", ASValue::object(a.get()));
    LoopProbe probe;
    probe.context = context;
    probe.unit = unit;
    probe.holder = holder.get();
    probe.a = a.get();
    probe.b = b.get();
    probe.classObject = classObject.get();
    gProbe = &probe;

    // f(holder.o.x) while it answers true.
    RefPtr<ASObject> reader(new ASCppFunction(context, readRound));
    run({kGetLocal3, kPushNull, kGetLocal2, 0x66, 2, 0x66, 1, 0x41, 1, 0x11, 0xF3, 0xFF, 0xFF,
         kReturnVoid},
        {}, {ASValue(), ASValue::object(holder.get()), ASValue::object(reader.get())});
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"1", "1", "1", "5", "2", "5", "function",
                                                    "5", "5", "6", "42"}));

    // holder.o.y = 7; f() while it answers true.
    probe.calls = 0;
    probe.seen.clear();
    RefPtr<ASObject> writer(new ASCppFunction(context, writeRound));
    run({kGetLocal2, 0x66, 2, kPushByte, 7, 0x61, 3, kGetLocal3, kPushNull, 0x41, 0, 0x11, 0xF1,
         0xFF, 0xFF, kReturnVoid},
        {}, {ASValue(), ASValue::object(holder.get()), ASValue::object(writer.get())});
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"7/0", "7/0", "7/0", "0/0", "0/7", "7/0",
                                                    "7/0"}));
    gProbe = nullptr;
}

void runGivesOne(FunctionCall& call) { call.result->setNumber(1); }
void runGivesTwo(FunctionCall& call) { call.result->setNumber(2); }
void runGivesThree(FunctionCall& call) { call.result->setNumber(3); }
void runGivesFour(FunctionCall& call) { call.result->setNumber(4); }
void runGivesFive(FunctionCall& call) { call.result->setNumber(5); }

// Sees holder.k.run() (its argument); then changes which function the
// next call must reach.
void callRound(FunctionCall& call) {
    LoopProbe& p = *gProbe;
    p.seen.push_back(seenText(call.arg(0)));
    const auto native = [&](NativeFunction f) {
        return ASValue::object(RefPtr<ASObject>(new ASCppFunction(p.context, f)).get());
    };
    switch (++p.calls) {
        case 3:
            p.a->setMember(-1, "run", native(runGivesThree));
            break;
        case 4:
            p.holder->setMember(-1, "k", ASValue::object(p.b));
            break;
        case 5:
            p.holder->setMember(-1, "k", ASValue::object(p.a));
            break;
        case 6:
            registerNativeFunction("run", runGivesFour);
            break;
        case 7:
            removeBuiltinMethod(kRegistryObject, SwfString("run"));
            break;
        case 8:
            for (int i = 0; i < 40; ++i) {
                p.a->setMember(-1, ("m" + std::to_string(i)).c_str(), ASValue::number(i));
            }
            break;
        case 9:
            p.a->deleteMember(SwfString("run"));
            p.a->setMember(-1, "run", native(runGivesFive));
            break;
        default:
            break;
    }
    call.result->setBool(p.calls < 10);
}

// One static call (callproperty on a class object) run again and again in
// one run of a loop, with the method replaced, moved, shadowed by a native
// and the class swapped between rounds: each round reaches the function the
// general read finds.
TEST_F(Avm2Test, StaticCallsOfALoopFollowEveryChange) {
    unit->names = {"*", "k", "run"};
    RefPtr<ASObject> holder(new ASObject(context));
    RefPtr<ASClass> a(new ASClass(context, SwfString("A"), nullptr, ASValue(), false));
    RefPtr<ASClass> b(new ASClass(context, SwfString("B"), nullptr, ASValue(), false));
    a->setMember(-1, "run", ASValue::object(RefPtr<ASObject>(new ASCppFunction(context, runGivesOne)).get()));
    b->setMember(-1, "h", ASValue::number(0));
    b->setMember(-1, "run", ASValue::object(RefPtr<ASObject>(new ASCppFunction(context, runGivesTwo)).get()));
    holder->setMember(-1, "k", ASValue::object(a.get()));
    LoopProbe probe;
    probe.context = context;
    probe.holder = holder.get();
    probe.a = a.get();
    probe.b = b.get();
    gProbe = &probe;
    // f(holder.k.run()) while it answers true.
    RefPtr<ASObject> caller(new ASCppFunction(context, callRound));
    run({kGetLocal3, kPushNull, kGetLocal2, 0x66, 1, 0x46, 2, 0, 0x41, 1, 0x11, 0xF2, 0xFF, 0xFF,
         kReturnVoid},
        {}, {ASValue(), ASValue::object(holder.get()), ASValue::object(caller.get())});
    EXPECT_EQ(probe.seen,
              (std::vector<std::string>{"1", "1", "1", "3", "2", "3", "4", "3", "3", "5"}));
    gProbe = nullptr;
}

TEST_F(Avm2Test, UnhandledOpcodesEndTheMethod) {
    for (uint8_t op : {0x2E, 0x00, 0xA7, 0xC5}) {
        log.lines.clear();
        std::vector<uint8_t> code{kPushByte, 1, kReturnValue};
        code.insert(code.begin(), op);
        EXPECT_TRUE(run(code).isUndefined());
        char expected[32];
        std::snprintf(expected, sizeof expected, "1:TODO opcode 0x%02X\n", op);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], expected);
    }
}

// Malformed bodies end with a log line and touch nothing outside their
// arrays.
TEST_F(Avm2Test, MalformedBodiesEndWithALogLine) {
    unit->numbers = {0, 1};
    const std::vector<std::vector<uint8_t>> bodies = {
        {kJump, 0x40, 0, 0},                                    // branch past the end
        {kJump, 0xF0, 0xFF, 0xFF},                              // branch before the start
        {kPushByte, 0, kLookupSwitch, 0, 0, 0, 0, 0x7F, 0, 0},  // case past the end
        {kLookupSwitch, 0, 0, 0, 5, 0, 0, 0},                   // cases beyond the body
        {kGetLocal, 9},                                         // register past the frame
        {kPop},                                                 // pop from an empty stack
        {kAdd},                                                 // operands missing
        {kPushDouble, 7},                                       // constant past its pool
        {0x66, 9},                                              // name past its table
        {kPushByte},                                            // operand cut by the end
        {0x25, 0xFF, 0xFF},                                     // u30 cut by the end
    };
    for (const auto& body : bodies) {
        log.lines.clear();
        std::vector<uint8_t> code = body;
        run(code);
        ASSERT_EQ(log.lines.size(), 1u) << int(body[0]);
        EXPECT_EQ(log.lines[0].rfind("1:error: AVM2 ", 0), 0u) << log.lines[0];
    }
    // An exception handler outside the body.
    log.lines.clear();
    run({kPushByte, 1, kThrow}, {{0, 3, 40, 0, 0}});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("handler outside the body"), std::string::npos);
}

TEST_F(Avm2Test, StackAndScopeLimitsHold) {
    std::vector<uint8_t> pushes;
    for (int i = 0; i < 20; ++i) {
        pushes.insert(pushes.end(), {kPushByte, 1});
    }
    run(pushes);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("value stack overflow"), std::string::npos);

    log.lines.clear();
    std::vector<uint8_t> scopes;
    for (int i = 0; i < 20; ++i) {
        scopes.insert(scopes.end(), {kGetLocal0, kPushScope});
    }
    run(scopes);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("scope stack overflow"), std::string::npos);
}

// A body that never ends is abandoned at the budget with one line, the
// player's own budget when none is set; the next run starts afresh.
TEST_F(Avm2Test, StepBudgetEndsAnEndlessLoop) {
    const struct {
        int64_t budget;  // 0: the player's own
        std::vector<uint8_t> code;
    } cases[] = {
        {1000, {kJump, 0xFC, 0xFF, 0xFF}},
        {0, {kJump, 0xFC, 0xFF, 0xFF}},
        {0, {kPushByte, 1, kPop, kJump, 0xF9, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        log.lines.clear();
        Avm2Interpreter::setStepBudget(c.budget);
        EXPECT_TRUE(run(c.code).isUndefined());
        Avm2Interpreter::setStepBudget(0);
        const int64_t budget = c.budget > 0 ? c.budget : kScriptStepBudget;
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{"1:error: a script of '(unnamed movie)' ran "
                                           "past " +
                                           std::to_string(budget) +
                                           " steps: the rest of its run is abandoned\n"});
        log.lines.clear();
        EXPECT_EQ(text(run({kPushByte, 7, kReturnValue})), "7");
        EXPECT_TRUE(log.lines.empty());
    }
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// An object that keys entries by object (as a Dictionary does): the
// script's delete with an object key must reach it as that key.
class KeyedByObject : public ASObject {
public:
    using ASObject::ASObject;
    bool keysByObject() const override { return true; }
    bool deleteMemberByKey(const ASValue& key) override {
        deletedKey = key.getObject();
        return true;
    }
    ASObject* deletedKey = nullptr;
};

TEST_F(Avm2Test, DeleteWithAnObjectKeyReachesAnObjectKeyedTable) {
    unit->names = {"*", ""};  // name 1 is a runtime name
    RefPtr<KeyedByObject> table(new KeyedByObject(context));
    RefPtr<ASObject> key(new ASObject(context));
    // getlocal_1; getlocal_2; deleteproperty [runtime]; returnvalue
    const ASValue result = run({kGetLocal1, kGetLocal2, 0x6A, 1, kReturnValue}, {},
                               {ASValue::object(table.get()), ASValue::object(key.get())});
    EXPECT_TRUE(result.getBool());
    EXPECT_EQ(table->deletedKey, key.get());

    // A plain object keeps deleting by the key's text.
    RefPtr<ASObject> plain(new ASObject(context));
    plain->setMember(-1, "[object Object]", ASValue::number(1));
    EXPECT_TRUE(run({kGetLocal1, kGetLocal2, 0x6A, 1, kReturnValue}, {},
                    {ASValue::object(plain.get()), ASValue::object(key.get())})
                    .getBool());
}

}  // namespace
}  // namespace swf
