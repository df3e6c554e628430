// Runs a rule set on four scripted services, the way the store runs its
// operations, and prints each command's console lines and its final event.
// The trace is compared with a golden text (source suffixes removed, so
// that it does not move with line numbers).
//   iap_engine_probe RULESET.json --golden FILE | --write-golden FILE
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "controller/iap_controller.h"
#include "internal/Console.h"
#include "probe_main.h"
#include "support/capture.h"
#include "support/scripted_service.h"

namespace {

using iap::testing::Script;
using iap::testing::ScriptedService;

// The name must be one that Run has already registered, as the lookup's answer is not checked. The
// cast holds because Run registers nothing but ScriptedService.
ScriptedService& ServiceOf(iap::Controller& controller, const char* name) {
    iap::Service* service = nullptr;
    controller.GetServices().GetService(name, service);
    return *static_cast<ScriptedService*>(service);
}

std::string Run(const std::string& ruleSetText) {
    std::string trace;
    iap::Console::CreateInstance();
    iap::Controller controller;
    for (const char* name :
         {"AssetsCRMService", "FederationCRMService", "IOSBilling", "KQEcommCRMService"})
        controller.RegisterService<ScriptedService>(name);
    iap::RuleSet ruleSet;
    // Both codes go into the trace instead of ending the run, so a rule set that is refused still
    // gives a trace to compare.
    const int32_t read = iap::ReadRuleSet(ruleSetText.data(), ruleSetText.size(), ruleSet);
    trace += "read: " + std::to_string(read) + "\n";
    trace += "add: " + std::to_string(controller.AddRuleSet(ruleSet)) + "\n";
    // The values are updates, result, message and data, so buy_product succeeds at its second
    // update and verify_transaction at its third, while restore_transactions fails at its first
    // with -20001.
    ServiceOf(controller, "IOSBilling").scripts = {
        {"buy_product", {2, 0, "", R"({"transaction_receipt":"MIIT0gYJ","product":"gems"})"}},
        {"finish_transaction", {1, 0, "", R"({"finished":true})"}}};
    ServiceOf(controller, "KQEcommCRMService").scripts = {
        {"verify_transaction", {3, 0, "", R"({"verified":"gems"})"}},
        {"restore_transactions", {1, -20001, "No purchases to restore", ""}}};
    ServiceOf(controller, "AssetsCRMService").scripts = {{"download_icons", {1, 0, "", "icons"}}};
    // The fifth value is startResult: -10004 refuses the start, so this request never runs and
    // queues no event.
    ServiceOf(controller, "FederationCRMService").scripts = {
        {"get_game_object", {1, 0, "", "", -10004}}};
    controller.InitializeService("{}", nullptr);
    // The name is fixed, here and in ExecuteUserCommand below, so the rule set file has to define
    // "demo".
    trace += std::string("usable: ") + (controller.HasRuleSet("demo") ? "yes" : "no") + "\n";

    const struct {
        const char* rule;
        const char* data;
    } commands[] = {{"buy", R"({"product":"gems"})"},
                    {"restore", R"({"app_receipt":"MIIT0gYJ"})"},
                    {"icons", ""},
                    {"empty", "plain"}};
    // Each command is driven to its event, or to the pass limit, before the next begins.
    for (const auto& command : commands) {
        trace += std::string("== ") + command.rule + "\n";
        std::string lines = iap::testing::CaptureStdout([&] {
            // Set to 0 so that the line below prints a defined id even when the command is
            // refused.
            uint32_t id = 0;
            const int32_t code =
                controller.ExecuteUserCommand("demo", command.rule, command.data, id);
            std::printf("execute: %d id %u\n", code, id);
            // Stops at the first event. The limit of ten ends the loop for a command that never
            // answers, and a refused command gets no updates at all.
            for (int pass = 1; pass <= 10 && code == 0 && !controller.HasEvents(); ++pass) {
                const int32_t update = controller.Update();
                if (update != 0)
                    std::printf("update %d: %d\n", pass, update);
            }
            while (controller.HasEvents()) {
                iap::EventPtr event;
                controller.PopEvent(event);
                const auto* done = event.As<iap::CommandResultEvent>();
                std::printf("command_result %d receiver %s\n  result: %s  data: %s\n  requests: %s",
                            done->m_commandId, done->m_receiverName.c_str(), done->m_result.c_str(),
                            done->m_data.c_str(), done->m_requests.c_str());
            }
        });
        trace += iap::testing::WithoutSuffixes(lines);
    }
    // The controller object lives until the return, longer than the console, so it is shut down
    // explicitly while the console still exists.
    controller.Shutdown();
    iap::Console::DestroyInstance();
    return trace;
}

}  // namespace

// Main receives Run as a function from the input's text to its trace.
int main(int argc, char** argv) {
    return iap::probe::Main(argc, argv, "RULESET.json", Run);
}
