#include "internal/Console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/log_dispatcher.h"
#include "support/capture.h"

namespace {

using iap::testing::CaptureStdout;

class RecordCollector : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { records.push_back(record); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<icp::LogRecord> records;
};

class StoreConsole : public ::testing::Test {
protected:
    void SetUp() override {
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<RecordCollector>();
        icp::testing::AddLogListener("test", collector);
        iap::Console::CreateInstance();
    }
    void TearDown() override {
        iap::Console::DestroyInstance();
        icp::testing::ResetLogDispatcher();
    }
    std::shared_ptr<RecordCollector> collector;
};

struct LogCase {
    const char* name;
    int32_t level;
    int32_t mode;
    const char* file;
    int32_t line;
    const char* message;
    const char* printed;  // null: nothing printed and nothing sent
    int32_t severity;
    const char* recordFile;
    const char* sent;
};

const LogCase kLogCases[] = {
    {"TextWithSuffix", 3, 4, "/a/b/store_unit", 12, "hello", "[IAP_INFO] hello (store_unit:12)\n",
     1, "store_unit", "\"Details\":\"hello (store_unit:12)\""},
    {"EmptyTextDropped", 1, 3, "/a/b/store_unit", 1, "", nullptr, 0, "", ""},
    {"EmptyRecordStillPrinted", 4, 1, "/a/b/store_unit", 3, "", "[IAP_DEBUG] \n", 0, "store_unit",
     "\"Data\":"},
    {"RecordNewlineBecomesSpace", 4, 2, "/x/net.cpp", 7, "{\"a\":1}\n", "[IAP_DEBUG] {\"a\":1} \n",
     0, "net.cpp", "\"Data\":{\"a\":1} "},
    {"LevelPastVerbose", 7, 4, nullptr, 0, "deep", "[IAP_VERBOSE] deep\n", 0, "",
     "\"Details\":\"deep\""},
    {"PathWithoutSeparator", 2, 3, "store_unit", 5, "bad", "[IAP_MINOR] bad (store_unit:5)\n", 2,
     "store_unit", "\"Details\":\"bad (store_unit:5)\""},
    // GetFileName keeps "/x" whole; the record's file always cuts.
    {"LeadingSeparatorOnly", 0, 3, "/x", 9, "dead", "[IAP_FATAL] dead (/x:9)\n", 3, "x",
     "\"Details\":\"dead (/x:9)\""},
    {"BackslashPath", 1, 3, "C:\\src\\store.cpp", 2, "m", "[IAP_MAJOR] m (store.cpp:2)\n", 3,
     "store.cpp", "\"Details\":\"m (store.cpp:2)\""},
    // The details are escaped for the dispatcher; the printed line is not.
    {"QuotesEscapedForDispatcher", 3, 4, nullptr, 0, "say \"hi\" \\ now\n",
     "[IAP_INFO] say \"hi\" \\ now\n\n", 1, "", "\"Details\":\"say \\\"hi\\\" \\\\ now\\n\""},
    // The device's identifiers and the account's tokens never reach a line.
    {"DeviceIdsMasked", 4, 2, "/x/net.cpp", 7,
     R"({"payload":"a=transaction&cdid=md5mac%3DC882%20idfa%3D0-0&device_id=C882&shop=ios"})",
     "[IAP_DEBUG] {\"payload\":\"a=transaction&cdid=***&device_id=***&shop=ios\"}\n", 0, "net.cpp",
     R"("Data":{"payload":"a=transaction&cdid=***&device_id=***&shop=ios"})"},
    {"TokensMaskedInText", 3, 4, nullptr, 0, "sent access_token=SECRET&x=1",
     "[IAP_INFO] sent access_token=***&x=1\n", 1, "", R"("Details":"sent access_token=***&x=1")"},
};

class StoreConsoleLog : public StoreConsole, public ::testing::WithParamInterface<LogCase> {};

TEST_P(StoreConsoleLog, PrintsAndDispatches) {
    const LogCase& c = GetParam();
    const std::string printed = CaptureStdout(
        [&] { iap::Console::Log(c.level, c.mode, "IAP", c.file, c.line, c.message); });
    if (c.printed == nullptr) {
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(collector->records.empty());
        return;
    }
    EXPECT_EQ(printed, c.printed);
    ASSERT_EQ(collector->records.size(), 1u);
    const icp::LogRecord& record = collector->records[0];
    EXPECT_EQ(record.level, c.severity);
    EXPECT_EQ(record.channel, "IAP");
    EXPECT_EQ(record.file, c.recordFile);
    EXPECT_EQ(record.line, c.line);
    EXPECT_EQ(record.message, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreConsoleLog, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreConsole, SeveritiesAndNames) {
    const int32_t severities[] = {3, 3, 2, 1, 0, 0, 0, 0};
    for (int32_t level = 0; level < 8; ++level)
        EXPECT_EQ(iap::Console::ToDispatcherLevel(level), severities[level]) << level;
    const std::string printed = CaptureStdout([] {
        for (int32_t level = 0; level <= 6; ++level)
            iap::Console::Print(level, "x");
    });
    EXPECT_EQ(printed,
              "[IAP_FATAL] x\n[IAP_MAJOR] x\n[IAP_MINOR] x\n[IAP_INFO] x\n[IAP_DEBUG] x\n"
              "[IAP_VERBOSE] x\n[IAP_VERBOSE] x\n");
}

TEST_F(StoreConsole, DumpPrintsWithSuffixAndNeverDispatches) {
    const std::string printed = CaptureStdout([] {
        iap::Console::LogDump(3, "/src/item.cpp", 40, "line one\nline two");
        iap::Console::LogDump(3, "/src/item.cpp", 41, "");
        iap::Console::LogDump(2, nullptr, 0, "bare");
    });
    EXPECT_EQ(printed, "[IAP_INFO] line one\nline two (item.cpp:40)\n[IAP_MINOR] bare\n");
    EXPECT_TRUE(collector->records.empty());
}

TEST_F(StoreConsole, RequestAndResponseRecordsShareTheCount) {
    std::string first, second, response;
    iap::LogRequest(first, "https://x/a?b=1", "{\"p\":1}", "POST", "H: v", "check_limitations");
    iap::LogRequest(second, "https://x/b", "", "GET", "", "restore");
    iap::LogResponse(response, "", "restore");
    EXPECT_EQ(
        first,
        "{\"headers\":\"H: v\",\"methodType\":\"POST\",\"payload\":\"{\\\"p\\\":1}\","
        "\"requestID\":1,\"requestType\":\"check_limitations\",\"url\":\"https://x/a?b=1\"}\n");
    EXPECT_EQ(second,
              "{\"methodType\":\"GET\",\"requestID\":2,\"requestType\":\"restore\",\"url\":"
              "\"https://x/b\"}\n");
    EXPECT_EQ(response, "{\"raw_response\":\"\",\"requestID\":2,\"response_type\":\"restore\"}\n");
}

TEST_F(StoreConsole, RecreatingResetsTheLiveConsoleInPlace) {
    std::string out;
    iap::LogRequest(out, "u", "", "", "", "");
    iap::Console* before = iap::Console::GetInstance();
    iap::Console::CreateInstance();
    EXPECT_EQ(iap::Console::GetInstance(), before);
    EXPECT_EQ(before->CurrentRequestId(), 0);
    int registered = 0;
    for (const icp::LogModule& module : icp::testing::RegisteredLogModules())
        registered += module.name == "IAP" && module.channels.empty();
    EXPECT_EQ(registered, 2);
}

TEST_F(StoreConsole, RequestsFromManyThreadsGetDistinctNumbers) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i)
                iap::Console::GetInstance()->NextRequestId();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(iap::Console::GetInstance()->CurrentRequestId(), kThreads * kEach);
}

TEST(StoreConsoleFileName, CutsAfterTheLastSeparator) {
    EXPECT_EQ(iap::Console::GetFileName("/a/b\\c.cpp"), "c.cpp");
    EXPECT_EQ(iap::Console::GetFileName("plain"), "plain");
    EXPECT_EQ(iap::Console::GetFileName("/x"), "/x");
    EXPECT_EQ(iap::Console::GetFileName("a/"), "");
}

}  // namespace
