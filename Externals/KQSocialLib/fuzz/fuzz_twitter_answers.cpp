// Twitter's answers as the requests read them (a page of followed ids, the
// user lookup into records and into names): any bytes end the request as
// answered or failed with a text (a failed call too, whatever its error
// says), or ask for a next page, and never crash.
// Avatars are not fetched (the records are asked without pictures).
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "KQSocialLib/TwitterSNSWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sociallib;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SNSRequestState page(CLIENT_SNS_TWITTER, nullptr, SNS_REQUEST_TYPE_FRIENDS, SNS_RESPONSE_NONE,
                         SNS_REQUEST_STATE_RUNNING);
    std::set<std::string> seen;
    std::string next;
    const bool more = TwitterSNSWrapper::HandleFriendsPage(page, text, std::nullopt, seen, next);
    if (more ? (next.empty() || page.m_state != SNS_REQUEST_STATE_RUNNING)
             : page.m_state == SNS_REQUEST_STATE_RUNNING)
        std::abort();
    if (page.m_state == SNS_REQUEST_STATE_ERROR && page.m_resultString.empty())
        std::abort();
    // A failed call whose error text is the input's first bytes (often
    // none) still ends with a reason.
    SNSRequestState failed(CLIENT_SNS_TWITTER, nullptr, SNS_REQUEST_TYPE_FRIENDS, SNS_RESPONSE_NONE,
                           SNS_REQUEST_STATE_RUNNING);
    std::set<std::string> none;
    TwitterSNSWrapper::HandleFriendsPage(
        failed, std::nullopt,
        platform::social::TwitterError{static_cast<int64_t>(size), text.substr(0, size % 3)}, none,
        next);
    if (failed.m_state != SNS_REQUEST_STATE_ERROR || failed.m_resultString.empty())
        std::abort();
    for (bool names : {false, true}) {
        SNSRequestState lookup(CLIENT_SNS_TWITTER, nullptr,
                               names ? SNS_REQUEST_TYPE_USER_NAMES : SNS_REQUEST_TYPE_USER_DATA,
                               SNS_RESPONSE_NONE, SNS_REQUEST_STATE_RUNNING);
        lookup.writeParamCount(2);
        lookup.writeStringListParam({"1", "2"});
        lookup.writeIntParam(static_cast<int32_t>(size % 5));
        TwitterSNSWrapper::HandleLookup(lookup, text, std::nullopt, names);
        if (lookup.m_state == SNS_REQUEST_STATE_RUNNING ||
            (lookup.m_state == SNS_REQUEST_STATE_ERROR && lookup.m_resultString.empty()))
            std::abort();
    }
    TwitterSNSWrapper::avatarUrlFromJsonUrl(text, static_cast<int32_t>(size % 4));
    return 0;
}
