#include <map>

#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

void LoginLog(const char* text) {
    SocialLibLog(0, 3, "%s", text);
}

std::string LoginCut(std::string text, size_t cap) {
    if (text.size() > cap)
        text.resize(cap);
    return text;
}

bool LoginHoldsBar(const std::string& text) {
    return text.find('|') != std::string::npos;
}

bool LoginHoldsBar(const char* text) {
    return text != nullptr && LoginHoldsBar(std::string(text));
}

}  // namespace

KQWTLogin::KQWTLogin() {
    LoadConfig();
}

KQWTLogin::~KQWTLogin() = default;

const std::string& KQWTLogin::GetPushText(int index) const {
    static const std::string kEmpty;
    switch (index) {
    case 0: return m_push0;
    case 2: return m_push2;
    case 4: return m_push4;
    case 5: return m_push5;
    case 6: return m_push6;
    default: return kEmpty;
    }
}

bool KQWTLogin::SendLogin(const std::string& user, const std::string& password,
                          const std::string& mac, int o, const std::string& d,
                          const std::string& l, bool kqlive, const std::string& sid) {
    if (user.empty()) {
        ReportError(15, 46);
        return false;
    }
    if (password.empty()) {
        ReportError(15, 47);
        return false;
    }
    // A value holding the separator would change what the server reads.
    if (LoginHoldsBar(user) || LoginHoldsBar(password) || LoginHoldsBar(mac) || LoginHoldsBar(d) || LoginHoldsBar(l) ||
        LoginHoldsBar(sid)) {
        ReportError(15, -100);
        return false;
    }
    std::string text = Head(15) + "u|" + user + "|p|" + password + "|";
    if (o > 0)
        text += "o|" + std::to_string(o) + "|";
    if (!d.empty())
        text += "d|" + d + "|";
    text += "un|1|n|1|";
    if (!l.empty()) {
        text += "l|" + l + "|";
        m_language = l;
    }
    if (m_t > 0)
        text += "t|" + std::to_string(m_t) + "|";
    if (!mac.empty())
        text += "mac|" + mac + "|";
    text += std::string("kqlive|") + (kqlive ? "1" : "0") + "|";
    const std::string version = KQWTConfigStore::GameVersion();
    if (!version.empty())
        text += "ver|" + version + "|";
    if (!sid.empty())
        text += "sid|" + sid + "|";
    return SendByGet(15, this, text);
}

bool KQWTLogin::sendRegister(const char* user, const char* password, const char* email,
                             const char* c, bool ef, const char* mac, bool o, const char* d,
                             bool kqlive) {
    if (user == nullptr || password == nullptr || email == nullptr || c == nullptr ||
        LoginHoldsBar(user) || LoginHoldsBar(password) || LoginHoldsBar(email) || LoginHoldsBar(c) ||
        LoginHoldsBar(mac) || LoginHoldsBar(d)) {
        ReportError(11, -100);
        return false;
    }
    std::string text = Head(11) + "u|" + user + "|p|" + password + "|e|" + email + "|c|" + c + "|";
    text += std::string("ef|") + (ef ? "1" : "0") + "|o|" + (o ? "1" : "0") + "|";
    if (d != nullptr)
        text += std::string("d|") + d + "|";
    if (mac != nullptr)
        text += std::string("mac|") + mac + "|";
    const std::string version = KQWTConfigStore::GameVersion();
    if (!version.empty())
        text += "ver|" + version + "|";
    text += std::string("kqlive|") + (kqlive ? "1" : "0") + "|";
    return SendByGet(11, this, text);
}

bool KQWTLogin::SendKeepAlive() {
    const std::string text = HeadWithUser(16);
    // Stamped before sending: a refused keep-alive waits its 90 s again.
    m_lastExchange = SocialLibGetTimeMs();
    // A keep-alive that meets another request in flight waits for the next
    // one: refused by the transport it would fail whatever request is
    // current.
    if (KQWTManager::GetInstance()->IsBusy())
        return false;
    LoginLog("SendKeepAlive");
    return SendByGet(16, this, text);
}

bool KQWTLogin::SendGetAPNSInfo(int t) {
    const std::string text = HeadWithUser(83) + "t|" + std::to_string(t) + "|";
    LoginLog("KQWTLogin::SendGetAPNSInfo");
    return SendByGet(83, this, text);
}

bool KQWTLogin::SendLogout() {
    if (KQWTManager::GetInstance()->IsBusy() && !m_logoutPostponed) {
        LoginLog("KQWTLogin::SendLogout(): logout cannot be invoked right now so it's postponed");
        m_logoutPostponed = true;
        return false;
    }
    m_logoutPostponed = false;
    m_loggedIn = false;
    const std::string text = HeadWithUser(17);
    LoginLog("[Logout] before String2Blob");
    return SendByGet(17, this, text);
}

bool KQWTLogin::IsKeepAliveDue() const {
    if (!m_loggedIn)
        return false;
    return SocialLibGetTimeMs() - m_lastExchange > kKeepAliveMs;
}

bool KQWTLogin::Update() {
    return IsKeepAliveDue() ? SendKeepAlive() : false;
}

void KQWTLogin::OnUpdateResponse(int32_t, std::string& answer, bool) {
    int32_t function = 0;
    std::string status;
    if (!ReadFraming("KQWTLogin::OnUpdateResponse() error, null ptr.",
                     "KQWTLogin::OnUpdateResponse() error, cancel request.", answer, function,
                     status))
        return;
    if (function == 16 && m_logoutPostponed) {
        LoginLog("KQWTLogin::OnUpdateResponse(): call postponed SendLogout");
        SendLogout();
    }
    Dispatch(function, status, answer);
}

int32_t KQWTLogin::OnUpdateSuccess(int32_t function, std::string& payload) {
    switch (function) {
    case 15: {
        std::map<std::string, std::string> values;
        for (;;) {
            const std::string key = PopToken(payload);
            if (key.empty())
                break;
            const std::string value = PopToken(payload);
            if (!value.empty())
                values.emplace(key, value);
        }
        auto user = values.find("u");
        if (user == values.end()) {
            ReportError(15, 40);
            return 1;
        }
        SetUserName(user->second.c_str());
        auto t = values.find("t");
        if (t == values.end()) {
            ReportError(15, 40);
            return 1;
        }
        m_t = static_cast<int64_t>(KQWTInt(t->second));
        if (auto it = values.find("un"); it != values.end())
            m_un = it->second;
        if (auto it = values.find("n"); it != values.end())
            m_n = it->second;
        if (auto it = values.find("gct"); it != values.end())
            m_gct = it->second;
        if (auto it = values.find("tk"); it != values.end())
            m_tk = it->second;
        if (auto it = values.find("tke"); it != values.end())
            m_tokenLifetime = static_cast<int32_t>(static_cast<int64_t>(KQWTInt(it->second)) * 60);
        if (auto it = values.find("sid"); it != values.end())
            m_sid = LoginCut(it->second, 127);
        m_loggedIn = true;
        m_lastExchange = SocialLibGetTimeMs();
        ReportSuccess(15, payload.c_str(), static_cast<int32_t>(payload.size()));
        return 1;
    }
    case 16:
        PopToken(payload);
        m_t = static_cast<int64_t>(PopTokenInt(payload));
        ReportSuccess(16, payload.c_str(), static_cast<int32_t>(payload.size()));
        return 1;
    case 17:
        m_loggedIn = false;
        ReportSuccess(17, payload.c_str(), static_cast<int32_t>(payload.size()));
        return 1;
    case 83: {
        if (!payload.empty()) {
            const std::vector<std::string> fields = SplitKQWTFields(payload, '|');
            m_push0 = KQWTField(fields, 0, 31);
            m_push1 = KQWTInt(KQWTField(fields, 1, 255));
            m_push2 = KQWTField(fields, 2, 31);
            m_push3 = KQWTInt(KQWTField(fields, 3, 255));
            m_push4 = KQWTField(fields, 4, 255);
            m_push5 = KQWTField(fields, 5, 255);
            m_push6 = KQWTField(fields, 6, 255);
        }
        ReportSuccess(83, payload.c_str(), static_cast<int32_t>(payload.size()));
        return 1;
    }
    default:
        ReportSuccess(function, payload.c_str(), static_cast<int32_t>(payload.size()));
        return 1;
    }
}

int32_t KQWTLogin::OnUpdateError(int32_t function, std::string& payload) {
    const int32_t code = PopTokenInt(payload);
    if (function == 11 && code == 48 && PopTokenIs(payload, "u"))
        m_suggestedName = LoginCut(PopToken(payload), 17);
    if (function == 15 && code == 206) {
        m_loginError1 = LoginCut(PopToken(payload), 49);
        m_loginError2 = LoginCut(PopToken(payload), 49);
    }
    ReportError(function, code);
    return 1;
}

}  // namespace sociallib
