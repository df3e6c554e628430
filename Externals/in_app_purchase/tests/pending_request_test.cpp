/*
 * Checks the list of requests waiting for an answer: which records Add accepts, which record
 * SetResult fills, and the exact text ToJson writes. A result is itself JSON but is carried as a
 * plain string, so the last test also has Python parse the output twice, once for the list and
 * once for the result inside it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controller/iap_pending_request.h"

namespace {

using iap::PendingRequest;
using iap::PendingRequestList;

// A record needs a service name and a request name, neither null nor empty, and a request id other
// than 0. The second row shows that a zero command id and empty rule and receiver names don't
// matter.
TEST(StorePendingRequest, ValidityIgnoresOwnerFields) {
    const struct {
        PendingRequest record;
        bool valid;
    } cases[] = {
        {{1, "r", "User", "S", "q", 1}, true},  {{0, "", "", "S", "q", 4294967295u}, true},
        {{1, "r", "User", "", "q", 1}, false},  {{1, "r", "User", "S", "", 1}, false},
        {{1, "r", "User", "S", "q", 0}, false}, {{1, "r", "User", nullptr, "q", 1}, false},
    };
    for (const auto& c : cases) {
        PendingRequestList list;
        EXPECT_EQ(c.record.IsValid(), c.valid) << c.record.serviceName << c.record.requestId;
        // A refused record gives -10002 and is not stored.
        EXPECT_EQ(list.Add(c.record), c.valid ? 0 : -10002);
        EXPECT_EQ(list.size(), c.valid ? 1u : 0u);
    }
}

TEST(StorePendingRequest, FirstMatchTakesTheResult) {
    PendingRequestList list;
    ASSERT_EQ(list.Add({7, "r", "User", "IOSBilling", "buy_product", 3}), 0);
    ASSERT_EQ(list.Add({7, "r", "User", "IOSBilling", "buy_product", 3}), 0);
    // Case, another command and another id all miss.
    EXPECT_EQ(list.SetResult(7, "iosbilling", 3, "x"), -10002);
    EXPECT_EQ(list.SetResult(8, "IOSBilling", 3, "x"), -10002);
    EXPECT_EQ(list.SetResult(7, "IOSBilling", 4, "x"), -10002);
    EXPECT_EQ(list.SetResult(7, "IOSBilling", 3, "first"), 0);
    // A record that already has a result still matches, so the second call overwrites the first
    // record and its twin stays empty.
    EXPECT_EQ(list.SetResult(7, "IOSBilling", 3, "second"), 0);
    EXPECT_EQ(list[0].result, "second");
    EXPECT_EQ(list[1].result, "");
    EXPECT_EQ(list.size(), 2u);
}

TEST(StorePendingRequest, WrittenAsCompactArrayInNameOrder) {
    PendingRequestList list;
    EXPECT_EQ(list.ToJson(), "null\n");
    // Both numbers lie above the signed 32-bit range, so writing them as signed values would turn
    // them negative.
    ASSERT_EQ(list.Add({4294967295u, "buy", "User", "IOSBilling", "buy_product", 2147483648u}), 0);
    ASSERT_EQ(list.SetResult(4294967295u, "IOSBilling", 2147483648u,
                             "{\"iap_error\":0,\"iap_error_string\":\"a\\\"b\"}\n"),
              0);
    const std::string text = list.ToJson();
    EXPECT_EQ(text,
              "[{\"commandId\":4294967295,\"receiverName\":\"User\",\"requestId\":2147483648,"
              "\"requestName\":\"buy_product\",\"result\":"
              "\"{\\\"iap_error\\\":0,\\\"iap_error_string\\\":\\\"a\\\\\\\"b\\\"}\\n\","
              "\"ruleName\":\"buy\",\"serviceName\":\"IOSBilling\"}]\n");

    // An independent reader sees the same values, the result as a string.
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder ? folder : "/tmp") + "/iap_requests.json";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    // The text passes through three readers, the C++ literal, the shell's double quotes and
    // Python's own string, which is why the backslashes pile up. A failed assert makes Python exit
    // with a nonzero status, and that is what the test sees.
    const std::string check =
        "python3 -c \"import json,sys; r=json.load(open(sys.argv[1])); "
        "assert r==[{'commandId':4294967295,'receiverName':'User','requestId':2147483648,"
        "'requestName':'buy_product','result':'{\\\"iap_error\\\":0,"
        "\\\"iap_error_string\\\":\\\"a\\\\\\\\\\\"b\\\"}\\\\n','ruleName':'buy',"
        "'serviceName':'IOSBilling'}], r; "
        "assert json.loads(r[0]['result'])=={'iap_error':0,'iap_error_string':'a\\\\\\\"b'}\" " +
        path;
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    std::remove(path.c_str());

    list.Clear();
    EXPECT_EQ(list.ToJson(), "null\n");
}

}  // namespace
