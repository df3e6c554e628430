// Retry rules: loading, matching, catch-alls, fall-back to "*", and the
// answer parser and request-text helpers of the REST managers.
#include "Nimbra/ServiceManagers/RetryPolicy.h"

#include <gtest/gtest.h>

#include "Nimbra/ServiceManagers/ServiceMessage.h"

namespace {

// Loads retry rules into the single RetryPolicy instance and checks which delay a service key,
// path, method and attempt number lead to, and that a refused load leaves the table as it was. The
// two policy tests share that instance, so each loads its own table before looking anything up.
// The ServiceText tests stand apart from it and check how an answer becomes messages and how
// request text is put together.
const char* const kConfiguration = R"({"retries": {
  "*": [{"url": "*", "method": "get", "retries": [1, 3, 8, 24, 60]},
        {"url": "*", "method": "post", "retries": [1, 3, 8, 24, 60]}],
  "halcet": [{"url": "/rooms/*/quick_join", "method": "post", "retries": [2]},
             {"url": "*", "method": "get", "retries": [7]},
             {"url": "*", "method": "get", "retries": [9, 10]},
             {"url": "/upper", "method": "GET", "retries": [4]}],
  "empty": [],
  "nodelays": [{"url": "/x", "method": "get", "retries": []}]
}})";

double Delay(RetryPolicy& policy, const char* key, const char* path, const char* method,
             int32_t attempt, int32_t* result) {
    // Starts at -1 so that a delay which was never written cannot pass for a real delay of 0.
    double delay = -1.0;
    *result = policy.GetRetryDelay(key, path, method, attempt, &delay);
    return delay;
}

TEST(RetryPolicy, LooksUpRulesByServicePatternAndMethod) {
    RetryPolicy* policy = RetryPolicy::GetInstance();
    ASSERT_EQ(policy->Load(kConfiguration), 0);
    EXPECT_EQ(RetryPolicy::Get(), policy);
    const struct {
        const char* key;
        const char* path;
        const char* method;
        // Counted from 0 and held at the last delay: with 1, 3, 8, 24, 60, attempt 4 gives 60 and
        // so does attempt 9.
        int32_t attempt;
        int32_t result;
        double delay;
    } cases[] = {
        // The default rules: 1, 3, 8, 24, 60 and then 60 for ever.
        {"vardo", "/authorize", "GET", 0, 0, 1},
        {"vardo", "/authorize", "POST", 4, 0, 60},
        {"vardo", "/authorize", " post\t", 9, 0, 60},
        // A catch-all applies whatever the method; the later one counts.
        {"vardo", "/authorize", "DELETE", 0, 0, 1},
        // Pieces unanchored and in order.
        {"halcet", "/v1/rooms/42/quick_join?x=1", "POST", 0, 0, 2},
        {"halcet", "/quick_join/rooms/", "POST", 0, 0, 9},
        // The service's later catch-all wins, whatever the path.
        {"halcet", "/anything", "get", 0, 0, 9},
        {"halcet", "/anything", "get", 5, 0, 10},
        // A rule's method is not lower-cased: "GET" never matches.
        {"halcet", "/upper", "GET", 0, 0, 9},
        // An empty service list has no entry; "*" applies.
        {"empty", "/p", "get", 1, 0, 3},
        {"nodelays", "/x", "get", 0, 0, 0},
        {"*", "/p", "head", 2, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.path + " " + c.method);
        int32_t result = 0;
        // The path "/quick_join/rooms/" holds both pieces of the rooms pattern in the wrong order,
        // so it falls to the later catch-all and gets 9. Attempt 5 on "/anything" runs past that
        // rule's list of 9 and 10 and stays at 10.
        const double delay = Delay(*policy, c.key, c.path, c.method, c.attempt, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(delay, c.delay);
    }
}

TEST(RetryPolicy, MalformedLoadKeepsThePreviousTable) {
    RetryPolicy* policy = RetryPolicy::GetInstance();
    ASSERT_EQ(policy->Load(kConfiguration), 0);
    const char* const bad[] = {
        "",
        "not json",
        "[]",
        R"({"retries": []})",
        R"({"other": {}})",
        R"({"retries": {"a": {}}})",
        R"({"retries": {"a": [{"url": "*", "method": "get", "retries": [1.5]}]}})",
        R"({"retries": {"a": [{"url": "*", "method": "get", "retries": [3000000000]}]}})",
        R"({"retries": {"a": [{"url": 1, "method": "get", "retries": [1]}]}})",
        R"({"retries": {"a": [{"url": "*", "retries": [1]}]}})",
        R"({"retries": {"a": [{"url": "*", "method": "get", "retries": [1]}, 5]}})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // One bad rule refuses the whole text: the last case has a good rule before the stray 5
        // and still gives -300. 3000000000 is refused as it exceeds the 32-bit signed limit of
        // 2147483647.
        EXPECT_EQ(policy->Load(text), -300);
        int32_t result = 0;
        // 9 is the first delay of the later "halcet" catch-all in kConfiguration, so getting it
        // shows that the earlier table still answers.
        EXPECT_EQ(Delay(*policy, "halcet", "/x", "get", 0, &result), 9.0);
    }
    // An empty rule set is well formed and does replace the table; with "*" gone too, the lookup
    // has nothing to fall back on and gives -304.
    ASSERT_EQ(policy->Load(R"({"retries": {}})"), 0);
    int32_t result = 0;
    Delay(*policy, "vardo", "/x", "get", 0, &result);
    EXPECT_EQ(result, -304);
    RetryPolicy::Release();
    EXPECT_EQ(RetryPolicy::Get(), policy);
}

TEST(ServiceText, ParseMessagesPerElement) {
    const struct {
        const char* text;
        int32_t result;
        size_t added;
    } cases[] = {
        {"[1, 2]", 0, 2},
        {"null", 0, 0},
        {"{}", 0, 1},
        {"\"x\"", 0, 1},
        {"// note\n[{\"a\": 1}]", 0, 1},
        {"not json", -12, 0},
        {"", -12, 0},
        {"[1,", -12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One message is there beforehand, so the parser must append to the vector and not clear
        // it, also when it fails.
        std::vector<ServiceMessage> messages(1);
        // An array adds one message per element, null adds none, and another single value adds
        // one.
        EXPECT_EQ(ServiceText::ParseMessages(c.text, strlen(c.text), messages, 17), c.result);
        ASSERT_EQ(messages.size(), 1 + c.added);
        for (size_t i = 1; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].kind, 17);
        }
    }
    std::vector<ServiceMessage> messages;
    EXPECT_EQ(ServiceText::ParseMessages(nullptr, 4, messages, 1), -22);
    // Deep nesting is refused, not recursed into.
    const std::string deep(100000, '[');
    EXPECT_EQ(ServiceText::ParseMessages(deep.data(), deep.size(), messages, 1), -12);
}

TEST(ServiceText, AppendsOnlyWhatIsSent) {
    std::string text;
    ServiceText::AppendParam(text, "&name=", "");
    // An empty name or an empty value drops the whole pair, so no bare "&name=" is left in the
    // text.
    ServiceText::AppendParam(text, "", "value");
    EXPECT_EQ(text, "");
    // The name is written as given and only the value is escaped: the slashes of "/rooms/" stay,
    // the one in "a b/c" becomes %2F.
    ServiceText::AppendParam(text, "/rooms/", "a b/c");
    EXPECT_EQ(text, "/rooms/a%20b%2Fc");
    text.clear();
    // The flag lets only zero through: -5 is dropped even with true, 0 is written only with true,
    // and 12 is written without it.
    ServiceText::AppendIntParam(text, "&a=", -5, true);
    ServiceText::AppendIntParam(text, "&b=", 0, false);
    ServiceText::AppendIntParam(text, "&c=", 0, true);
    ServiceText::AppendIntParam(text, "&d=", 12, false);
    ServiceText::AppendUIntParam(text, "&e=", 0, false);
    ServiceText::AppendUIntParam(text, "&f=", 0, true);
    // 4000000000 does not fit a signed 32-bit integer, so it needs the unsigned helper to keep its
    // value.
    ServiceText::AppendUIntParam(text, "&g=", 4000000000u, false);
    EXPECT_EQ(text, "&c=0&d=12&f=0&g=4000000000");
}

}  // namespace
