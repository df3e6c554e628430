// One finished request's trip through the store engine (its result written
// as JSON, the event cloned, the result parsed back, its record stored and
// the requests array written) beside the same texts made and parsed with
// RapidJSON's Writer and Document. Both roads are checked to give equal
// parsed values before anything is timed. Beside them, an idle pass of the
// controller over four scripted services, which must take no memory.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controller/iap_controller.h"
#include "controller/iap_pending_request.h"
#include "internal/Alloc.h"
#include "service/common/iap_request.h"
#include "support/scripted_service.h"

namespace {

// What a road hands back for comparison: the result's JSON, the array of request records and the
// error code read back from the result.
struct Trip {
    std::string result;
    std::string requests;
    int32_t code = 0;
};

// The record is added with command 1, request 2 and the service name, and SetResult() is given the
// same three, so the result goes to that record. The event's m_data is carried along but is not
// part of the returned Trip.
Trip EngineTrip() {
    const iap::Result finished(0, "Purchase verified");
    iap::EventPtr event(iap::CreateEvent("result"));
    auto* fields = event.As<iap::ResultEvent>();
    fields->m_requestId = 2;
    fields->m_commandId = 1;
    fields->m_result = finished.ToJson();
    fields->m_data = "{\"product\":\"gems\"}";
    fields->m_serviceName = "KQEcommCRMService";
    // Everything below reads through this second pointer, so the values compared have passed
    // through the copy.
    const iap::EventPtr taken(event);
    const auto* delivered = taken.As<iap::ResultEvent>();
    iap::Result parsed;
    parsed.FromJson(delivered->m_result);
    iap::PendingRequestList records;
    records.Add(
        iap::PendingRequest(1, "buy", "User", "KQEcommCRMService", "verify_transaction", 2));
    records.SetResult(1, delivered->m_serviceName, 2, delivered->m_result.c_str());
    return {delivered->m_result, records.ToJson(), parsed.m_errorCode};
}

// Writes the engine's texts token by token. The keys are in byte order, though SameValue() would
// accept another order.
Trip RapidJsonTrip() {
    rapidjson::StringBuffer resultText;
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(resultText);
        writer.StartObject();
        writer.Key("iap_error");
        writer.Int(0);
        writer.Key("iap_error_string");
        writer.String("Purchase verified");
        writer.EndObject();
    }
    // This newline matters, unlike the one after the requests array: the text is embedded below as
    // a string value, where it becomes \n and is compared exactly. After the array it is mere
    // whitespace to the parser.
    std::string result = std::string(resultText.GetString(), resultText.GetSize()) + "\n";
    const std::string copied = result;  // the event's clone
    rapidjson::Document parsed;
    parsed.Parse(copied.c_str());
    const int32_t code = parsed["iap_error"].GetInt();
    rapidjson::StringBuffer requestsText;
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(requestsText);
        writer.StartArray();
        writer.StartObject();
        writer.Key("commandId");
        writer.Uint(1);
        writer.Key("receiverName");
        writer.String("User");
        writer.Key("requestId");
        writer.Uint(2);
        writer.Key("requestName");
        writer.String("verify_transaction");
        writer.Key("result");
        // The result goes in as a string with its quotes escaped, not as a nested object.
        writer.String(copied.c_str(), static_cast<rapidjson::SizeType>(copied.size()));
        writer.Key("ruleName");
        writer.String("buy");
        writer.Key("serviceName");
        writer.String("KQEcommCRMService");
        writer.EndObject();
        writer.EndArray();
    }
    return {result, std::string(requestsText.GetString(), requestsText.GetSize()) + "\n", code};
}

// Compares parsed values, so member order and spacing do not count. Texts that fail to parse are
// never equal, which stops two broken outputs from passing.
bool SameValue(const std::string& left, const std::string& right) {
    rapidjson::Document a, b;
    a.Parse(left.c_str());
    b.Parse(right.c_str());
    return !a.HasParseError() && !b.HasParseError() && a == b;
}

// Runs before each timed loop. Google Benchmark may call a benchmark function several times to
// settle the iteration count, and the check is then repeated, untimed.
void CheckEqual() {
    const Trip ours = EngineTrip();
    const Trip theirs = RapidJsonTrip();
    if (ours.code != theirs.code || !SameValue(ours.result, theirs.result) ||
        !SameValue(ours.requests, theirs.requests)) {
        std::fprintf(stderr, "the two roads differ:\n%s%s%s%s", ours.result.c_str(),
                     theirs.result.c_str(), ours.requests.c_str(), theirs.requests.c_str());
        std::abort();
    }
}

void BM_EngineTrip(benchmark::State& state) {
    CheckEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineTrip());
}
BENCHMARK(BM_EngineTrip);

void BM_RapidJsonTrip(benchmark::State& state) {
    CheckEqual();
    for (auto _ : state)
        benchmark::DoNotOptimize(RapidJsonTrip());
}
BENCHMARK(BM_RapidJsonTrip);

void BM_IdleControllerUpdate(benchmark::State& state) {
    iap::Controller controller;
    for (const char* name : {"A", "B", "C", "D"})
        controller.RegisterService<iap::testing::ScriptedService>(name);
    controller.InitializeService("{}", nullptr);
    // One pass before the count is taken, so memory needed by the first update after
    // initialisation is not charged to the idle passes.
    controller.Update();
    const uint64_t before = iap::AllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(controller.Update());
    // The difference covers all iterations together, so a single allocation in any of them fails
    // the benchmark. It is taken before Shutdown(), whose own allocations therefore do not count.
    const uint64_t taken = iap::AllocationCount() - before;
    if (taken != 0)
        state.SkipWithError("an idle pass took memory from the store allocator");
    state.counters["allocations"] = static_cast<double>(taken);
    controller.Shutdown();
}
BENCHMARK(BM_IdleControllerUpdate);

}  // namespace

BENCHMARK_MAIN();
