// The actions that reach variables, objects, calls and clips, run on the
// stand-in movie of the fixture (root > hud > bar, hud > score).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/as2_assembler.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/builtins.h"
#include "ui/script/script_function.h"
#include "ui/script/timeline.h"
#include "ui_fixture.h"

namespace swf {
namespace {

using Lines = std::vector<std::string>;

struct ObjectActionsTest : ::testing::Test {
    ObjectActionsTest() : env(ui.context) {
        attachAs2GlobalObject(ui.context);
        env.setTarget(ui.root);
    }

    ActionBuffer assemble(const std::string& source) {
        kqtools::As2Result assembled = kqtools::assembleAs2(source);
        EXPECT_TRUE(assembled.ok()) << assembled.error << "\n" << source;
        ActionBuffer buffer;
        buffer.append(assembled.bytes.data(), static_cast<int32_t>(assembled.bytes.size()));
        return buffer;
    }
    // Runs the source as a frame script; the log lines it wrote.
    Lines run(const std::string& source) {
        ActionBuffer buffer = assemble(source);
        ui.host.lines.clear();
        buffer.execute(&env);
        return ui.host.lines;
    }

    UiFixture ui;
    ASEnvironment env;
};

TEST_F(ObjectActionsTest, WithHoldsAtMostEightObjects) {
    // Nine nested blocks, each on an object whose "v" is its level: the
    // ninth adds no entry, so the eighth answers inside it.
    std::string source;
    for (int level = 1; level <= 9; ++level) {
        source += "Push \"v\" " + std::to_string(level) + " 1\nInitObject\nWith {\n";
    }
    source += "Push \"v\"\nGetVariable\nTrace\n";
    for (int level = 1; level <= 9; ++level) {
        source += "}\n";
    }
    source += "Push \"v\"\nGetVariable\nTrace\nEnd\n";
    EXPECT_EQ(run(source), (Lines{"0:8\n", "0:undefined\n"}));
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, EndKeepsTheTargetAndRunningOffTheEndRestoresIt) {
    run("SetTarget \"hud\"\nEnd\n");
    EXPECT_EQ(env.getTarget(), ui.hud);
    env.setTarget(ui.root);
    // No END: the run stops at the end of its bytes.
    run("SetTarget \"hud/bar\"\nPush \"_target\"\nGetVariable\nTrace\n");
    EXPECT_EQ(ui.host.lines, (Lines{"0:/hud/bar\n"}));
    EXPECT_EQ(env.getTarget(), ui.root);
    // The empty path is the starting target; an unknown path changes nothing.
    run("SetTarget \"hud\"\nSetTarget \"\"\nEnd\n");
    EXPECT_EQ(env.getTarget(), ui.root);
    run("SetTarget \"hud\"\nSetTarget \"nowhere\"\nEnd\n");
    EXPECT_EQ(env.getTarget(), ui.hud);
    env.setTarget(ui.root);
    run("Push \"hud\"\nGetVariable\nSetTarget2\nEnd\n");
    EXPECT_EQ(env.getTarget(), ui.hud);
}

TEST_F(ObjectActionsTest, FrameActionsMoveTheTarget) {
    // The fixture's clips have 5 frames, "intro" at zero-based frame 2.
    struct Case {
        const char* source;
        int32_t frame;
        int32_t playState;
    };
    const Case cases[] = {
        {"GotoFrame 3", 3, 1},
        {"GotoLabel \"intro\"", 2, 1},
        {"GotoLabel \"none\"", 0, 0},
        // GotoFrame2 is zero-based; text that is no label is a number.
        {"Push 4\nGotoFrame2 0", 4, 1},
        {"Push \"3\"\nGotoFrame2 1", 3, 0},
        {"Push \"intro\"\nGotoFrame2 4", 2, 0},
        {"Push \"x\"\nGotoFrame2 1", 0, 0},
        {"Push \"x\"\nToNumber\nGotoFrame2 1", 0, 0},
        {"Push true\nGotoFrame2 1", 0, 0},
        {"GotoFrame 2\nNextFrame", 3, 1},
        {"GotoFrame 2\nPreviousFrame", 1, 1},
        {"Stop", 0, 1},
        {"Stop\nPlay", 0, 0},
    };
    for (const Case& c : cases) {
        ui.hud->gotoFrame(0);
        ui.hud->setPlayState(0);
        env.stack.clear();
        EXPECT_TRUE(run(std::string("SetTarget \"hud\"\n") + c.source + "\nEnd\n").empty())
            << c.source;
        EXPECT_EQ(ui.hud->getCurrentFrame(), c.frame) << c.source;
        EXPECT_EQ(ui.hud->getPlayState(), c.playState) << c.source;
        EXPECT_TRUE(env.stack.empty()) << c.source;
        env.setTarget(ui.root);
    }
}

TEST_F(ObjectActionsTest, FunctionFoundOnAWithClipRunsWithThatClipAsTarget) {
    const Lines lines = run(R"(
    SetTarget "hud"
    DefineFunction "where" {
        Push "_target"
        GetVariable
        Trace
    }
    SetTarget ""
    Push "hud"
    GetVariable
    With {
        Push 0 "where"
        CallFunction
        Pop
    }
    Push "_target"
    GetVariable
    Trace
    End
)");
    EXPECT_EQ(lines, (Lines{"0:/hud\n", "0:/\n"}));
    EXPECT_EQ(env.getTarget(), ui.root);
}

TEST_F(ObjectActionsTest, DeleteLeavesAnUndefinedMember) {
    const Lines lines = run(R"(
    Push "o" "x" 1 1
    InitObject
    SetVariable
    Push "o"
    GetVariable
    Push "x"
    Delete
    Trace
    End
)");
    EXPECT_EQ(lines, (Lines{"0:true\n"}));
    ASValue o;
    ASSERT_TRUE(ui.root->getMember(-1, "o", o));
    const ASValue* x = o.getObject()->findOwnMember("x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->isUndefined());
}

TEST_F(ObjectActionsTest, GetUrlHandsScriptCommandsToThePlayerAndOpensFilesOnlyThroughTheHost) {
    struct Recorder : PlayerListener {
        void onFSCommand(const char* command, const char* arguments) override {
            heard.push_back(std::string(command) + "|" + arguments);
        }
        Lines heard;
    } recorder;
    ui.player->setListener(&recorder);
    struct Case {
        const char* source;
        Lines lines;
        bool hudRemains;
        Lines heard;
    };
    const Case cases[] = {
        // "FSCommand:" with its case goes to the player's listener.
        {"GetURL \"FSCommand:quit\" \"now\"", {}, true, {"quit|now"}},
        {"Push \"FSCommand:quit\" \"hud\"\nGetURL2 0", {}, true, {"quit|hud"}},
        // Any other URL is a file for the clip, through the host's checks.
        {"GetURL \"fscommand:quit\" \"hud\"",
         {"1:error: loadFile('fscommand:quit') refused: not a file of the movie's folders\n"},
         true,
         {}},
        {"GetURL \"http://example.com/a.swf\" \"hud\"",
         {"1:error: loadFile('http://example.com/a.swf') refused: not a file of the movie's "
          "folders\n"},
         true,
         {}},
        {"GetURL \"../a.swf\" \"hud\"",
         {"1:error: loadFile('../a.swf') refused: not a file of the movie's folders\n"},
         true,
         {}},
        {"GetURL \"absent.swf\" \"hud\"",
         {"1:error: loadFile('absent.swf'): can't open the file\n"},
         true,
         {}},
        {"GetURL \"absent.swf\" \"nowhere\"", {}, true, {}},
        // An empty URL removes the clip.
        {"GetURL \"\" \"hud\"", {}, false, {}},
    };
    for (const Case& c : cases) {
        recorder.heard.clear();
        EXPECT_EQ(run(std::string(c.source) + "\nEnd\n"), c.lines) << c.source;
        EXPECT_EQ(recorder.heard, c.heard) << c.source;
        EXPECT_EQ(ui.root->findChildByName("hud") != nullptr, c.hudRemains) << c.source;
        EXPECT_TRUE(env.stack.empty()) << c.source;
    }
    ui.player->setListener(nullptr);
}

TEST_F(ObjectActionsTest, PropertyNumbersGoThroughTheirNames) {
    // 19 is the ordinary member "@@ mystery"; 21 is "_ymouse", not "_parent".
    const Lines lines = run(R"(
    Push "hud" 19 "m"
    SetProperty
    Push "hud" 19
    GetProperty
    Trace
    Push "hud" 21
    GetProperty
    TypeOf
    Trace
    End
)");
    EXPECT_EQ(lines, (Lines{"0:m\n", "0:number\n"}));
    ASSERT_NE(ui.hud->findOwnMember("@@ mystery"), nullptr);
    EXPECT_STREQ(ui.hud->findOwnMember("@@ mystery")->getString(), "m");
}

TEST_F(ObjectActionsTest, ClipPropertiesAndClipEditing) {
    const Lines lines = run(R"(
    Push "hud" 0 100
    SetProperty
    Push "hud" 0
    GetProperty
    Trace
    Push "/hud/bar" 11
    GetProperty
    Trace
    Push "hud.bar._parent._xscale"
    GetVariable
    Trace
    Push "hud" 22
    GetProperty
    Trace
    Push "hud" 22 1
    SetProperty
    Push "hud" "copy" 5
    CloneSprite
    Push "copy._x"
    GetVariable
    Trace
    Push "bar"
    RemoveSprite
    Push "hud/bar"
    RemoveSprite
    Push 0 0 "nowhere"
    StartDrag
    EndDrag
    End
)");
    EXPECT_EQ(lines, (Lines{"0:100\n", "0:/hud/bar\n", "0:100\n",
                            "1:error: invalid property query, property number 22\n",
                            "0:undefined\n", "1:error: invalid setProperty, property number 22\n",
                            "0:100\n", "1:error: startDrag of invalid target 'nowhere'.\n"}));
    EXPECT_TRUE(env.stack.empty());
    Character* copy = ui.root->findChildByName("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->depth(), 5);
    EXPECT_EQ(ui.hud->findChildByName("bar"), nullptr);
}

TEST_F(ObjectActionsTest, CallErrors) {
    const Lines lines = run(R"(
    Push "o" 0
    InitObject
    SetVariable
    Push 0 "o"
    GetVariable
    Push undefined
    CallMethod
    Pop
    Push 7 1 "o"
    CallFunction
    Pop
    End
)");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("1:error: call_method can't call constructor 0x", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ".\n");
    EXPECT_EQ(lines[1], "1:error in call_function: 'o' is not a function\n");
    EXPECT_EQ(lines[2], "1:error in call_method(): method 'o' is not a function\n");
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, EndlessRecursionIsCutWithOneLine) {
    const Lines lines = run(R"(
    DefineFunction "down" {
        Push 0 "down"
        CallFunction
        Pop
    }
    Push 0 "down"
    CallFunction
    Pop
    Push "back"
    Trace
    End
)");
    EXPECT_EQ(lines,
              (Lines{"1:error: calls nested deeper than 200, 'down' is not called\n", "0:back\n"}));
    EXPECT_TRUE(env.stack.empty());
    EXPECT_TRUE(env.localFrames.empty());
}

// On a thread with the update thread's 64 KB stack the run moves to the
// thread's large stack: the same recursion meets the same bound, with the
// same line written once the run is back at its top; the script goes on.
TEST_F(ObjectActionsTest, EndlessRecursionOnASmallStackMeetsTheSameBound) {
    ActionBuffer buffer = assemble(R"(
    DefineFunction "down" {
        Push 0 "down"
        CallFunction
        Pop
    }
    Push 0 "down"
    CallFunction
    Pop
    Push "back"
    Trace
    End
)");
    struct Runner : kqf::Thread {
        Runner(ActionBuffer& buffer, ASEnvironment& env)
            : kqf::Thread(64 * 1024), buffer(buffer), env(env) {}
        void Run() override { buffer.execute(&env); }
        ActionBuffer& buffer;
        ASEnvironment& env;
    } runner(buffer, env);
    ui.host.lines.clear();
    ASSERT_TRUE(runner.Start(0));
    runner.Join();
    EXPECT_EQ(ui.host.lines,
              (Lines{"1:error: calls nested deeper than 200, 'down' is not called\n", "0:back\n"}));
    EXPECT_TRUE(env.stack.empty());
    EXPECT_TRUE(env.localFrames.empty());
}

TEST_F(ObjectActionsTest, FunctionsOfRegistersAloneTakeTheirArgumentsAndClip) {
    // Register parameters, a parameter kept as a local (register 0), one
    // whose register lies past the frame's and an argument left out; each
    // call reads the arguments from the caller's stack while it runs on
    // the root, where the function was defined, and the caller's target
    // comes back after it. The first call by a name remembers where it
    // found it, the second is answered from there.
    const Lines lines = run(R"(
    Push "v" "root"
    SetVariable
    DefineFunction2 "f" 2 0x2A r:1 "a" r:0 "b" r:7 "c" r:2 "d" {
        Push r:1
        Trace
        Push "b"
        GetVariable
        Trace
        Push r:2
        Trace
        Push "v"
        GetVariable
        Trace
        Push r:1 "b"
        GetVariable
        Add2
        Return
    }
    Push 4 3 2 1 4 "f"
    CallFunction
    Trace
    Push 20 10 2 "f"
    CallFunction
    Trace
    SetTarget "hud/bar"
    Push 6 5 2 "_root.f"
    CallFunction
    Trace
    Push "v"
    GetVariable
    Trace
    End
)");
    EXPECT_EQ(lines, (Lines{"0:1\n", "0:2\n", "0:4\n", "0:root\n", "0:3\n", "0:10\n", "0:20\n",
                            "0:undefined\n", "0:root\n", "0:30\n", "0:5\n", "0:6\n",
                            "0:undefined\n", "0:root\n", "0:11\n", "0:undefined\n"}));
    EXPECT_TRUE(env.stack.empty());
    EXPECT_TRUE(env.localFrames.empty());
    EXPECT_TRUE(ui.root->getEnvironment()->localRegisters.empty());
    EXPECT_TRUE(ui.root->getEnvironment()->stack.empty());

    // Endless recursion of such a function is cut as any other, with its
    // name, and every frame it made is gone.
    EXPECT_EQ(run(R"(
    DefineFunction2 "down" 1 0x2A {
        Push 0 "down"
        CallFunction
        Pop
    }
    Push 0 "down"
    CallFunction
    Pop
    Push "back"
    Trace
    End
)"),
              (Lines{"1:error: calls nested deeper than 200, 'down' is not called\n", "0:back\n"}));
    EXPECT_TRUE(env.stack.empty());
    EXPECT_TRUE(ui.root->getEnvironment()->localFrames.empty());
    EXPECT_TRUE(ui.root->getEnvironment()->localRegisters.empty());
}

TEST_F(ObjectActionsTest, CountsBeyondTheStackReadOnlyWhatIsThere) {
    // Counts of two thousand million must neither loop nor allocate.
    const Lines lines = run(R"(
    Push 1 2000000000 "nothing"
    CallFunction
    Pop
    Push 2000000000 "Object"
    NewObject
    Pop
    Push "a" 1 2000000000
    InitObject
    Pop
    Push 2000000000 "o" "m"
    CallMethod
    Pop
    End
)");
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, DefineFunction2PreloadsRegisters) {
    // this, arguments, _root, _parent and _global from register 1 up.
    const Lines lines = run(R"(
    SetTarget "hud/bar"
    DefineFunction2 "probe" 7 0x1C5 r:6 "p" {
        Push r:1
        Trace
        Push r:2
        Push "length"
        GetMember
        Trace
        Push r:3
        Trace
        Push r:4
        Trace
        Push r:5
        Push "trace"
        GetMember
        TypeOf
        Trace
        Push r:6
        Trace
    }
    Push "x" 1 "probe"
    CallFunction
    Pop
    End
)");
    // Called without a this object, the function's this is the caller's
    // target.
    EXPECT_EQ(lines, (Lines{"0:_level0.hud.bar\n", "0:1\n", "0:_level0\n", "0:_level0.hud\n",
                            "0:function\n", "0:x\n"}));
}

TEST_F(ObjectActionsTest, VariablesByPathWithBlocksAndLocals) {
    struct Case {
        const char* source;
        Lines lines;
    };
    const Case cases[] = {
        {"Push \"/hud/bar:_name\"\nGetVariable\nTrace", {"0:bar\n"}},
        // A slash path alone names the clip itself.
        {"Push \"hud/bar\"\nGetVariable\nTrace", {"0:_level0.hud.bar\n"}},
        {"SetTarget \"hud/bar\"\nPush \"../:_name\"\nGetVariable\nTrace", {"0:hud\n"}},
        {"Push \"hud.bar.v\" 5\nSetVariable\nPush \"/hud/bar:v\"\nGetVariable\nTrace", {"0:5\n"}},
        {"Push \"nowhere.v\" 5\nSetVariable\nPush \"nowhere.v\"\nGetVariable\nTrace",
         {"0:undefined\n"}},
        // A with object that has the member takes the assignment.
        {"Push \"o\" \"k\" 1 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\n"
         "With {\nPush \"k\" 2\nSetVariable\nPush \"fresh\" 3\nSetVariable\n}\n"
         "Push \"o.k\"\nGetVariable\nTrace\nPush \"fresh\"\nGetVariable\nTrace",
         {"0:2\n", "0:3\n"}},
        // Locals shadow the clip's variables; DefineLocal2 keeps a value.
        {"Push \"w\" 1\nSetVariable\nPush \"w\" 2\nDefineLocal\nPush \"w\"\nDefineLocal2\n"
         "Push \"w\"\nGetVariable\nTrace\nPush \"_root.w\"\nGetVariable\nTrace",
         {"0:2\n", "0:1\n"}},
        // Enumerate by name: a null, then the member names.
        {"Push \"e\" \"k\" 1 1\nInitObject\nSetVariable\nPush \"e\"\nEnumerate\nTrace\nTrace",
         {"0:k\n", "0:null\n"}},
    };
    for (const Case& c : cases) {
        env.setTarget(ui.root);
        env.localFrames.clear();
        env.stack.clear();
        EXPECT_EQ(run(std::string(c.source) + "\nEnd\n"), c.lines) << c.source;
        EXPECT_TRUE(env.stack.empty()) << c.source;
    }
    env.localFrames.clear();
}

TEST_F(ObjectActionsTest, PropertiesRunTheirGetterAndSetter) {
    const Lines lines = run(R"(
    Push "o" 0
    InitObject
    SetVariable
    DefineFunction "" {
        Push "got"
        Return
    }
    StoreRegister 1
    Pop
    DefineFunction "" "v" {
        Push "set " "v"
        GetVariable
        Add2
        Trace
    }
    StoreRegister 2
    Pop
    Push r:2 r:1 "p" 3 "o"
    GetVariable
    Push "addProperty"
    CallMethod
    Trace
    Push "o"
    GetVariable
    Push "p"
    GetMember
    Trace
    Push "o"
    GetVariable
    Push "p" 5
    SetMember
    Push "o.p" 6
    SetVariable
    End
)");
    EXPECT_EQ(lines, (Lines{"0:true\n", "0:got\n", "0:set 5\n", "0:set 6\n"}));
    EXPECT_TRUE(env.stack.empty());
}

// The GetMember and SetMember actions remember the slot they found a plain
// object's member in. One read site and one write site (the bodies of get
// and put) meet objects of other layouts, members added until the table
// grows, a spelling in another case, a deleted member, a prototype's
// member, a getter and setter, a read-only member and a game native of
// the same name: each answer is the one the general lookup gives.
TEST_F(ObjectActionsTest, RememberedMemberSlotsFollowEveryChange) {
    const auto get = [](const char* object) {
        return std::string("Push \"") + object + "\"\nGetVariable\nPush 1 \"get\"\nCallFunction\n";
    };
    const auto put = [](const char* object, const char* value) {
        return std::string("Push ") + value + " \"" + object +
               "\"\nGetVariable\nPush 2 \"put\"\nCallFunction\nPop\n";
    };
    std::string source = R"(
    DefineFunction2 "get" 2 0x2A r:1 "o" {
        Push r:1 "x"
        GetMember
        Return
    }
    DefineFunction2 "put" 3 0x2A r:1 "o" r:2 "v" {
        Push r:1 "x" r:2
        SetMember
    }
    Push "o" "x" 1 1
    InitObject
    SetVariable
    Push "p" "h" 0 "x" 3 2
    InitObject
    SetVariable
    Push "q" "X" 4 1
    InitObject
    SetVariable
    Push "r" 0
    InitObject
    SetVariable
)";
    // o: read, written, read again. p was given x, then h, which hashes to
    // x's slot and took it (the newest key heads its chain): x moved on.
    source += get("o") + "Trace\n" + put("o", "2") + get("o") + "Trace\n";
    source += get("p") + "Trace\n" + get("o") + "Trace\n";
    // q spells the member X: the sites name it x.
    source += get("q") + "Trace\n" + put("q", "5") + get("q") + "Trace\n";
    source += "Push \"q\"\nGetVariable\nPush \"X\"\nGetMember\nTrace\n";
    // A deleted member reads undefined.
    source += "Push \"o\"\nGetVariable\nPush \"x\"\nDelete\nPop\n" + get("o") + "Trace\n";
    // r gets x, then twenty members more: the table grows and x moves.
    source += get("r") + "Trace\n" + put("r", "6") + get("r") + "Trace\n";
    source += R"(
    Push 0
    StoreRegister 0
    Pop
grow:
    Push "r"
    GetVariable
    Push "m" r:0
    Add2
    Push r:0
    SetMember
    Push r:0
    Increment
    StoreRegister 0
    Push 20
    Less2
    If grow
)";
    source += get("r") + "Trace\n";
    // s reads x from its class's prototype, which changes, then owns one.
    source += R"(
    DefineFunction "C" {
    }
    Push "C"
    GetVariable
    Push "prototype"
    GetMember
    Push "x" 7
    SetMember
    Push "s" 0 "C"
    NewObject
    SetVariable
)";
    source += get("s") + "Trace\n";
    source += "Push \"C\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"x\" 8\nSetMember\n";
    source += get("s") + "Trace\n" + put("s", "9") + get("s") + "Trace\n";
    // p's x becomes read-only; then o's x a getter and setter.
    source += "Push 4 \"x\" \"p\"\nGetVariable\nPush 3 \"ASSetPropFlags\"\nCallFunction\nPop\n";
    source += put("p", "10") + get("p") + "Trace\n";
    source += R"(
    DefineFunction "" {
        Push "got"
        Return
    }
    StoreRegister 1
    Pop
    DefineFunction "" "v" {
        Push "set " "v"
        GetVariable
        Add2
        Trace
    }
    StoreRegister 2
    Pop
    Push r:2 r:1 "x" 3 "o"
    GetVariable
    Push "addProperty"
    CallMethod
    Pop
)";
    source += get("o") + "Trace\n" + put("o", "11");
    source += "End\n";
    ActionBuffer buffer = assemble(source);
    ui.host.lines.clear();
    buffer.execute(&env);
    EXPECT_EQ(ui.host.lines, (Lines{"0:1\n", "0:2\n", "0:3\n", "0:2\n", "0:4\n", "0:5\n", "0:5\n",
                                    "0:undefined\n", "0:undefined\n", "0:6\n", "0:6\n", "0:7\n",
                                    "0:8\n", "0:9\n", "0:3\n", "0:got\n", "0:set 11\n"}));

    // A game native of the same name shadows every object's member (the
    // read site has just found p's own x), and gives way again when it goes.
    ActionBuffer read = assemble(get("p") + "TypeOf\nTrace\nEnd\n");
    ui.host.lines.clear();
    read.execute(&env);
    registerNativeFunction("x", [](FunctionCall&) {});
    read.execute(&env);
    removeBuiltinMethod(kRegistryObject, SwfString("x"));
    read.execute(&env);
    EXPECT_EQ(ui.host.lines, (Lines{"0:number\n", "0:function\n", "0:number\n"}));
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, RememberedVariablesFollowEveryChange) {
    // One read site of a plain variable, run again after each change that
    // lets something other than the clip's own member answer it, or the
    // member move: each answer is the general lookup's.
    ActionBuffer read = assemble("Push \"a\"\nGetVariable\nTrace\nEnd\n");
    const SwfString a("a");
    ui.host.lines.clear();
    ui.root->setMember(-1, a, ASValue::number(1));
    read.execute(&env);
    ui.root->setMember(-1, a, ASValue::number(2));
    read.execute(&env);
    // A local of the name, then an object on the with stack.
    const int32_t mark = env.localFrames.size();
    env.addLocal(a, ASValue::number(3));
    read.execute(&env);
    env.localFrames.resize(mark);
    RefPtr<ASObject> holder(new ASObject(ui.context));
    holder->setMember(-1, a, ASValue::number(4));
    SwfArray<WithStackEntry> with;
    WithStackEntry entry;
    entry.object = holder;
    entry.blockEnd = read.size() + 1;
    with.push_back(entry);
    ActionInterpreter::execute(read, &env, 0, read.size(), nullptr, with,
                               ActionInterpreter::kGlobalRegisters);
    // Another clip as the target: its own member, then none of it.
    env.setTarget(ui.hud);
    ui.hud->setMember(-1, a, ASValue::number(5));
    read.execute(&env);
    ui.hud->deleteMember(a);
    read.execute(&env);
    env.setTarget(ui.root);
    read.execute(&env);
    // A game native of the name shadows the member while it is registered.
    ActionBuffer type = assemble("Push \"a\"\nGetVariable\nTypeOf\nTrace\nEnd\n");
    type.execute(&env);
    registerNativeFunction("a", [](FunctionCall&) {});
    type.execute(&env);
    removeBuiltinMethod(kRegistryObject, a);
    type.execute(&env);
    // Deleted, the name finds a child clip; a member of it again hides it.
    ui.root->deleteMember(a);
    read.execute(&env);
    ui.add<sprite>(ui.root, "a", 9, nullptr);
    read.execute(&env);
    ui.root->setMember(-1, a, ASValue::number(6));
    read.execute(&env);
    // The member becomes a getter and setter.
    ActionBuffer property = assemble(R"(
    DefineFunction "" {
        Push "got"
        Return
    }
    StoreRegister 1
    Pop
    DefineFunction "" "v" {
    }
    StoreRegister 2
    Pop
    Push r:2 r:1 "a" 3 "this"
    GetVariable
    Push "addProperty"
    CallMethod
    Pop
    End
)");
    property.execute(&env);
    read.execute(&env);
    EXPECT_EQ(ui.host.lines, (Lines{"0:1\n", "0:2\n", "0:3\n", "0:4\n", "0:5\n", "0:undefined\n",
                                    "0:2\n", "0:number\n", "0:function\n", "0:number\n",
                                    "0:undefined\n", "0:_level0.a\n", "0:6\n", "0:got\n"}));
}

TEST_F(ObjectActionsTest, ThreeLevelsOfClassesWithSuper) {
    // A() sets a; B extends A, C extends B; each constructor calls super()
    // and each name() adds its letter to super.name(). (Names ignore case:
    // the instance must not be called "c".)
    std::string source;
    const char* classes[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const std::string c = classes[i];
        source += "DefineFunction \"" + c + "\" {\n";
        if (i == 0) {
            source += "Push \"this\"\nGetVariable\nPush \"a\" 1\nSetMember\n";
        } else {
            source += "Push 0 \"super\"\nGetVariable\nPush undefined\nCallMethod\nPop\n";
        }
        source += "}\n";
        if (i > 0) {
            source += "Push \"" + c + "\"\nGetVariable\nPush \"" + classes[i - 1] +
                      "\"\nGetVariable\nExtends\n";
        }
        source += "Push \"" + c + "\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"name\"\n";
        source += "DefineFunction \"\" {\n";
        if (i == 0) {
            source += "Push \"A\"\n";
        } else {
            source += "Push 0 \"super\"\nGetVariable\nPush \"name\"\nCallMethod\nPush \"" + c +
                      "\"\nAdd2\n";
        }
        source += "Return\n}\nSetMember\n";
    }
    source += R"(
    Push "made" 0 "C"
    NewObject
    SetVariable
    Push 0 "made"
    GetVariable
    Push "name"
    CallMethod
    Trace
    Push "made.a"
    GetVariable
    Trace
    Push "made"
    GetVariable
    Push "A"
    GetVariable
    InstanceOf
    Trace
    Push 0 "_root"
    GetVariable
    Push "C"
    NewMethod
    Push "a"
    GetMember
    Trace
    End
)";
    EXPECT_EQ(run(source), (Lines{"0:ABC\n", "0:1\n", "0:true\n", "0:1\n"}));
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, TheGameCallsAScriptFunctionOfAClip) {
    // Character handles call a clip's script functions by name, with the
    // clip as this, in the clip's own environment.
    run(R"(
    SetTarget "hud"
    DefineFunction "scaled" "x" {
        Push "x"
        GetVariable
        Push "this"
        GetVariable
        Push "factor"
        GetMember
        Multiply
        Return
    }
    Push "factor" 3
    SetVariable
    End
)");
    const ASValue argument = ASValue::number(14);
    const ASValue result = ui.hud->callMethod("scaled", &argument, 1);
    EXPECT_EQ(result.toNumber(), 42);
    EXPECT_TRUE(ui.hud->getEnvironment()->stack.empty());
    EXPECT_TRUE(ui.hud->getEnvironment()->localFrames.empty());
}

TEST_F(ObjectActionsTest, CallMethodWithoutANameCallsTheFunctionItself) {
    // this is the function; unknown classes leave undefined after their
    // arguments are gone.
    const Lines lines = run(R"(
    DefineFunction "" "a" {
        Push "this"
        GetVariable
        TypeOf
        Push " " "a"
        GetVariable
        Add2
        Add2
        Return
    }
    StoreRegister 1
    Pop
    Push "x" 1 r:1 undefined
    CallMethod
    Trace
    Push 1 2 3 3 "Nothing"
    NewObject
    Trace
    End
)");
    EXPECT_EQ(lines,
              (Lines{"0:function x\n", "1:can't create object with unknown class 'Nothing'\n",
                     "0:undefined\n"}));
    EXPECT_TRUE(env.stack.empty());
}

TEST_F(ObjectActionsTest, AFunctionOutlivesItsBlockAndItsClip) {
    // The function keeps the bytes of the block that defined it: the frame
    // script's buffer and the clip it ran on are gone when it is called.
    run(R"(
    SetTarget "hud"
    DefineFunction "f" {
        Push "still here"
        Trace
    }
    SetTarget ""
    Push "keep" "hud.f"
    GetVariable
    SetVariable
    Push "hud"
    RemoveSprite
    End
)");
    EXPECT_EQ(ui.root->findChildByName("hud"), nullptr);
    EXPECT_EQ(run("Push 0 \"keep\"\nCallFunction\nPop\nEnd\n"), (Lines{"0:still here\n"}));
}

TEST_F(ObjectActionsTest, FilesThatAreNoMovieAreLoggedAndKeepTheClip) {
    // A host that serves files written here and keeps the log lines.
    struct FolderHost : LogHost {
        HostFile* openFile(const char* path, const char* mode) override {
            return openStdioFile((folder + "/" + path).c_str(), mode);
        }
        std::string folder;
    } host;
    const char* tmp = std::getenv("TMPDIR");
    host.folder = std::string(tmp ? tmp : "/tmp");
    const auto write = [&](const char* name, const std::string& bytes) {
        FILE* f = std::fopen((host.folder + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("load_photo.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
    write("load_picture.png", std::string("\x89PNG", 4));
    write("load_cut.swf", "FWS");
    setHostInterface(&host);
    setMovieLoader(loadMovieIntoClip);
    ActionBuffer buffer = assemble(R"(
    GetURL "load_photo.jpg" "hud"
    GetURL "load_picture.png" "hud"
    GetURL "load_cut.swf" "hud"
    End
)");
    buffer.execute(&env);
    setHostInterface(&ui.host);
    EXPECT_EQ(host.lines,
              (Lines{"1:uiswf is not linked to jpeglib -- can't load jpeg image data!\n",
                     "1:error: loading the image 'load_picture.png' into a clip is not supported "
                     "yet\n",
                     "1:error: movie is shorter than its header\n",
                     "1:error: loadFile('load_cut.swf'): the movie cannot be loaded into the "
                     "clip\n"}));
    EXPECT_EQ(ui.root->findChildByName("hud"), ui.hud);
}

}  // namespace
}  // namespace swf
