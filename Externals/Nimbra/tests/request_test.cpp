// The request objects: shared state between copies, parameter checks,
// response rendering, completion and the request-type groups.
#include "Nimbra/NimbraRequest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Nimbra/NimbraLog.h"

namespace {

// Drives NimbraRequest through its public calls and pins what a caller sees: one state shared by
// copied handles, a separate state after AssignContent, the status codes of checks and getters,
// and how Complete picks a callback. Each test sets parameters or a response, then reads them back
// through the same handle or another one. The cancel test raises the log level and puts it back to
// 0 at its end, since the level is not tied to a request. The tail covers the mapping from request
// type to service group and a fresh NimbraAsyncRequest.
TEST(NimbraRequest, CopiesShareStateAndOutliveEachOther) {
    auto* first = new NimbraRequest();
    (*first)["name"] = "ada";
    // The copy is taken before the status and "count" are set, so seeing both through the other
    // handle shows shared state, not a snapshot.
    NimbraRequest second(*first);
    second.SetResponseCode(204);
    EXPECT_EQ(first->GetResponseCode(), 204);
    (*first)["count"] = 3;
    // The first handle lives on the heap so that it can end here, in mid-test; the state must stay
    // alive for the handle that is left.
    delete first;
    EXPECT_EQ(second.GetParam("name").asString(), "ada");
    EXPECT_EQ(second.GetParam("count").asInt(), 3);

    NimbraRequest third;
    // third began with a state and an id of its own; assignment must drop these and join second's
    // state, which is why the response set through third shows up in second.
    third = second;
    third.SetResponseString("hello");
    std::string text;
    EXPECT_EQ(second.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(third.GetRequestId(), second.GetRequestId());
    EXPECT_EQ(third.GetUniqueKey(), second.GetUniqueKey());
}

TEST(NimbraRequest, AssignContentCopiesIntoSeparateState) {
    NimbraRequest source;
    source["key"] = "value";
    int32_t length = 3;
    // The explicit length of 3 carries the zero byte through; measured as a C string, the data
    // would end after "a".
    source.SetResponseData("a\0b", &length);
    NimbraRequest target;
    target.AssignContent(source);
    source["key"] = "changed";
    EXPECT_EQ(target.GetParam("key").asString(), "value");
    // The id travels with the content, so equal ids do not prove that two requests share state.
    EXPECT_EQ(target.GetRequestId(), source.GetRequestId());
    std::string text;
    ASSERT_EQ(target.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, std::string("a\0b", 3));
}

TEST(NimbraRequest, IdsIncreaseByOneAndInitialValues) {
    NimbraRequest a;
    NimbraRequest b;
    // The exact step of one holds only while nothing else creates a request between these two
    // lines.
    EXPECT_EQ(b.GetRequestId(), a.GetRequestId() + 1);
    EXPECT_EQ(a.GetResponseCode(), -1000);
    EXPECT_EQ(a.GetPriority(), 50);
    EXPECT_EQ(a.GetResponseKind(), 0);
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a.IsAsync());
    EXPECT_EQ(a.TransferState().maxRetries, 5);
    EXPECT_EQ(a.TransferState().timeout, 20.0);
    EXPECT_EQ(a.TransferState().startTime, -1.0);
}

struct ValidationCase {
    const char* name;
    Json::Value value;  // null: the key is absent
    int32_t type;
    int32_t required;
    int32_t optional;
};

TEST(NimbraRequest, ValidationComparesTypesExactly) {
    const ValidationCase cases[] = {
        {"absent", Json::Value(), kNimbraJsonString, -22, 0},
        {"string", Json::Value("x"), kNimbraJsonString, 0, 0},
        {"unsigned as signed", Json::Value(7u), kNimbraJsonInt, -22, -22},
        {"signed as unsigned", Json::Value(7), kNimbraJsonUInt, -22, -22},
        {"signed", Json::Value(-7), kNimbraJsonInt, 0, 0},
        {"bool as string", Json::Value(true), kNimbraJsonString, -22, -22},
        {"array", Json::Value(Json::arrayValue), kNimbraJsonArray, 0, 0},
        {"object", Json::Value(Json::objectValue), kNimbraJsonObject, 0, 0},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        NimbraRequest required;
        NimbraRequest optional;
        // Indexing with [] would create the key, so the absent case must skip the assignment
        // altogether.
        if (!c.value.isNull()) {
            required["p"] = c.value;
            optional["p"] = c.value;
        }
        // Taken before the check runs, so a failure can reach this copy only through the shared
        // state.
        NimbraRequest copy(required);
        // The stored JSON type decides, not the number: 7u asked for as kNimbraJsonInt gives -22
        // although 7 fits both types.
        EXPECT_EQ(required.ValidateParam("p", c.type), c.required);
        EXPECT_EQ(optional.ValidateOptionalParam("p", c.type), c.optional);
        // A failure stays on every copy, with its status.
        EXPECT_EQ(copy.IsValid(), c.required == 0);
        if (c.required != 0) {
            EXPECT_EQ(copy.GetResponseCode(), -22);
        }
    }
}

TEST(NimbraRequest, OptionalCheckCreatesTheKeyThatARequiredCheckThenRefuses) {
    NimbraRequest request;
    EXPECT_EQ(request.ValidateOptionalParam("missing", kNimbraJsonString), 0);
    EXPECT_TRUE(request.IsValid());
    EXPECT_EQ(request.ValidateParam("missing", kNimbraJsonString), -22);
    EXPECT_FALSE(request.IsValid());
    // Passing checks later does not make it valid again.
    request["missing"] = "now";
    // The 0 speaks for this check alone; IsValid still remembers the earlier -22, so the last
    // result cannot stand in for it.
    EXPECT_EQ(request.ValidateParam("missing", kNimbraJsonString), 0);
    EXPECT_FALSE(request.IsValid());
}

TEST(NimbraRequest, ResponseRendersByKind) {
    NimbraRequest request;
    std::string text = "untouched";
    EXPECT_EQ(request.GetResponseAsString(&text), -300);
    EXPECT_EQ(text, "untouched");

    // An empty list counts as a response, so rendering succeeds, but the text is JSON null with a
    // line feed, not "[]".
    request.SetResponseList({});
    ASSERT_EQ(request.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, "null\n");

    std::vector<NimbraResponse> output;
    // The pointer is kept and the vector is filled by the later SetResponseList, so it must be
    // registered first and outlive that call.
    request.SetResponseListOutput(&output);
    NimbraResponse item;
    item.value["a"] = 1;
    item.messageType = 9;
    request.SetResponseList({item, item});
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[1].messageType, 9);
    ASSERT_EQ(request.GetResponseAsString(&text), 0);
    Json::Value parsed;
    Json::Reader().parse(text, parsed);
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["a"].asInt(), 1);

    int64_t value = 0;
    EXPECT_EQ(request.GetResponseValue(&value), -300);
    request.SetResponseString("words");
    // A text response is not converted to a number; the getter answers only for the kind that was
    // set last.
    EXPECT_EQ(request.GetResponseValue(&value), -300);
    std::vector<NimbraResponse> list;
    EXPECT_EQ(request.GetResponseList(&list), -300);
    // Setting a value replaces the text response, so the text getter below fails and leaves its
    // output alone.
    request.SetResponseValue(-5);
    EXPECT_EQ(request.GetResponseValue(&value), 0);
    EXPECT_EQ(value, -5);
    text = "kept";
    EXPECT_EQ(request.GetResponseAsString(&text), -300);
    EXPECT_EQ(text, "kept");

    const char bytes[] = {'x', 0, 'y', 0};
    int32_t length = 4;
    request.SetResponseData(bytes, &length);
    ASSERT_EQ(request.GetResponseAsString(&text), 0);
    EXPECT_EQ(text, std::string(bytes, 4));
}

TEST(NimbraRequest, CompletePrefersArgumentCallbackWhateverTheCancel) {
    NimbraRequest request;
    request.SetRequestType(2503);
    int calls = 0;
    int32_t seenStatus = 0;
    int32_t seenType = 0;
    int marker = 0;
    void* seenUser = nullptr;
    request.SetArgumentCallback(
        [&](int32_t type, const std::string& text, int32_t status, void* user) {
            ++calls;
            seenType = type;
            seenStatus = status;
            seenUser = user;
            EXPECT_EQ(text, "");
        },
        &marker);
    EXPECT_TRUE(request.IsAsync());
    request.Cancel();
    EXPECT_EQ(request.Complete(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenType, 2503);
    // No response code was set here, so 606 can come only from the cancel; the initial code is
    // -1000.
    EXPECT_EQ(seenStatus, 606);
    EXPECT_EQ(seenUser, &marker);
    // The argument path does not consume the cancel flag.
    EXPECT_TRUE(request.IsCanceled());
}

TEST(NimbraRequest, CompleteReportsCancelAndMissingCallback) {
    // The cancel line is written at verbose level, so the level must be raised before the output
    // is captured.
    NimbraLog::SetLevel(5);
    NimbraRequest bare;
    bare.Cancel();
    testing::internal::CaptureStdout();
    EXPECT_EQ(bare.Complete(), -301);
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string id = std::to_string(bare.GetRequestId());
    EXPECT_NE(log.find("[NIMBRA_VERBOSE] Request [" + id + "] was canceled \n\n"),
              std::string::npos);
    EXPECT_NE(log.find("Request [" + id + "] had no callback"), std::string::npos);
    // Unlike the argument callback path, this one clears the flag, even though no callback was
    // there to be told.
    EXPECT_FALSE(bare.IsCanceled());

    NimbraRequest request;
    int32_t seen = 0;
    int64_t seenId = 0;
    request.SetRunAsynchronous(
        [&](NimbraRequest copy) {
            seen = copy.GetResponseCode();
            seenId = copy.GetRequestId();
        },
        nullptr, false);
    // With success stored first, the 606 seen in the callback shows that a cancel overrides the
    // response code.
    request.SetResponseCode(0);
    request.Cancel();
    testing::internal::CaptureStdout();
    EXPECT_EQ(request.Complete(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, 606);
    EXPECT_EQ(seenId, request.GetRequestId());
    NimbraLog::SetLevel(0);
}

TEST(NimbraRequest, CopiesKeepTheirOwnCallables) {
    NimbraRequest request;
    int first = 0;
    request.SetRunAsynchronous([&](NimbraRequest) { ++first; }, nullptr, false);
    NimbraRequest copy(request);
    int second = 0;
    // Parameters and responses are shared between copies but callbacks are not: setting one here
    // must leave the callback of request in place.
    copy.SetRunAsynchronous([&](NimbraRequest) { ++second; }, nullptr, false);
    request.Complete();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NimbraRequestTypes, BlocksMapToServiceGroups) {
    const struct {
        int32_t type;
        int32_t base;
        // Group 0 is ambiguous: 504 belongs to it, and types outside the blocks get it too. Only a
        // base of -1 tells them apart.
        int32_t group;
    } cases[] = {
        {0, -1, 0},       {499, -1, 0},     {504, 500, 0},        {1001, 1000, 1},
        {1032, 1000, 1},  {1501, 1500, 3},  {2001, 2000, 4},      {2501, 2500, 10},
        {3001, 3000, 11}, {3501, 3500, 2},  {4001, 4000, 5},      {4501, 4500, 6},
        {5001, 5000, 8},  {5501, 5500, 7},  {6001, 6000, 9},      {6501, 6500, 12},
        {7001, 7000, 13}, {7501, 7500, 14}, {8001, 8000, 15},     {8503, 8500, 16},
        {9004, 9000, 17}, {9499, 9000, 17}, {9500, -1, 0},        {10000, -1, 0},
        {-499, -1, 0},    {-500, -1, 0},    {-2000000000, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The base is the type rounded down to a multiple of 500, so 9499 gives 9000, while 9500
        // lies past the last block and gives -1. Groups do not follow block order: 1501 is in
        // group 3, 3501 in group 2.
        EXPECT_EQ(RequestTypeBase(c.type), c.base);
        EXPECT_EQ(ServiceGroupOfType(c.type), c.group);
    }
    EXPECT_EQ(GetServiceThreadLimit(), 1);
}

TEST(NimbraAsyncRequest, StartsEmpty) {
    int marker = 0;
    NimbraAsyncRequest call(2501, nullptr, &marker);
    EXPECT_EQ(call.requestType, 2501);
    EXPECT_EQ(call.userData, &marker);
    EXPECT_TRUE(call.params.isNull());
    EXPECT_TRUE(call.extra.isNull());
    EXPECT_EQ(call.output1, nullptr);
    EXPECT_FALSE(call.task);
}

}  // namespace
