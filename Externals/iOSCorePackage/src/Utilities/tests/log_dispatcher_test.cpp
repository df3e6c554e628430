// The log dispatcher: dropped while disabled, gated by each listener, and a
// registry that keeps every registration.
#include "Utilities/log_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using icp::LogRecord;

class RecordingListener : public icp::LogListener {
public:
    explicit RecordingListener(std::string acceptedChannel)
        : acceptedChannel_(std::move(acceptedChannel)) {}
    void OnRecord(const LogRecord& record) override { seen.push_back(record.message); }
    bool Accepts(const LogRecord& record) override {
        ++asked;
        return record.channel == acceptedChannel_;
    }
    std::vector<std::string> seen;
    int asked = 0;

private:
    std::string acceptedChannel_;
};

class LogDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { icp::testing::ResetLogDispatcher(); }
    void TearDown() override { icp::testing::ResetLogDispatcher(); }
};

TEST_F(LogDispatcherTest, DisabledDropsRecordsUnseen) {
    auto listener = std::make_shared<RecordingListener>("NIMBRA_VARDO");
    icp::testing::AddLogListener("test", listener);
    icp::LogDispatcher::Dispatch(LogRecord(0, "NIMBRA_VARDO", "accounts.cpp", 12, "dropped"));
    EXPECT_EQ(listener->asked, 0);
    EXPECT_TRUE(listener->seen.empty());
}

TEST_F(LogDispatcherTest, AcceptsGatesEachListener) {
    auto vardo = std::make_shared<RecordingListener>("NIMBRA_VARDO");
    auto zentra = std::make_shared<RecordingListener>("NIMBRA_ZENTRA");
    icp::testing::AddLogListener("vardo", vardo);
    icp::testing::AddLogListener("zentra", zentra);
    icp::testing::SetLogDispatcherEnabled(true);
    icp::LogDispatcher::Dispatch(LogRecord(0, "NIMBRA_VARDO", "accounts.cpp", 12, "login"));
    icp::LogDispatcher::Dispatch(LogRecord(0, "NIMBRA_ZENTRA", "zentra.cpp", 40, "query"));
    EXPECT_EQ(vardo->seen, std::vector<std::string>{"login"});
    EXPECT_EQ(zentra->seen, std::vector<std::string>{"query"});
    EXPECT_EQ(vardo->asked, 2);
    EXPECT_EQ(zentra->asked, 2);
}

TEST_F(LogDispatcherTest, ModulesRegisteredTwiceAreKeptTwice) {
    icp::LogDispatcher::RegisterModule(icp::LogModule(
        "NIMBRA", {"NIMBRA_ZENTRA", "NIMBRA_QUEMBO", "NIMBRA_QUORIL", "NIMBRA_VARDO"}));
    icp::LogDispatcher::RegisterModule(icp::LogModule("NIMBRA", {"NIMBRA_ZENTRA"}));
    icp::LogDispatcher::RegisterModuleName("POPUPS");
    auto modules = icp::testing::RegisteredLogModules();
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].name, "NIMBRA");
    EXPECT_EQ(modules[0].channels.size(), 4u);
    EXPECT_EQ(modules[1].name, "NIMBRA");
    EXPECT_EQ(modules[2].name, "POPUPS");
    EXPECT_TRUE(modules[2].channels.empty());
}

class CountingListener : public icp::LogListener {
public:
    void OnRecord(const LogRecord&) override { ++records; }
    bool Accepts(const LogRecord&) override { return true; }
    int records = 0;  // guarded by the dispatcher's lock
};

TEST_F(LogDispatcherTest, ThreadsDispatchAndRegisterTogether) {
    auto listener = std::make_shared<CountingListener>();
    icp::testing::AddLogListener("count", listener);
    icp::testing::SetLogDispatcherEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                icp::LogDispatcher::Dispatch(LogRecord(0, "C", "f.cpp", i, "m"));
                if (i % 50 == 0)
                    icp::LogDispatcher::RegisterModuleName("M" + std::to_string(t));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(listener->records, 2000);
    EXPECT_EQ(icp::testing::RegisteredLogModules().size(), 40u);
}

}  // namespace
