#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_https.h"
#include "kqwebtools/kqwebtools.h"
#include "sse.h"
#include "test_util.h"

namespace {

using kqwebtools::EventStreamParser;
using kqwebtools::ServerSentEvent;
using kqwebtools_test::CapturingSink;
using kqwebtools_test::WaitFor;

std::string EventText(const ServerSentEvent& event) {
    return event.ToText();
}

std::vector<std::string> EventTexts(const EventStreamParser& parser) {
    std::vector<std::string> events;
    for (const ServerSentEvent& event : parser.events) {
        events.push_back(EventText(event));
    }
    return events;
}

std::vector<std::string> Parse(const std::string& bytes) {
    EventStreamParser parser;
    for (const char c : bytes) {
        EXPECT_EQ(parser.PushByte(static_cast<uint8_t>(c)), 0);
    }
    return EventTexts(parser);
}

// The events of `bytes` pushed as runs: whole and in pieces of one to seven
// bytes, each of which must give the same events.
std::vector<std::string> ParseInRuns(const std::string& bytes) {
    std::vector<std::string> first;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t piece : {bytes.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        EventStreamParser pieces;
        for (size_t at = 0; at < bytes.size(); at += std::max<size_t>(piece, 1)) {
            EXPECT_EQ(pieces.PushBytes(data + at, std::min(piece, bytes.size() - at)), 0);
        }
        if (piece == bytes.size()) {
            first = EventTexts(pieces);
        } else {
            EXPECT_EQ(EventTexts(pieces), first) << "in pieces of " << piece;
        }
    }
    return first;
}

TEST(EventStreamParser, BytesBecomeEvents) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> events;
        std::vector<std::string> logs;  // log lines containing "[sse]", in order
    } cases[] = {
        {"data lines join", "data: a\ndata: b\n\n", {"data:a\nb\n"}, {}},
        {"no data",
         "event: x\n\n",
         {},
         {"3 [sse] invalid event ignored: event:x\n", "3 [sse] invalid event ignored"}},
        {"comment",
         ":hello\ndata: y\n\n",
         {"data:y\n"},
         {"4 [sse] :hello", "3 [sse] invalid event field ignored: :hello"}},
        {"retry",
         "retry: abc\ndata: r\n\nretry: 3000\ndata: s\n\n",
         {"data:r\n", "data:s\nretry:3000\n"},
         {"3 [sse] invalid event field ignored: retry:abc"}},
        {"CR LF lines",
         "data: a\r\n\r\ndata: b\r\n\r\n",
         {"data:a\n", "data:b\n"},
         {"3 [sse] empty field ignored"}},
        {"CR lines", "data: a\r\rdata: b\r\r", {"data:a\n", "data:b\n"}, {}},
        {"every leading blank skipped", "data:    v  \n\n", {"data:v  \n"}, {}},
        {"name alone", "data\n\n", {"data:\n"}, {}},
        {"unknown field",
         "foo: 1\ndata: d\n\n",
         {"data:d\n"},
         {"3 [sse] invalid event field ignored: foo:1"}},
        {"all fields, last wins",
         "event: a\nevent: b\nid: 1\nid: 2\ndata: x\n\n",
         {"event:b\ndata:x\nid:2\n"},
         {}},
        {"empty event", "\n\n", {}, {"3 [sse] empty event ignored"}},
        {"comment alone, CR LF",
         ": c\r\n\r\ndata: d\r\n\r\n",
         {"data:d\n"},
         {"4 [sse] : c", "3 [sse] invalid event field ignored: : c", "3 [sse] empty event ignored",
          "3 [sse] empty field ignored"}},
        {"LF CR ends an event", "data: a\n\rdata: b\n\r", {"data:a\n", "data:b\n"}, {}},
        {"no blank line yet", "data: pending\n", {}, {}},
        {"colon in value", "data: a:b\n\n", {"data:a:b\n"}, {}},
        {"data lines among the other fields",
         "data: a\nfoo\nretry: x\ndata: b\nevent: e\nid: 1\nbar: 2\ndata:\n\n",
         {"event:e\ndata:a\nb\n\nid:1\n"},
         {"3 [sse] invalid event field ignored: foo:",
          "3 [sse] invalid event field ignored: retry:x",
          "3 [sse] invalid event field ignored: bar:2"}},
    };
    for (const auto& c : cases) {
        {
            CapturingSink sink;
            EXPECT_EQ(Parse(c.bytes), c.events) << c.name;
            EXPECT_EQ(sink.Matching("[sse]"), c.logs) << c.name;
        }
        // As one run the lines are taken whole, and log as they do byte by byte.
        {
            CapturingSink sink;
            EventStreamParser run;
            EXPECT_EQ(run.PushBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                    c.bytes.size()),
                      0);
            EXPECT_EQ(sink.Matching("[sse]"), c.logs) << c.name << " as one run";
        }
        EXPECT_EQ(ParseInRuns(c.bytes), c.events) << c.name;
    }
}

// An event of 170,000 empty data lines (a stream of 1 MiB) joins them into
// one data of line breaks; joining by copies took minutes and gigabytes.
TEST(EventStreamParser, JoinsManyDataLines) {
    constexpr size_t kLines = 170000;
    std::string bytes;
    for (size_t i = 0; i < kLines; ++i) {
        bytes += "data:\n";
    }
    bytes += "data: last\n\n";
    const std::vector<std::string> expected{"data:" + std::string(kLines, '\n') + "last\n"};
    EXPECT_EQ(Parse(bytes), expected);
    EXPECT_EQ(ParseInRuns(bytes), expected);
}

// A connection's parser is cleared between requests: nothing of an event
// cut by the clear, its data lines above all, reaches the next one.
TEST(EventStreamParser, ClearDropsAHalfReadEvent) {
    EventStreamParser parser;
    const std::string cut = "event: old\ndata: stale\nid: 9\ndata: more\nretry: 5\n";
    const std::string next = "data: new\n\n";
    ASSERT_EQ(parser.PushBytes(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()), 0);
    parser.Clear();
    ASSERT_EQ(parser.PushBytes(reinterpret_cast<const uint8_t*>(next.data()), next.size()), 0);
    EXPECT_EQ(EventTexts(parser), std::vector<std::string>{"data:new\n"});
    // An event of no field but the cut ones' is empty, not a leftover.
    parser.Clear();
    ASSERT_EQ(parser.PushBytes(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()), 0);
    parser.Clear();
    CapturingSink sink;
    ASSERT_EQ(parser.PushBytes(reinterpret_cast<const uint8_t*>("\n\n"), 2), 0);
    EXPECT_TRUE(parser.events.empty());
    EXPECT_EQ(sink.Matching("[sse]"), std::vector<std::string>{"3 [sse] empty event ignored"});
}

TEST(EventStreamParser, RefusesAnOverlongLine) {
    EventStreamParser parser;
    const std::string prefix = "data: ";
    for (const char c : prefix) {
        ASSERT_EQ(parser.PushByte(static_cast<uint8_t>(c)), 0);
    }
    size_t accepted = prefix.size();
    int32_t result = 0;
    while (result == 0 && accepted < 2 * EventStreamParser::kMaxLineBytes) {
        result = parser.PushByte('x');
        accepted += result == 0 ? 1 : 0;
    }
    EXPECT_EQ(result, -100006);
    EXPECT_EQ(accepted, EventStreamParser::kMaxLineBytes);

    // Pushed as runs, a line stops at the same byte, and so does a line
    // whose event's earlier fields already hold most of the limit.
    const std::string whole = prefix + std::string(EventStreamParser::kMaxLineBytes - 6, 'x');
    const auto* data = reinterpret_cast<const uint8_t*>(whole.data());
    EventStreamParser runs;
    EXPECT_EQ(runs.PushBytes(data, whole.size()), 0);
    const uint8_t x = 'x';
    EXPECT_EQ(runs.PushBytes(&x, 1), -100006);
    const std::string fields = "data: " + std::string(600000, 'a') + "\ndata: " +
                               std::string(500000, 'b') + "\n\n";
    EventStreamParser perByte;
    int32_t byByte = 0;
    size_t stopped = 0;
    while (byByte == 0 && stopped < fields.size()) {
        byByte = perByte.PushByte(static_cast<uint8_t>(fields[stopped++]));
    }
    EXPECT_EQ(byByte, -100006);
    for (size_t piece : {fields.size(), size_t{4096}}) {
        EventStreamParser pieces;
        int32_t result = 0;
        size_t at = 0;
        for (; result == 0 && at < fields.size(); at += piece) {
            result = pieces.PushBytes(reinterpret_cast<const uint8_t*>(fields.data()) + at,
                                      std::min(piece, fields.size() - at));
        }
        EXPECT_EQ(result, -100006) << piece;
        // The piece that failed holds the byte that failed one by one.
        EXPECT_GE(at, stopped) << piece;
        EXPECT_LT(at - piece, stopped) << piece;
    }
}

// The owner may set a lower limit; it holds for lines and for an event's
// fields together, through runs and byte by byte, and a Clear keeps it.
TEST(EventStreamParser, KeepsTheLimitItsOwnerSets) {
    const auto push = [](EventStreamParser& parser, const std::string& text) {
        return parser.PushBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    EventStreamParser parser;
    parser.maxLineBytes = 100;
    parser.Clear();
    EXPECT_EQ(parser.maxLineBytes, 100u);
    const std::string line = "data: " + std::string(94, 'x');
    EXPECT_EQ(push(parser, line), 0);
    EXPECT_EQ(parser.PushByte('x'), -100006);
    parser.Clear();
    EXPECT_EQ(push(parser, line + "x"), -100006);
    // 64 bytes of fields, then a line of 36 more: the 37th is refused.
    const std::string fields = "data: " + std::string(60, 'a') + "\ndata: " + std::string(30, 'b');
    parser.Clear();
    EXPECT_EQ(push(parser, fields), 0);
    EXPECT_EQ(parser.PushByte('b'), -100006);
    EventStreamParser perByte;
    perByte.maxLineBytes = 100;
    int32_t result = 0;
    for (const char c : fields + "b") {
        result = perByte.PushByte(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(result, -100006);
}

// Events wait for the client within a count and a byte bound (each set by
// the owner here): the event that finds no room is refused as an overlong
// line is, through runs and byte by byte, and popping makes room again.
TEST(EventStreamParser, QueueHoldsItsBounds) {
    const auto push = [](EventStreamParser& parser, const std::string& text) {
        return parser.PushBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    const auto perByte = [](EventStreamParser& parser, const std::string& text) {
        int32_t result = 0;
        for (size_t i = 0; result == 0 && i < text.size(); ++i) {
            result = parser.PushByte(static_cast<uint8_t>(text[i]));
        }
        return result;
    };
    const std::string event = "data: 0123456789\n\n";
    const size_t eventBytes = sizeof(ServerSentEvent) + 10;
    const struct {
        const char* name;
        size_t events;
        size_t bytes;
    } cases[] = {
        {"count", 3, 1u << 20},
        {"bytes", 100, 3 * eventBytes + eventBytes / 2},
    };
    for (const auto& c : cases) {
        for (bool runs : {true, false}) {
            EventStreamParser parser;
            parser.maxQueuedEvents = c.events;
            parser.maxQueuedBytes = c.bytes;
            const auto feed = [&](const std::string& text) {
                return runs ? push(parser, text) : perByte(parser, text);
            };
            EXPECT_EQ(feed(event + event + event), 0) << c.name;
            EXPECT_EQ(feed(event), -100006) << c.name;
            EXPECT_EQ(parser.events.size(), 3u) << c.name;
            ServerSentEvent popped;
            ASSERT_TRUE(parser.PopEvent(popped)) << c.name;
            EXPECT_EQ(popped.GetData(), "0123456789");
            EXPECT_EQ(feed(event), 0) << c.name;
            EXPECT_EQ(feed(event), -100006) << c.name;
            // Clear empties the queue and keeps the bounds.
            parser.Clear();
            EXPECT_EQ(parser.maxQueuedEvents, c.events);
            EXPECT_EQ(feed(event + event + event), 0) << c.name;
        }
    }
    // An event larger than the byte bound on its own never fits.
    EventStreamParser parser;
    parser.maxQueuedBytes = eventBytes - 1;
    EXPECT_EQ(push(parser, event), -100006);
    EXPECT_TRUE(parser.events.empty());
}

// The pause before each text and the text, from a readable script.
std::vector<fake_services::SseStep> LoadScript(const std::string& name) {
    std::ifstream file(std::string(KQWEBTOOLS_TEST_DATA) + "/" + name);
    EXPECT_TRUE(file) << name;
    std::vector<fake_services::SseStep> steps;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t blank = line.find(' ');
        fake_services::SseStep step;
        step.pauseMs = std::stoi(line.substr(0, blank));
        const std::string escaped = line.substr(blank + 1);
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 1 < escaped.size()) {
                const char next = escaped[++i];
                step.text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            } else {
                step.text += escaped[i];
            }
        }
        steps.push_back(step);
    }
    return steps;
}

class EventStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new fake_services::FakeHttpsServer;
        ASSERT_TRUE(server_->Start());
        caFile_ = new std::string(kqwebtools_test::TempDir() + "/sse_ca_" +
                                  std::to_string(reinterpret_cast<uintptr_t>(server_)) + ".pem");
        ASSERT_TRUE(server_->WriteCaFile(*caFile_));
        fake_services::Route alerts;
        alerts.path = "/alerts";
        alerts.sse = LoadScript("alerts.sse");
        server_->AddRoute(alerts);
        fake_services::Route ticks;
        ticks.path = "/ticks";
        ticks.sse = LoadScript("slow_ticks.sse");
        server_->AddRoute(ticks);
        fake_services::Route charset;
        charset.path = "/charset";
        charset.contentType = "text/event-stream; charset=utf-8";
        charset.chunks = {"data: one\n\n", "data: two\n\n"};
        server_->AddRoute(charset);
        fake_services::Route chunked;
        chunked.path = "/chunked";
        chunked.chunks = {"plain ", "text"};
        server_->AddRoute(chunked);
        // More events than wait for a client that does not pop.
        fake_services::Route flood;
        flood.path = "/flood";
        flood.contentType = "text/event-stream";
        std::string events;
        for (size_t i = 0; i <= EventStreamParser::kMaxQueuedEvents; ++i) {
            events += "data:x\n\n";
        }
        flood.chunks = {events, "data:never popped\n\n"};
        server_->AddRoute(flood);
        fake_services::Route plain;
        plain.path = "/plain";
        plain.body = "not a stream";
        server_->AddRoute(plain);
    }
    static void TearDownTestSuite() {
        delete server_;
        std::remove(caFile_->c_str());
        delete caFile_;
    }

    void SetUp() override {
        kqwebtools::KqWebTools::CreationSettings settings;
        settings.updateIntervalMs = 2;
        ASSERT_EQ(tools_.Initialize(settings), 0);
    }

    kqwebtools::UrlConnection Stream(int inactivityS = 600) {
        kqwebtools::UrlConnection::CreationSettings settings;
        settings.eventStream = true;
        settings.caFile = *caFile_;
        settings.inactivityTimeoutS = inactivityS;
        return tools_.CreateUrlConnection(settings);
    }

    int32_t Open(kqwebtools::UrlConnection& connection, const std::string& path) {
        kqwebtools::UrlRequest request = tools_.CreateUrlRequest();
        EXPECT_EQ(request.SetUrl(server_->BaseUrl() + path), 0);
        return connection.StartRequest(request);
    }

    static fake_services::FakeHttpsServer* server_;
    static std::string* caFile_;
    kqwebtools::KqWebTools tools_;
};

fake_services::FakeHttpsServer* EventStream::server_ = nullptr;
std::string* EventStream::caFile_ = nullptr;

TEST_F(EventStream, EventsArriveWhileTheStreamRuns) {
    kqwebtools::UrlConnection connection = Stream();
    EXPECT_TRUE(connection.HasEventStream());
    ServerSentEvent event;
    EXPECT_EQ(connection.PopEvent(event), -100003);  // never started
    ASSERT_EQ(Open(connection, "/alerts"), 0);
    std::vector<std::string> events;
    ASSERT_TRUE(WaitFor([&] {
        while (connection.PopEvent(event) == 0) {
            events.push_back(event.ToText());
        }
        return events.size() == 3 || !connection.IsRunning();
    }));
    EXPECT_EQ(connection.GetLastError(), 0);
    const std::vector<std::string> expected = {"event:alert\ndata:{\"kind\":\"gift\"}\nid:1\n",
                                               "data:first line\nsecond line\n",
                                               "data:last\nretry:3000\n"};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(connection.HasPendingEvent());
    EXPECT_EQ(connection.PopEvent(event), -100003);
    EXPECT_EQ(kqwebtools::UrlConnection().PopEvent(event), -100001);
    kqwebtools::UrlConnection plain = tools_.CreateUrlConnection();
    EXPECT_FALSE(plain.HasEventStream());
    EXPECT_EQ(plain.PopEvent(event), -100003);
}

TEST_F(EventStream, ContentTypeWithCharsetIsAStream) {
    kqwebtools::UrlConnection connection = Stream();
    ASSERT_EQ(Open(connection, "/charset"), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }));
    EXPECT_EQ(connection.GetLastError(), 0);
    ServerSentEvent event;
    ASSERT_EQ(connection.PopEvent(event), 0);
    EXPECT_EQ(event.GetData(), "one");
    ASSERT_EQ(connection.PopEvent(event), 0);
    EXPECT_EQ(event.GetData(), "two");
}

TEST_F(EventStream, OtherAnswersAreBodiesUnlessChunked) {
    kqwebtools::UrlConnection connection = Stream();
    ASSERT_EQ(Open(connection, "/plain"), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }));
    EXPECT_EQ(connection.GetLastError(), 0);
    std::string body;
    EXPECT_EQ(connection.GetUrlResponse().GetDataAsString(body), 0);
    EXPECT_EQ(body, "not a stream");

    CapturingSink sink;
    ASSERT_EQ(Open(connection, "/chunked"), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }));
    EXPECT_EQ(connection.GetLastError(), -100000);
    EXPECT_EQ(sink.Matching("cannot provide a chunked response").size(), 1u);
}

// A server sends events faster than the client pops them: past the queue's
// bound the stream fails as a refused byte fails it, and the events already
// queued can still be popped.
TEST_F(EventStream, AFullQueueFailsTheStream) {
    CapturingSink sink;
    kqwebtools::UrlConnection connection = Stream();
    ASSERT_EQ(Open(connection, "/flood"), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }, 20000));
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_EQ(connection.GetLastError(), -100000);
    EXPECT_EQ(sink.Matching("Cannot push the stream of Server Side Events").size(), 1u);
    size_t popped = 0;
    ServerSentEvent event;
    while (connection.PopEvent(event) == 0) {
        EXPECT_EQ(event.GetData(), "x");
        ++popped;
    }
    EXPECT_EQ(popped, EventStreamParser::kMaxQueuedEvents);
}

TEST_F(EventStream, InactivityLimitCountsFromTheStart) {
    // Events keep coming every 300 ms, yet the stream ends a second in.
    kqwebtools::UrlConnection connection = Stream(1);
    const int64_t start = kqwebtools::NowMs();
    ASSERT_EQ(Open(connection, "/ticks"), 0);
    ASSERT_TRUE(WaitFor([&] { return !connection.IsRunning(); }, 10000));
    EXPECT_EQ(connection.GetLastError(), -100012);
    EXPECT_LT(kqwebtools::NowMs() - start, 2800);
    int popped = 0;
    ServerSentEvent event;
    while (connection.PopEvent(event) == 0) {
        ++popped;
    }
    EXPECT_GE(popped, 2);  // what arrived can still be popped
    EXPECT_LT(popped, 10);
}

}  // namespace
