// The service frame's own pieces: the parameter columns and the record
// texts.
#include <gtest/gtest.h>

#include "Nimbra/AliasCode.h"
#include "Nimbra/NimbraServiceFrame.h"
#include "Nimbra/NimbraVardo.h"

namespace {

TEST(ServiceFrameColumns, ParametersKeepTheirOrderTypesAndDefaults) {
    const std::vector<OperationParam> params = ParseOperationParams(
        "accountType:i scope:s for_username:s? for_credential_type:i?=20 "
        "width:u?=0 ratio:r? flag:b?=true list:a body:o?");
    ASSERT_EQ(params.size(), 9u);
    const struct {
        const char* key;
        int32_t type;
        bool required;
        Json::Value fallback;
    } expected[] = {
        {"accountType", kNimbraJsonInt, true, Json::Value()},
        {"scope", kNimbraJsonString, true, Json::Value()},
        {"for_username", kNimbraJsonString, false, Json::Value()},
        {"for_credential_type", kNimbraJsonInt, false, Json::Value(20)},
        {"width", kNimbraJsonUInt, false, Json::Value(Json::UInt(0))},
        {"ratio", kNimbraJsonReal, false, Json::Value()},
        {"flag", kNimbraJsonBool, false, Json::Value(true)},
        {"list", kNimbraJsonArray, true, Json::Value()},
        {"body", kNimbraJsonObject, false, Json::Value()},
    };
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(params[i].key, expected[i].key);
        EXPECT_EQ(params[i].jsonType, expected[i].type);
        EXPECT_EQ(params[i].required, expected[i].required);
        EXPECT_EQ(params[i].fallback, expected[i].fallback);
        EXPECT_EQ(params[i].fallback.type(), expected[i].fallback.type());
    }
    // An empty default is an empty text, not an absent one.
    const std::vector<OperationParam> nonce = ParseOperationParams("nonce:s?=");
    ASSERT_EQ(nonce.size(), 1u);
    EXPECT_TRUE(nonce[0].fallback.isString());
}

TEST(ServiceFrameRecords, TextsTakeTheirArgumentsInPlace) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {"Login failed : status = {} ", {"-21"}, "Login failed : status = -21 "},
        {"CancelRequest failed:  {} ", {"811"}, "CancelRequest failed:  811 "},
        {"{} and {}", {"a", "b"}, "a and b"},
        // Numbered places do not move the count of the plain ones.
        {"{1} {} {0} {}", {"a", "b"}, "b a a b"},
        {"User's data is : {0} {1} {2} {3} {4} ",
         {"alice", "alice@example.com", "", "en", "0"},
         "User's data is : alice alice@example.com  en 0 "},
        // "{{" writes both braces and opens no place.
        {"{{ {}", {"x"}, "{{ x"},
        {"NIMBRA instance expired", {}, "NIMBRA instance expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatRecordText(c.text, c.arguments), c.expected);
    }
}

TEST(ServiceFrameAliasCode, EachStepWrapsTheAlphanumericEnds) {
    const struct {
        const char* text;
        int32_t count;
        const char* expected;
    } cases[] = {
        {"abc", 0, "abc"}, {"z", 1, "a"}, {"Z", 1, "A"},         {"9", 1, "0"},
        {"y", 3, "b"},     {"8", 3, "1"}, {"xyz-9", 3, "abc02"}, {"Zz9", 3, "Cc2"},
        {"a b", 1, "b!c"}, {"", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nimbra::ShiftAlphanumeric(c.text, c.count), c.expected);
    }
}

}  // namespace

namespace {

// The alias answer is read strictly: anything but an object is -24, and so is
// a text nested past the readers' depth, which the JSON library would
// otherwise meet by throwing out of a program that has no exceptions.
TEST(ServiceFrameAliasCode, AnswersThatAreNoObjectOrNestTooDeepAreRefused) {
    std::string code = "stale";
    EXPECT_EQ(Nimbra_Vardo::ShiftedAliasCodeOf("{\"alias\": \"zy9Z7\"}", &code), 0);
    EXPECT_EQ(code, "cb2C0");
    const std::string refused[] = {"", "[1]", "{\"alias\": 7", std::string(5000, '['),
                                   "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}"};
    for (const std::string& answer : refused) {
        SCOPED_TRACE(answer.substr(0, 20));
        EXPECT_EQ(Nimbra_Vardo::ShiftedAliasCodeOf(answer, &code), -24);
        EXPECT_TRUE(code.empty());
    }
}

}  // namespace
