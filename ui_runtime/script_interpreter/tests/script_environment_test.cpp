// The script environment's names and paths, loads into clips, listener
// lists and LocalConnection delivery, on the stand-in movie of the fixture
// (root > hud > bar, hud > score); and imports between movie files read
// through the player's movie creation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/test_host.h"
#include "swf_source.h"
#include "ui/display/as_environment.h"
#include "ui/display/listener_list.h"
#include "ui/display/local_connection_registry.h"
#include "ui/movie/movie_definition.h"
#include "ui/script/builtins.h"
#include "ui/script/timeline.h"
#include "ui_fixture.h"

namespace swf {
namespace script_environment_test {

using Lines = std::vector<std::string>;

struct ScriptEnvironmentTest : ::testing::Test {
    ScriptEnvironmentTest() : env(ui.context) {
        attachAs2GlobalObject(ui.context);
        env.setTarget(ui.root);
    }
    // Turns whatever the path yields into text, so the number 7 reads as "7" and a path that
    // reaches nothing reads as "undefined". The std::string copies the characters before the
    // temporary that owns them is gone.
    std::string read(const char* path) { return env.getVariable(path, nullptr).toString().c_str(); }

    // Must stay declared before env: members are built in this order, and env's constructor
    // argument comes from ui.context.
    UiFixture ui;
    ScriptEnvironment env;
};

// A colon outranks a dot wherever it stands: "a/b:c.d" gives "a/b" and "c.d", although its dot
// comes later. A slash alone splits nothing, so "/a/b" is refused.
TEST(ScriptPaths, ParsePathSplitsAtTheLastColonElseTheLastDot) {
    const struct {
        const char* text;
        bool split;
        const char* path;
        const char* variable;
    } cases[] = {
        {"/a/:x", true, "/a", "x"},      {"/:x", true, "/", "x"},
        {"a.b.c", true, "a.b", "c"},     {":x", true, "", "x"},
        {"a/b:c.d", true, "a/b", "c.d"}, {"_root.x", true, "_root", "x"},
        {"x", false, "-", "-"},          {"/a/b", false, "-", "-"},
    };
    for (const auto& c : cases) {
        // Both outputs start as "-", so the cases that expect "-" prove that a refused split
        // leaves them untouched.
        SwfString path("-");
        SwfString variable("-");
        EXPECT_EQ(parsePath(c.text, path, variable), c.split) << c.text;
        EXPECT_STREQ(path.c_str(), c.path) << c.text;
        EXPECT_STREQ(variable.c_str(), c.variable) << c.text;
    }
}

TEST(ScriptPaths, FileKindsJoinedPathsAndByteCodeIntegers) {
    // The extension is matched whatever its case and need not end the name, as "menu.swf.xxx"
    // shows, but something must stand before it: ".swf" alone is kind 0. The spelling "jpeg" is
    // not taken for "JPG".
    const struct {
        const char* name;
        int32_t kind;
    } kinds[] = {
        {"MENU.SWF", 1}, {"menu.swf.xxx", 1}, {"PHOTO.JPG", 2}, {"pic.png", 0},
        {"a.swf", 1},    {".swf", 0},         {"", 0},          {"a.jpeg", 0},
    };
    for (const auto& c : kinds) {
        EXPECT_EQ(fileKind(c.name), c.kind) << c.name;
    }
    EXPECT_EQ(fileKind(nullptr), 0);

    // A name that starts with a slash or carries a drive-like "c:" stands by itself, and the
    // folder is dropped.
    EXPECT_STREQ(joinPath("data/", "lib.swf").c_str(), "data/lib.swf");
    EXPECT_STREQ(joinPath("data/", "/lib.swf").c_str(), "/lib.swf");
    EXPECT_STREQ(joinPath("data/", "c:lib.swf").c_str(), "c:lib.swf");
    EXPECT_STREQ(joinPath("", "lib.swf").c_str(), "lib.swf");

    // Each byte gives seven bits, lowest first, and a set top bit asks for another byte: 0x80 0x01
    // is 0 + (1 << 7) = 128. 0x7F has its top bit clear, so the 0xFF after it is not read. Of a
    // fifth byte only the low four bits fit above the first 28, so 0xF1 adds 1 << 28, which is
    // 0x10000000.
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t read;
    } numbers[] = {
        {{0x80, 0x01}, 128, 2},
        {{0x7F, 0xFF}, 127, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        // The fifth byte ends the value whatever its top bit says.
        {{0x80, 0x80, 0x80, 0x80, 0xF1, 0x01}, 0x10000000u, 5},
    };
    for (const auto& c : numbers) {
        uint32_t value = 0;
        EXPECT_EQ(readVarUint32(c.bytes.data(), &value), c.read);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(ScriptEnvironmentTest, PathsReachClipsMembersAndTheTarget) {
    // Each value sits on a different clip under a different name, so a path that ended at the
    // wrong clip would read "undefined" and not a value that happens to match.
    ui.hud->setMemberByName("v", ASValue::number(7));
    ui.root->setMemberByName("n", ASValue::number(3));
    ui.bar->setMemberByName("Speed", ASValue::number(9));
    // Slash paths with a colon and dotted paths reach the same members. With nothing before the
    // colon, ":n" means the current target, here root. "SPEED" and "speed" both find the member
    // stored as "Speed".
    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        {"_root.n", "3"},
        {"/hud/:v", "7"},
        {"/hud:v", "7"},
        {"hud.v", "7"},
        {":n", "3"},
        {"hud.bar.speed", "9"},
        {"/hud/bar:SPEED", "9"},
        {"nothing.v", "undefined"},
        {"Math.nothing", "undefined"},
        {"_level0.hud.v", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.path), c.value) << c.path;
    }
    EXPECT_EQ(env.getVariable("this", nullptr).getObject(), ui.root);
    EXPECT_EQ(env.getVariable("_global", nullptr).getObject(), ui.context->globalObject());

    // Writes through a path land on what it names; a path that names
    // nothing drops the write.
    env.setVariable("/hud/bar:w", ASValue::number(4), nullptr);
    EXPECT_EQ(read("hud.bar.w"), "4");
    env.setVariable("nothing.w", ASValue::number(4), nullptr);
    // Read on the target itself: a dropped write must not fall back to making "w" on root.
    EXPECT_EQ(read("w"), "undefined");
    env.setVariable("_global.answer", ASValue::number(42), nullptr);
    // The bare name is no member that was set on root; it is found because the lookup goes on to
    // the global object.
    EXPECT_EQ(read("answer"), "42");
}

TEST_F(ScriptEnvironmentTest, LocalsAreCaseSensitiveAndKeepTheirCallFrames) {
    // With a clip as target the plain write below would become a member of it, and localFrames
    // would stay empty.
    env.setTarget(nullptr);
    // No target: a plain write makes a local.
    env.setVariable("count", ASValue::number(1), nullptr);
    ASSERT_EQ(env.localFrames.size(), 1);
    EXPECT_EQ(read("count"), "1");
    EXPECT_EQ(read("COUNT"), "undefined") << "locals compare exactly";

    // A call's frame: setLocal makes the callee's own, setVariableRaw
    // writes the caller's when the callee has none.
    env.addLocal(SwfString(), ASValue());
    // localFrames now holds the caller's count at 0 and the entry that opens the call's frame at
    // 1. Nothing named count follows that entry, so the write goes back to index 0.
    env.setVariableRaw("count", ASValue::number(2), nullptr);
    EXPECT_EQ(env.localFrames[0].value.toNumber(), 2);
    env.setLocal("count", ASValue::number(5));
    EXPECT_EQ(env.localFrames[0].value.toNumber(), 2) << "the caller's local is left";
    EXPECT_EQ(read("count"), "5");
    // Index 0 is the caller's, 1 the frame's opening entry and 2 the one setLocal appended, which
    // hides the first.
    EXPECT_EQ(env.findLocal("count", false), 2);
    env.declareLocal("count");
    // Still three entries: declaring a name that the frame already holds adds nothing. The next
    // check shows -1 as the answer for a name not found.
    EXPECT_EQ(env.localFrames.size(), 3);
    EXPECT_EQ(env.findLocal("Count", true), -1);

    // Members, unlike locals, are found whatever their case.
    env.setTarget(ui.root);
    ui.root->setMemberByName("Lives", ASValue::number(3));
    EXPECT_EQ(read("lives"), "3");
}

TEST_F(ScriptEnvironmentTest, TargetsChangeOnlyToClips) {
    env.setTargetFromValue(ASValue::string("hud/bar"), ui.root);
    EXPECT_EQ(env.getTarget(), ui.bar);
    // The failed lookup is given root as its starting clip while the target is bar. That the
    // target stays bar shows that a failure neither clears it nor falls back to the starting clip.
    // The number in the next step is refused the same way.
    env.setTargetFromValue(ASValue::string("hud/nothing"), ui.root);
    EXPECT_EQ(env.getTarget(), ui.bar);
    env.setTargetFromValue(ASValue::number(1), ui.root);
    EXPECT_EQ(env.getTarget(), ui.bar);
    env.setTargetFromValue(ASValue::string(""), ui.hud);
    EXPECT_EQ(env.getTarget(), ui.hud);
}

TEST_F(ScriptEnvironmentTest, LoadsIntoClipsUnloadRefuseJpegsAndNeverReplaceTheRoot) {
    const struct {
        const char* address;
        const char* target;
        const char* line;
    } cases[] = {
        {"photo.JPG", "hud", "1:uiswf is not linked to jpeglib -- can't load jpeg image data!\n"},
        {"picture.png", "_root", "1:character can't replace _root\n"},
        {"../menu.swf", "hud",
         "1:error: loadFile('../menu.swf') refused: not a file of the movie's folders\n"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, since the comparison below is of the whole list: a refused load
        // must log its one line and nothing more.
        ui.host.lines.clear();
        EXPECT_EQ(env.loadMovieOrImage(c.address, env.getVariable(c.target, nullptr)).get(),
                  nullptr);
        EXPECT_EQ(ui.host.lines, Lines{c.line}) << c.address;
    }
    // The refused loads that named hud as their target must have left the same instance in place.
    EXPECT_EQ(ui.root->findChildByName("hud"), ui.hud);

    // An empty address removes a child clip, and empties a root clip.
    RefPtr<Character> bar(ui.bar);
    EXPECT_EQ(env.loadMovieOrImage("", ASValue::object(ui.bar)).get(), nullptr);
    EXPECT_EQ(ui.hud->findChildByName("bar"), nullptr);
    EXPECT_EQ(env.loadMovieOrImage("", ASValue::object(ui.root)).get(), nullptr);
    EXPECT_TRUE(ui.root->displayList().empty());
}

// Natives that write "<tag>:<what>" into the journal.
Lines gJournal;
// A call without a this object leaves the value as it was constructed, so the journal then shows
// the text of an unset value in place of a tag.
std::string tagOf(FunctionCall& call) {
    ASValue tag;
    if (call.thisObject != nullptr) {
        call.thisObject->getMember(-1, "tag", tag);
    }
    return tag.toString().c_str();
}
// Called on the object tagged "conn" with "x" and "y", this records "conn:x,y". The separator is
// put before each argument but the first.
void noteCall(FunctionCall& call) {
    std::string args;
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        // The conversion to std::string makes the + join text; two plain character pointers could
        // not be added.
        args += (i ? "," : "") + std::string(call.arg(i).toString().c_str());
    }
    gJournal.push_back(tagOf(call) + ":" + args);
}

// A script object that can be told apart in the journal by its tag member, both when a native is
// called on it and when a list advances it.
struct Listener : ASObject {
    Listener(PlayerContext* context, const char* tag) : ASObject(context) {
        setMemberByName("tag", ASValue::string(tag));
    }
    void advance(float seconds) override { gJournal.push_back(tagOf(seconds)); }
    // Hides the free tagOf inside this class, so advance() calls this one. The seconds are cut to
    // a whole number: 2.0 becomes "advanced 2".
    std::string tagOf(float seconds) {
        ASValue tag;
        getMember(-1, "tag", tag);
        return std::string(tag.toString().c_str()) + " advanced " + std::to_string(int(seconds));
    }
};

TEST_F(ScriptEnvironmentTest, ListenerListsHoldLiveListenersOnceInTheirPlaces) {
    ListenerList list;
    RefPtr<ASObject> a(new Listener(ui.context, "a"));
    RefPtr<ASObject> dead(new Listener(ui.context, "dead"));
    RefPtr<ASObject> b(new Listener(ui.context, "b"));
    list.add(a.get());
    list.add(a.get());
    list.add(dead.get());
    list.add(b.get());
    list.add(nullptr);
    // Five adds leave three listeners: the second a is a duplicate and the null is ignored.
    EXPECT_EQ(list.countLive(), 3);
    dead.reset();
    // The list does not keep its listeners alive. With the test's own reference dropped and just a
    // and b handed to the collection, the count falls from 3 to 2.
    ui.collect({a.get(), b.get()});
    EXPECT_EQ(list.countLive(), 2);
    EXPECT_EQ(list.getAt("1"), b.get()) << "positions count live listeners only";
    // Positions are given as text, and those outside the live range, below or above, answer null.
    EXPECT_EQ(list.getAt("-1"), nullptr);
    EXPECT_EQ(list.getAt("3"), nullptr);
    SwfArray<ASValue> positions;
    list.enumerate(positions);
    EXPECT_EQ(positions.size(), 2);

    // The dead entry is reused: c takes position 1, before b.
    RefPtr<ASObject> c(new Listener(ui.context, "c"));
    list.add(c.get());
    EXPECT_EQ(list.getAt("1"), c.get());
    list.remove(a.get());
    // Removing a moves the others down: c goes from position 1 to 0.
    EXPECT_EQ(list.getAt("0"), c.get());
    EXPECT_EQ(list.countLive(), 2);
}

// A listener that adds another listener while it hears an event.
ListenerList* gList = nullptr;
// A native is handed nothing but its FunctionCall, so the list and the object to add reach it
// through these globals, which the test must set before it broadcasts.
RefPtr<ASObject> gLate;
void addLateListener(FunctionCall& call) {
    noteCall(call);
    gList->add(gLate.get());
}

TEST_F(ScriptEnvironmentTest, BroadcastsGoOverASnapshotAndAdvanceReachesLongLists) {
    ListenerList list;
    gList = &list;
    gLate = new Listener(ui.context, "late");
    RefPtr<ASObject> first(new Listener(ui.context, "first"));
    RefPtr<ASObject> second(new Listener(ui.context, "second"));
    RefPtr<ASCppFunction> adds(new ASCppFunction(ui.context, addLateListener));
    RefPtr<ASCppFunction> notes(new ASCppFunction(ui.context, noteCall));
    first->setMemberByName("onPing", ASValue::object(adds.get()));
    second->setMemberByName("onPing", ASValue::object(notes.get()));
    gLate->setMemberByName("onPing", ASValue::object(notes.get()));
    list.add(first.get());
    list.add(second.get());
    SwfArray<ASValue> args;
    args.push_back(ASValue::number(1));
    args.push_back(ASValue::string("two"));
    gJournal.clear();
    // Nothing without a current root.
    list.broadcastEvent(&env, "onPing", &args);
    EXPECT_TRUE(gJournal.empty());
    // Making this Root is the one step between the silent broadcast and the heard one, so it has
    // to stay alive across the call below.
    RefPtr<Root> root(new Root(ui.context, ui.root, 30));
    list.broadcastEvent(&env, "onPing", &args);
    // The first handler adds gLate during the broadcast. It is in the list afterwards, which makes
    // the count 3, but its own onPing is not called in this round.
    EXPECT_EQ(gJournal, (Lines{"first:1,two", "second:1,two"}));
    EXPECT_EQ(list.countLive(), 3);
    // The arguments put on the environment's stack for the handlers must be gone again when the
    // broadcast returns.
    EXPECT_TRUE(env.stack.empty());

    // Past the 64 entries kept on the stack, every listener still advances.
    ListenerList many;
    // Owns the listeners, because the list alone would not keep them.
    std::vector<RefPtr<ASObject>> held;
    for (int i = 0; i < 70; ++i) {
        held.emplace_back(new Listener(ui.context, ("l" + std::to_string(i)).c_str()));
        many.add(held.back().get());
    }
    gJournal.clear();
    many.advanceAll(2.0);
    ASSERT_EQ(gJournal.size(), 70u);
    // The last one added is the last to advance, so the order also holds beyond the 64th entry.
    EXPECT_EQ(gJournal[69], "l69 advanced 2");
    // gLate outlives the test body, while its object was made with the fixture's context; it is
    // let go here, before the fixture is torn down. gList would otherwise point at a local that no
    // longer exists.
    gLate.reset();
    gList = nullptr;
}

// A handler that sends one more message to its own connection each call.
LocalConnectionRegistry* gRegistry = nullptr;
// Runs inside dispatch(), so its send() adds to the queue that is being worked through. The call
// is noted first, which puts the arguments received, not those sent on, into the journal.
void echoForEver(FunctionCall& call) {
    noteCall(call);
    LocalConnectionRegistry::Message again;
    again.connection = "loop";
    again.method = "echo";
    for (int i = 0; i < 40; ++i) {
        again.arguments.push_back(ASValue::number(i));
    }
    gRegistry->send(again);
}

TEST_F(ScriptEnvironmentTest, LocalConnectionsDeliverByExactNameAndBoundEachFrame) {
    LocalConnectionRegistry registry;
    gRegistry = &registry;
    RefPtr<ASCppFunction> notes(new ASCppFunction(ui.context, noteCall));
    RefPtr<ASCppFunction> echoes(new ASCppFunction(ui.context, echoForEver));
    // The two names differ only in case; a match that ignored case could let the object tagged
    // "Conn" answer a message meant for "conn".
    RefPtr<ASObject> lower(new Listener(ui.context, "conn"));
    RefPtr<ASObject> upper(new Listener(ui.context, "Conn"));
    RefPtr<ASObject> looping(new Listener(ui.context, "loop"));
    lower->setMemberByName("handler", ASValue::object(notes.get()));
    upper->setMemberByName("handler", ASValue::object(notes.get()));
    looping->setMemberByName("echo", ASValue::object(echoes.get()));
    registry.connect(lower.get(), "conn");
    registry.connect(upper.get(), "Conn");
    registry.connect(looping.get(), "loop");

    LocalConnectionRegistry::Message message;
    message.connection = "conn";
    message.method = "handler";
    message.arguments.push_back(ASValue::string("x"));
    message.arguments.push_back(ASValue::string("y"));
    registry.send(message);
    // The same object is changed and sent again. The first delivery still has to call "handler",
    // so a queued message may not follow later changes to the sender's.
    message.method = "absent";
    registry.send(message);
    gJournal.clear();
    registry.dispatch(ui.context);
    EXPECT_EQ(gJournal, (Lines{"conn:x,y"}));
    // The message whose method the receiver lacks is used up as well, without a journal entry.
    EXPECT_EQ(registry.pendingCount(), 0);

    // Every delivery queues one more (the queue grows and moves while a
    // message is delivered): the frame ends after its bound, the rest waits.
    message.connection = "loop";
    message.method = "echo";
    registry.send(message);
    gJournal.clear();
    registry.dispatch(ui.context);
    // One message goes in and each delivery adds one, so after the bound is reached the journal
    // holds that many lines and exactly one message is left over.
    EXPECT_EQ(static_cast<int32_t>(gJournal.size()), LocalConnectionRegistry::kMaxMessagesPerFrame);
    EXPECT_EQ(gJournal[0], "loop:x,y");
    EXPECT_EQ(gJournal[1].substr(0, 10), "loop:0,1,2") << "the sent copy is delivered";
    EXPECT_EQ(registry.pendingCount(), 1);
    // The waiting message now names a connection nobody holds. The next dispatch drops it instead
    // of keeping it for later, and two of the three receivers remain.
    registry.close(looping.get());
    registry.dispatch(ui.context);
    EXPECT_EQ(registry.pendingCount(), 0);
    EXPECT_EQ(registry.receiverCount(), 2);
    gRegistry = nullptr;
}

// Movies that import from each other, read through the player's movie
// creation and the host's file opener.
std::vector<uint8_t> compileMovie(const std::string& xml) {
    kqtools::Bytes movie;
    std::string error;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", movie, error)) << error;
    return std::vector<uint8_t>(movie.begin(), movie.end());
}

// For "lib.swf" the body is 6c 69 62 2e 73 77 66 00 and then 00 00, the two bytes of the count.
std::string importTag(const char* url) {
    // ImportAssets of every export: the URL, then a count of 0.
    std::string hex;
    for (const char* p = url;; ++p) {
        // Room for two hex digits, the space and the terminator. The unsigned cast keeps a byte
        // above 0x7F from widening to a negative number with more digits.
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(*p));
        hex += byte;
        // Tested after the byte is written, so the URL's closing zero becomes part of the tag.
        if (*p == '\0') {
            break;
        }
    }
    return "<raw code=\"57\">" + hex + "00 00</raw>";
}

struct MovieImports : ::testing::Test {
    MovieImports() { setHostInterface(&host); }
    ~MovieImports() override {
        // The player has to go while the host is still set. Left to the member destructors, it
        // would go after this body, when the interface is already null.
        player.reset();
        setHostInterface(nullptr);
    }
    // Sprite 1 comes ahead of the given tags, so an export among them can refer to id 1.
    std::vector<uint8_t> movieWith(const std::string& tags) {
        return compileMovie("<movie><sprite id=\"1\"><frame/></sprite>" + tags +
                            "<frame/></movie>");
    }
    kqtools::TestHost host;
    RefPtr<Player> player{new Player()};
};

TEST_F(MovieImports, ImportsAreRetriedInTheWorkingDirectoryThroughTheHost) {
    host.addFile("data/main.swf", movieWith(importTag("lib.swf")));
    host.addFile("data/lib.swf", movieWith("<export><asset id=\"1\" name=\"panel\"/></export>"));
    Root* root = player->load("data/main.swf");
    ASSERT_NE(root, nullptr);
    auto* movie = root->getRootMovie()->definition()->asMovieDefImpl();
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->getImport("panel", nullptr), nullptr);
    // The name is tried as written first, which fails because the host has no such file, and then
    // once more under "data/", the folder of the importing movie. Failed openings are counted too.
    EXPECT_EQ(host.openCount("lib.swf"), 1);
    EXPECT_EQ(host.openCount("data/lib.swf"), 1);
}

TEST_F(MovieImports, SelfAndCyclicImportsAreRefusedInsteadOfRecursing) {
    host.addFile("self.swf", movieWith("<export><asset id=\"1\" name=\"a\"/></export>" +
                                       importTag("self.swf")));
    // The import closes a circle from A to B and back. "./A.swf" has to be recognised as the
    // "a.swf" being read, despite the prefix and the capital.
    host.addFile("a.swf", movieWith("<export><asset id=\"1\" name=\"fromA\"/></export>" +
                                    importTag("b.swf")));
    host.addFile("b.swf", movieWith("<export><asset id=\"1\" name=\"fromB\"/></export>" +
                                    importTag("./A.swf")));
    ASSERT_NE(player->load("self.swf"), nullptr);
    // One opening, the load itself: the import is refused before the file is opened again.
    EXPECT_EQ(host.openCount("self.swf"), 1);
    // Searches for a part of a line, so neither the prefix nor the rest of a message matters. The
    // lines are not cleared between the two loads; the URL in the text tells them apart.
    auto has = [&](const char* line) {
        for (const std::string& l : host.lines) {
            if (l.find(line) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has("can't import movie from url self.swf"))
        << ::testing::PrintToString(host.lines);

    RefPtr<Player> second(new Player());
    Root* root = second->load("a.swf");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(host.openCount("a.swf"), 1);
    EXPECT_EQ(host.openCount("b.swf"), 1);
    EXPECT_TRUE(has("can't import movie from url ./A.swf"));
    // B finished reading before A took its exports.
    auto* a = root->getRootMovie()->definition()->asMovieDefImpl();
    // B's refused import does not spoil B: its own export still reaches A.
    EXPECT_NE(a->getImport("fromB", nullptr), nullptr);
}

TEST_F(MovieImports, AHaxeMovieReachesItsDefinitionThroughThePlayersLoader) {
    std::ifstream in(UI_HAXE_LAYOUT_MOVIE, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened gives an empty vector, so this stops the test with the path
    // shown before the loader sees the bytes.
    ASSERT_GT(bytes.size(), 100u) << UI_HAXE_LAYOUT_MOVIE;
    host.addFile("layout.swf", bytes);
    Root* root = player->load("layout.swf");
    ASSERT_NE(root, nullptr);
    auto* movie = root->getRootMovie()->definition()->asMovieDefImpl();
    ASSERT_NE(movie, nullptr);
    // FileAttributes 0x08 switched the player; DoABC and SymbolClass were
    // read by the runtime's loaders into the definition.
    EXPECT_EQ(movie->usesActionScript3, 1);
    EXPECT_EQ(root->getRootMovie()->context()->isAs3, 1);
    EXPECT_GT(movie->abcBlockCount(), 0);
    EXPECT_NE(movie->symbolClass(0), nullptr) << "the document class";
}

}  // namespace script_environment_test
}  // namespace swf
