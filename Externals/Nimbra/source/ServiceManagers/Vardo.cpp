// The accounts service.
#include "Nimbra/ServiceManagers/Vardo.h"

#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraLog.h"

namespace {

// Scope times are stored and compared in whole seconds of the wall clock, so a change of the
// device's clock moves their expiry.
int64_t NowSeconds() {
    return nimbra::WallClockMicroseconds() / 1000000;
}

std::shared_ptr<ServiceRequest> MakeRecord(const NimbraRequest* request, int32_t type,
                                           int32_t method, const std::string& path,
                                           const std::string& params) {
    // fullUrl is not set, so GetUrl joins the scheme, the manager's host and this path. The
    // parameters go into body for GET records as well as for POST.
    auto record = std::make_shared<ServiceRequest>(request);
    record->requestType = type;
    record->method = method;
    record->scheme = "https://";
    record->pathWithQuery = path;
    record->body = params;
    return record;
}

// "/" type ":" user, each piece encoded on its own; an empty user name
// drops its colon, an empty piece drops with its literal.
std::string CredentialPath(int32_t accountType, const std::string& userName) {
    // Type "x" and user "ann" give "/x:ann", and type "x" alone gives "/x". The colon stays
    // unencoded here, unlike in the paths built from CredentialText.
    std::string path;
    const std::string type = CredentialTypeToString(accountType);
    if (!type.empty())
        path += "/" + kqwebtools::UrlEncode(type);
    if (!userName.empty())
        path += ":" + kqwebtools::UrlEncode(userName);
    return path;
}

// "type:user" as one value; its colon is encoded with the rest.
std::string CredentialText(int32_t accountType, const std::string& userName) {
    // The result is never empty, as two empty pieces still give ":". A check for missing pieces
    // has to look at them separately, as PieceMissing does.
    return CredentialTypeToString(accountType) + ":" + userName;
}

// A path whose variable piece is empty but is followed by a literal would
// address another resource ("/users/me/approvals//set" is not "/set" of an
// approval): such a call is refused before anything is sent.
bool PieceMissing(int32_t accountType, const std::string& userName) {
    return CredentialTypeToString(accountType).empty() || userName.empty();
}

std::set<std::string> SplitScopes(const std::string& text) {
    std::set<std::string> scopes;
    // Empty text yields one empty scope, not an empty set. With an empty set, Authorize would find
    // nothing needed in an existing record and answer 403 without asking the server.
    if (text.empty()) {
        scopes.insert("");
        return scopes;
    }
    std::vector<std::string> pieces;
    SplitText(text, ' ', pieces);
    // The set drops duplicates and sorts: "b a b" becomes "a" and "b".
    scopes.insert(pieces.begin(), pieces.end());
    return scopes;
}

// Lifetimes hang on the scope's name, so scopes granted by the same answer can expire at different
// times.
int64_t LifetimeOf(const std::string& scope) {
    return scope == "auth_credential" ? Vardo::kCredentialScopeLifetime : Vardo::kScopeLifetime;
}

}  // namespace

// Records the time of the refusal and takes the scope out of the other two maps, so that it no
// longer counts as granted or as waiting for renewal.
void VardoToken::Refuse(const std::string& scope, int64_t now) {
    refusedScopes[scope] = now;
    grantedScopes.erase(scope);
    scopesToRenew.erase(scope);
}

Vardo::Vardo(const std::string& host, const std::string& clientId)
    : BaseServiceManager("vardo", clientId, 1) {
    SetServiceUrl(host);
}

Vardo::~Vardo() = default;

// Moves scopes whose time is up into scopesToRenew, from where the next Authorize that asks the
// server requests them again. It takes tokenLock_ itself, so callers run it before they take that
// lock.
void Vardo::ExpireScopes() {
    kqwebtools::ScopedMutex lock(tokenLock_);
    NimbraLog(5, "Vardo: %d token records", static_cast<int>(tokens_.size()));
    const int64_t now = NowSeconds();
    for (auto& [type, token] : tokens_) {
        for (auto it = token.grantedScopes.begin(); it != token.grantedScopes.end();) {
            // A scope expires in the very second its lifetime ends: granted at 1000 with a
            // lifetime of 600, it is kept at 1599 and moved at 1600.
            if (it->second + LifetimeOf(it->first) - now <= 0) {
                // The name is copied before the erase, which destroys the entry. erase returns the
                // next entry, so the loop steps forward itself only when nothing was removed.
                token.scopesToRenew[it->first] = 0;
                it = token.grantedScopes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = token.refusedScopes.begin(); it != token.refusedScopes.end();) {
            // A refusal is remembered only for a while. After that the scope counts as unknown,
            // and Authorize may ask for it again.
            if (it->second + kRefusalLifetime - now <= 0) {
                token.scopesToRenew[it->first] = 0;
                it = token.refusedScopes.erase(it);
            } else {
                ++it;
            }
        }
        // With no granted scope left the access token is dropped, so GetAccessToken answers 404.
        // The refresh token stays in the record.
        if (token.grantedScopes.empty())
            token.accessToken.clear();
    }
}

// Builds the parameters shared by Authorize and AuthorizeExclusive. The first literal has no "&",
// and both callers rely on that order.
std::string Vardo::AuthorizeParams(const std::string& userName, const std::string& password,
                                   int32_t accountType, const std::string& scope,
                                   const NimbraDeviceInfo& device, const std::string& forUserName,
                                   int32_t forCredentialType) {
    std::string params;
    AppendParamTo(params, "client_id=", GetClientId());
    AppendParamTo(params, "&username=", CredentialText(accountType, userName));
    AppendParamTo(params, "&password=", password);
    AppendParamTo(params, "&grant_type=", "password");
    AppendParamTo(params, "&scope=", scope);
    AppendParamTo(params, "&device_id=", device.SentDeviceId());
    // The credential type of the other user is sent only along with that user's name.
    if (!forUserName.empty()) {
        AppendParamTo(params, "&for_username=", forUserName);
        AppendParamTo(params, "&for_credential_type=", CredentialTypeToString(forCredentialType));
    }
    return params;
}

int32_t Vardo::Authorize(const std::string& userName, const std::string& password,
                         int32_t accountType, const std::string& scopes,
                         const NimbraDeviceInfo& device, const std::string& forUserName,
                         int32_t forCredentialType, const NimbraRequest* request) {
    // Held until the end, the network exchange included, so sign-ins run one after another and the
    // second can use the token the first one stored. tokenLock_ is taken inside it for short
    // moments only, which lets the getters and RemoveToken work while the answer is awaited. Keep
    // this order of the two locks.
    kqwebtools::ScopedMutex authorizing(authorizeLock_);
    ExpireScopes();
    std::set<std::string> requested = SplitScopes(scopes);
    // All changes go into this separate record. The table sees them only through store, so a
    // failed exchange leaves the stored token as it was.
    VardoToken working;
    bool existed = false;
    uint64_t removals = 0;
    {
        kqwebtools::ScopedMutex lock(tokenLock_);
        // Remembered before sending and compared in store, which shows whether a token was removed
        // in between.
        removals = removals_;
        auto found = tokens_.find(accountType);
        // The record is one user's: another user, or the same one with
        // another password, is answered by the server and never by it.
        if (found != tokens_.end() &&
            (found->second.userName != userName || found->second.password != password)) {
            NimbraLog(5, "Vardo Authorize: Token of other credentials");
            // The new record starts with no scopes, so nothing granted to the other credentials is
            // carried over. The old record stays in the table until a new token replaces it.
            working.accountType = accountType;
        } else if (found != tokens_.end()) {
            NimbraLog(5, "Vardo Authorize: Token exists");
            working = found->second;
            existed = true;
            bool metGranted = false;
            bool needed = false;
            for (const std::string& scope : requested) {
                // Decides whether the server has to be asked. With "a" refused and "b" granted, a
                // call for both returns 0; a call for "a" alone returns 403. The first scope that
                // is neither granted nor refused sets needed and ends the search.
                if (working.refusedScopes.count(scope) != 0)
                    continue;
                if (working.grantedScopes.count(scope) != 0) {
                    metGranted = true;
                    continue;
                }
                needed = true;
                break;
            }
            if (!needed)
                return metGranted ? 0 : 403;
            // The new access token replaces the stored one, so scopes already held and those due
            // for renewal are requested along with the new ones. Otherwise the record would list
            // scopes for which the new token was never asked.
            for (const auto& [scope, time] : working.grantedScopes)
                requested.insert(scope);
            for (const auto& [scope, time] : working.scopesToRenew)
                requested.insert(scope);
        } else {
            NimbraLog(5, "Vardo Authorize: Token doesn't exist");
            working.accountType = accountType;
        }
    }
    std::string scope;
    // Scopes "a" and "b" give "a b " and lose the last blank below. The single empty scope gives "
    // " and ends as empty text.
    for (const std::string& name : requested)
        scope += name + " ";
    if (!scope.empty())
        scope.pop_back();

    std::string params = AuthorizeParams(userName, password, accountType, scope, device,
                                         forUserName, forCredentialType);
    if (request != nullptr) {
        // Device facts the caller adds ("device_model" and the like) travel
        // under their own names; only text values are sent.
        const Json::Value all = request->GetParamsCopy();
        // getMemberNames is valid only on an object or null, so parameters of another type are
        // passed over.
        if (all.isObject()) {
            for (const std::string& name : all.getMemberNames()) {
                const Json::Value& value = all[name];
                if (name.size() >= 7 && name.compare(0, 7, "device_") == 0 && value.isString()) {
                    params += "&" + name + "=";
                    params += kqwebtools::UrlEncode(value.asString());
                }
            }
        }
    }
    auto record = MakeRecord(request, 2502, ServiceRequest::kPost, "/authorize", params);
    std::string body;
    const int32_t status = SendRequestForText(record, body);

    // Only a granted token is stored. A sign-out meanwhile stays one: a
    // record removed stays removed, and none is made after it.
    auto store = [&]() {
        kqwebtools::ScopedMutex lock(tokenLock_);
        auto found = tokens_.find(accountType);
        // The counter covers what a look at the table cannot show: with no record before the call,
        // a removal in the meantime leaves no trace there. It is shared by all account types, so
        // removing another type's token also keeps this one out, and Authorize still returns 0.
        if (removals != removals_ || (existed && found == tokens_.end()))
            return;
        tokens_[accountType] = working;
    };
    // A failed exchange returns before store, so a token that was valid before the call stays
    // usable.
    if (status != 0)
        return status;
    // The scopes are judged against the full list that was sent, not only against those the caller
    // named.
    const int32_t read = ReadAuthorizeAnswer(body, requested, NowSeconds(), working);
    if (read != 0)
        return read;
    // The credentials are saved with the token because the next Authorize compares both before it
    // answers from the record.
    working.userName = userName;
    working.password = password;
    store();
    return 0;
}

// Fills working from the server's answer. It may have changed some scopes by the time it returns
// -34, so the caller must discard working on failure. requested comes by value because it is used
// up while the scopes are sorted.
int32_t Vardo::ReadAuthorizeAnswer(const std::string& body, std::set<std::string> requested,
                                   int64_t now, VardoToken& working) {
    Json::Value answer;
    // An answer that is no object carries no token: reporting success for it
    // would leave the caller signed in without one.
    if (kqwebtools::ParseJson(body.data(), body.size(), answer) != 0 || !answer.isObject())
        return -34;
    const Json::Value& granted = answer["scope"];
    // With a scope text, only the scopes it names are granted and the rest of the request is
    // refused: asked for "a" and "b" and answered "a c", the record gets "a" and "c" as granted
    // and "b" as refused. Without such a text, all requested scopes count as granted.
    if (granted.isString()) {
        std::vector<std::string> pieces;
        SplitText(granted.asString(), ' ', pieces);
        for (const std::string& piece : pieces) {
            working.grantedScopes[piece] = now;
            requested.erase(piece);
        }
        for (const std::string& left : requested)
            working.Refuse(left, now);
    } else {
        for (const std::string& name : requested)
            working.grantedScopes[name] = now;
    }
    const Json::Value& access = answer["access_token"];
    const Json::Value& type = answer["token_type"];
    // Both the token and its type are required; approvals and the refresh token are optional.
    if (!access.isString() || !type.isString())
        return -34;
    working.accessToken = access.asString();
    working.tokenType = type.asString();
    // Approvals of another type become null, so the record holds either an object or nothing.
    working.approvals.value =
        answer["approvals"].isObject() ? answer["approvals"] : Json::Value(Json::nullValue);
    working.approvals.kind = 0;
    const Json::Value& refresh = answer["refresh_token"];
    // An answer without a refresh token clears the earlier one and does not keep it.
    working.refreshToken = refresh.isString() ? refresh.asString() : std::string();
    return 0;
}

// Sends the same request as Authorize but does not read or change the stored tokens and takes
// neither lock. The caller gets the raw answer and has to read it.
int32_t Vardo::AuthorizeExclusive(std::string* body, const std::string& userName,
                                  const std::string& password, int32_t accountType,
                                  const std::string& scope, const NimbraDeviceInfo& device,
                                  const std::string& forUserName, int32_t forCredentialType,
                                  const NimbraRequest* request) {
    auto record = MakeRecord(request, 2503, ServiceRequest::kPost, "/authorize",
                             AuthorizeParams(userName, password, accountType, scope, device,
                                             forUserName, forCredentialType));
    std::string text;
    const int32_t status = SendRequestForText(record, text);
    // The text is handed over whatever the status, so an error's body can be read as well. body
    // may be null.
    if (body != nullptr)
        *body = text;
    return status;
}

int32_t Vardo::GetAccessToken(int32_t accountType, std::string* token) {
    // Expired scopes are cleared out first, so a token whose scopes have all run out is not handed
    // out.
    ExpireScopes();
    kqwebtools::ScopedMutex lock(tokenLock_);
    auto found = tokens_.find(accountType);
    if (found == tokens_.end())
        return 404;
    *token = found->second.accessToken;
    // A record can exist without a token after ExpireScopes has emptied it; *token is then set to
    // empty text and the answer is 404. When there is no record, *token is not touched.
    return token->empty() ? 404 : 0;
}

// The refresh token outlives the access token: this can succeed while GetAccessToken answers 404.
// On 404 *token is left alone.
int32_t Vardo::GetRefreshToken(int32_t accountType, std::string* token) {
    ExpireScopes();
    kqwebtools::ScopedMutex lock(tokenLock_);
    auto found = tokens_.find(accountType);
    if (found == tokens_.end() || found->second.refreshToken.empty())
        return 404;
    *token = found->second.refreshToken;
    return 0;
}

void Vardo::RemoveToken(int32_t accountType) {
    kqwebtools::ScopedMutex lock(tokenLock_);
    // Counted even when there is no record to erase. A first sign-in may be waiting for its
    // answer, and this count is the only thing that tells it not to store the token.
    ++removals_;
    tokens_.erase(accountType);
}

// Leaves the record alone when it belongs to other credentials, so a late sign-out of one user
// does not remove the token of the next.
void Vardo::RemoveTokenIfCredentialsMatch(int32_t accountType, const std::string& userName,
                                          const std::string& password) {
    kqwebtools::ScopedMutex lock(tokenLock_);
    auto found = tokens_.find(accountType);
    if (found != tokens_.end() && found->second.userName == userName &&
        found->second.password == password) {
        // Counted only when a record is really removed, unlike in RemoveToken.
        ++removals_;
        tokens_.erase(found);
    }
}

// Hands out a copy, so the caller can read it without the lock and changes to it do not reach the
// table. Expired scopes are not cleared first and may still be listed as granted.
bool Vardo::CopyToken(int32_t accountType, VardoToken* out) {
    kqwebtools::ScopedMutex lock(tokenLock_);
    auto found = tokens_.find(accountType);
    if (found == tokens_.end())
        return false;
    *out = found->second;
    return true;
}

// The path names no user; the access token alone tells the server whose credentials to list.
int32_t Vardo::GetCredentialListForAccount(const std::string& token, void** data, int32_t* size,
                                           const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "access_token=", token);
    return SendRequestForData(MakeRecord(request, 2507, ServiceRequest::kGet, "/users/me", params),
                              data, size);
}

int32_t Vardo::SendAuthentificate(int32_t accountType, const std::string& userName,
                                  const std::string& password, const NimbraRequest* request) {
    // "/authenticate" follows the credential in the path, so a missing piece is refused here with
    // -22.
    if (PieceMissing(accountType, userName))
        return -22;
    std::string params;
    AppendParamTo(params, "password=", password);
    AppendParamTo(params, "&client_id=", GetClientId());
    return SendRequest(MakeRecord(request, 2508, ServiceRequest::kGet,
                                  CredentialPath(accountType, userName) + "/authenticate", params));
}

int32_t Vardo::SetDeviceInfo(const std::string& token, const NimbraDeviceInfo& device,
                             const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "access_token=", token);
    AppendParamTo(params, "&model=", device.model);
    AppendParamTo(params, "&carrier=", device.carrier);
    AppendParamTo(params, "&country=", device.country);
    AppendParamTo(params, "&language=", device.language);
    AppendParamTo(params, "&firmware=", device.firmware);
    AppendParamTo(params, "&download_code=", device.downloadCode);
    // A resolution needs both sides: 1080 and 1920 are sent as "1080x1920", and if either is 0 the
    // parameter is left out.
    if (device.width != 0 && device.height != 0)
        AppendParamTo(params, "&resolution=",
                      std::to_string(device.width) + "x" + std::to_string(device.height));
    return SendRequest(
        MakeRecord(request, 2509, ServiceRequest::kPost, "/devices/mydevice", params));
}

int32_t Vardo::CreateAccount(int32_t accountType, const std::string& userName,
                             const std::string& password, const std::string& contactAddress,
                             const std::string& language, const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "password=", password);
    AppendParamTo(params, "&contact_address=", contactAddress);
    AppendParamTo(params, "&language=", language);
    // The credential ends this path and no literal follows it, so PieceMissing is not asked here.
    return SendRequest(MakeRecord(request, 2511, ServiceRequest::kPost,
                                  CredentialPath(accountType, userName), params));
}

int32_t Vardo::RetrievePassword(int32_t accountType, const std::string& userName,
                                const NimbraRequest* request) {
    // The credential in the path is all the request carries, as there are no parameters.
    if (PieceMissing(accountType, userName))
        return -22;
    return SendRequest(MakeRecord(request, 2512, ServiceRequest::kPost,
                                  CredentialPath(accountType, userName) + "/password", ""));
}

int32_t Vardo::AddCredential(const std::string& token, int32_t accountType,
                             const std::string& userName, const std::string& password,
                             const std::string& ifExists, const NimbraRequest* request) {
    std::string params;
    // The credential is added to the account the token belongs to, so it travels as one
    // "type:user" value and not in the path.
    AppendParamTo(params, "credential=", CredentialText(accountType, userName));
    AppendParamTo(params, "&password=", password);
    AppendParamTo(params, "&access_token=", token);
    AppendParamTo(params, "&if_exists=", ifExists);
    if (request != nullptr) {
        const Json::Value all = request->GetParamsCopy();
        // get is valid only on an object or null, hence the type check before it. A missing member
        // reads as null.
        const Json::Value resolve =
            all.isObject() ? all.get("resolve_conflicts", Json::Value()) : Json::Value();
        // Only a value that reads as false is sent, such as false or 0; true, a missing value and
        // text add nothing. asBool throws on a value it cannot convert, so isConvertibleTo has to
        // be tested first.
        if (!resolve.isNull() && resolve.isConvertibleTo(Json::booleanValue) && !resolve.asBool())
            AppendParamTo(params, "&resolve_conflicts=", "false");
    }
    return SendRequest(
        MakeRecord(request, 2513, ServiceRequest::kPost, "/users/me/credentials", params));
}

int32_t Vardo::RemoveCredential(const std::string& token, int32_t accountType,
                                const std::string& userName, const NimbraRequest* request) {
    if (PieceMissing(accountType, userName))
        return -22;
    std::string params;
    AppendParamTo(params, "access_token=", token);
    return SendRequest(MakeRecord(request, 2515, ServiceRequest::kPost,
                                  "/users/me/credentials/" +
                                      kqwebtools::UrlEncode(CredentialText(accountType, userName)) +
                                      "/unlink",
                                  params));
}

int32_t Vardo::AddPermission(const std::string& token, int32_t accountType,
                             const std::string& userName, const std::string& scope,
                             const NimbraRequest* request) {
    // Here the user name and the credential type name the user who gets the permission, and they
    // are sent as two parameters. The access token stands for the account that gives it.
    std::string params;
    AppendParamTo(params, "username=", userName);
    AppendParamTo(params, "&access_token=", token);
    AppendParamTo(params, "&credential_type=", CredentialTypeToString(accountType));
    AppendParamTo(params, "&scope=", scope);
    return SendRequest(MakeRecord(request, 2516, ServiceRequest::kPost, "/me/permissions", params));
}

int32_t Vardo::EncryptToken(const std::string& token, const std::string& nonce, void** data,
                            int32_t* size, const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "access_token=", token);
    AppendParamTo(params, "&nonce=", nonce);
    // The answer is returned as a block of data with its size and not as text.
    return SendRequestForData(
        MakeRecord(request, 2517, ServiceRequest::kPost, "/encrypt_token", params), data, size);
}

namespace {

// Shared by the calls below that return the server's answer unread. The text is passed on whatever
// the status, and body may be null when only the status matters.
int32_t SendForBody(Vardo& vardo, const std::shared_ptr<ServiceRequest>& record,
                    std::string* body) {
    std::string text;
    const int32_t status = vardo.SendRequestForText(record, text);
    if (body != nullptr)
        *body = text;
    return status;
}

}  // namespace

// Uses the same path as Authorize, but the answer goes only to the caller. The stored record keeps
// its old token and scopes, so GetAccessToken does not return the refreshed one.
int32_t Vardo::RefreshAccessToken(std::string* body, const std::string& grantType,
                                  const std::string& refreshToken, const std::string& scope,
                                  const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "grant_type=", grantType);
    AppendParamTo(params, "&refresh_token=", refreshToken);
    AppendParamTo(params, "&scope=", scope);
    return SendForBody(
        *this, MakeRecord(request, 2519, ServiceRequest::kPost, "/authorize", params), body);
}

int32_t Vardo::AddAlias(std::string* body, const std::string& token, const NimbraRequest* request) {
    std::string params;
    // No alias is passed in; if the call succeeds, the caller finds the server's answer in body.
    AppendParamTo(params, "access_token=", token);
    return SendForBody(
        *this, MakeRecord(request, 2520, ServiceRequest::kPost, "/games/mygame/alias", params),
        body);
}

int32_t Vardo::FindUserByAlias(std::string* body, const std::string& token,
                               const std::string& alias, const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "access_token=", token);
    std::string path = "/games/mygame/alias";
    // An empty alias leaves the bare path, which is the one AddAlias posts to, here with GET. With
    // "bob" it is "/games/mygame/alias/bob".
    if (!alias.empty())
        path += "/" + kqwebtools::UrlEncode(alias);
    return SendForBody(*this, MakeRecord(request, 2522, ServiceRequest::kGet, path, params), body);
}

int32_t Vardo::SetApprovalStatus(const std::string& token, const std::string& approvalId,
                                 const NimbraRequest* request) {
    // The id stands in the middle of the path, before "/set", so an empty one is refused before
    // anything is sent.
    if (approvalId.empty())
        return -22;
    std::string params;
    AppendParamTo(params, "access_token=", token);
    AppendParamTo(params, "&granted=", "False");
    return SendRequest(
        MakeRecord(request, 2523, ServiceRequest::kGet,
                   "/users/me/approvals/" + kqwebtools::UrlEncode(approvalId) + "/set", params));
}

// The stored token record is not changed and keeps the old password. The next Authorize with the
// new password therefore finds other credentials and goes to the server.
int32_t Vardo::ChangePassword(const std::string& token, int32_t accountType,
                              const std::string& userName, const std::string& newPassword,
                              const std::string& gamespace, const NimbraRequest* request) {
    if (PieceMissing(accountType, userName))
        return -22;
    std::string params;
    AppendParamTo(params, "access_token=", token);
    // This is the new password; the old one is not sent, and the access token vouches for the
    // caller.
    AppendParamTo(params, "&password=", newPassword);
    AppendParamTo(params, "&gamespace=", gamespace);
    return SendRequest(MakeRecord(request, 2525, ServiceRequest::kPost,
                                  "/users/me/" +
                                      kqwebtools::UrlEncode(CredentialText(accountType, userName)) +
                                      "/change_password",
                                  params));
}

int32_t Vardo::CreateTransferCode(std::string* body, const std::string& token,
                                  const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "access_token=", token);
    // The code comes back inside the unread answer, and TransferCodeToken later takes it as its
    // transferCode.
    return SendForBody(
        *this, MakeRecord(request, 2526, ServiceRequest::kPost, "/users/me/transfer_code", params),
        body);
}

// Trades a transfer code for a token; no password or access token is sent. The client id is the
// caller's argument and not the manager's own, and the answer is not stored in the token table.
int32_t Vardo::TransferCodeToken(std::string* body, const std::string& clientId,
                                 const std::string& transferCode, const NimbraRequest* request) {
    std::string params;
    AppendParamTo(params, "grant_type=", "transfer_code");
    // The scope is fixed, so a caller who needs others has to ask for them in a separate request.
    AppendParamTo(params, "&scope=", "auth");
    AppendParamTo(params, "&client_id=", clientId);
    AppendParamTo(params, "&transfer_code=", transferCode);
    return SendForBody(
        *this, MakeRecord(request, 2527, ServiceRequest::kPost, "/authorize", params), body);
}
