// The workers' dispatch against recording operations: which forms of which
// types reach an operation, how the argument form's parameters are read
// and converted, the special rules' variants and the response text.
#include "Nimbra/NimbraDispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "Nimbra/NimbraDispatchTable.h"

namespace {

struct Seen {
    bool requestForm = false;
    int32_t type = 0;
    std::vector<Json::Value> arguments;
    Json::Value params;
    int32_t variant = -1;
};

class Recorder : public INimbraOperations {
public:
    bool RunRequestForm(NimbraRequest& request, int32_t* status) override {
        seen.push_back({true, request.GetRequestType(), {}, request.GetParamsCopy(), -1});
        *status = 17;
        return true;
    }
    bool RunArgumentForm(NimbraAsyncRequest& call, std::string* response,
                         int32_t* status) override {
        seen.push_back({false, call.requestType, call.arguments, call.params, call.variant});
        *response = "answer text";
        *status = 17;
        return true;
    }
    std::vector<Seen> seen;
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { NimbraDispatch::SetOperations(recorder_); }
    void TearDown() override { NimbraDispatch::SetOperations({}); }

    int32_t RunRequest(int32_t type, const Json::Value& params = Json::Value()) {
        NimbraRequest request;
        request.SetRequestType(type);
        if (params.isObject()) {
            for (const std::string& key : params.getMemberNames())
                request[key] = params[key];
        }
        request.SetAsync(true);
        int32_t status = 1;
        request.SetRunAsynchronous([&](NimbraRequest r) { status = r.GetResponseCode(); }, nullptr,
                                   false);
        NimbraDispatch::DispatchRequest(nullptr, &request);
        EXPECT_FALSE(request.IsAsync());
        return status;
    }
    int32_t RunArguments(int32_t type, const Json::Value& params, std::string* text = nullptr) {
        int32_t status = 1;
        NimbraAsyncRequest call(
            type,
            [&](int32_t, const std::string& response, int32_t s, void*) {
                status = s;
                if (text != nullptr)
                    *text = response;
            },
            nullptr);
        call.params = params;
        NimbraDispatch::DispatchAsyncCall(nullptr, &call);
        return status;
    }

    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(DispatchTest, OnlyTheFormsATypeListsReachItsOperation) {
    const struct {
        int32_t type;
        bool requestForm;
        bool argumentForm;
    } cases[] = {
        {501, false, true},  {502, true, true},    {503, true, false},   {1003, false, true},
        {1010, true, false}, {1022, false, true},  {2001, true, true},   {2008, true, false},
        {3003, false, true}, {4030, true, false},  {6503, false, true},  {8001, true, false},
        {9001, true, false}, {4999, false, false}, {9999, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        recorder_->seen.clear();
        EXPECT_EQ(RunRequest(c.type), c.requestForm ? 17 : -1996);
        EXPECT_EQ(RunArguments(c.type, Json::Value(Json::objectValue)),
                  c.argumentForm ? 17 : -1996);
        EXPECT_EQ(recorder_->seen.size(), size_t(c.requestForm) + size_t(c.argumentForm));
    }
    // 9004 completes with 0 and runs nothing.
    recorder_->seen.clear();
    EXPECT_EQ(RunRequest(9004), 0);
    EXPECT_TRUE(recorder_->seen.empty());
    // Every row is one type, and each serves at least one form.
    std::set<int32_t> types;
    for (const DispatchRow& row : NimbraDispatchTable::Rows()) {
        EXPECT_TRUE(types.insert(row.type).second) << row.type;
        EXPECT_TRUE(row.requestForm || row.argumentForm) << row.type;
    }
}

TEST_F(DispatchTest, WithoutALiveClientEveryFormEndsWithMinus1996) {
    NimbraDispatch::SetOperations({});
    EXPECT_EQ(RunRequest(2001), -1996);
    EXPECT_EQ(RunRequest(9004), -1996);
    EXPECT_EQ(RunArguments(2001, Json::Value(Json::objectValue)), -1996);
}

TEST_F(DispatchTest, ArgumentsAreReadInOrderAndConvertedToTheirKinds) {
    Json::Value params;
    params["accountType"] = "20";  // a text where a number belongs
    params["leaderboard_name"] = "lb";
    params["isAscendent"] = 1;  // a number where a boolean belongs
    params["offset"] = 5;
    params["limit"] = 4294967296.0;  // outside 32 bits
    params["for_entry_id"] = 7;      // a number where a text belongs
    ASSERT_EQ(RunArguments(2001, params), 17);
    ASSERT_EQ(recorder_->seen.size(), 1u);
    const Seen& top = recorder_->seen[0];
    ASSERT_EQ(top.arguments.size(), 6u);
    EXPECT_EQ(top.arguments[0], Json::Value(0));
    EXPECT_EQ(top.arguments[1], Json::Value("lb"));
    EXPECT_EQ(top.arguments[2], Json::Value(false));
    EXPECT_EQ(top.arguments[3], Json::Value(5));
    EXPECT_EQ(top.arguments[4], Json::Value(0));
    EXPECT_EQ(top.arguments[5], Json::Value(""));
    // An operation reading by name sees the same values.
    EXPECT_TRUE(top.params["accountType"].isInt());
    EXPECT_TRUE(top.params["isAscendent"].isBool());
    EXPECT_TRUE(top.params["for_entry_id"].isString());

    recorder_->seen.clear();
    Json::Value matches;
    matches["accountType"] = 20;
    matches["matcherName"] = "m";
    matches["limit"] = -3;  // unsigned
    ASSERT_EQ(RunArguments(1012, matches), 17);
    const Seen& m = recorder_->seen[0];
    ASSERT_EQ(m.arguments.size(), 4u);
    EXPECT_EQ(m.arguments[0], Json::Value(20));
    EXPECT_EQ(m.arguments[2], Json::Value(""));
    EXPECT_EQ(m.arguments[3], Json::Value(0u));

    // An absent parameter reads as its zero value but stays absent: the
    // operation keeps its own default (the device account).
    recorder_->seen.clear();
    ASSERT_EQ(RunArguments(5002, Json::Value(Json::objectValue)), 17);
    EXPECT_EQ(recorder_->seen[0].arguments[0], Json::Value(0));
    EXPECT_FALSE(recorder_->seen[0].params.isMember("accountType"));

    // JSON values pass as they are; parameters that are no object read as
    // empty.
    recorder_->seen.clear();
    Json::Value profile;
    profile["newProfile"]["a"] = 1;
    ASSERT_EQ(RunArguments(1023, profile), 17);
    EXPECT_EQ(recorder_->seen[0].arguments[0]["a"], Json::Value(1));
    ASSERT_EQ(RunArguments(1023, Json::Value("not an object")), 17);
    EXPECT_TRUE(recorder_->seen[1].arguments[0].isNull());
}

TEST_F(DispatchTest, SpecialRulesChooseTheVariant) {
    const struct {
        int32_t type;
        const char* key;
        Json::Value value;
        int32_t variant;
    } cases[] = {
        {2501, "scope", Json::Value(), 0},
        {2501, "scope", Json::Value("social"), 1},
        {3509, "unsubscribe", Json::Value(true), 1},
        {3509, "unsubscribe", Json::Value(false), 0},
        {4022, "targetUsername", Json::Value(""), 0},
        {4022, "targetUsername", Json::Value("u"), 1},
        {4023, "targetUsername", Json::Value("u"), 1},
        {2001, "isAscendent", Json::Value(true), 0},
    };
    for (const auto& c : cases) {
        recorder_->seen.clear();
        Json::Value params(Json::objectValue);
        if (!c.value.isNull())
            params[c.key] = c.value;
        ASSERT_EQ(RunArguments(c.type, params), 17) << c.type;
        EXPECT_EQ(recorder_->seen[0].variant, c.variant) << c.type << " " << c.key;
    }
    // A login without scope keeps it unset for the operation.
    EXPECT_FALSE(recorder_->seen.empty());
    recorder_->seen.clear();
    RunArguments(2501, Json::Value(Json::objectValue));
    EXPECT_FALSE(recorder_->seen[0].params.isMember("scope"));
}

TEST_F(DispatchTest, OnlyTheInitialisationsCallBackWithText) {
    const struct {
        int32_t type;
        const char* text;
    } cases[] = {{501, "answer text"}, {502, "answer text"}, {2001, ""}, {1022, ""}};
    for (const auto& c : cases) {
        std::string text = "unset";
        EXPECT_EQ(RunArguments(c.type, Json::Value(Json::objectValue), &text), 17);
        EXPECT_EQ(text, c.text) << c.type;
    }
}

}  // namespace
