// NetConnection and NetStream: the state the methods set, the reader's
// frame step (files only through the host's opener, never inside "play"),
// and the delivery of status entries in both script versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/display/root.h"
#include "ui/script/net_stream.h"

namespace swf {
namespace {

using Lines = std::vector<std::string>;

// A host serving one in-memory file; it records every path it is asked for.
struct MemoryFile : HostFile {
    explicit MemoryFile(std::string bytes) : data(std::move(bytes)) {}
    bool isOpen() const override { return true; }
    int32_t read(void* buffer, int32_t count) override {
        // The count is cut to what is left: with 8 bytes, a position of 5 and a request for 10, it
        // copies 3. At the end of the data it returns 0.
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - at);
        std::memcpy(buffer, data.data() + at, static_cast<size_t>(n));
        at += n;
        return static_cast<int32_t>(n);
    }
    int64_t size() const override { return static_cast<int64_t>(data.size()); }
    int32_t seek(int64_t offset, Origin) override {
        at = offset;
        return 0;
    }
    int64_t tell() const override { return at; }
    std::string data;
    int64_t at = 0;
};

// Replaces the fixture's host so that no real file is touched. The path is noted before the
// lookup, so requests for missing files are recorded too. Each successful open returns a new
// object with its own copy of the bytes and its own position.
struct StreamHost : LogHost {
    HostFile* openFile(const char* path, const char* mode) override {
        opened.push_back(std::string(path) + " " + mode);
        auto found = files.find(path);
        return found == files.end() ? nullptr : new MemoryFile(found->second);
    }
    std::map<std::string, std::string> files;
    Lines opened;
};

// Records each status object the stream hands out as "level code".
struct StatusLog {
    static void record(ASObject* info) {
        ASValue level, code;
        info->getMember(-1, "level", level);
        info->getMember(-1, "code", code);
        lines.push_back(std::string(level.getString()) + " " + code.getString());
    }
    static void onStatus(FunctionCall& call) { record(call.arg(0).getObject()); }
    static void onEvent(FunctionCall& call) {
        ASValue info;
        call.arg(0).getObject()->getMember(-1, "info", info);
        record(info.getObject());
    }
    static Lines lines;
};
Lines StatusLog::lines;

// Adds a host of its own and a Root, whose frame steps drive the stream's reader, to the common
// fixture.
struct NetStreamTest : BuiltinsTest {
    NetStreamTest() {
        setHostInterface(&host);
        root = new Root(ui.context, ui.root, 25);
        StatusLog::lines.clear();
    }
    ~NetStreamTest() override {
        ui.context->isAs3 = 0;
        // The host member is destroyed before the base class's ui, so the interface has to point
        // back at ui.host first; otherwise it would be left dangling while the base is torn down.
        setHostInterface(&ui.host);
    }
    ASValue newStream() { return callGlobal("NetStream", {}); }
    ASNetStream* streamOf(const ASValue& v) { return static_cast<ASNetStream*>(v.getObject()); }
    Lines log() {
        Lines out = host.lines;
        host.lines.clear();
        return out;
    }

    StreamHost host;
    RefPtr<Root> root;
};

TEST_F(NetStreamTest, ConnectAcceptsOnlyNull) {
    const ASValue connection = callGlobal("NetConnection", {});
    ASSERT_TRUE(connection.isObject());
    EXPECT_TRUE(connection.getObject()->is(ASNetConnection::kClassId));
    // A null object is accepted, while the undefined value in the table is not, and neither is
    // null given twice.
    ASValue null;
    null.setObject(nullptr);
    const struct {
        std::vector<ASValue> args;
        bool expected;
    } cases[] = {{{null}, true},
                 {{str("rtmp://server/app")}, false},
                 {{}, false},
                 {{ASValue()}, false},
                 {{null, null}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(describe(callMember(connection, "connect", c.args)),
                  c.expected ? "true" : "false");
    }
}

TEST_F(NetStreamTest, MethodsSetTheStreamState) {
    const ASValue value = newStream();
    ASNetStream* stream = streamOf(value);
    // AS2 pause toggles without an argument and takes a flag with one.
    callMember(value, "pause", {});
    EXPECT_EQ(stream->paused, 1);
    callMember(value, "pause", {});
    EXPECT_EQ(stream->paused, 0);
    callMember(value, "pause", {num(1)});
    EXPECT_EQ(stream->paused, 1);
    // An undefined argument still counts as an argument: it means false and clears the flag, where
    // a call without arguments would have toggled it.
    callMember(value, "pause", {ASValue()});
    EXPECT_EQ(stream->paused, 0);

    callMember(value, "seek", {num(12.5)});
    callMember(value, "seek", {});
    // The seek without arguments only logs, so the earlier 12.5 stays.
    EXPECT_EQ(stream->seekTarget, 12.5);
    callMember(value, "setLoopCount", {num(3.7)});
    // The fraction is dropped, and text that is no number gives 0.
    EXPECT_EQ(stream->loopCount, 3);
    callMember(value, "setLoopCount", {str("x")});
    EXPECT_EQ(stream->loopCount, 0);
    callMember(value, "setBufferTime", {num(2)});
    callMember(value, "play", {});
    EXPECT_EQ(log(), (Lines{"1:NetStream seek needs args\n", "0:setBufferTime:unimplemented \n",
                            "1:NetStream play needs args\n"}));
    // A play without a name must start nothing: no reader and no request.
    EXPECT_FALSE(stream->readerStarted());
    EXPECT_EQ(stream->request, 0);

    // In an AS3 movie "pause" always pauses; "resume" is the way back.
    ui.context->isAs3 = 1;
    stream->paused = 0;
    // The argument 0 would clear the flag in AS2, so ending up paused shows that it is ignored
    // here.
    callMember(value, "pause", {ASValue::number(0)});
    EXPECT_EQ(stream->paused, 1);
    call(ASValue::object(new ASCppFunction(ui.context, netStreamResume)), value, {});
    EXPECT_EQ(stream->paused, 0);
}

TEST_F(NetStreamTest, PlayResolvesTheNameAndTheFrameStepOpensIt) {
    ui.context->setWorkingDirectory("movies/");
    // The literal is split because a \x escape takes in every hex digit after it: written in one
    // piece, the b of "body" would become part of the escape.
    host.files["movies/intro.flv"] = std::string("FLV\x01", 4) + "body";
    const ASValue value = newStream();
    ASNetStream* stream = streamOf(value);
    // Three different values that are not zero show which of the counters play resets.
    stream->frameHolder.counters = {9, 4, 5};

    callMember(value, "play", {str("intro.flv")});
    EXPECT_EQ(std::string(stream->url.c_str()), "movies/intro.flv");
    // Only the first counter restarts; the slots stay named and empty.
    EXPECT_EQ(stream->frameHolder.counters, (std::array<int32_t, 3>{0, 4, 5}));
    EXPECT_EQ(std::string(stream->frameHolder.front->name.c_str()), "0");
    EXPECT_EQ(std::string(stream->frameHolder.back->name.c_str()), "1");
    EXPECT_FALSE(stream->frameHolder.slots[2].frame);
    // "play" returns before anything is opened: the reader is a frame step.
    EXPECT_TRUE(host.opened.empty());
    EXPECT_TRUE(stream->readerStarted());
    EXPECT_TRUE(root->hasFrameListener(stream));
    // One step both opens the file and counts its own 0.25 s towards the time.
    root->advanceFrameListeners(0.25f);
    EXPECT_EQ(host.opened, Lines{"movies/intro.flv rb"});
    EXPECT_TRUE(stream->fileOpen());
    EXPECT_DOUBLE_EQ(stream->time, 0.25);
    ASValue time;
    ASSERT_TRUE(env.getMember(stream, "time", time));
    EXPECT_EQ(describe(time), "0.25");

    // Paused: time stands; a seek lands when playing resumes.
    callMember(value, "seek", {num(4)});
    stream->paused = 1;
    root->advanceFrameListeners(0.25f);
    EXPECT_DOUBLE_EQ(stream->time, 0.25);
    stream->paused = 0;
    root->advanceFrameListeners(0.5f);
    EXPECT_DOUBLE_EQ(stream->time, 4.5);

    // Names with a ':' or a leading '/' stand alone, and the host's opener
    // refuses them before the host sees them; a file shorter than its
    // header is not played.
    host.files["movies/short.flv"] = "FL";
    // The url is stored even for a refused name, so it is checked apart from the opening.
    // "../../secret.flv" is still joined to the working directory and is turned down only when the
    // step tries to open it.
    const struct {
        const char* name;
        const char* url;
    } refused[] = {{"C:/video.flv", "C:/video.flv"},
                   {"http://host/v.flv", "http://host/v.flv"},
                   {"/etc/passwd", "/etc/passwd"},
                   {"../../secret.flv", "movies/../../secret.flv"},
                   {"short.flv", "movies/short.flv"}};
    for (const auto& c : refused) {
        host.opened.clear();
        callMember(value, "play", {str(c.name)});
        EXPECT_EQ(std::string(stream->url.c_str()), c.url);
        root->advanceFrameListeners(0.1f);
        EXPECT_FALSE(stream->fileOpen()) << c.name;
        // The short file is the one name that reaches the host: it is opened, found to hold 2
        // bytes, and not kept open.
        const Lines expected =
            std::strcmp(c.name, "short.flv") == 0 ? Lines{"movies/short.flv rb"} : Lines{};
        EXPECT_EQ(host.opened, expected) << c.name;
    }
    log();

    // "close" stops the reader until the next "play".
    callMember(value, "play", {str("intro.flv")});
    root->advanceFrameListeners(0.1f);
    // Closing also takes the stream off the root's frame list, so the step that follows does not
    // open the file again.
    callMember(value, "close", {});
    root->advanceFrameListeners(0.1f);
    EXPECT_FALSE(stream->fileOpen());
    EXPECT_FALSE(root->hasFrameListener(stream));
}

TEST_F(NetStreamTest, StatusGoesToOnStatusOrToNetStatusListeners) {
    host.files["a.flv"] = "FLV\x01";
    const ASValue value = newStream();
    ASNetStream* stream = streamOf(value);
    callMember(value, "play", {str("missing.flv")});
    root->advanceFrameListeners(0.1f);
    // The failure is queued by the frame step that tried to open the file, and waits there until
    // it is dispatched.
    ASSERT_EQ(stream->statusQueue.size(), 1);
    // Without "onStatus" the entries are dropped.
    dispatchNetStreamStatus(stream);
    EXPECT_TRUE(stream->statusQueue.empty());

    RefPtr<ASCppFunction> handler(new ASCppFunction(ui.context, StatusLog::onStatus));
    stream->setMember(-1, "onStatus", ASValue::object(handler.get()));
    // Two plays with a step after each but a single dispatch: both entries must wait in the queue
    // and arrive in the order they were added.
    callMember(value, "play", {str("missing.flv")});
    root->advanceFrameListeners(0.1f);
    callMember(value, "play", {str("a.flv")});
    root->advanceFrameListeners(0.1f);
    dispatchNetStreamStatus(stream);
    EXPECT_EQ(StatusLog::lines,
              (Lines{"error NetStream.Play.StreamNotFound", "status NetStream.Play.Start"}));

    // AS3: the shared NetStatusEvent carries the object as "info".
    ui.context->isAs3 = 1;
    StatusLog::lines.clear();
    // The instance is made first and the constructor then run on it as a separate call, unlike the
    // AS2 path, where calling the global does both.
    RefPtr<ASNetStream> as3(static_cast<ASNetStream*>(netStreamInstanceMaker(ui.context)));
    call(ASValue::object(new ASCppFunction(ui.context, netStreamAs3Constructor)),
         ASValue::object(as3.get()), {});
    RefPtr<ASCppFunction> listener(new ASCppFunction(ui.context, StatusLog::onEvent));
    // In AS3 the status arrives through a listener for "netStatus"; no "onStatus" member is set on
    // this stream.
    as3->addListener("netStatus", ASValue::object(listener.get()), false, 0, false);
    callMember(ASValue::object(as3.get()), "play", {str("a.flv")});
    root->advanceFrameListeners(0.1f);
    dispatchNetStreamStatus(as3.get());
    EXPECT_EQ(StatusLog::lines, Lines{"status NetStream.Play.Start"});
    log();
}

}  // namespace
}  // namespace swf
