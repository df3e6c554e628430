// The Graph API's answers as every parser reads them: any bytes that parse
// as JSON end the request as answered or as failed with its text, a failed
// request carries no partial results, and nothing crashes. Pictures are not
// fetched (the users' parser is run without them; the own picture and cover
// parsers only with answers that name no fetchable URL). The same bytes,
// cut into keys and values, go through the client's query utility, whose
// text must decode back to the dictionary with its keys in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "KQSocialLib/FacebookGApiHandler.h"
#include "kqwebtools/json.h"
#include "platform/social/facebook_client.h"

namespace {

using Parser = void (*)(const Json::Value&, sociallib::SNSRequestState*);

// Looks at the raw input rather than the parsed values, so "http" in a key or an unrelated field
// also keeps the picture and cover parsers from running.
bool NamesAUrl(const std::string& text) {
    return text.find("http") != std::string::npos;
}

// Undoes percent escapes: "a%41" gives "aA". A '%' with fewer than two characters after it is
// copied as it stands, and '+' stays '+', so a blank written as '+' would fail the comparison in
// CheckQuery.
std::string QueryDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // std::stoi throws when the two characters do not begin with a hex digit; nothing here
            // catches it, so a malformed escape ends the run just as a mismatch does.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the dictionary from lines of key, tab, value, then takes the query apart again. The input
// "b\t2\na\t1" becomes {a: 1, b: 2}, for which "a=1&b=2" passes and "b=2&a=1" aborts.
void CheckQuery(const std::string& text) {
    std::map<std::string, std::string> dictionary;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t tab = line.find('\t');
        // Without a tab the whole line is the key and the value is empty. A repeated key keeps its
        // last value, so the query must hold it once.
        dictionary[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
        start = end + 1;
    }
    const std::string query = platform::social::FacebookClient::QueryString(dictionary);
    std::map<std::string, std::string> back;
    std::string lastKey;
    bool first = true;
    size_t at = 0;
    // The bound is <= so that an empty query for a non-empty dictionary, or a trailing '&', still
    // yields an empty pair, which aborts for lack of '='.
    while (!dictionary.empty() && at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            std::abort();
        const std::string key = QueryDecode(pair.substr(0, equals));
        // Keys are compared decoded and strictly, so a duplicate aborts too. The first pair is
        // exempt because an empty key is valid and would not be greater than the initial empty
        // lastKey.
        if (!first && !(lastKey < key))
            std::abort();
        back[key] = QueryDecode(pair.substr(equals + 1));
        lastKey = key;
        first = false;
        at = end + 1;
    }
    if (back != dictionary)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using sociallib::FacebookGApiHandler;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Runs before the JSON parse, so input that is not JSON still tests the query text.
    if (size <= 4096)
        CheckQuery(text);
    Json::Value answer;
    if (kqwebtools::ParseJson(reinterpret_cast<const char*>(data), size, answer) != 0)
        return 0;
    // Each parser listed here must end the request itself, since the loop below aborts on one left
    // running.
    const Parser parsers[] = {
        &FacebookGApiHandler::parseFriendsIdResponse,
        &FacebookGApiHandler::parseFriendsDataResponse,
        &FacebookGApiHandler::parseSpecificFriendsDataResponse,
        &FacebookGApiHandler::parseSpecificFriendsNameResponse,
        &FacebookGApiHandler::parseNameResponse,
        &FacebookGApiHandler::parseFriendLikesResponse,
        &FacebookGApiHandler::parseGetAchievementsResponse,
        &FacebookGApiHandler::parseGetScoreResponse,
        &FacebookGApiHandler::parseAppDetailsResponse,
        &FacebookGApiHandler::parseLocaleResponse,
        &FacebookGApiHandler::parseSetScoreResponse,
    };
    for (Parser parser : parsers) {
        // A fresh request for each parser keeps one parser's results from being taken for
        // another's leftovers.
        sociallib::SNSRequestState request(
            sociallib::CLIENT_SNS_FACEBOOK, nullptr, sociallib::SNS_REQUEST_TYPE_FRIENDS,
            sociallib::SNS_RESPONSE_NONE, sociallib::SNS_REQUEST_STATE_RUNNING);
        parser(answer, &request);
        if (request.m_state == sociallib::SNS_REQUEST_STATE_ERROR) {
            if (request.m_resultString != sociallib::kFacebookParseError ||
                !request.m_stringList.empty() || !request.m_stringMap.empty() ||
                !request.m_userData.empty() || !request.m_likes.empty() ||
                !request.m_achievements.empty() || !request.m_leaderboardRows.empty())
                std::abort();
        } else if (request.m_state != sociallib::SNS_REQUEST_STATE_DONE) {
            std::abort();
        }
    }
    if (!NamesAUrl(text)) {
        for (Parser parser : {&FacebookGApiHandler::parsePictureResponse,
                              &FacebookGApiHandler::parseCoverImageResponse}) {
            // Only crashes count for these two parsers; the state they leave is not checked.
            sociallib::SNSRequestState request(
                sociallib::CLIENT_SNS_FACEBOOK, nullptr, sociallib::SNS_REQUEST_TYPE_AVATAR,
                sociallib::SNS_RESPONSE_NONE, sociallib::SNS_REQUEST_STATE_RUNNING);
            parser(answer, &request);
        }
    }
    sociallib::SNSRequestState dialog(
        sociallib::CLIENT_SNS_FACEBOOK, nullptr, sociallib::SNS_REQUEST_TYPE_GAME_REQUEST,
        sociallib::SNS_RESPONSE_NONE, sociallib::SNS_REQUEST_STATE_RUNNING);
    FacebookGApiHandler::parseGameRequestResponse(answer, &dialog);
    if (dialog.m_state != sociallib::SNS_REQUEST_STATE_RUNNING)
        std::abort();
    return 0;
}
