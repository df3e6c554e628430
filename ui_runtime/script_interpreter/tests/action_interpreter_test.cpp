#include "ui/script/action_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kqtools/as2_assembler.h"
#include "ui/script/random_clock.h"
#include "ui/script/script_budget.h"
#include "ui/script/script_function.h"
#include "ui_fixture.h"

namespace swf {
namespace {

struct InterpreterTest : ::testing::Test {
    InterpreterTest() : env(ui.context) { env.setTarget(ui.root); }

    ActionBuffer assemble(const std::string& source) {
        kqtools::As2Result assembled = kqtools::assembleAs2(source);
        EXPECT_TRUE(assembled.ok()) << assembled.error;
        ActionBuffer buffer;
        buffer.append(assembled.bytes.data(), static_cast<int32_t>(assembled.bytes.size()));
        return buffer;
    }
    // Runs the source as a frame script; the log lines it wrote.
    std::vector<std::string> run(const std::string& source) {
        ActionBuffer buffer = assemble(source);
        ui.host.lines.clear();
        buffer.execute(&env);
        return ui.host.lines;
    }
    // The trace of one value left by the source.
    std::string traceOf(const std::string& source) {
        const std::vector<std::string> lines = run(source + "\nTrace\nEnd\n");
        std::string out;
        for (const std::string& line : lines) {
            out += line;
        }
        return out;
    }

    UiFixture ui;
    ASEnvironment env;
};

TEST_F(InterpreterTest, ValueActions) {
    struct Case {
        const char* source;
        const char* trace;
    };
    const Case cases[] = {
        // Arithmetic converts both operands to numbers; Add2 joins strings.
        {"Push \"3\" 4\nAdd", "7"},
        {"Push \"3\" 4\nAdd2", "34"},
        {"Push 3 \"4\"\nAdd2", "34"},
        {"Push 3 4\nAdd2", "7"},
        {"Push 10 4\nSubtract", "6"},
        {"Push 6 7\nMultiply", "42"},
        {"Push 1 4\nDivide", "0.25"},
        {"Push 1 0\nDivide\nPush 0\nGreater", "true"},
        {"Push 7 3\nModulo", "1"},
        {"Push 7 0\nModulo", "undefined"},
        // The remainder takes the dividend's sign, zero included (1 / -0).
        {"Push -7 2\nModulo", "-1"},
        {"Push 7 -3\nModulo", "1"},
        {"Push 1 -4 2\nModulo\nDivide\nPush 0\nLess", "true"},
        {"Push 5.5 2\nModulo", "1.5"},
        {"Push -9007199254740991.0 10\nModulo", "-1"},
        {"Push 9007199254740992.0 10\nModulo", "2"},
        {"Push 1 0\nDivide\nPush 3\nModulo", "NaN"},
        {"Push -1.5\nToInteger", "-2"},
        {"Push \"x\"\nToInteger", "0"},
        {"Push 1e20\nToInteger", "2147483647"},
        {"Push \"12\"\nToNumber\nPush 1\nAdd2", "13"},
        {"Push 5\nToString\nPush 1\nAdd2", "51"},
        {"Push 4\nIncrement", "5"},
        {"Push 4\nDecrement", "3"},
        // Comparisons: NaN is never less or greater.
        {"Push 1 2\nLess", "true"},
        {"Push \"x\" 2\nLess", "false"},
        {"Push 2 \"x\"\nLess", "false"},
        {"Push 3 2\nGreater", "true"},
        {"Push \"b\" \"a\"\nGreater", "true"},
        {"Push \"a\" \"b\"\nLess2", "true"},
        {"Push \"10\" \"9\"\nLess2", "true"},
        {"Push 10 9\nLess2", "false"},
        {"Push \"a\" \"b\"\nStringLess", "true"},
        {"Push \"b\" \"a\"\nStringGreater", "true"},
        // All three equalities are loose.
        {"Push 5 \"5\"\nEquals", "true"},
        {"Push 5 \"5\"\nEquals2", "true"},
        {"Push 5 \"5\"\nStrictEquals", "true"},
        {"Push undefined null\nEquals2", "true"},
        // A number's raw string is empty.
        {"Push 5 \"5\"\nStringEquals", "false"},
        {"Push \"ab\" \"ab\"\nStringEquals", "true"},
        {"Push true 0\nAnd", "false"},
        {"Push 1 \"x\"\nOr", "true"},
        {"Push 0 0\nOr", "false"},
        {"Push 0\nNot", "true"},
        {"Push \"h\xC3\xA9llo\"\nStringLength", "5"},
        {"Push 5\nStringLength", "0"},
        // StringExtract counts bytes, one-based; index 0 is 1.
        {"Push \"hello\" 2 3\nStringExtract", "ell"},
        {"Push \"hello\" 0 2\nStringExtract", "he"},
        {"Push \"hello\" 4 10\nStringExtract", "lo"},
        {"Push \"hello\" 9 2\nStringExtract", ""},
        {"Push \"hello\" 2 -3\nStringExtract", ""},
        {"Push \"x\" \"a\" \"b\"\nStringAdd\nStringAdd", "xab"},
        {"Push \"A\"\nCharToAscii", "65"},
        {"Push \"\xC3\xA9\"\nCharToAscii", "-61"},
        {"Push \"\"\nCharToAscii", "0"},
        {"Push 321\nAsciiToChar", "A"},
        {"Push 256\nAsciiToChar\nStringLength", "0"},
        {"Push 12 10\nBitAnd", "8"},
        {"Push 12 3\nBitOr", "15"},
        {"Push 12 10\nBitXor", "6"},
        {"Push 1 33\nBitLShift", "2"},
        {"Push 1 31\nBitLShift", "-2147483648"},
        {"Push -8 1\nBitRShift", "-4"},
        {"Push -1 0\nBitURShift", "0"},
        {"Push 4294967295.0 0\nBitURShift", "4294967295"},
        {"Push 1e12 0\nBitURShift", "4294967295"},
        {"Push 4294967295.0 0\nBitOr", "2147483647"},
        {"Push 16 2\nBitURShift", "4"},
        {"Push 0\nRandomNumber", "0"},
        {"Push -5\nRandomNumber", "0"},
        {"Push 1\nTypeOf", "number"},
        {"Push \"1\"\nTypeOf", "string"},
        {"Push null\nTypeOf", "null"},
        {"Push undefined\nTypeOf", "undefined"},
        {"Push true\nTypeOf", "boolean"},
        {"Push 1 3\nStackSwap\nSubtract", "2"},
        {"Push 1 2\nStackSwap\nPop", "2"},
        {"Push 3\nPushDuplicate\nAdd", "6"},
        // Push items: float, double (high word first), int, booleans.
        {"Push float:1.5", "1.5"},
        {"Push double:-0.125", "-0.125"},
        {"Push int:-7", "-7"},
        {"Push bool:2", "true"},
        {"Push false", "false"},
        {"Push 1 2\nPop", "1"},
        // Missing operands read as undefined.
        {"Add", "NaN"},
        {"Push \"a\"\nStringAdd", "a"},
        {"Push 1\nStringExtract", ""},
    };
    for (const Case& c : cases) {
        env.stack.clear();
        EXPECT_EQ(traceOf(c.source), std::string("0:") + c.trace + "\n") << c.source;
        EXPECT_TRUE(env.stack.empty()) << c.source;
    }
}

TEST_F(InterpreterTest, RandomNumberStaysBelowItsLimit) {
    resetRandom();
    for (int i = 0; i < 50; ++i) {
        const std::string trace = traceOf("Push 6\nRandomNumber");
        const int v = std::stoi(trace.substr(2));
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
    }
}

TEST_F(InterpreterTest, LiteralStringsMoveIntoThePoolOnce) {
    ActionBuffer buffer = assemble("Push \"abc\" \"\" \"abc\"\nTrace\nTrace\nTrace\nEnd\n");
    const std::vector<uint8_t> before(buffer.data(), buffer.data() + buffer.size());
    buffer.execute(&env);
    ASSERT_EQ(ui.host.lines.size(), 3u);
    EXPECT_EQ(ui.host.lines[0], "0:abc\n");
    EXPECT_EQ(ui.host.lines[1], "0:\n");
    // Each literal item is moved on its own.
    ASSERT_EQ(buffer.poolSize(), 2);
    const SwfString* abc = ui.context->intern("abc");
    EXPECT_EQ(buffer.poolEntry(0), abc);
    EXPECT_EQ(buffer.poolEntry(1), abc);
    // Items: 96 LL LL | 00 'a' 'b' 'c' 00 | 00 00 | 00 'a' 'b' 'c' 00
    const uint8_t* data = buffer.data();
    EXPECT_EQ(data[3], 10);
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(data[5], 0);
    EXPECT_EQ(data[8], 0);  // the empty string is not rewritten
    EXPECT_EQ(data[10], 10);
    EXPECT_EQ(data[11], 1);
    EXPECT_EQ(std::vector<uint8_t>(data + 13, data + buffer.size()),
              std::vector<uint8_t>(before.begin() + 13, before.end()));

    ui.host.lines.clear();
    const int32_t interned = ui.context->internedCount();
    buffer.execute(&env);
    EXPECT_EQ(buffer.poolSize(), 2);
    EXPECT_EQ(ui.context->internedCount(), interned);
    ASSERT_EQ(ui.host.lines.size(), 3u);
    EXPECT_EQ(ui.host.lines[0], "0:abc\n");
    EXPECT_EQ(ui.host.lines[2], "0:abc\n");
}

TEST_F(InterpreterTest, LiteralBeforeThePoolKeepsItsText) {
    // The pool action would resize the pool over a literal moved into it
    // before: such a literal waits until the pool exists.
    ActionBuffer buffer =
        assemble("Push \"abc\"\nTrace\nConstantPool \"x\"\nPush pool:0\nTrace\nEnd\n");
    for (int pass = 0; pass < 3; ++pass) {
        ui.host.lines.clear();
        buffer.execute(&env);
        EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:abc\n", "0:x\n"})) << pass;
    }
    // Moved on the second pass, after the pool: index 1, behind "x".
    EXPECT_EQ(buffer.data()[3], 10);
    EXPECT_EQ(buffer.data()[4], 1);
    EXPECT_EQ(buffer.poolSize(), 2);
}

TEST_F(InterpreterTest, FullPoolPushesWithoutRewriting) {
    ActionBuffer buffer = assemble("Push \"abc\"\nTrace\nEnd\n");
    const SwfString* x = ui.context->intern("x");
    while (buffer.addToPool(x) >= 0) {
    }
    buffer.execute(&env);
    EXPECT_EQ(buffer.data()[3], 0);
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0], "0:abc\n");
}

TEST_F(InterpreterTest, PoolReferences) {
    struct Case {
        const char* source;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ConstantPool \"a\" \"b\"\nPush pool:1 pool16:0\nTrace\nTrace", {"0:a\n", "0:b\n"}},
        {"ConstantPool \"a\"\nPush pool:1\nTrace",
         {"1:error: dict_lookup(1) is out of bounds!\n", "0:0\n"}},
        {"Push pool16:300\nTrace", {"1:error: dict_lookup(300) is out of bounds!\n", "0:0\n"}},
        // A type-10 item that no rewrite made: logged, 0, the record ends.
        {"raw 96 06 00 0a 05 00 07 01 00\nTrace",
         {"1:error: dict_lookup(5) is out of bounds!\n", "0:0\n"}},
        // A pool action later in the block is logged and ignored.
        {"ConstantPool \"a\"\nConstantPool \"b\"\nPush pool:0\nTrace",
         {"1:error: process_decl_dict(7, 14): decl_dict was already processed at 0\n", "0:a\n"}},
    };
    for (const Case& c : cases) {
        env.stack.clear();
        EXPECT_EQ(run(std::string(c.source) + "\nEnd\n"), c.lines) << c.source;
    }
}

TEST_F(InterpreterTest, RegistersAndBranches) {
    struct Case {
        const char* source;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Push 5\nStoreRegister 3\nPop\nPush r:3\nTrace", {"0:5\n"}},
        // The store logs without a line end; the push with one.
        {"Push 5\nStoreRegister 4\nTrace",
         {"1:store_register[4] -- register out of bounds!", "0:5\n"}},
        {"Push r:7\nTrace", {"1:push register[7] -- register out of bounds!\n", "0:undefined\n"}},
        // A countdown loop with If and Jump.
        {"Push 3\nStoreRegister 0\nPop\n"
         "loop:\nPush r:0\nPush 0\nGreater\nNot\nIf done\n"
         "Push r:0\nTrace\nPush r:0\nDecrement\nStoreRegister 0\nPop\nJump loop\ndone:",
         {"0:3\n", "0:2\n", "0:1\n"}},
        // Not carried out: logged, the stack untouched.
        {"Push 9\nThrow\nTrace", {"1:todo opcode: 2A\n", "0:9\n"}},
        {"Push 9\nraw 08\nTrace", {"1:todo opcode: 08\n", "0:9\n"}},
        // Ignored codes, short and long; Try blocks run in sequence.
        {"Push 1\nraw 01\nraw a0 02 00 ff ff\nTrace", {"0:1\n"}},
        {"Try \"e\" {\nPush 1\nTrace\n} catch {\nPush 2\nTrace\n} finally {\nPush 3\nTrace\n}",
         {"0:1\n", "0:2\n", "0:3\n"}},
        {"WaitForFrame 5 1\nPush 1\nTrace", {"0:1\n"}},
        {"Push 1 2\nWaitForFrame2 1\nTrace", {"0:1\n"}},
    };
    for (const Case& c : cases) {
        env.stack.clear();
        EXPECT_EQ(run(std::string(c.source) + "\nEnd\n"), c.lines) << c.source;
    }
}

TEST_F(InterpreterTest, BranchPastTheEndIsLoggedAndEndsTheRun) {
    ActionBuffer buffer = assemble("Push true\nIf offset:100\nPush 1\nTrace\nEnd\n");
    ui.host.lines.clear();
    buffer.execute(&env);
    ASSERT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(ui.host.lines[0], "1:branch to offset 110 -- this section only runs to " +
                                    std::to_string(buffer.size()) + "\n");
    // Branches before the buffer end the run as well.
    env.stack.clear();
    EXPECT_TRUE(run("Jump offset:-100\nPush 1\nTrace\nEnd\n").empty());
}

TEST_F(InterpreterTest, ReturnFillsTheSlotAndStopsTheRange) {
    ActionBuffer buffer = assemble("Push 1 2\nAdd\nReturn\nPush 9\nTrace\nEnd\n");
    ASValue result;
    const SwfArray<WithStackEntry> noWith;
    ui.host.lines.clear();
    ActionInterpreter::execute(buffer, &env, 0, buffer.size(), &result, noWith,
                               ActionInterpreter::kGlobalRegisters);
    EXPECT_EQ(result.toNumber(), 3);
    EXPECT_TRUE(env.stack.empty());
    EXPECT_TRUE(ui.host.lines.empty());

    // A range that stops before the END still restores the target.
    ActionInterpreter::execute(buffer, &env, 0, 0, nullptr, noWith,
                               ActionInterpreter::kGlobalRegisters);
    EXPECT_EQ(env.getTarget(), ui.root);
}

TEST_F(InterpreterTest, FrameRegistersSitAtTheEndOfTheLocalArray) {
    env.localRegisters.resize(3);
    ActionBuffer buffer =
        assemble("Push 7\nStoreRegister 0\nPush r:2\nTrace\nPush r:9\nTrace\nEnd\n");
    const SwfArray<WithStackEntry> noWith;
    env.localRegisters[0] = ASValue::number(5);
    ui.host.lines.clear();
    ActionInterpreter::execute(buffer, &env, 0, buffer.size(), nullptr, noWith,
                               ActionInterpreter::kFrameRegisters);
    EXPECT_EQ(env.localRegisters[2].toNumber(), 7);
    ASSERT_EQ(ui.host.lines.size(), 2u);
    EXPECT_EQ(ui.host.lines[0], "0:5\n");
    // Beyond the reserved registers: undefined, nothing logged.
    EXPECT_EQ(ui.host.lines[1], "0:undefined\n");
}

TEST_F(InterpreterTest, CutRecordsNeverReadPastTheBuffer) {
    const std::vector<std::vector<uint8_t>> blocks = {
        {0x96, 0x05, 0x00, 0x07, 0x01},        // Push longer than the buffer
        {0x96, 0x03, 0x00, 0x06, 0x01, 0x02},  // double cut inside the record
        {0x96, 0x02, 0x00, 0x00, 0x61},        // string without its NUL
        {0x96},                                // length cut
        {0x99, 0x00, 0x00},                    // Jump without an offset
        {0x87, 0x00, 0x00},                    // StoreRegister without a number
    };
    for (const std::vector<uint8_t>& bytes : blocks) {
        ActionBuffer buffer;
        buffer.append(bytes.data(), static_cast<int32_t>(bytes.size()));
        env.stack.clear();
        buffer.execute(&env);
        EXPECT_LE(env.stack.size(), 1);
    }
}

// The interpreter reads each record's header once per block and keeps what
// it read with the bytes: bytes appended after a run, or a handle given
// other bytes at the same place, must be read again.
TEST_F(InterpreterTest, DecodedRecordsFollowTheBytesTheyWereReadFrom) {
    // A Jump cut short ends the first run; once its offset and more actions
    // are appended the same block runs through them.
    ActionBuffer grown = assemble("Push 1\nTrace\n");
    const uint8_t cutJump[] = {0x99};
    grown.append(cutJump, 1);
    ui.host.lines.clear();
    grown.execute(&env);
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:1\n"}));
    const uint8_t jumpRest[] = {0x02, 0x00, 0x00, 0x00};
    grown.append(jumpRest, 4);
    // Enough actions that the bytes outgrow their first allocation and move.
    std::string tail;
    for (int i = 2; i < 60; ++i) {
        tail += "Push " + std::to_string(i) + "\nTrace\n";
    }
    const ActionBuffer more = assemble(tail + "End\n");
    grown.append(more.data(), more.size());
    ui.host.lines.clear();
    grown.execute(&env);
    ASSERT_EQ(ui.host.lines.size(), 59u);
    EXPECT_EQ(ui.host.lines[1], "0:2\n");
    EXPECT_EQ(ui.host.lines[58], "0:59\n");

    // A handle given other bytes of the same length and layout: the branch
    // of the new bytes is taken, not the one read from the old.
    ActionBuffer replaced = assemble("Jump skip\nPush 1\nTrace\nskip:\nPush 2\nTrace\nEnd\n");
    ui.host.lines.clear();
    replaced.execute(&env);
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:2\n"}));
    replaced = assemble("Jump offset:0\nPush 1\nTrace\nPush 2\nTrace\nEnd\n");
    ui.host.lines.clear();
    replaced.execute(&env);
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:1\n", "0:2\n"}));

    // A block too large for a table reads its headers at every step.
    ActionBuffer large = assemble("Push 1\nTrace\n");
    std::vector<uint8_t> ignored(3 + 65535, 0);
    ignored[0] = 0xA0;
    ignored[1] = 0xFF;
    ignored[2] = 0xFF;
    while (large.size() <= ActionBuffer::kMaxDecodedBytes) {
        large.append(ignored.data(), static_cast<int32_t>(ignored.size()));
    }
    const ActionBuffer branches =
        assemble("Push true\nIf skip\nPush 3\nTrace\nskip:\nPush 2\nTrace\nEnd\n");
    large.append(branches.data(), branches.size());
    for (int run = 0; run < 2; ++run) {
        ui.host.lines.clear();
        large.execute(&env);
        EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:1\n", "0:2\n"})) << run;
    }
}

// The line that ends a run past a budget of `steps`.
std::string abandonedAfter(int64_t steps) {
    return "1:error: a script of '(unnamed movie)' ran past " + std::to_string(steps) +
           " steps: the rest of its run is abandoned\n";
}

TEST_F(InterpreterTest, ABudgetEndingInsideABlockLeavesItWholeForTheNextRun) {
    ActionBuffer buffer = assemble(
        "Push 3\nStoreRegister 0\nPop\n"
        "loop:\nPush r:0\nPush 0\nGreater\nNot\nIf done\n"
        "Push r:0\nTrace\nPush r:0\nDecrement\nStoreRegister 0\nPop\nJump loop\ndone:\nEnd\n");
    // Three set-up steps and a loop pass of twelve: twenty-one steps end
    // the second pass at the Push before its Trace, twenty-two after it.
    const std::vector<std::vector<std::string>> stopped = {{"0:3\n", abandonedAfter(21)},
                                                           {"0:3\n", "0:2\n", abandonedAfter(22)}};
    for (int64_t budget = 21; budget <= 22; ++budget) {
        ActionInterpreter::setStepBudget(budget);
        env.stack.clear();
        ui.host.lines.clear();
        buffer.execute(&env);
        EXPECT_EQ(ui.host.lines, stopped[budget - 21]) << budget;
    }
    ActionInterpreter::setStepBudget(0);
    env.stack.clear();
    ui.host.lines.clear();
    buffer.execute(&env);
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:3\n", "0:2\n", "0:1\n"}));

    // Calls share the outermost run's budget: a function's loop that runs
    // it out ends the caller as well.
    ActionBuffer calls = assemble(
        "DefineFunction2 \"f\" 1 0 {\nloop:\nPush 1\nTrace\nJump loop\n}\n"
        "Push 0 \"f\"\nCallFunction\nPush 9\nTrace\nEnd\n");
    ActionInterpreter::setStepBudget(50);
    ui.host.lines.clear();
    calls.execute(&env);
    ActionInterpreter::setStepBudget(0);
    ASSERT_GE(ui.host.lines.size(), 2u);
    EXPECT_EQ(ui.host.lines[ui.host.lines.size() - 2], "0:1\n");
    EXPECT_EQ(ui.host.lines.back(), abandonedAfter(50));
}

// The player's own budget ends every run that would never end, with one
// line naming the movie; whatever the run left on the stack goes with it,
// and the next run starts afresh.
TEST_F(InterpreterTest, ARunThatNeverEndsIsAbandonedAndTheNextRunStartsAfresh) {
    const std::string steps = "1:error: a script of '(unnamed movie)' ran past " +
                              std::to_string(kScriptStepBudget) +
                              " steps: the rest of its run is abandoned\n";
    const std::string values = "1:error: a script of '(unnamed movie)' pushed more than " +
                               std::to_string(kMaxScriptStackValues) +
                               " values: the rest of its run is abandoned\n";
    const struct {
        const char* what;
        const char* source;
        const std::string& line;
    } cases[] = {
        {"a jump back", "Push \"before\"\nTrace\nloop:\nJump loop\n", steps},
        {"a loop of arithmetic", "Push 0\nloop:\nIncrement\nPush 1\nAdd\nJump loop\n", steps},
        {"a loop that only pushes", "loop:\nPush \"x\" 1 2\nJump loop\n", values},
        {"a loop calling a function",
         "DefineFunction2 \"f\" 0 0 {\nPush 1\nReturn\n}\n"
         "loop:\nPush 0 \"f\"\nCallFunction\nPop\nJump loop\n",
         steps},
        {"a function that loops",
         "DefineFunction2 \"f\" 0 0 {\nloop:\nJump loop\n}\n"
         "Push 0 \"f\"\nCallFunction\nPush 9\nTrace\nEnd\n",
         steps},
        {"a function that pushes",
         "DefineFunction2 \"f\" 0 0 {\nloop:\nPush 1\nJump loop\n}\n"
         "Push 0 \"f\"\nCallFunction\nPush 9\nTrace\nEnd\n",
         values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.stack.clear();
        env.stack.push_back(ASValue::string("left by an earlier run"));
        const std::vector<std::string> lines = run(c.source);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "0:9\n"), lines.end());
        ASSERT_EQ(env.stack.size(), 1);
        EXPECT_EQ(env.stack[0].toString(), SwfString("left by an earlier run"));
        EXPECT_EQ(run("Push \"next\"\nTrace\nEnd\n"), (std::vector<std::string>{"0:next\n"}));
    }
}

// A native function that sets a step budget from inside a run.
void setSixteenSteps(FunctionCall&) {
    ActionInterpreter::setStepBudget(16);
}

TEST_F(InterpreterTest, ABudgetSetDuringARunCountsFromTheNextAction) {
    // The loop would trace a thousand times; from the action after the
    // call sixteen steps run: the Pop and set-up, one pass, and the next
    // pass up to its StoreRegister.
    RefPtr<ASCppFunction> limit(new ASCppFunction(ui.context, setSixteenSteps));
    ui.root->setMember(-1, "limit", ASValue::object(limit.get()));
    const std::vector<std::string> lines =
        run("Push 0 \"limit\"\nCallFunction\nPop\nPush 0\nStoreRegister 0\nPop\n"
            "loop:\nPush r:0\nTrace\nPush r:0\nIncrement\nStoreRegister 0\nPush 1000\nLess2\n"
            "If loop\nEnd\n");
    ActionInterpreter::setStepBudget(0);
    EXPECT_EQ(lines, (std::vector<std::string>{"0:0\n", "0:1\n", abandonedAfter(16)}));
}

TEST_F(InterpreterTest, AFunctionEndedByItsBytesLeavesTheCallerRunning) {
    // The function's body holds an END before its last actions and a branch
    // past the buffer: each leaves the function, and the caller goes on,
    // run after run.
    ActionBuffer buffer = assemble(
        "DefineFunction2 \"f\" 0 0 {\nPush 1\nTrace\nEnd\nPush 2\nTrace\n}\n"
        "DefineFunction2 \"g\" 0 0 {\nPush 3\nTrace\nJump offset:30000\n}\n"
        "Push 0 \"f\"\nCallFunction\nPop\nPush 0 \"g\"\nCallFunction\nPop\nPush 4\nTrace\nEnd\n");
    for (int run = 0; run < 2; ++run) {
        ui.host.lines.clear();
        env.stack.clear();
        buffer.execute(&env);
        EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:1\n", "0:3\n", "0:4\n"}))
            << "run " << run;
    }
}

// A native function that appends to the block that is running, so that its
// bytes move while the run is inside the call.
ActionBuffer* gGrowing = nullptr;
void growRunningBlock(FunctionCall&) {
    const std::vector<uint8_t> unreached(16384, 0);
    gGrowing->append(unreached.data(), static_cast<int32_t>(unreached.size()));
}

TEST_F(InterpreterTest, ARunGoesOnInBytesThatMovedDuringACall) {
    // The actions after the call, a loop among them, are read where the
    // bytes are now (the old ones were freed), and the run still ends at
    // the block's END, not in the bytes appended after it.
    ActionBuffer buffer = assemble(
        "Push 0 \"grow\"\nCallFunction\nPop\nPush 2\nStoreRegister 0\nPop\n"
        "loop:\nPush r:0\nTrace\nPush r:0\nDecrement\nStoreRegister 0\nPush 0\nGreater\n"
        "If loop\nPush 7\nTrace\nEnd\n");
    RefPtr<ASCppFunction> grow(new ASCppFunction(ui.context, growRunningBlock));
    ui.root->setMember(-1, "grow", ASValue::object(grow.get()));
    gGrowing = &buffer;
    const int32_t before = buffer.size();
    ui.host.lines.clear();
    buffer.execute(&env);
    gGrowing = nullptr;
    EXPECT_GT(buffer.size(), before);
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:2\n", "0:1\n", "0:7\n"}));
}

// A native function that runs the script function `gReentered` from inside
// a call, in the caller's environment.
ASValue gReentered;
void reenterScript(FunctionCall& call) {
    *call.result = call_method(gReentered, call.environment, ASValue(), 0,
                               call.environment->stack.size() - 1, "inner");
}

TEST_F(InterpreterTest, CallFramesAndPushedValuesStayTrueThroughRecursionAndReentry) {
    // The functions are defined on the root clip and run in its environment.
    ASEnvironment& own = *ui.root->getEnvironment();
    const auto frameless = [&] {
        EXPECT_EQ(own.localRegisters.size(), 0);
        EXPECT_EQ(own.localFrames.size(), 0);
        EXPECT_EQ(own.stack.size(), 0);
    };
    const char* const fib =
        "DefineFunction2 \"fib\" 3 0x2A r:1 \"n\" {\n"
        "Push r:1 2\nLess2\nIf small\n"
        "Push r:1 1\nSubtract\nPush 1 \"fib\"\nCallFunction\nStoreRegister 2\nPop\n"
        "Push r:1 2\nSubtract\nPush 1 \"fib\"\nCallFunction\nPush r:2\nAdd2\nReturn\n"
        "small:\nPush r:1\nReturn\n}\n";
    // Each level reads its own registers after the levels below returned.
    EXPECT_EQ(run(std::string(fib) + "Push 15 1 \"fib\"\nCallFunction\nTrace\nEnd\n"),
              (std::vector<std::string>{"0:610\n"}));
    frameless();

    // A native call runs a function whose one Push grows the stack under
    // the caller; the caller's values and registers are still its own.
    std::string inner = "DefineFunction2 \"inner\" 1 0x2A {\nPush";
    for (int i = 1; i <= 60; ++i) {
        inner += i == 30 ? " null" : " " + std::to_string(i);
    }
    inner += "\nReturn\n}\n";
    run(inner + "End\n");
    ASSERT_TRUE(ui.root->getMember(-1, "inner", gReentered));
    RefPtr<ASCppFunction> reenter(new ASCppFunction(ui.context, reenterScript));
    ui.root->setMember(-1, "reenter", ASValue::object(reenter.get()));
    EXPECT_EQ(run("DefineFunction2 \"outer\" 2 0x2A r:1 \"k\" {\n"
                  "Push r:1 \"a\" true 0 \"reenter\"\nCallFunction\nTrace\nTrace\nTrace\n"
                  "Push r:1\nTrace\n}\n"
                  "Push 5 1 \"outer\"\nCallFunction\nPop\nEnd\n"),
              (std::vector<std::string>{"0:60\n", "0:true\n", "0:a\n", "0:5\n"}));
    frameless();
    gReentered = ASValue();

    // A step budget that runs out deep in a recursion unwinds every level:
    // the frames are gone and the call depth is back, run after run (more
    // runs than calls may nest).
    const char* const deep =
        "DefineFunction2 \"deep\" 2 0x2A r:1 \"n\" {\n"
        "Push r:1 1\nAdd2\nPush 1 \"deep\"\nCallFunction\nReturn\n}\n"
        "Push 0 1 \"deep\"\nCallFunction\nTrace\nEnd\n";
    for (int i = 0; i < 2 * ASScriptFunction::kMaxCallDepth; ++i) {
        ActionInterpreter::setStepBudget(97 + i % 7);
        run(deep);
        ActionInterpreter::setStepBudget(0);
        frameless();
    }
    EXPECT_EQ(run(std::string(fib) + "Push 10 1 \"fib\"\nCallFunction\nTrace\nEnd\n"),
              (std::vector<std::string>{"0:55\n"}));
    frameless();
}

TEST_F(InterpreterTest, OnePushOfManyItemsKeepsTheirOrder) {
    // Numbers and registers go first, then a kind that takes the general
    // road, and every later item with it; a long record grows the stack in
    // one go.
    EXPECT_EQ(run("Push 4\nStoreRegister 0\nPop\n"
                  "Push 1 r:0 2.5 true 3 null r:0 undefined \"s\"\n"
                  "Trace\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace\nEnd\n"),
              (std::vector<std::string>{"0:s\n", "0:undefined\n", "0:4\n", "0:null\n", "0:3\n",
                                        "0:true\n", "0:2.5\n", "0:4\n", "0:1\n"}));
    std::string many = "Push";
    for (int i = 1; i <= 300; ++i) {
        many += " " + std::to_string(i);
    }
    many += "\n";
    for (int i = 1; i < 300; ++i) {
        many += "Add2\n";
    }
    EXPECT_EQ(traceOf(many), "0:45150\n");
}

}  // namespace
}  // namespace swf
