#include "platform/social/weibo_client.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <mutex>
#include <thread>

#include "kqwebtools/direct_transfer.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "percent_encoding.h"

namespace platform::social {

namespace {

std::mutex gLock;
std::optional<WeiboAuthorizeRequest> gLastAuthorize;

// As the Twitter and Graph clients: a longer answer fails the transfer.
constexpr size_t kWeiboAnswerCap = 16u << 20;

// Percent-encodes every byte outside the unreserved set.
std::string Escape(const std::string& text) {
    return platform::social_detail::PercentEncodeUnreserved(text);
}

std::string Encode(const std::map<std::string, std::string>& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters) {
        if (!text.empty())
            text += '&';
        text += Escape(key) + "=" + Escape(value);
    }
    return text;
}

// The value of `key` in a query text, percent-decoded; none when absent.
std::optional<std::string> QueryValue(const std::string& query, const std::string& key) {
    size_t start = 0;
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == key) {
            std::string raw = pair.substr(equals + 1);
            std::string value;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

bool WeiboClient::RegisterApp(const std::string& appId) {
    return !appId.empty() && !platform::GetSettingBool("weibo.registerFails", false);
}

void WeiboClient::SendAuthorizeRequest(const WeiboAuthorizeRequest& request) {
    std::lock_guard<std::mutex> lock(gLock);
    gLastAuthorize = request;
}

std::optional<WeiboAuthorizeRequest> WeiboClient::TakeAuthorizeRequest() {
    std::lock_guard<std::mutex> lock(gLock);
    std::optional<WeiboAuthorizeRequest> taken = std::move(gLastAuthorize);
    gLastAuthorize.reset();
    return taken;
}

bool WeiboClient::HandleOpenURL(const std::string& url,
                                const std::function<void(const WeiboAuthorizeAnswer&)>& answer) {
    const std::string prefix = "weibo-stub://auth?";
    if (url.rfind(prefix, 0) != 0)
        return false;
    const std::string query = url.substr(prefix.size());
    WeiboAuthorizeAnswer made;
    made.accessToken = QueryValue(query, "access_token");
    if (made.accessToken && made.accessToken->empty())
        made.accessToken.reset();
    made.userId = QueryValue(query, "uid").value_or("");
    made.state = QueryValue(query, "state").value_or("");
    int64_t seconds = 0;
    for (char c : QueryValue(query, "expires_in").value_or("0")) {
        if (c < '0' || c > '9' || seconds > (INT64_MAX - 9) / 10)
            break;
        seconds = seconds * 10 + (c - '0');
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    made.expirationDate = seconds > INT64_MAX - now ? INT64_MAX : now + seconds;
    if (answer)
        answer(made);
    return true;
}

void WeiboClient::SendRequest(const std::string& path, const std::string& method,
                              const std::map<std::string, std::string>& parameters,
                              std::function<void(const std::string&)> finished,
                              std::function<void(const WeiboError&)> failed) {
    const std::string base = platform::GetSetting("weibo.apiBaseUrl", "https://api.weibo.invalid/");
    const std::string caFile = platform::GetSetting("http.caFile", "");
    std::thread([base, caFile, path, method, parameters, finished, failed] {
        WeiboError error;
        const std::string encoded = Encode(parameters);
        kqwebtools::DirectRequest request;
        request.url = base + (base.empty() || base.back() == '/' ? "" : "/") + path;
        if (method != "POST")
            request.url += "?" + encoded;
        else
            request.body = encoded;
        request.method = method == "POST" ? "POST" : "GET";
        request.caFile = caFile;
        request.maxBodyBytes = kWeiboAnswerCap;
        request.totalTimeoutMs = 10000;
        kqwebtools::DirectResponse response;
        kqwebtools::PerformDirect(request, response);
        const std::string body = std::move(response.body);
        bool ok = false;
        if (response.error != 0) {
            error.code = response.transportCode;
            error.localizedDescription = response.transportText;
        } else if (response.status < 200 || response.status >= 300) {
            error.code = response.status;
            error.localizedDescription = "HTTP status " + std::to_string(response.status);
            error.userInfo["body"] = body;
        } else {
            ok = true;
        }
        RunLoop::Main().Perform([ok, body, error, finished, failed] {
            if (ok) {
                if (finished)
                    finished(body);
            } else if (failed) {
                failed(error);
            }
        });
    }).detach();
}

}  // namespace platform::social
