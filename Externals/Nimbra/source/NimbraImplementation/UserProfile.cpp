// The player's profile record, its template filter and the age arithmetic.
#include "Nimbra/UserProfile.h"

#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include <cstdio>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ThreadManager.h"
#include "Utilities/text_codecs.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

// Files written under one key stay readable only under it, so a product
// picks its own once and keeps it for good.
constexpr const char* kDefaultProfileKey = "3c9e1f42-7a6d-4b05-8e21-d4f07b96a35c";

// Returned by the ClientProfileServer calls below when the weak reference to the client can no
// longer be locked, so callers get a status instead of a null dereference.
constexpr int32_t kClientGone = 811;

// Guards both gProfileInstance and gTestServer. It is not recursive, and Server() and
// GetInstance() take it, so code that holds it must not call either of them.
std::mutex gProfileSingletonLock;
UserProfile* gProfileInstance = nullptr;
// While set, Server() hands this out in place of the live client's storage service.
std::shared_ptr<UserProfileServer> gTestServer;

// The storage service of the live client, always for the credential "me".
class ClientProfileServer : public UserProfileServer {
public:
    bool ClientReady() override { return Nimbra::IsInitialized(); }
    // Appends to items without clearing them, and does so whatever the status is, so a caller that
    // asks twice must empty the vector in between, as Refresh does.
    int32_t GetProfile(int32_t accountType, std::vector<Json::Value>* items) override {
        // Locking the weak reference gives shared ownership, which keeps the client alive until
        // the storage call has returned.
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        if (!client)
            return kClientGone;
        std::vector<NimbraResponse> records;
        const int32_t status = client->Storage().GetProfile(accountType, &records, "me", "", "");
        for (NimbraResponse& record : records)
            items->push_back(std::move(record.value));
        return status;
    }
    int32_t SetProfile(int32_t accountType, const Json::Value& value, int32_t visibility,
                       const std::string& selector, const std::string& operation) override {
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        // The service's copy may gain the device's location; the caller's
        // stays as it was.
        Json::Value sent = value;
        return client ? client->Storage().SetProfile(accountType, sent, visibility, "me", selector,
                                                     operation)
                      : kClientGone;
    }
    int32_t DeleteProfile(int32_t accountType) override {
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        return client ? client->Storage().DeleteProfile(accountType) : kClientGone;
    }
    int32_t GetServerTime(int64_t* seconds) override {
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        if (!client)
            return kClientGone;
        return client->GetServerTime(seconds, false, {}, nullptr);
    }
};

// Takes the key from the "online.profileKey" setting and falls back to the built-in one when that
// text does not parse as a UUID. The key is looked up again on each encode and decode, so changing
// the setting while running makes the cached texts and the local files unreadable.
icp::XxteaKey ProfileKey() {
    icp::XxteaKey key;
    if (icp::ParseUuidKey(platform::GetSetting("online.profileKey", kDefaultProfileKey), key) != 0)
        icp::ParseUuidKey(kDefaultProfileKey, key);
    return key;
}

// A leading underscore marks a key as private: "_notes" is private, "notes" is not. The empty
// check covers JSON members whose name is the empty string.
bool IsPrivateKey(const std::string& key) {
    return !key.empty() && key[0] == '_';
}

// The template decides which public keys pass and with which JSON type.
bool PassesTemplate(const Json::Value& templ, const std::string& key, const Json::Value& value) {
    // Private keys bypass the template, so they are accepted with any name after the underscore
    // and any JSON type.
    if (IsPrivateKey(key))
        return true;
    // The test is convertibility, not equality of types: true passes for the integer "level",
    // while the string "abc" does not. The value is stored as given, not converted, and for arrays
    // and objects the contents are not looked at.
    return templ.isMember(key) && value.isConvertibleTo(templ[key].type());
}

// Appends the file's bytes to out. False means the file could not be opened; an empty file still
// gives true with nothing added, which callers then see as text that does not decode.
bool ReadProfileFile(const std::string& path, std::string* out) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out->append(buffer, got);
    std::fclose(file);
    return true;
}

}  // namespace

UserProfile::UserProfile() = default;

UserProfile* UserProfile::GetInstance() {
    std::lock_guard<std::mutex> lock(gProfileSingletonLock);
    if (gProfileInstance == nullptr)
        gProfileInstance = new UserProfile;
    return gProfileInstance;
}

// Cancels and waits out the profile calls before deleting the instance. Pointers obtained earlier
// from GetInstance dangle afterwards. Calling this from a queued profile call could wait on
// itself, so it belongs outside the queue.
void UserProfile::DestroyInstance() {
    UserProfile* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(gProfileSingletonLock);
        doomed = gProfileInstance;
    }
    if (doomed == nullptr)
        return;
    // A queued profile call fetches the instance under the singleton lock, so
    // the wait must not hold it; the instance stays in place until the queue
    // has no profile call left.
    ThreadManager::CancelProfileCalls();
    while (ThreadManager::HasProfileCalls()) {
        // Cancelling is repeated on each pass to catch calls queued since the last one; the
        // client's own requests are cancelled too, so that a running call need not wait for its
        // answer.
        ThreadManager::CancelProfileCalls();
        if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock())
            client->CancelProfileRequests();
        kqwebtools::Sleep(10);
    }
    std::lock_guard<std::mutex> lock(gProfileSingletonLock);
    // The lock was released during the wait, so another thread may have destroyed or replaced the
    // instance meanwhile; the comparison prevents a second delete of the same pointer.
    if (gProfileInstance == doomed) {
        delete gProfileInstance;
        gProfileInstance = nullptr;
    }
}

void UserProfile::SetServerForTesting(std::shared_ptr<UserProfileServer> server) {
    std::lock_guard<std::mutex> lock(gProfileSingletonLock);
    gTestServer = std::move(server);
}

// Returns shared ownership, so a server replaced through SetServerForTesting stays alive for a
// caller still using it. Takes the singleton lock, which is free again by the time the returned
// server is used.
std::shared_ptr<UserProfileServer> UserProfile::Server() {
    std::lock_guard<std::mutex> lock(gProfileSingletonLock);
    if (gTestServer)
        return gTestServer;
    return std::make_shared<ClientProfileServer>();
}

// Turns JSON into styled text, encrypts it with XXTEA and wraps the result in Base64. The cached
// record, the template and the local files all use this form, and DecodeProfile reverses it. On
// failure out is left untouched.
int32_t UserProfile::EncodeProfile(const Json::Value& value, std::string* out) {
    const std::string styled = Json::StyledWriter().write(value);
    // XXTEA needs at least two 32-bit words, which is 8 bytes. An empty object is written as "{}"
    // and a newline, 3 bytes, so it is refused with -8, as is a bare null.
    if (styled.size() < 8)
        return -8;
    std::string cipher;
    if (icp::XxteaEncryptString(styled, cipher, ProfileKey()) != 0)
        return -8;
    std::string text;
    if (!kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(),
                                  text))
        return -11;
    *out = std::move(text);
    return 0;
}

// Undoes EncodeProfile step by step and assigns out only on success. Empty text, as stored before
// the first refresh or after a cleared cache, gives -6, so callers need no separate check for a
// missing record.
int32_t UserProfile::DecodeProfile(const std::string& text, Json::Value* out) {
    const size_t size = kqwebtools::Base64DecodedSize(text);
    std::string cipher(size, '\0');
    // The buffer is first sized from the estimate, then cut to the count of bytes really decoded,
    // so that leftover zero bytes do not reach the decryption.
    cipher.resize(kqwebtools::Base64Decode(text, reinterpret_cast<uint8_t*>(cipher.data())));
    // XXTEA works on whole 32-bit words, so a length such as 10 cannot be one of its outputs.
    if (cipher.empty() || cipher.size() % 4 != 0)
        return -6;
    std::string plain;
    if (icp::XxteaDecryptString(cipher, plain, ProfileKey()) != 0)
        return -6;
    // The encryption padded with zero bytes; they end the text, not the JSON.
    while (!plain.empty() && plain.back() == '\0')
        plain.pop_back();
    Json::Value value;
    if (kqwebtools::ParseJson(plain.data(), plain.size(), value) != 0)
        return -24;
    *out = std::move(value);
    return 0;
}

// Defines which public top-level keys the profile accepts. PassesTemplate looks at the key names
// and JSON types here, not at the values, so adding a public field means adding a key with a value
// of the right type.
Json::Value UserProfile::TemplateRecord() {
    const char* kStamp = "2012-01-10 13:37:17Z";
    Json::Value record(Json::objectValue);
    record["credential"] = "kqlive:myuser";
    record["created"] = kStamp;
    record["modified"] = kStamp;
    record["last_session"] = kStamp;
    record["total_spent"] = 123;
    record["total_spent_currency"] = "eur";
    record["last_purchase"] = kStamp;
    record["adid"] = "fsdfsfd";
    record["operation"] = "fasdfsdf";
    Json::Value device(Json::objectValue);
    device["id"] = "id";
    device["model"] = "Vendor_Model-1000";
    device["carrier"] = "WIFI Country Operation";
    Json::Value store(Json::objectValue);
    store["name"] = "ios";
    store["currency"] = "usd";
    device["valid_stores"].append(store);
    // append stores a copy, so the same object can be changed and appended again, giving two
    // separate entries.
    store["name"] = "creditcard";
    store["currency"] = "pes";
    device["valid_stores"].append(store);
    device["download_code"] = "12312313";
    record["devices"].append(device);
    record["level"] = 3;
    record["xp"] = 1000;
    record["total_playtime"] = 144;
    record["country"] = "ca";
    record["language"] = "fr";
    record["birthdate"] = "unspecified";
    record["gender"] = "unspecified";
    record["inventory"]["cash"] = 123;
    record["inventory"]["coins"] = 123;
    return record;
}

std::string UserProfile::AgeFilePath() {
    return platform::DocumentsPath() + "/userProfileA.txt";
}

std::string UserProfile::GenderFilePath() {
    return platform::DocumentsPath() + "/userProfileG.txt";
}

// The text comes in by reference so that the copy is made while textLock_ is held; passing it by
// value would copy the member before the lock is taken.
std::string UserProfile::CopyText(const std::string& text) {
    kqwebtools::ScopedMutex lock(textLock_);
    return text;
}

// The writing side of CopyText: both take textLock_, so a reader gets the whole old text or the
// whole new one.
void UserProfile::StoreText(std::string* slot, const std::string& text) {
    kqwebtools::ScopedMutex lock(textLock_);
    *slot = text;
}

// Fetches the record for one account type and, on success, opens the calls that check
// initialized_. The order matters: Refresh reads accountType_, and the template must be in place
// before a write can be filtered.
int32_t UserProfile::Initialize(int32_t accountType) {
    if (!Server()->ClientReady())
        return -21;
    // Drops the record of an earlier account type, so that if a later step fails, reads give a
    // decoding error and not the old data.
    StoreText(&profileText_, "");
    accountType_ = accountType;
    std::string templ;
    const int32_t encoded = EncodeProfile(TemplateRecord(), &templ);
    if (encoded != 0)
        return encoded;
    StoreText(&templateText_, templ);
    const int32_t refreshed = Refresh();
    if (refreshed != 0)
        return refreshed;
    // Must precede AfterInitialize, because SetAge returns kNotInitialized while this flag is
    // false.
    initialized_ = true;
    AfterInitialize();
    return 0;
}

// Carries an age saved on the device over to a profile that has no birthdate, then queues a
// refresh of the local age. Both results are ignored, so a failure here does not fail Initialize.
void UserProfile::AfterInitialize() {
    std::string birthdate;
    int32_t age = 0;
    // Just kKeyAbsent leads to an upload. A record that fails to decode gives another status, and
    // then nothing is written over it.
    if (GetBirthdate(&birthdate) == kKeyAbsent && ReadLocalAge(&age) == 0)
        SetAge(static_cast<uint32_t>(age), false, {}, nullptr);
    RefreshAge(true, {}, nullptr);
}

int32_t UserProfile::GetProfile(Json::Value* out) {
    // Keeps DestroyInstance from deleting the object during the decoding. Nothing called below may
    // take this lock again.
    std::lock_guard<std::mutex> lock(gProfileSingletonLock);
    if (!initialized_)
        return kNotInitialized;
    return DecodeProfile(CopyText(profileText_), out);
}

// Decodes the whole cached record for each lookup and copies out one top-level member. It makes no
// server call, so the value is as old as the last successful Refresh.
int32_t UserProfile::GetValue(const std::string& key, Json::Value* out) {
    if (!initialized_)
        return kNotInitialized;
    Json::Value record;
    const int32_t decoded = DecodeProfile(CopyText(profileText_), &record);
    if (decoded != 0)
        return decoded;
    if (!record.isObject() || !record.isMember(key))
        return kKeyAbsent;
    *out = record[key];
    return 0;
}

// Replaces the cached record with the server's and updates the local age from it. It does not
// check initialized_, since Initialize calls it before setting that flag. If the server call
// fails, the previous cached text stays.
int32_t UserProfile::Refresh() {
    std::shared_ptr<UserProfileServer> server = Server();
    std::vector<Json::Value> items;
    int32_t status = server->GetProfile(accountType_, &items);
    // A missing record is created with a single public field and then read back, so a new account
    // ends up with a cached record and not an error. The retry happens once; a second 404 is
    // returned to the caller.
    if (status == 404) {
        Json::Value minimal(Json::objectValue);
        minimal["total_playtime"] = 0;
        const int32_t written = server->SetProfile(accountType_, minimal, 4, "", "");
        if (written != 0)
            return written;
        // GetProfile appends, and the code below takes the first item, so anything left from the
        // first call would be taken for the new answer.
        items.clear();
        status = server->GetProfile(accountType_, &items);
    }
    if (status != 0)
        return status;
    if (items.empty()) {
        StoreText(&profileText_, "");
        return kEmptyAnswer;
    }
    std::string text;
    const int32_t encoded = EncodeProfile(items.front(), &text);
    // The cache is emptied when encoding fails, so later reads report an error and not an outdated
    // record. An answer of {} ends this way, with -8.
    StoreText(&profileText_, encoded == 0 ? text : std::string());
    if (encoded != 0)
        return encoded;
    int32_t age = 0;
    // GetAge may have fallen back to the local file, in which case the same age is written again.
    // A failure to find or save an age does not change the result of the refresh.
    if (GetAge(&age, true) == 0)
        WriteLocalAge(static_cast<uint32_t>(age));
    return 0;
}

int32_t UserProfile::Write(const Json::Value& value, int32_t visibility,
                           const std::string& selector, const std::string& operation) {
    return Server()->SetProfile(accountType_, value, visibility, selector, operation);
}

// Keeps the members of value that pass the template and drops the rest without an error. A value
// that is not an object gives an empty object.
int32_t UserProfile::FilterByTemplate(const Json::Value& value, Json::Value* out) {
    Json::Value templ;
    const int32_t decoded = DecodeProfile(CopyText(templateText_), &templ);
    if (decoded != 0)
        return decoded;
    Json::Value filtered(Json::objectValue);
    if (value.isObject()) {
        for (const std::string& key : value.getMemberNames()) {
            if (PassesTemplate(templ, key, value[key]))
                filtered[key] = value[key];
        }
    }
    *out = std::move(filtered);
    return 0;
}

// Builds the full object that UpdateProfile sends: the cached record, or its member named by
// selector, with the accepted keys of value laid over it. Keys already in the cached part are kept
// unfiltered.
int32_t UserProfile::MergeIntoCurrent(const Json::Value& value, const std::string& selector,
                                      Json::Value* out) {
    Json::Value current;
    int32_t decoded = DecodeProfile(CopyText(profileText_), &current);
    if (decoded != 0)
        return decoded;
    Json::Value templ;
    decoded = DecodeProfile(CopyText(templateText_), &templ);
    if (decoded != 0)
        return decoded;
    Json::Value base =
        selector.empty() || !current.isObject() ? current : current.get(selector, Json::Value());
    // A selector that names nothing, or something other than an object, starts from an empty
    // object, because setting members on another JSON type is an error.
    if (!base.isObject())
        base = Json::Value(Json::objectValue);
    if (value.isObject()) {
        for (const std::string& key : value.getMemberNames()) {
            if (PassesTemplate(templ, key, value[key]))
                base[key] = value[key];
        }
    }
    *out = std::move(base);
    return 0;
}

int32_t UserProfile::GetPublicProfile(Json::Value* out) {
    Json::Value record;
    const int32_t decoded = DecodeProfile(CopyText(profileText_), &record);
    if (decoded != 0)
        return decoded;
    if (record.isObject()) {
        // getMemberNames returns a separate list, so removing members does not disturb the loop.
        for (const std::string& key : record.getMemberNames()) {
            if (IsPrivateKey(key))
                record.removeMember(key);
        }
    }
    *out = std::move(record);
    return 0;
}

// Wraps a call for later execution by RunQueued, which picks the method from type and reads params
// by name; both sides must agree on the numbers and names. The result tells how queuing went, not
// how the operation ended.
int32_t UserProfile::Queue(int32_t type, Json::Value params, NimbraArgumentCallback callback,
                           void* userData) {
    auto* call = new NimbraAsyncRequest(type, std::move(callback), userData);
    call->params = std::move(params);
    return ThreadManager::GetInstance()->AddAsyncCall(call);
}

int32_t UserProfile::InitializeProfile(int32_t accountType, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    if (async) {
        Json::Value params(Json::objectValue);
        params["accountType"] = accountType;
        return Queue(1022, std::move(params), std::move(callback), userData);
    }
    return Initialize(accountType);
}

// Merges on the device and writes the result back whole, so it relies on the cached record being
// current. MergeProfile instead sends just the accepted keys and leaves the merging to the server.
int32_t UserProfile::UpdateProfile(const Json::Value& value, int32_t visibility,
                                   const std::string& selector, bool async,
                                   NimbraArgumentCallback callback, void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (async) {
        Json::Value params(Json::objectValue);
        params["newProfile"] = value;
        params["visibility"] = visibility;
        params["selector"] = selector;
        return Queue(1023, std::move(params), std::move(callback), userData);
    }
    Json::Value merged;
    const int32_t status = MergeIntoCurrent(value, selector, &merged);
    if (status != 0)
        return status;
    const int32_t written = Write(merged, visibility, selector, "");
    // Reads the record back after a successful write, so the cache holds what the server kept. The
    // other writing calls end the same way.
    return written != 0 ? written : Refresh();
}

int32_t UserProfile::MergeProfile(const Json::Value& value, int32_t visibility,
                                  const std::string& selector, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (async) {
        Json::Value params(Json::objectValue);
        params["newProfile"] = value;
        params["visibility"] = visibility;
        params["selector"] = selector;
        return Queue(1024, std::move(params), std::move(callback), userData);
    }
    Json::Value filtered;
    const int32_t status = FilterByTemplate(value, &filtered);
    if (status != 0)
        return status;
    // The "merge" operation is what separates this write from a replacing one; the filtered value
    // holds none of the fields that are already stored.
    const int32_t written = Write(filtered, visibility, selector, "merge");
    return written != 0 ? written : Refresh();
}

// Writes one field, using its key as the selector. Unlike the whole-profile calls, which drop
// unaccepted keys silently, this one returns kRefused for a key or type outside the template.
int32_t UserProfile::SetProfileField(const Json::Value& field, int32_t visibility, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (async) {
        Json::Value params(Json::objectValue);
        params["newProfileField"] = field;
        return Queue(1025, std::move(params), std::move(callback), userData);
    }
    if (!field.isObject() || field.empty())
        return kNoKeys;
    // Member names come in sorted order, so with several members the first by name is written and
    // the rest are ignored: {"xp":5,"level":2} writes level.
    const std::string key = field.getMemberNames().front();
    Json::Value single(Json::objectValue);
    single[key] = field[key];
    Json::Value filtered;
    const int32_t status = FilterByTemplate(single, &filtered);
    if (status != 0)
        return status;
    if (!filtered.isMember(key) || filtered[key] != field[key])
        return kRefused;
    const int32_t written = Write(field[key], visibility, key, "");
    return written != 0 ? written : Refresh();
}

// Deletes the server's record and writes back its public members, so the private ones are lost.
// The public part comes from the cached copy, not from a fresh read.
int32_t UserProfile::ResetProfile(bool async, NimbraArgumentCallback callback, void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (async)
        return Queue(1026, Json::Value(Json::objectValue), std::move(callback), userData);
    // A record that does not decode has no public part to put back: the reset
    // is refused rather than writing the decoding error as the new record.
    Json::Value publicPart;
    const int32_t decoded = GetPublicProfile(&publicPart);
    if (decoded != 0)
        return decoded;
    std::shared_ptr<UserProfileServer> server = Server();
    int32_t status = server->DeleteProfile(accountType_);
    if (status != 0)
        return status;
    status = server->SetProfile(accountType_, publicPart, 4, "", "");
    return status != 0 ? status : Refresh();
}

int32_t UserProfile::DeleteProfile(bool async, NimbraArgumentCallback callback, void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (async)
        return Queue(1027, Json::Value(Json::objectValue), std::move(callback), userData);
    // The local files are cleared first; otherwise the Refresh below could find the old age there
    // and save it again.
    ClearLocalFile(AgeFilePath());
    ClearLocalFile(GenderFilePath());
    const int32_t status = Server()->DeleteProfile(accountType_);
    return status != 0 ? status : Refresh();
}

int32_t UserProfile::RefreshProfile(bool async, NimbraArgumentCallback callback, void* userData) {
    if (async)
        return Queue(1028, Json::Value(Json::objectValue), std::move(callback), userData);
    return Refresh();
}

// Stores the age as a birthdate on the server and as a plain number on the device. Ages from 1 to
// 12 become 0, so 12 is saved as 0 and 13 stays 13; above 100 is refused before anything is
// written.
int32_t UserProfile::SetAge(uint32_t age, bool async, NimbraArgumentCallback callback,
                            void* userData) {
    if (!initialized_)
        return kNotInitialized;
    if (age > 100)
        return kAgeTooHigh;
    if (age < 13)
        age = 0;
    // Written before the queue or the server is involved, so the age is kept on the device even if
    // the upload fails, and AfterInitialize can send it later.
    WriteLocalAge(age);
    if (async) {
        Json::Value params(Json::objectValue);
        params["age"] = age;
        return Queue(1029, std::move(params), std::move(callback), userData);
    }
    std::string birthdate;
    int32_t status = BirthdateFromAge(age, &birthdate);
    if (status != 0)
        return status;
    status = Write(Json::Value(birthdate), 4, "birthdate", "");
    return status != 0 ? status : Refresh();
}

int32_t UserProfile::SetGender(const int32_t* gender, bool async, NimbraArgumentCallback callback,
                               void* userData) {
    if (!initialized_)
        return kNotInitialized;
    // A null pointer counts as code 0, which ends in success without writing anything.
    const int32_t code = gender != nullptr ? *gender : 0;
    if (async) {
        Json::Value params(Json::objectValue);
        params["gender"] = code;
        return Queue(1030, std::move(params), std::move(callback), userData);
    }
    if (code == 0)
        return 0;
    static const char* const kNames[] = {"declined", "male", "female"};
    // Codes 1 to 3 pick a name, so 2 gives "male". Other nonzero codes write JSON null to the
    // server and an empty string to the local file.
    const Json::Value value =
        code >= 1 && code <= 3 ? Json::Value(kNames[code - 1]) : Json::Value();
    int32_t status = Write(value, 4, "gender", "");
    if (status != 0)
        return status;
    status = Refresh();
    if (status != 0)
        return status;
    // The local file is written last, so it changes only after the server has taken the value and
    // the refresh has succeeded.
    WriteLocalGender(value.isString() ? value : Json::Value(""));
    return 0;
}

// Copies the age that GetAge finds into the local file. It needs no server write, and it does not
// check initialized_.
int32_t UserProfile::RefreshAge(bool async, NimbraArgumentCallback callback, void* userData) {
    if (async)
        return Queue(1031, Json::Value(Json::objectValue), std::move(callback), userData);
    int32_t age = 0;
    const int32_t status = GetAge(&age, true);
    if (status != 0)
        return status;
    WriteLocalAge(static_cast<uint32_t>(age));
    return 0;
}

int32_t UserProfile::GetBirthdate(std::string* out) {
    Json::Value record;
    const int32_t decoded = DecodeProfile(CopyText(profileText_), &record);
    if (decoded != 0)
        return decoded;
    const Json::Value birthdate =
        record.isObject() ? record.get("birthdate", Json::Value()) : Json::Value();
    if (!birthdate.isString())
        return kKeyAbsent;
    *out = birthdate.asString();
    return 0;
}

// Works the age out from the profile's birthdate if asked to, and otherwise, or when that fails,
// reads the local file. If both fail, the status of the local read is the one returned.
int32_t UserProfile::GetAge(int32_t* age, bool preferProfile) {
    int32_t found = 0;
    // Starts as a failure so that with preferProfile false the local file is read.
    int32_t status = -1;
    if (preferProfile) {
        std::string birthdate;
        status = GetBirthdate(&birthdate);
        if (status == 0)
            status = AgeFromBirthdate(birthdate, &found);
    }
    if (status != 0)
        status = ReadLocalAge(&found);
    if (status != 0)
        return status;
    // The local reader already refuses ages above 100, so this catches old birthdates: 1900-01-01
    // seen in 2024 gives 124 and ends as kNoAge, without trying the local file.
    if (found > 100) {
        *age = 0;
        return kNoAge;
    }
    *age = found;
    return 0;
}

// Counts full years between the birthdate and the server's date, so a wrong device clock has no
// effect. Text without three dashed numbers, such as "unspecified", gives kNoAge.
int32_t UserProfile::AgeFromBirthdate(const std::string& birthdate, int32_t* age) {
    int64_t now = 0;
    const int32_t status = Server()->GetServerTime(&now);
    if (status != 0)
        return status;
    std::string today;
    FormatUtcTimestamp(static_cast<time_t>(now), &today);
    unsigned by = 0, bm = 0, bd = 0, ty = 0, tm = 0, td = 0;
    if (birthdate.empty() || std::sscanf(birthdate.c_str(), "%u-%u-%u ", &by, &bm, &bd) != 3 ||
        std::sscanf(today.c_str(), "%u-%u-%u ", &ty, &tm, &td) != 3 || ty < by)
        return kNoAge;
    int64_t years = static_cast<int64_t>(ty) - by;
    // Takes a year off when this year's birthday is still ahead: 2010-06-15 seen on 2024-03-10
    // gives 14, then 13. A date later in the current year gives -1 and is refused below.
    if (tm < bm || (tm == bm && td < bd))
        --years;
    if (years < 0 || years > INT32_MAX)
        return kNoAge;
    *age = static_cast<int32_t>(years);
    return 0;
}

// Makes a birthdate from which AgeFromBirthdate gets the same age back today; from then on the age
// grows with the calendar.
int32_t UserProfile::BirthdateFromAge(uint32_t age, std::string* out) {
    int64_t now = 0;
    const int32_t status = Server()->GetServerTime(&now);
    if (status != 0)
        return status;
    // A year counts as 365.25 days, and one more day is taken off so the birthday has surely
    // passed. For age 1 at noon on 2024-03-10, 365.25 days back is 2023-03-11, which would count
    // as 0 years; the extra day gives 2023-03-10 and the age 1. High ages make the value negative,
    // meaning a date before 1970.
    const int64_t seconds = now - static_cast<int64_t>(age) * 31557600 - 86400;
    const std::string text = icp::FormatUtcTime(static_cast<int32_t>(seconds));
    if (text.empty())
        return kRefused;
    *out = text;
    return 0;
}

// Reads back what WriteLocalAge saved. A missing file, text that does not decode and a record
// without a usable age each give their own status, and age is assigned only on success.
int32_t UserProfile::ReadLocalAge(int32_t* age) {
    std::string content;
    if (!ReadProfileFile(AgeFilePath(), &content))
        return kCannotOpenAge;
    const size_t start = content.find_first_not_of(" \t\r\n\v\f");
    std::string word;
    // Takes the first word of the file. With no whitespace after it, find_first_of returns npos
    // and the resulting huge count is clipped by substr to the end of the text.
    if (start != std::string::npos)
        word = content.substr(start, content.find_first_of(" \t\r\n\v\f", start) - start);
    Json::Value value;
    const int32_t decoded = DecodeProfile(word, &value);
    if (decoded != 0)
        return decoded;
    if (!value.isObject() || !value.isMember("age"))
        return kNoLocalAge;
    const Json::Value& stored = value["age"];
    // Null needs its own test because JsonCpp counts it as convertible to an integer, which would
    // turn a missing age into 0.
    if (stored.isNull() || !stored.isConvertibleTo(Json::intValue))
        return kNoLocalAge;
    const int32_t found = stored.asInt();
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and is refused just like
    // 101.
    if (static_cast<uint32_t>(found) >= 101)
        return kNoLocalAge;
    *age = found;
    return 0;
}

namespace {

// Opening with "w" empties the file before the encoding starts, so a failed encoding leaves an
// empty file, which later reads as text that does not decode.
int32_t WriteProfileFile(const std::string& path, const Json::Value& value) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return UserProfile::kCannotWrite;
    std::string text;
    const int32_t encoded = UserProfile::EncodeProfile(value, &text);
    if (encoded == 0)
        std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return encoded;
}

}  // namespace

int32_t UserProfile::WriteLocalAge(uint32_t age) {
    Json::Value value(Json::objectValue);
    value["age"] = age;
    return WriteProfileFile(AgeFilePath(), value);
}

int32_t UserProfile::WriteLocalGender(const Json::Value& gender) {
    Json::Value value(Json::objectValue);
    value["gender"] = gender;
    return WriteProfileFile(GenderFilePath(), value);
}

// Truncates the file and does not delete it, so ReadLocalAge still opens it but gets a decoding
// error. A file that did not exist is created empty.
void UserProfile::ClearLocalFile(const std::string& path) {
    if (FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

// Runs a request built by Queue. False means the type is not a profile call, and status is then
// left alone; true means it was handled, with the outcome in status. The methods are called with
// async false, since true would put the request straight back into the queue.
bool UserProfile::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType < 1022 || call.requestType > 1031)
        return false;
    UserProfile* profile = GetInstance();
    const Json::Value& p = call.params;
    switch (call.requestType) {
        case 1022:
            *status = profile->Initialize(p["accountType"].asInt());
            break;
        case 1023:
            *status = profile->UpdateProfile(p["newProfile"], p["visibility"].asInt(),
                                             p["selector"].asString(), false, {}, nullptr);
            break;
        case 1024:
            *status = profile->MergeProfile(p["newProfile"], p["visibility"].asInt(),
                                            p["selector"].asString(), false, {}, nullptr);
            break;
        case 1025:
            // Queued field writes are public, whatever the caller asked.
            *status = profile->SetProfileField(p["newProfileField"], 4, false, {}, nullptr);
            break;
        case 1026:
            *status = profile->ResetProfile(false, {}, nullptr);
            break;
        case 1027:
            *status = profile->DeleteProfile(false, {}, nullptr);
            break;
        case 1028:
            *status = profile->RefreshProfile(false, {}, nullptr);
            break;
        case 1029: {
            // The age travels as JSON and is read back signed, so a negative number is refused
            // here before the cast to unsigned.
            const int32_t age = p["age"].asInt();
            *status = age < 0 ? kAgeTooHigh
                              : profile->SetAge(static_cast<uint32_t>(age), false, {}, nullptr);
            break;
        }
        case 1030: {
            const int32_t gender = p["gender"].asInt();
            *status = profile->SetGender(&gender, false, {}, nullptr);
            break;
        }
        case 1031:
            *status = profile->RefreshAge(false, {}, nullptr);
            break;
    }
    return true;
}
