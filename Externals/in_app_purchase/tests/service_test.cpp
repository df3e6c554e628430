/*
 * Pins four contracts by direct calls, with no running store: how a result is written to and read
 * from JSON, how events are created and copied, how the registry makes and finds services by name,
 * and which calls a service accepts in which state. Failures are checked by their numeric codes
 * and by what they leave untouched, so results and out-parameters get known values beforehand. The
 * registry tests go through a counting factory, which shows how often a service was made and
 * destroyed. The last test walks one scripted service from before its initialisation to the popped
 * event of a finished request.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "internal/Console.h"
#include "service/common/iap_request.h"
#include "service/common/iap_service.h"
#include "support/capture.h"
#include "support/scripted_service.h"

namespace {

// The console lives for exactly one test, so tests that print through it start with a new
// instance. A test that reads the console's output has to derive from this fixture.
class StoreResult : public ::testing::Test {
protected:
    void SetUp() override { iap::Console::CreateInstance(); }
    void TearDown() override { iap::Console::DestroyInstance(); }
};

TEST_F(StoreResult, TextForms) {
    // A default result carries code -10000 and no message, and an unset message leaves its key out
    // altogether. The text ends in a newline, which is part of the form.
    EXPECT_EQ(iap::Result().ToJson(), "{\"iap_error\":-10000}\n");
    EXPECT_EQ(iap::Result(-3).ToJson(), "{\"iap_error\":-3}\n");
    // A message set empty is still written.
    EXPECT_EQ(iap::Result(0, "").ToJson(), "{\"iap_error\":0,\"iap_error_string\":\"\"}\n");
    EXPECT_EQ(iap::Result(-10002, "Invalid request name").ToJson(),
              "{\"iap_error\":-10002,\"iap_error_string\":\"Invalid request name\"}\n");
}

struct FromJsonCase {
    const char* name;
    const char* text;
    int32_t status;
    int32_t code;         // m_errorCode afterwards (starts at 7)
    const char* message;  // m_errorString afterwards (starts set to "old")
    const char* printed;  // the console's output
};

// In this table -100003 stands for text that yields no object to read (null, JSON null, a parse
// failure, an array), and -100002 for an object whose key is absent or holds the wrong type. Only
// a failure at a named key prints a line, and that line quotes the read expression. NullText,
// JsonNull and DoesNotParse fail before that and print nothing.
const FromJsonCase kFromJsonCases[] = {
    {"Full", "{\"iap_error\":-5,\"iap_error_string\":\"bad\"}", 0, -5, "bad", ""},
    {"MessageKeptWhenAbsent", "{\"iap_error\":0}", 0, 0, "old", ""},
    {"NullText", nullptr, -100003, 7, "old", ""},
    {"JsonNull", "null", -100003, 7, "old", ""},
    {"DoesNotParse", "{\"iap_error\":", -100003, 7, "old", ""},
    {"MissingCode", "{\"iap_error_string\":\"x\"}", -100002, 7, "old",
     "[IAP_MINOR] Result parse failed [-100002] on : reader >> "
     "kqwebtools::JsonReader::ByName(\"iap_error\", m_errorCode)\n"},
    {"NotAnObject", "[1]", -100003, 7, "old",
     "[IAP_MINOR] Result parse failed [-100003] on : reader >> "
     "kqwebtools::JsonReader::ByName(\"iap_error\", m_errorCode)\n"},
    // The code read before the failing key stays changed.
    {"MessageOfWrongType", "{\"iap_error\":-1,\"iap_error_string\":4}", -100002, -1, "old",
     "[IAP_MINOR] Result parse failed [-100002] on : reader >> "
     "kqwebtools::JsonReader::ByName(\"iap_error_string\", m_errorString)\n"},
};

class StoreResultFromJson : public StoreResult,
                            public ::testing::WithParamInterface<FromJsonCase> {};

TEST_P(StoreResultFromJson, ReadsOrFails) {
    const FromJsonCase& c = GetParam();
    // No row expects 7 as a newly read code or "old" as a newly read message, so finding either
    // one afterwards proves that the field was not written.
    iap::Result result(7, "old");
    int32_t status = 0;
    // CaptureStdout returns the printed text, so the status has to leave the lambda through the
    // captured reference.
    const std::string printed =
        iap::testing::CaptureStdout([&] { status = result.FromJson(c.text); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(result.m_errorCode, c.code);
    EXPECT_TRUE(result.m_errorString.IsSet());
    EXPECT_EQ(result.m_errorString.Get(), c.message);
    // The line carries its source suffix; compare up to it.
    if (*c.printed == '\0') {
        EXPECT_EQ(printed, "");
    } else {
        // The table's text ends in a newline, but in the real output the source suffix comes
        // before it. Taking one character off leaves a prefix that ends at "m_errorCode)" or
        // "m_errorString)".
        const std::string expected(c.printed, std::strlen(c.printed) - 1);
        // An output shorter than the expected text compares as unequal, so a missing line fails
        // here without reading out of range.
        EXPECT_EQ(printed.compare(0, expected.size(), expected), 0) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreResultFromJson, ::testing::ValuesIn(kFromJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreResult, DefaultSurvivesTheRoundTrip) {
    iap::Result back(1, "x");
    // The assignment has to clear the message "x". FromJson keeps an old message when the key is
    // absent, so it would not remove one left behind here, and the last check would fail.
    back = iap::Result();
    ASSERT_EQ(back.FromJson(iap::Result().ToJson()), 0);
    EXPECT_EQ(back.m_errorCode, -10000);
    EXPECT_FALSE(back.m_errorString.IsSet());
}

TEST(StoreEvents, CreatedByExactTypeName) {
    // The refused names differ from a real one by case, by a trailing space or by one more letter,
    // so neither a prefix match nor a caseless match would pass. A null name is allowed and gives
    // an empty pointer.
    const struct {
        const char* type;
        bool made;
    } cases[] = {{"result", true},   {"command", true},  {"command_result", true},
                 {"Result", false},  {"", false},        {nullptr, false},
                 {"result ", false}, {"commands", false}};
    for (const auto& c : cases) {
        iap::EventPtr event(iap::CreateEvent(c.type));
        // Streaming a null char pointer is undefined, so the null case is printed as a word.
        EXPECT_EQ(static_cast<bool>(event), c.made) << (c.type ? c.type : "null");
        if (c.made)
            EXPECT_STREQ(event.GetType(), c.type);
    }
}

TEST(StoreEvents, CopiesAreClonesWithEveryField) {
    iap::EventPtr first(iap::CreateEvent("result"));
    // As returns the held event itself rather than a copy, so writes through this pointer change
    // what the first event holds. Asking for another type gives null, as the CommandEvent check on
    // the copy shows.
    auto* fields = first.As<iap::ResultEvent>();
    ASSERT_NE(fields, nullptr);
    fields->m_requestId = 4;
    fields->m_commandId = 9;
    fields->m_result = "{\"iap_error\":0}\n";
    fields->m_data = "payload";
    fields->m_serviceName = "IOSBilling";
    {
        iap::EventPtr copy(first);
        auto* cloned = copy.As<iap::ResultEvent>();
        ASSERT_NE(cloned, nullptr);
        EXPECT_NE(cloned, fields);
        EXPECT_EQ(cloned->m_requestId, 4);
        EXPECT_EQ(cloned->m_commandId, 9);
        EXPECT_EQ(cloned->m_result, fields->m_result);
        EXPECT_EQ(cloned->m_data, "payload");
        EXPECT_EQ(cloned->m_serviceName, "IOSBilling");
        EXPECT_EQ(copy.As<iap::CommandEvent>(), nullptr);
    }
    // The copy's end left the first event alone.
    EXPECT_EQ(first.As<iap::ResultEvent>()->m_data, "payload");

    iap::EventPtr command(iap::CreateEvent("command_result"));
    command.As<iap::CommandResultEvent>()->m_requests = "null\n";
    // This is construction despite the equals sign, so the copy constructor runs for a second
    // event type as well.
    iap::EventPtr commandCopy = command;
    EXPECT_EQ(commandCopy.As<iap::CommandResultEvent>()->m_requests, "null\n");

    iap::EventPtr empty;
    iap::EventPtr emptyCopy(empty);
    EXPECT_FALSE(emptyCopy);
    EXPECT_EQ(emptyCopy.GetType(), nullptr);
    // Swap exchanges the held events without cloning: the empty pointer takes over the result
    // event and the first one becomes empty.
    emptyCopy.Swap(first);
    EXPECT_FALSE(first);
    EXPECT_STREQ(emptyCopy.GetType(), "result");
}

// Counts the calls and leaves the real work to the base factory. The counter goes up before the
// failure check, so a refused creation is counted too, and on failure the out pointer is not
// touched.
class CountingFactory : public iap::ServiceFactoryOf<iap::testing::ScriptedService> {
public:
    int32_t Create(iap::Service*& out) override {
        ++created;
        if (fail)
            return iap::kErrorCannotCreate;
        return ServiceFactoryOf::Create(out);
    }
    int32_t Destroy(iap::Service*& service) override {
        ++destroyed;
        return ServiceFactoryOf::Destroy(service);
    }
    int created = 0;
    int destroyed = 0;
    bool fail = false;
};

TEST(StoreServiceRegistry, OneServicePerNameInByteOrder) {
    // The table gets only the factory's address, the same one under five names. Being declared
    // first, the factory is destroyed last, after the registry that may still hand services back
    // to it.
    CountingFactory factory;
    iap::ServiceFactoryTable table;
    for (const char* name :
         {"KQEcommCRMService", "IOSBilling", "AssetsCRMService", "FederationCRMService", "aLower"})
        table.Register(name, &factory);
    iap::ServiceRegistry registry(table);
    // Six calls name five services. The second "IOSBilling" also answers 0 but makes nothing,
    // hence the count of 5 below.
    for (const char* name : {"IOSBilling", "KQEcommCRMService", "IOSBilling", "aLower",
                             "FederationCRMService", "AssetsCRMService"})
        EXPECT_EQ(registry.AddService(name), 0);
    EXPECT_EQ(factory.created, 5);
    std::string order;
    for (const auto& [name, service] : registry) {
        order += name + " ";
        // The shared owner set the service's weak self-reference.
        EXPECT_EQ(service->weak_from_this().lock(), service);
    }
    // Byte order puts capitals before small letters: 'K' is 75 and 'a' is 97, so "aLower" comes
    // last.
    EXPECT_EQ(order, "AssetsCRMService FederationCRMService IOSBilling KQEcommCRMService aLower ");

    iap::Service* found = nullptr;
    EXPECT_EQ(registry.GetService("IOSBilling", found), 0);
    EXPECT_NE(found, nullptr);
    iap::Service* untouched = nullptr;
    EXPECT_EQ(registry.GetService("iosbilling", untouched), -10002);
    EXPECT_EQ(registry.GetService("", untouched), -10002);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_FALSE(registry.HasService(""));
    EXPECT_TRUE(registry.HasService("aLower"));

    // Clear has to return each service through the factory that made it, which raises the
    // destroyed count to match the created one.
    registry.Clear();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(factory.destroyed, 5);
}

TEST(StoreServiceRegistry, RefusalsAndFactoryFailures) {
    CountingFactory factory;
    iap::ServiceFactoryTable table;
    table.Register("IOSBilling", &factory);
    iap::ServiceRegistry registry(table);
    EXPECT_EQ(registry.AddService(""), -10002);
    EXPECT_EQ(registry.AddService("Unknown"), -10002);
    EXPECT_FALSE(table.HasServiceFactory(""));
    EXPECT_FALSE(table.HasServiceFactory("Unknown"));
    // The name is registered, so this reaches the factory. Its failure comes back as -10005,
    // distinct from the -10002 of an unknown name, and no entry stays behind for the name.
    factory.fail = true;
    EXPECT_EQ(registry.AddService("IOSBilling"), -10005);
    EXPECT_FALSE(registry.HasService("IOSBilling"));
    iap::Service* out = nullptr;
    EXPECT_EQ(table.CreateService("Unknown", out), -10002);
}

TEST(StoreServiceContract, ScriptedServiceFollowsIt) {
    iap::testing::ScriptedService service;
    // There is no store here. The address is just a distinct value to compare with what GetStore
    // returns.
    auto* store = reinterpret_cast<iap::Store*>(&service);
    // The store is kept before any check.
    EXPECT_EQ(service.Initialize(nullptr, "{}", store), -10002);
    EXPECT_EQ(service.GetStore(), store);
    int32_t id = 0;
    // Without a successful Initialize, starting a request and popping an event both answer -10003,
    // while Shutdown still succeeds.
    EXPECT_EQ(service.StartRequest("a", "", 1, id), -10003);
    iap::EventPtr event;
    EXPECT_EQ(service.PopEvent(event), -10003);
    EXPECT_FALSE(event);
    EXPECT_FALSE(service.HasEvents());
    EXPECT_EQ(service.Shutdown(nullptr), 0);

    // Only "a" gets a script, which is why "b" is refused with -10002 further down. A second
    // Initialize is refused with -10003.
    service.scripts["a"] = {1, 0, "", "out", 0, false};
    ASSERT_EQ(service.Initialize("S", "{}", store), 0);
    EXPECT_EQ(service.Initialize("S", "{}", store), -10003);
    EXPECT_EQ(service.StartRequest("b", "", 1, id), -10002);
    ASSERT_EQ(service.StartRequest("a", "in", 1, id), 0);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(service.IsRequestRunning(1));
    // Update finishes the request and queues its event. From then on id 1 is no longer known, so
    // cancelling it answers -10002.
    EXPECT_EQ(service.Update(), 0);
    EXPECT_FALSE(service.IsRequestRunning(1));
    EXPECT_EQ(service.CancelRequest(1), -10002);
    ASSERT_EQ(service.PopEvent(event), 0);
    EXPECT_EQ(event.As<iap::ResultEvent>()->m_data, "out");
    EXPECT_EQ(event.As<iap::ResultEvent>()->m_serviceName, "S");
    EXPECT_EQ(service.PopEvent(event), -10003);
    EXPECT_TRUE(event);  // left alone
}

}  // namespace
