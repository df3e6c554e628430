/*
 * Checks the byte stream that carries a request's parameters and the small records that travel
 * with the requests. Writers append values to the stream and readers take them back in the same
 * order, so the first test fixes the exact bytes and the next ones cover growth, seeking, copying,
 * over-long texts and damaged input. The last two tests check the starting values of a request
 * state, how an error replaces its result, and the lookups for user fields and printable names. No
 * facade or backend is needed: each test builds its own streams and states.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/MemoryStream.h"
#include "KQSocialLib/SNSRequestState.h"

using namespace sociallib;

namespace {

std::vector<uint8_t> ParamBytes(const SNSRequestState& request) {
    return request.m_parameters.bytes();
}

// The response kind 3 and the state 0 differ from what setError stores, so the test of setError
// sees both change.
SNSRequestState NewState() {
    return SNSRequestState(CLIENT_SNS_TEST, nullptr, SNS_REQUEST_TYPE_USER_DATA, 3, 0);
}

}  // namespace

// The expected bytes are spelled out because both sides must agree on them: a round trip alone
// would still pass if writer and reader changed together. Numbers are stored low byte first, so -2
// becomes fe ff ff ff.
TEST(SocialParamStream, WritersLayBytesOutAsTheBackendsReadThem) {
    struct Case {
        const char* name;
        void (*write)(SNSRequestState&);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"user data a, bc, code 1",
         [](SNSRequestState& r) {
             r.writeParamCount(2);
             r.writeStringListParam({"a", "bc"});
             r.writeIntParam(1);
         },
         {2, 0, 0,   0, 2, 0,   0,   0, 2, 0, 0, 0, 0, 0, 0, 0,
          1, 0, 'a', 2, 0, 'b', 'c', 3, 0, 0, 0, 1, 0, 0, 0}},
        {"leaderboard score",
         [](SNSRequestState& r) {
             r.writeParamCount(4);
             r.writeStringParam("lb");
             r.writeIntParam(-2);
             r.writeBoolParam(true);
             r.writeIntParam(7);
         },
         {4,    0,    0,    0, 1, 0, 0, 0, 2, 0, 'l', 'b', 3, 0, 0, 0, 0xfe,
          0xff, 0xff, 0xff, 6, 0, 0, 0, 1, 3, 0, 0,   0,   7, 0, 0, 0}},
        {"empty text", [](SNSRequestState& r) { r.writeStringParam(""); }, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SNSRequestState request = NewState();
        c.write(request);
        EXPECT_EQ(ParamBytes(request), c.bytes) << c.name;
    }
    SNSRequestState request = NewState();
    cases[0].write(request);
    // The reads show the layout: the parameter count 2, then a kind number before each value, 2
    // for the list and 3 for the integer. A reader that skipped a kind number would take it for
    // the value.
    EXPECT_EQ(request.rewindAndReadInt(), 2);
    EXPECT_EQ(request.readInt(), 2);
    EXPECT_EQ(request.readStringList(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(request.readInt(), 3);
    EXPECT_EQ(request.readInt(), 1);
    // Past the end every reader answers zero or empty.
    EXPECT_EQ(request.readInt(), 0);
    EXPECT_EQ(request.readString(), "");
    EXPECT_FALSE(request.readBool());
    EXPECT_TRUE(request.readStringList().empty());
    EXPECT_EQ(request.readDouble(), 0.0);
    // Read again from the start.
    EXPECT_EQ(request.rewindAndReadInt(), 2);
}

// Capacity grows only when a write does not fit: 4 bytes get room for 8, the next 4 fill it
// exactly without growing, and the 2 after that raise it to 32 while the length is 10.
TEST(SocialParamStream, GrowthSeeksAndCopies) {
    CDynamicMemoryStream stream;
    const uint8_t four[4] = {1, 2, 3, 4};
    stream.write(four, 4);
    EXPECT_EQ(stream.getCapacity(), 8u);
    stream.write(four, 4);
    EXPECT_EQ(stream.getCapacity(), 8u);
    stream.write(four, 2);
    EXPECT_EQ(stream.getCapacity(), 32u);
    EXPECT_EQ(stream.getLength(), 10u);

    uint8_t byte = 0;
    // Mode 1 counts from the end, so nothing is left to read. Mode 0 counts from the start and
    // mode 2 from the current position: 1 - 5 would be -4 and becomes 0.
    stream.seek(1, 0);
    EXPECT_EQ(stream.read(&byte, 1), 0u);
    stream.seek(0, 1);
    stream.seek(2, -5);  // before the start: clamps at 0
    EXPECT_EQ(stream.getPosition(), 0u);
    EXPECT_EQ(stream.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 1);
    stream.seek(7, 3);  // an unknown mode does nothing
    EXPECT_EQ(stream.getPosition(), 1u);

    // A copy reads from its start and has its own buffer.
    CDynamicMemoryStream copy(stream);
    EXPECT_EQ(copy.getPosition(), 0u);
    EXPECT_EQ(copy.bytes(), stream.bytes());
    EXPECT_NE(copy.getBuffer(), stream.getBuffer());

    // A write past the capacity leaves zeros between.
    CDynamicMemoryStream sparse;
    // Seeking past the end is allowed and by itself writes nothing; one byte written at 100 makes
    // the length 101.
    sparse.seek(0, 100);
    sparse.write(four, 1);
    EXPECT_EQ(sparse.getLength(), 101u);
    EXPECT_GE(sparse.getCapacity(), 101u);
    EXPECT_EQ(sparse.bytes()[50], 0);

    // Needing more than 2^31 bytes is refused before any allocation.
    CDynamicMemoryStream huge;
    // The position 2147483647 plus 4 bytes exceeds 2147483648. The write reports 0 and the
    // capacity stays 0.
    huge.seek(0, 0x7fffffff);
    EXPECT_EQ(huge.write(four, 4), 0u);
    EXPECT_EQ(huge.getCapacity(), 0u);

    // A fixed stream writes what fits.
    CMemoryStream fixed(nullptr, 3);
    EXPECT_EQ(fixed.write(four, 4), 3u);
}

TEST(SocialParamStream, TextsAreCutNotWrappedAndEmptyReadsKeepTheText) {
    CDynamicMemoryStream stream;
    // The length field has two bytes, so 65535 is the longest text. Wrapping would have turned
    // 70000 into 4464 and left the rest to be read as the next value.
    stream.writeString(std::string(70000, 'x'));
    EXPECT_EQ(stream.getLength(), 2u + 65535u);
    stream.seek(0, 0);
    std::string text;
    stream.readString(text);
    EXPECT_EQ(text.size(), 65535u);

    CDynamicMemoryStream empty;
    empty.writeString("");
    empty.seek(0, 0);
    std::string kept = "before";
    // Two bytes were consumed, the length field alone, but the target is not cleared. A caller
    // that reuses a string must clear it first if an empty text matters.
    EXPECT_EQ(empty.readString(kept), 2u);
    EXPECT_EQ(kept, "before");

    // A cut-off text reads its missing bytes as zeros.
    CDynamicMemoryStream cut;
    const uint8_t raw[] = {5, 0, 'a', 'b'};
    cut.write(raw, 4);
    cut.seek(0, 0);
    cut.readString(text);
    // The length is given explicitly, as the literal would otherwise end at its first zero byte.
    EXPECT_EQ(text, std::string("ab\0\0\0", 5));
}

TEST(SocialParamStream, ListCountsBeyondTheBytesReadAsEmpty) {
    SNSRequestState request = NewState();
    // An eight-byte count far larger than the data, followed by one valid entry "a". The reader
    // must check the count against the remaining bytes before it reserves or loops; the result is
    // empty and not the one entry that could be read.
    const uint8_t raw[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 1, 0, 'a'};
    request.m_parameters.write(raw, sizeof raw);
    request.m_parameters.seek(0, 0);
    EXPECT_TRUE(request.readStringList().empty());
}

TEST(SocialRecords, RequestStateAndUserData) {
    SNSRequestState first = NewState();
    SNSRequestState second = NewState();
    // Each new state takes the next id, so the two must be built one directly after the other.
    EXPECT_EQ(second.m_requestId, first.m_requestId + 1);
    EXPECT_EQ(first.m_requestedPermission, -1);
    EXPECT_EQ(first.m_permissionStatus, -1);
    EXPECT_EQ(first.m_errorCode, 0);
    EXPECT_EQ(first.m_intResult, 0);
    EXPECT_FALSE(first.m_isDone || first.m_boolValue || first.m_cancelled ||
                 first.m_userInteraction || first.m_playerChanged);
    first.m_resultString = "old";
    // The earlier result text is replaced, not extended.
    first.setError("bad");
    EXPECT_EQ(first.m_state, 4);
    EXPECT_EQ(first.m_responseKind, 1);
    EXPECT_EQ(first.m_resultString, "bad");

    // Only a space ends the first name: a tab does not, and a leading space gives an empty one.
    const struct {
        const char* name;
        const char* first;
    } names[] = {{"Ann Marie Smith", "Ann"},
                 {"Ann", "Ann"},
                 {"", ""},
                 {" Ann", ""},
                 {"Ann\tMarie", "Ann\tMarie"}};
    for (const auto& row : names)
        EXPECT_EQ(SNSUserData({{"name", row.name}}).getFirstName(), row.first) << row.name;
    SNSUserData user({{"id", "u"}});
    // The addresses are compared: a missing field yields a reference to one shared empty text,
    // which outlives the temporary record it was asked of.
    EXPECT_EQ(&user.getField("missing"), &SNSUserData().getField("other"));
    // Passing a stream marks the picture as present, even when it holds no bytes.
    SNSUserData pictured({{"id", "u"}}, CDynamicMemoryStream());
    EXPECT_TRUE(pictured.m_hasPicture);
    EXPECT_EQ(pictured.m_picture.getLength(), 0u);
}

TEST(SocialRecords, PrintableNames) {
    EXPECT_EQ(getRequestTypeName(6), "FRIENDS DATA");
    EXPECT_EQ(getRequestTypeName(0), "Request Queue Empty");
    EXPECT_EQ(getRequestTypeName(72), "GAMER_ID");
    // Numbers without a name, including -1, give an empty text and no error. Note that 0 has a
    // name among the requests but none among the networks.
    for (int32_t blank : {4, 13, 18, 54, 68, 69, 73, -1})
        EXPECT_EQ(getRequestTypeName(blank), "") << blank;
    EXPECT_EQ(getSNSName(4), "CLIENT_SNS_FACEBOOK");
    EXPECT_EQ(getSNSName(11), "CLIENT_SNS_GAME_API");
    for (int32_t blank : {0, 1, 2, 3, 8, 12, 16, -1})
        EXPECT_EQ(getSNSName(blank), "") << blank;
}
