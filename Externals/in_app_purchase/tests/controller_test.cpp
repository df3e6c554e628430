#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Utilities/log_dispatcher.h"
#include "controller/iap_controller.h"
#include "internal/Alloc.h"
#include "internal/Console.h"
#include "support/capture.h"
#include "support/scripted_service.h"

namespace {

using iap::testing::Script;
using iap::testing::ScriptedService;

class Collector : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override { records.push_back(record); }
    bool Accepts(const icp::LogRecord&) override { return true; }
    std::vector<icp::LogRecord> records;
};

// Services "A", "B" and "C" are scripted; "buy" runs A, B, C; "one" runs C
// only; "two" runs A only; "none" has no actions.
constexpr const char* kRuleSet = R"({"name":"set","rules":[
  {"name":"buy","actions":[{"service":"A","request":"a1"},{"service":"B","request":"b1"},
                           {"service":"C","request":"c1"}]},
  {"name":"one","actions":[{"service":"C","request":"c1"}]},
  {"name":"two","actions":[{"service":"A","request":"a1"}]},
  {"name":"none","actions":[]}]})";

class StoreController : public ::testing::Test {
protected:
    void SetUp() override {
        icp::testing::ResetLogDispatcher();
        icp::testing::SetLogDispatcherEnabled(true);
        collector = std::make_shared<Collector>();
        icp::testing::AddLogListener("test", collector);
        iap::Console::CreateInstance();
        for (const char* name : {"A", "B", "C"})
            ASSERT_EQ(controller.RegisterService<ScriptedService>(name), 0);
        ASSERT_EQ(controller.AddRuleSet(Read(kRuleSet)), 0);
        Service("A").scripts["a1"] = {1, 0, "", "from-a", 0, false};
        Service("B").scripts["b1"] = {1, 0, "", "from-b", 0, false};
        Service("C").scripts["c1"] = {1, 0, "", "from-c", 0, false};
        ASSERT_EQ(controller.InitializeService("{}", nullptr), 0);
    }
    void TearDown() override {
        controller.Shutdown();
        iap::Console::DestroyInstance();
        icp::testing::ResetLogDispatcher();
    }

    static iap::RuleSet Read(const std::string& text) {
        iap::RuleSet set;
        EXPECT_EQ(iap::ReadRuleSet(text.data(), text.size(), set), 0);
        return set;
    }
    ScriptedService& Service(const char* name) {
        iap::Service* service = nullptr;
        EXPECT_EQ(controller.GetServices().GetService(name, service), 0);
        return *static_cast<ScriptedService*>(service);
    }
    // Runs updates until the controller holds a result, at most `passes`.
    iap::CommandResultEvent Finish(int passes = 10) {
        for (int i = 0; i < passes && !controller.HasEvents(); ++i)
            controller.Update();
        iap::EventPtr event;
        EXPECT_EQ(controller.PopEvent(event), 0);
        auto* fields = event.As<iap::CommandResultEvent>();
        return fields != nullptr ? *fields : iap::CommandResultEvent();
    }
    template <typename Body>
    std::string Lines(Body body) {
        return iap::testing::WithoutSuffixes(iap::testing::CaptureStdout(body));
    }

    std::shared_ptr<Collector> collector;
    iap::Controller controller;
};

TEST_F(StoreController, ChainPassesDataAndRecordsEveryRequest) {
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "buy", "start", id), 0);
    EXPECT_EQ(id, 1u);
    const iap::CommandResultEvent done = Finish();
    EXPECT_EQ(Service("A").inputs, std::vector<std::string>{"start"});
    EXPECT_EQ(Service("B").inputs, std::vector<std::string>{"from-a"});
    EXPECT_EQ(Service("C").inputs, std::vector<std::string>{"from-b"});
    EXPECT_EQ(done.m_commandId, 1);
    EXPECT_EQ(done.m_receiverName, "User");
    EXPECT_EQ(done.m_result, "{\"iap_error\":0}\n");
    EXPECT_EQ(done.m_data, "from-c");
    const std::string record = "\"receiverName\":\"User\",\"requestId\":1,\"requestName\":";
    EXPECT_EQ(done.m_requests,
              "[{\"commandId\":1," + record +
                  "\"a1\",\"result\":\"{\\\"iap_error\\\":0}\\n\","
                  "\"ruleName\":\"buy\",\"serviceName\":\"A\"},{\"commandId\":1," +
                  record +
                  "\"b1\",\"result\":\"{\\\"iap_error\\\":0}\\n\",\"ruleName\":\"buy\","
                  "\"serviceName\":\"B\"},{\"commandId\":1," +
                  record +
                  "\"c1\",\"result\":\"{\\\"iap_error\\\":0}\\n\",\"ruleName\":\"buy\","
                  "\"serviceName\":\"C\"}]\n");
    EXPECT_EQ(controller.GetRunningCommandCount(), 0u);
}

TEST_F(StoreController, FailingRequestEndsTheChainWithItsResult) {
    Service("B").scripts["b1"] = {1, -7, "declined", "b-data", 0, false};
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "buy", "start", id), 0);
    const iap::CommandResultEvent done = Finish();
    EXPECT_TRUE(Service("C").inputs.empty());
    EXPECT_EQ(done.m_result, "{\"iap_error\":-7,\"iap_error_string\":\"declined\"}\n");
    EXPECT_EQ(done.m_data, "b-data");
    EXPECT_NE(done.m_requests.find("\"serviceName\":\"B\"}]"), std::string::npos);
    EXPECT_EQ(done.m_requests.find("\"C\""), std::string::npos);
}

TEST_F(StoreController, StartFailureNamesRuleAndActionAndCancelsTheLastRequest) {
    Service("B").scripts["b1"].startResult = -10004;
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "buy", "start", id), 0);
    std::string lines;
    iap::CommandResultEvent done;
    lines = Lines([&] { done = Finish(); });
    EXPECT_EQ(done.m_result,
              "{\"iap_error\":-10004,\"iap_error_string\":\"[command] Failed to run request for "
              "this action. Rule[buy] Action{B, b1}\"}\n");
    EXPECT_EQ(done.m_data, "from-a");
    // The start failure is the event's routing failure too: that pass ends
    // early, and the next one collects the result.
    EXPECT_EQ(lines,
              "[IAP_MINOR] Cannot execute Command 1, Failed to run request for this action.\n"
              "[IAP_MINOR] Command [1] cannot proccess event in Controller\n"
              "[IAP_MINOR] Cannot proccess event in Controller\n");
    // The pop cancelled the command's last request, on its own service.
    EXPECT_EQ(Service("A").cancelled, std::vector<int32_t>{1});
    EXPECT_TRUE(Service("B").cancelled.empty());
    EXPECT_NE(done.m_requests.find("\"serviceName\":\"A\"}]"), std::string::npos);
}

TEST_F(StoreController, RuleWithoutActionsUsesItsIdAndQueuesNothing) {
    uint32_t id = 0;
    std::string lines =
        Lines([&] { EXPECT_EQ(controller.ExecuteUserCommand("set", "none", "x", id), -10002); });
    EXPECT_EQ(id, 1u);
    // The console has no level threshold: the verbose line is printed too.
    EXPECT_EQ(lines,
              "[IAP_VERBOSE] Execute command: [none], with data: [<1 bytes>]\n"
              "[IAP_MINOR] Cannot find Action with index [0] in Rule [none]\n"
              "[IAP_MINOR] Cannot execute Command 1, Invalid action requested for this rule.\n"
              "[IAP_MINOR] Cannot find Action with index [0] in Rule [none]\n"
              "[IAP_MINOR] Cannot execute command [none] in Controller, with data: [<1 bytes>]\n");
    controller.Update();
    EXPECT_FALSE(controller.HasEvents());
    // Misses leave the id alone; the counter goes on after Shutdown.
    uint32_t untouched = 77;
    EXPECT_EQ(controller.ExecuteUserCommand("set", "nothing", "", untouched), -10002);
    EXPECT_EQ(controller.ExecuteUserCommand("other", "buy", "", untouched), -10002);
    EXPECT_EQ(controller.ExecuteUserCommand(nullptr, "buy", "", untouched), -10002);
    EXPECT_EQ(controller.ExecuteUserCommand("set", nullptr, "", untouched), -10002);
    EXPECT_EQ(untouched, 77u);
    ASSERT_EQ(controller.ExecuteUserCommand("set", "two", "", id), 0);
    EXPECT_EQ(id, 2u);
    controller.Shutdown();
    ASSERT_EQ(controller.AddRuleSet(Read(kRuleSet)), 0);
    Service("A").scripts["a1"] = {};
    controller.InitializeService("{}", nullptr);
    ASSERT_EQ(controller.ExecuteUserCommand("set", "two", "", id), 0);
    EXPECT_EQ(id, 3u);
}

TEST_F(StoreController, StrayIdsAreRefusedAndLaterServicesWait) {
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "two", "", id), 0);
    // A result for no running command stops the pass at "A".
    Service("A").QueueResult(1, 99, "{\"iap_error\":0}\n", "");
    Service("A").QueueResult(5, 1, "{\"iap_error\":0}\n", "");
    const int bUpdates = Service("B").updates;
    int32_t code = 0;
    std::string lines = Lines([&] { code = controller.Update(); });
    EXPECT_EQ(code, -10003);
    EXPECT_EQ(lines, "[IAP_MINOR] Cannot proccess event in Controller\n");
    EXPECT_EQ(Service("B").updates, bUpdates);
    // A result with the right command but an unknown request id is refused
    // without a line of the command's own, and the command keeps waiting.
    lines = Lines([&] { code = controller.Update(); });
    EXPECT_EQ(code, -10002);
    EXPECT_EQ(lines,
              "[IAP_MINOR] Command [1] cannot proccess event in Controller\n"
              "[IAP_MINOR] Cannot proccess event in Controller\n");
    EXPECT_EQ(Finish().m_data, "from-a");
}

TEST_F(StoreController, AnIdlePassTakesNoMemory) {
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", id), 0);
    for (int i = 0; i < 3; ++i)
        controller.Update();
    iap::EventPtr finished;
    ASSERT_EQ(controller.PopEvent(finished), 0);
    const uint64_t before = iap::AllocationCount();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(controller.Update(), 0);
    EXPECT_EQ(iap::AllocationCount(), before);
    // The counter does see the engine's work.
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", id), 0);
    EXPECT_GT(iap::AllocationCount(), before);
}

TEST_F(StoreController, OneEventPerServicePerPass) {
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", id), 0);
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", id), 0);
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", id), 0);
    std::vector<int32_t> order;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(controller.Update(), 0);
        EXPECT_EQ(Service("C").QueuedEvents(), 2u - static_cast<size_t>(pass));
        iap::EventPtr event;
        ASSERT_EQ(controller.PopEvent(event), 0);
        order.push_back(event.As<iap::CommandResultEvent>()->m_commandId);
        EXPECT_FALSE(controller.HasEvents());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
    iap::EventPtr none;
    EXPECT_EQ(Lines([&] { EXPECT_EQ(controller.PopEvent(none), -10003); }),
              "[IAP_MINOR] Cannot pop event in Controller, the queue is empty\n");
}

TEST_F(StoreController, CommandsFinishingTogetherQueueInStartOrder) {
    uint32_t first = 0, second = 0;
    // "C" is updated after "A", so the later command's service comes first.
    ASSERT_EQ(controller.ExecuteUserCommand("set", "one", "", first), 0);
    ASSERT_EQ(controller.ExecuteUserCommand("set", "two", "", second), 0);
    EXPECT_EQ(controller.Update(), 0);
    iap::EventPtr a, b;
    ASSERT_EQ(controller.PopEvent(a), 0);
    ASSERT_EQ(controller.PopEvent(b), 0);
    EXPECT_EQ(static_cast<uint32_t>(a.As<iap::CommandResultEvent>()->m_commandId), first);
    EXPECT_EQ(static_cast<uint32_t>(b.As<iap::CommandResultEvent>()->m_commandId), second);
}

TEST_F(StoreController, RuleSetChecks) {
    iap::Controller fresh;
    ASSERT_EQ(fresh.RegisterService<ScriptedService>("A"), 0);
    ASSERT_EQ(fresh.RegisterService<ScriptedService>("B"), 0);
    EXPECT_EQ(fresh.RegisterService<ScriptedService>("A"), 0);
    EXPECT_EQ(fresh.RegisterService<ScriptedService>(""), -10002);
    std::string lines = Lines([&] {
        EXPECT_EQ(fresh.AddRuleSet(Read(R"({"name":"","rules":[]})")), -10002);
        EXPECT_EQ(fresh.AddRuleSet(Read(kRuleSet)), -10007);
    });
    EXPECT_EQ(lines,
              "[IAP_MINOR] Cannot add invalid RuleSet [] in Controller\n"
              "[IAP_MINOR] Cannot add invalid RuleSet [set], the required Service [C] is not "
              "registered\n");
    // The services made for the first two actions stay; no rule set is kept.
    EXPECT_EQ(fresh.GetServices().size(), 2u);
    EXPECT_FALSE(fresh.HasRuleSet("set"));

    const char* first =
        R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A","request":"x"}]}]})";
    const char* second =
        R"({"name":"s","rules":[{"name":"q","actions":[{"service":"B","request":"y"}]}]})";
    ASSERT_EQ(fresh.AddRuleSet(Read(first)), 0);
    EXPECT_EQ(fresh.AddRuleSet(Read(second)), 0);
    EXPECT_FALSE(fresh.HasRuleSet("s"));  // not initialised yet
    auto& a = *static_cast<ScriptedService*>(fresh.GetServices().begin()->second.get());
    a.scripts["x"] = {};
    auto& b = *static_cast<ScriptedService*>(std::next(fresh.GetServices().begin())->second.get());
    b.failInitialize = true;
    lines = Lines([&] { EXPECT_EQ(fresh.InitializeService("{}", nullptr), 0); });
    EXPECT_EQ(lines, "[IAP_MAJOR] [Store Init] Cannot initialize the Service [B] in Controller\n");
    EXPECT_TRUE(a.IsInitialized());
    // The first rule set of the name stays: its rule "r" runs on "A".
    EXPECT_TRUE(fresh.HasRuleSet("s"));
    uint32_t id = 0;
    EXPECT_EQ(fresh.ExecuteUserCommand("s", "r", "", id), 0);
    EXPECT_FALSE(fresh.HasRuleSet(nullptr));
    a.scripts.clear();
    lines = Lines([&] { EXPECT_FALSE(fresh.HasRuleSet("s")); });
    EXPECT_EQ(lines, "[IAP_MINOR] Cannot get response from [x] action from [A] Service\n");
}

TEST_F(StoreController, CommandStatesAndTheirRefusals) {
    iap::ServiceRegistry& services = const_cast<iap::ServiceRegistry&>(controller.GetServices());
    iap::Rule rule;
    ASSERT_EQ(Read(kRuleSet).GetRule("two", rule), 0);
    iap::Command invalid(&services, 0);
    iap::EventPtr out;
    std::string lines = Lines([&] {
        EXPECT_EQ(invalid.Execute(rule, "", "User"), -10003);
        EXPECT_EQ(invalid.PopEvent(out), -10003);
    });
    EXPECT_EQ(lines,
              "[IAP_MINOR] Cannot execute invalid Command\n"
              "[IAP_MINOR] Cannot pop event, invalid Command\n");

    iap::Command command(&services, 5);
    EXPECT_EQ(Lines([&] { EXPECT_EQ(command.Execute(rule, "", nullptr), -10002); }),
              "[IAP_MINOR] Cannot execute Command 5, invalid receiver name\n");
    ASSERT_EQ(command.Execute(rule, "in", "User"), 0);
    lines = Lines([&] {
        EXPECT_EQ(command.Execute(rule, "", "User"), -10003);
        EXPECT_EQ(command.PopEvent(out), -10003);
    });
    EXPECT_EQ(lines,
              "[IAP_MINOR] Cannot execute Command 5, already running\n"
              "[IAP_MINOR] Cannot pop event, the event queue is empty\n");
    Service("A").Update();
    iap::EventPtr event;
    ASSERT_EQ(Service("A").PopEvent(event), 0);
    ASSERT_EQ(command.ProcessEvent(event), 0);
    // Finished, but still running until the result is popped.
    EXPECT_TRUE(command.IsRunning());
    EXPECT_EQ(command.Execute(rule, "", "User"), -10003);
    ASSERT_EQ(command.PopEvent(out), 0);
    EXPECT_EQ(out.As<iap::CommandResultEvent>()->m_data, "from-a");
    EXPECT_EQ(Lines([&] { EXPECT_EQ(command.PopEvent(out), -10003); }),
              "[IAP_MINOR] Cannot pop event, the command is not running\n");

    // A service that hands out request id 0 leaves the command not running:
    // its result cannot be taken.
    Service("A").scripts["a1"].zeroRequestId = true;
    iap::Command zero(&services, 6);
    ASSERT_EQ(zero.Execute(rule, "", "User"), 0);
    EXPECT_FALSE(zero.IsRunning());
    Service("A").Update();
    ASSERT_EQ(Service("A").PopEvent(event), 0);
    EXPECT_EQ(Lines([&] { EXPECT_EQ(zero.ProcessEvent(event), -10003); }),
              "[IAP_MINOR] Cannot process event, the Command 6 is not running\n");
}

TEST_F(StoreController, SettingsReachEveryServiceAndShutdownEmptiesTheRegistry) {
    iap::SettingPair setting{"client_id", kqwebtools::Variant()};
    EXPECT_EQ(controller.UpdateSettings(setting), 0);
    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ(Service(name).settings, std::vector<std::string>{"client_id"}) << name;
    const int destroyed = ScriptedService::destroyed;
    EXPECT_EQ(controller.Shutdown(), 0);
    EXPECT_EQ(controller.GetServices().size(), 0u);
    EXPECT_EQ(ScriptedService::destroyed, destroyed + 3);
    EXPECT_FALSE(controller.HasRuleSet("set"));
    uint32_t id = 0;
    EXPECT_EQ(controller.ExecuteUserCommand("set", "buy", "", id), -10002);
}

TEST_F(StoreController, ReceiptsNeverReachTheLog) {
    const std::string secret = "MIIT0gYJKoZIhvcNAQcCoIITwzCCE78";
    const std::string data = "{\"transaction_receipt\":\"" + secret +
                             "\",\"items\":[{\"app_receipt\":\"" + secret +
                             "\",\"id\":\"gem_pack\"}],\"access_token\":\"" + secret + "\"}";
    Service("A").scripts["a1"].startResult = -10003;
    uint32_t id = 0;
    const std::string printed = iap::testing::CaptureStdout(
        [&] { EXPECT_EQ(controller.ExecuteUserCommand("set", "two", data, id), -10003); });
    EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
    EXPECT_NE(
        printed.find("[IAP_VERBOSE] Execute command: [two], with data: "
                     "[{\"access_token\":\"<hidden>\",\"items\":[{\"app_receipt\":\"<hidden>\","
                     "\"id\":\"gem_pack\"}],\"transaction_receipt\":\"<hidden>\"}]"),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Cannot execute command [two] in Controller, with data: [{"),
              std::string::npos);
    ASSERT_FALSE(collector->records.empty());
    for (const icp::LogRecord& record : collector->records)
        EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
    EXPECT_EQ(iap::LoggableCommandData("not json " + secret), "<40 bytes>");
    EXPECT_EQ(iap::LoggableCommandData("[\"" + secret + "\"]"), "<35 bytes>");
}

}  // namespace
