/*
 * Carries one request: its parameters as a byte stream, then its results and state. The writers
 * append a tag and a value for each parameter; the backend calls rewindAndReadInt and reads
 * everything back in the same order, since one position serves both directions. Results come in
 * through setError, setPermissionError or takeResultsOf.
 */
#include "KQSocialLib/SNSRequestState.h"

#include <atomic>
#include <cstring>

namespace sociallib {

namespace {

// Shared by every network, never reset; atomic because backends may make
// requests from their own threads.
std::atomic<int32_t> gNextRequestId{0};

// Written before each value. The typed readers do not skip it, so the tag must first be taken with
// readInt.
enum ParamTag : int32_t { kTagText = 1, kTagTextList = 2, kTagInt = 3, kTagBool = 6 };

// Lowest byte first on every platform: 300 in 4 bytes is 2c 01 00 00. The width must not exceed 8.
void WriteLittle(CDynamicMemoryStream& stream, uint64_t value, uint32_t width) {
    uint8_t raw[8];
    for (uint32_t i = 0; i < width; ++i)
        raw[i] = static_cast<uint8_t>(value >> (8 * i));
    stream.write(raw, width);
}

uint64_t ReadLittle(CDynamicMemoryStream& stream, uint32_t width) {
    uint8_t raw[8] = {};
    // Bytes that are not there read as zero: the value starts zeroed.
    if (stream.read(raw, width) != width)
        return 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(raw[i]) << (8 * i);
    return value;
}

}  // namespace

SNSRequestState::SNSRequestState(int32_t network, SNSRequestHandler handler, int32_t requestType,
                                 int32_t responseKind, int32_t state)
    : m_requestId(gNextRequestId.fetch_add(1)),
      m_state(state),
      m_requestType(requestType),
      m_responseKind(responseKind),
      m_network(network),
      m_callback(std::move(handler)) {}

// Only a forecast: another thread may take this id before the caller does.
int32_t SNSRequestState::peekNextRequestId() {
    return gNextRequestId.load();
}

void SNSRequestState::writeParamCount(int32_t count) {
    WriteLittle(m_parameters, static_cast<uint32_t>(count), 4);
}

void SNSRequestState::writeStringParam(const std::string& text) {
    WriteLittle(m_parameters, kTagText, 4);
    m_parameters.writeString(text);
}

void SNSRequestState::writeStringListParam(const std::vector<std::string>& list) {
    // Layout is the tag, an 8-byte count and then each text with its own 2-byte length.
    WriteLittle(m_parameters, kTagTextList, 4);
    WriteLittle(m_parameters, list.size(), 8);
    for (const std::string& text : list)
        m_parameters.writeString(text);
}

void SNSRequestState::writeIntParam(int32_t value) {
    WriteLittle(m_parameters, kTagInt, 4);
    WriteLittle(m_parameters, static_cast<uint32_t>(value), 4);
}

void SNSRequestState::writeBoolParam(bool value) {
    WriteLittle(m_parameters, kTagBool, 4);
    WriteLittle(m_parameters, value ? 1 : 0, 1);
}

// Returns the parameter count when writeParamCount was the first write.
int32_t SNSRequestState::rewindAndReadInt() {
    m_parameters.seek(0, 0);
    return readInt();
}

int32_t SNSRequestState::readInt() {
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittle(m_parameters, 4)));
}

std::string SNSRequestState::readString() {
    std::string text;
    m_parameters.readString(text);
    return text;
}

std::vector<std::string> SNSRequestState::readStringList() {
    const uint64_t count = ReadLittle(m_parameters, 8);
    const uint64_t remaining = m_parameters.getLength() > m_parameters.getPosition()
                                   ? m_parameters.getLength() - m_parameters.getPosition()
                                   : 0;
    std::vector<std::string> list;
    // Every text takes at least its two length bytes: a larger count is
    // garbage, and trusting it would reserve without bound.
    if (count > remaining / 2)
        return list;
    list.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        list.push_back(readString());
    return list;
}

bool SNSRequestState::readBool() {
    return (ReadLittle(m_parameters, 1) & 1) != 0;
}

double SNSRequestState::readDouble() {
    const uint64_t bits = ReadLittle(m_parameters, 8);
    double value;
    // Copies the bit pattern; converting the integer would change the value.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The kind becomes text so that the message is what the result holds.
void SNSRequestState::setError(const std::string& message) {
    m_resultString = message;
    m_responseKind = SNS_RESPONSE_TEXT;
    m_state = SNS_REQUEST_STATE_ERROR;
}

// Copies results and state only; this request keeps its own id, type, network, handler and
// parameters.
void SNSRequestState::takeResultsOf(const SNSRequestState& parsed) {
    m_resultString = parsed.m_resultString;
    m_responseKind = parsed.m_responseKind;
    m_errorCode = parsed.m_errorCode;
    m_stringList = parsed.m_stringList;
    m_stringMap = parsed.m_stringMap;
    m_userData = parsed.m_userData;
    m_likes = parsed.m_likes;
    m_achievements = parsed.m_achievements;
    m_leaderboardRows = parsed.m_leaderboardRows;
    m_resultStream = parsed.m_resultStream;
    m_state = parsed.m_state;
}

void SNSRequestState::setPermissionError(int32_t status, const std::string& message) {
    m_permissionStatus = status;
    m_resultString = message;
    m_responseKind = SNS_RESPONSE_MISSING_PERMISSION;
    m_state = SNS_REQUEST_STATE_ERROR;
}

}  // namespace sociallib
