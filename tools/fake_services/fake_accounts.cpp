#include "fake_accounts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <mutex>
#include <vector>

namespace fake_services {

struct FakeAccounts::State {
    std::mutex mutex;
    std::string lobbyKey;
    std::map<std::string, std::string> passwords;  // credential text -> password
    std::set<std::string> refused;
    std::set<std::string> accessTokens;
    std::map<std::string, std::string> refreshTokens;  // refresh -> credential text
    int issued = 0;
};

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(' ', start);
        const std::string word =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty())
            out.insert(word);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void Fail(Route& route, int status, const char* error) {
    route.status = status;
    route.contentType = "application/json";
    route.body = std::string("{\"error\": \"") + error + "\"}";
}

// A new token pair for the user and the scopes granted of those asked for.
void Issue(FakeAccounts::State& state, const std::string& user, const std::string& scopes,
           Route& route) {
    std::string granted;
    for (const std::string& scope : Words(scopes)) {
        if (state.refused.count(scope) != 0)
            continue;
        granted += (granted.empty() ? "" : " ") + scope;
    }
    const std::string number = std::to_string(++state.issued);
    const std::string access = "at-" + number;
    const std::string refresh = "rt-" + number;
    state.accessTokens.insert(access);
    state.refreshTokens[refresh] = user;
    route.status = 200;
    route.contentType = "application/json";
    route.body = "{\"access_token\": " + Quoted(access) +
                 ", \"token_type\": \"bearer\", \"refresh_token\": " + Quoted(refresh) +
                 ", \"scope\": " + Quoted(granted) + "}";
}

}  // namespace

std::string FormField(const std::string& form, const std::string& name) {
    size_t start = 0;
    while (start <= form.size()) {
        const size_t end = form.find('&', start);
        const std::string pair =
            form.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t equals = pair.find('=');
        if (Decoded(pair.substr(0, equals)) == name)
            return equals == std::string::npos ? std::string() : Decoded(pair.substr(equals + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::string();
}

FakeAccounts::FakeAccounts(FakeHttpsServer& server, std::string lobbyKey)
    : server_(server), state_(std::make_shared<State>()) {
    state_->lobbyKey = std::move(lobbyKey);
    Install();
}

FakeAccounts::~FakeAccounts() = default;

void FakeAccounts::AddUser(const std::string& credential, const std::string& password) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->passwords[credential] = password;
    }
    std::weak_ptr<State> weak = state_;
    Route route;
    route.method = "GET";
    route.path = "/" + credential + "/authenticate";
    route.handler = [weak, credential](const RecordedRequest& request, Route& answer) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return Fail(answer, 500, "gone");
        std::lock_guard<std::mutex> lock(state->mutex);
        if (FormField(request.query, "password") != state->passwords[credential])
            return Fail(answer, 401, "invalid_password");
        answer.status = 200;
        answer.body = "";
    };
    server_.AddRoute(route);
}

void FakeAccounts::RefuseScope(const std::string& scope) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->refused.insert(scope);
}

void FakeAccounts::Install() {
    std::weak_ptr<State> weak = state_;
    Route authorize;
    authorize.method = "POST";
    authorize.path = "/authorize";
    authorize.handler = [weak](const RecordedRequest& request, Route& answer) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return Fail(answer, 500, "gone");
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string grant = FormField(request.body, "grant_type");
        const std::string scope = FormField(request.body, "scope");
        if (grant == "refresh_token") {
            auto found = state->refreshTokens.find(FormField(request.body, "refresh_token"));
            if (found == state->refreshTokens.end())
                return Fail(answer, 400, "invalid_grant");
            return Issue(*state, found->second, scope, answer);
        }
        if (grant != "password")
            return Fail(answer, 400, "unsupported_grant_type");
        const std::string user = FormField(request.body, "username");
        auto found = state->passwords.find(user);
        const bool device = user.rfind("iphone:", 0) == 0;
        if (!device && (found == state->passwords.end() ||
                        found->second != FormField(request.body, "password")))
            return Fail(answer, 401, "invalid_grant");
        Issue(*state, user, scope, answer);
    };
    server_.AddRoute(authorize);

    Route encrypt;
    encrypt.method = "POST";
    encrypt.path = "/encrypt_token";
    encrypt.handler = [weak](const RecordedRequest& request, Route& answer) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return Fail(answer, 500, "gone");
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::string token = FormField(request.body, "access_token");
        if (state->accessTokens.count(token) == 0)
            return Fail(answer, 401, "invalid_token");
        answer.status = 200;
        answer.body = Encrypted(state->lobbyKey, token, FormField(request.body, "nonce"));
    };
    server_.AddRoute(encrypt);
}

std::string FakeAccounts::Encrypted(const std::string& key, const std::string& token,
                                    const std::string& nonce) {
    const std::string message = token + nonce;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace fake_services
