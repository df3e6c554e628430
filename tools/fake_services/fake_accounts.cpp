#include "fake_accounts.h"

#include "Nimbra/AliasCode.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace fake_services {

struct FakeAccounts::State {
    std::mutex mutex;
    std::string lobbyKey;
    std::map<std::string, std::string> passwords;  // credential text -> password
    std::map<std::string, int> accountOf;          // credential text -> account
    std::map<int, std::string> firstOf;            // account -> the credential that made it
    int accounts = 0;
    std::set<std::string> refused;
    std::map<std::string, std::string> accessTokens;   // access -> credential text
    std::map<std::string, std::string> refreshTokens;  // refresh -> credential text
    std::map<int, std::string> devices;                // account -> last device form
    std::vector<std::string> permissions;
    std::map<std::string, std::set<std::string>> scopesOf;  // access -> granted
    std::map<int, std::string> aliases;                     // account -> alias
    std::map<std::string, int> transferCodes;               // code -> account
    std::vector<std::string> rejected;                      // approvals
    int issued = 0;
    std::function<void(const std::string&, const std::string&)> onIssued;

    // A credential on an account of its own, made on first use.
    void Create(const std::string& credential, const std::string& password) {
        passwords[credential] = password;
        if (accountOf.count(credential) == 0) {
            accountOf[credential] = ++accounts;
            firstOf[accounts] = credential;
        }
    }
    // The player a credential signs in as: the first credential of the
    // account it is on now (a linked credential is its account's player).
    std::string PlayerOf(const std::string& credential) const {
        auto account = accountOf.find(credential);
        if (account == accountOf.end())
            return credential;
        auto first = firstOf.find(account->second);
        return first == firstOf.end() ? credential : first->second;
    }
    // The credential the request's token was issued to; "" for none.
    std::string Holder(const RecordedRequest& request) const {
        std::string token = FormField(request.query, "access_token");
        if (token.empty())
            token = FormField(request.body, "access_token");
        auto found = accessTokens.find(token);
        return found == accessTokens.end() ? std::string() : found->second;
    }
    std::vector<std::string> CredentialsOfAccount(int account) const {
        std::vector<std::string> out;
        for (const auto& [credential, owner] : accountOf) {
            if (owner == account)
                out.push_back(credential);
        }
        return out;
    }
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
    state.accessTokens[access] = user;
    state.scopesOf[access] = Words(granted);
    state.refreshTokens[refresh] = user;
    if (state.onIssued)
        state.onIssued(access, state.PlayerOf(user));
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

FakeAccounts::FakeAccounts(FakeHttpsServer& server, std::string lobbyKey, bool signInOnly)
    : server_(server), state_(std::make_shared<State>()), signInOnly_(signInOnly) {
    state_->lobbyKey = std::move(lobbyKey);
    Install();
}

FakeAccounts::~FakeAccounts() = default;

void FakeAccounts::AddUser(const std::string& credential, const std::string& password,
                           const std::string& accountOf) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->Create(credential, password);
    auto owner = state_->accountOf.find(accountOf);
    if (owner != state_->accountOf.end())
        state_->accountOf[credential] = owner->second;
}

std::vector<std::string> FakeAccounts::LinkedTo(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->accountOf.find(credential);
    if (found == state_->accountOf.end())
        return {};
    return state_->CredentialsOfAccount(found->second);
}

bool FakeAccounts::Exists(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->passwords.count(credential) != 0;
}

std::string FakeAccounts::DeviceOf(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->accountOf.find(credential);
    if (found == state_->accountOf.end())
        return {};
    auto device = state_->devices.find(found->second);
    return device == state_->devices.end() ? std::string() : device->second;
}

std::vector<std::string> FakeAccounts::Approvals() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->rejected;
}

std::string FakeAccounts::PasswordOf(const std::string& credential) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->passwords.find(credential);
    return found == state_->passwords.end() ? std::string() : found->second;
}

std::vector<std::string> FakeAccounts::Permissions() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->permissions;
}

void FakeAccounts::RefuseScope(const std::string& scope) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->refused.insert(scope);
}

void FakeAccounts::LearnLink(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const std::string holder = state_->Holder(request);
    const std::string credential = FormField(request.body, "credential");
    auto account = state_->accountOf.find(holder);
    if (holder.empty() || credential.empty() || account == state_->accountOf.end())
        return;
    state_->accountOf[credential] = account->second;
}

void FakeAccounts::OnTokenIssued(
    std::function<void(const std::string& token, const std::string& user)> issued) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->onIssued = std::move(issued);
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
        if (grant == "transfer_code") {
            // A code moves its account once; the device that redeems it
            // signs in as the account's first credential.
            auto code = state->transferCodes.find(FormField(request.body, "transfer_code"));
            if (code == state->transferCodes.end())
                return Fail(answer, 400, "invalid_grant");
            const std::vector<std::string> owners = state->CredentialsOfAccount(code->second);
            state->transferCodes.erase(code);
            if (owners.empty())
                return Fail(answer, 400, "invalid_grant");
            return Issue(*state, owners.front(), scope, answer);
        }
        if (grant != "password")
            return Fail(answer, 400, "unsupported_grant_type");
        const std::string user = FormField(request.body, "username");
        auto found = state->passwords.find(user);
        // A device account is made by its first sign-in; its password is
        // checked from then on.
        const bool device = user.rfind("iphone:", 0) == 0;
        if (device && found == state->passwords.end()) {
            state->Create(user, FormField(request.body, "password"));
            found = state->passwords.find(user);
        }
        if (found == state->passwords.end() || found->second != FormField(request.body, "password"))
            return Fail(answer, 401, "invalid_grant");
        Issue(*state, user, scope, answer);
    };
    server_.AddRoute(authorize);
    if (!signInOnly_)
        InstallAccounts();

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

namespace {

// The credential types' names, as credential texts begin.
const char* const kCredentialTypes[] = {
    "facebook",        "google", "msnlive",   "xboxlive", "steam", "kakao", "tango",
    "kqlive",          "vardo",  "gree",      "twitter",  "game",  "ldap",  "weibo",
    "gamecenter",      "renren", "vkontakte", "ghost",    "letv",  "dev",   "anonymous",
    "googleplaygames", "iphone"};

void Answer(Route& route, const std::string& body) {
    route.status = 200;
    route.contentType = "application/json";
    route.body = body;
}

std::string JsonList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const std::string& text : texts)
        out += (out.size() > 1 ? ", " : "") + Quoted(text);
    return out + "]";
}

}  // namespace

void FakeAccounts::InstallAccounts() {
    std::weak_ptr<State> weak = state_;
    using Handler = std::function<void(State&, const RecordedRequest&, Route&)>;
    auto add = [&](const char* method, const std::string& path, Handler handler) {
        Route route;
        route.method = method;
        route.path = path;
        route.handler = [weak, handler](const RecordedRequest& request, Route& answer) {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return Fail(answer, 500, "gone");
            std::lock_guard<std::mutex> lock(state->mutex);
            handler(*state, request, answer);
        };
        server_.AddRoute(route);
    };

    // "/users/me/<credential>/change_password", only under a token of that
    // credential granted for "auth_change_password". Added first: the more
    // particular "/users/me/..." routes below win over it.
    add("POST", "/users/me/*", [](State& state, const RecordedRequest& request, Route& answer) {
        const std::string holder = state.Holder(request);
        if (holder.empty())
            return Fail(answer, 401, "invalid_token");
        const std::string suffix = "/change_password";
        const std::string rest = request.path.substr(std::string("/users/me/").size());
        if (rest.size() <= suffix.size() ||
            rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
            return Fail(answer, 404, "not_found");
        const std::string credential = rest.substr(0, rest.size() - suffix.size());
        std::string token = FormField(request.body, "access_token");
        if (credential != holder || state.scopesOf[token].count("auth_change_password") == 0)
            return Fail(answer, 403, "insufficient_scope");
        const std::string password = FormField(request.body, "password");
        if (password.empty())
            return Fail(answer, 400, "invalid_request");
        state.passwords[credential] = password;
        Answer(answer, "{}");
    });

    // "/<type>:<user>" creates the account, "/<type>:<user>/authenticate"
    // checks the password, "/<type>:<user>/password" sends it to its owner.
    for (const char* type : kCredentialTypes) {
        add("", std::string("/") + type + ":*",
            [](State& state, const RecordedRequest& request, Route& answer) {
                const std::string path = request.path.substr(1);
                const size_t slash = path.find('/');
                const std::string credential = path.substr(0, slash);
                const std::string action =
                    slash == std::string::npos ? std::string() : path.substr(slash);
                auto found = state.passwords.find(credential);
                if (action.empty() && request.method == "POST") {
                    if (found != state.passwords.end())
                        return Fail(answer, 409, "already_exists");
                    state.Create(credential, FormField(request.body, "password"));
                    return Answer(answer, "{}");
                }
                if (action == "/password" && request.method == "POST") {
                    if (found == state.passwords.end())
                        return Fail(answer, 404, "not_found");
                    return Answer(answer, "{}");
                }
                if (action == "/authenticate" && request.method == "GET") {
                    if (found == state.passwords.end() ||
                        found->second != FormField(request.query, "password"))
                        return Fail(answer, 401, "invalid_password");
                    return Answer(answer, "");
                }
                Fail(answer, 404, "not_found");
            });
    }

    // The credentials of the token's account.
    add("GET", "/users/me", [](State& state, const RecordedRequest& request, Route& answer) {
        const std::string holder = state.Holder(request);
        if (holder.empty())
            return Fail(answer, 401, "invalid_token");
        Answer(answer, "{\"credentials\": " +
                           JsonList(state.CredentialsOfAccount(state.accountOf[holder])) + "}");
    });

    // A link: an unknown credential joins the account; one of another
    // account moves only when asked to ("if_exists" = "move").
    add("POST", "/users/me/credentials",
        [](State& state, const RecordedRequest& request, Route& answer) {
            const std::string holder = state.Holder(request);
            if (holder.empty())
                return Fail(answer, 401, "invalid_token");
            const int account = state.accountOf[holder];
            const std::string credential = FormField(request.body, "credential");
            const std::string password = FormField(request.body, "password");
            auto found = state.passwords.find(credential);
            if (credential.empty())
                return Fail(answer, 400, "invalid_request");
            if (found == state.passwords.end()) {
                state.Create(credential, password);
                state.accountOf[credential] = account;
                return Answer(answer, "{}");
            }
            if (found->second != password)
                return Fail(answer, 401, "invalid_password");
            if (state.accountOf[credential] != account &&
                FormField(request.body, "if_exists") != "move")
                return Fail(answer, 409, "credential_in_use");
            state.accountOf[credential] = account;
            Answer(answer, "{}");
        });

    // "/users/me/credentials/<credential>/unlink": the credential keeps an
    // account of its own.
    add("POST", "/users/me/credentials/*",
        [](State& state, const RecordedRequest& request, Route& answer) {
            const std::string holder = state.Holder(request);
            if (holder.empty())
                return Fail(answer, 401, "invalid_token");
            const std::string prefix = "/users/me/credentials/";
            const std::string rest = request.path.substr(prefix.size());
            const std::string suffix = "/unlink";
            if (rest.size() <= suffix.size() ||
                rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
                return Fail(answer, 404, "not_found");
            const std::string credential = rest.substr(0, rest.size() - suffix.size());
            auto found = state.accountOf.find(credential);
            if (found == state.accountOf.end() || found->second != state.accountOf[holder])
                return Fail(answer, 404, "not_linked");
            found->second = ++state.accounts;
            Answer(answer, "{}");
        });

    add("POST", "/me/permissions", [](State& state, const RecordedRequest& request, Route& answer) {
        const std::string holder = state.Holder(request);
        if (holder.empty())
            return Fail(answer, 401, "invalid_token");
        state.permissions.push_back(holder + " " + FormField(request.body, "credential_type") +
                                    ":" + FormField(request.body, "username") + " " +
                                    FormField(request.body, "scope"));
        Answer(answer, "{}");
    });

    add("POST", "/users/me/transfer_code",
        [](State& state, const RecordedRequest& request, Route& answer) {
            const std::string holder = state.Holder(request);
            if (holder.empty())
                return Fail(answer, 401, "invalid_token");
            const std::string code = "TC-" + std::to_string(++state.issued);
            state.transferCodes[code] = state.accountOf[holder];
            Answer(answer, "{\"transfer_code\": " + Quoted(code) + "}");
        });

    // Approvals are recorded with the answer the client gave.
    add("GET", "/users/me/approvals/*",
        [](State& state, const RecordedRequest& request, Route& answer) {
            if (state.Holder(request).empty())
                return Fail(answer, 401, "invalid_token");
            state.rejected.push_back(request.path +
                                     " granted=" + FormField(request.query, "granted"));
            Answer(answer, "{}");
        });

    // One alias per account, made on first request; it is found by itself
    // or by its shifted code.
    add("POST", "/games/mygame/alias",
        [](State& state, const RecordedRequest& request, Route& answer) {
            const std::string holder = state.Holder(request);
            if (holder.empty())
                return Fail(answer, 401, "invalid_token");
            const int account = state.accountOf[holder];
            std::string& alias = state.aliases[account];
            if (alias.empty())
                alias = "zy9Z" + std::to_string(account);
            Answer(answer, "{\"alias\": " + Quoted(alias) + "}");
        });
    add("GET", "/games/mygame/alias*",
        [](State& state, const RecordedRequest& request, Route& answer) {
            if (state.Holder(request).empty())
                return Fail(answer, 401, "invalid_token");
            const std::string prefix = "/games/mygame/alias/";
            if (request.path.size() <= prefix.size())
                return Fail(answer, 400, "invalid_request");
            const std::string wanted = request.path.substr(prefix.size());
            for (const auto& [account, alias] : state.aliases) {
                if (wanted != alias &&
                    wanted != nimbra::ShiftAlphanumeric(alias, nimbra::kAliasShiftCount))
                    continue;
                const std::vector<std::string> owners = state.CredentialsOfAccount(account);
                return Answer(answer, "{\"credentials\": " + JsonList(owners) + "}");
            }
            Fail(answer, 404, "not_found");
        });

    add("POST", "/devices/mydevice",
        [](State& state, const RecordedRequest& request, Route& answer) {
            const std::string holder = state.Holder(request);
            if (holder.empty())
                return Fail(answer, 401, "invalid_token");
            state.devices[state.accountOf[holder]] = request.body;
            Answer(answer, "{}");
        });
}

}  // namespace fake_services
