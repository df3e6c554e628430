// The Sina Weibo API's answers as every request type reads them, and the
// log-in's callback URL: any bytes end a request as answered or failed,
// never half-read, and never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KQSocialLib/SNSTypes.h"
#include "KQSocialLib/SinaWeiboSNSWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int32_t type : {sociallib::SNS_REQUEST_TYPE_FRIENDS, sociallib::SNS_REQUEST_TYPE_FRIENDS_DATA,
                         sociallib::SNS_REQUEST_TYPE_USER_DATA, sociallib::SNS_REQUEST_TYPE_NAME,
                         sociallib::SNS_REQUEST_TYPE_BILATERAL_FRIENDS,
                         sociallib::SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG}) {
        sociallib::SNSRequestState request(sociallib::CLIENT_SNS_SINA_WEIBO, nullptr, type,
                                           sociallib::SNS_RESPONSE_NONE,
                                           sociallib::SNS_REQUEST_STATE_RUNNING);
        sociallib::SinaWeiboiOSKQSocialLib::HandleAnswer(request, text);
        if (request.m_state == sociallib::SNS_REQUEST_STATE_ERROR && request.m_resultString.empty())
            std::abort();
    }
    platform::social::WeiboClient::HandleOpenURL("weibo-stub://auth?" + text,
                                                 [](const platform::social::WeiboAuthorizeAnswer&) {});
    return 0;
}
