// The storage interface: text values kept under keys per user, with their
// visibility and entity tags; one profile object per user ("myprofile")
// with the visibility of the whole and of single fields; the service's named
// profile matchers. The client owns it; the local user profile keeps its
// copy in step through the profile's argument forms.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kQuorilService;

// The visibility of a stored value or profile, sent as its text; kNone
// sends no visibility at all.
enum StorageVisibility : int32_t {
    kStoragePrivate = 0,
    kStoragePublic = 1,
    kStoragePublicWrite = 2,
    kStorageRestricted = 3,
    kStorageNoVisibility = 4,
};

class Nimbra_Quoril : public ServiceFrame {
public:
    using ExtraParams = std::map<std::string, std::string>;

    explicit Nimbra_Quoril(std::weak_ptr<Nimbra> client);

    // Request forms of 1001-1020; 1003 has none (-1996).
    int32_t RunRequest(NimbraRequest& request);
    // Queued argument-form records: 1002 is the read with the caller's
    // token, 1003 the read of a user's value.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Key-value data. An empty user name or "me" means the token's own
    // account, another the credential type's name, ":" and the name.
    int32_t SetData(const std::string& key, const std::string& data, int32_t accountType,
                    int32_t credentialType, const std::string& userName, int32_t visibility,
                    bool async = false, NimbraArgumentCallback callback = {},
                    void* userData = nullptr);
    int32_t SetDataCheckEtag(const std::string& key, const std::string& etag,
                             const std::string& data, int32_t accountType, int32_t credentialType,
                             const std::string& userName, int32_t visibility, bool async = false,
                             NimbraArgumentCallback callback = {}, void* userData = nullptr);
    // The body goes to a malloc'ed buffer the caller frees (null and 0 for
    // none; a matching tag gives 304 and no body).
    int32_t GetData(const std::string& key, void** data, int32_t* size, int32_t accountType,
                    int32_t credentialType, const std::string& userName, bool async = false,
                    NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t GetDataCheckEtag(const std::string& key, const std::string& etag, void** data,
                             int32_t* size, int32_t accountType, int32_t credentialType,
                             const std::string& userName, bool async = false,
                             NimbraArgumentCallback callback = {}, void* userData = nullptr);
    // The caller's own value with a token it already holds: no account is
    // checked or authorized.
    int32_t GetDataWithToken(const std::string& key, const std::string& token, void** data,
                             int32_t* size, bool async = false,
                             NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t DeleteData(const std::string& key, int32_t accountType, bool async = false,
                       NimbraArgumentCallback callback = {}, void* userData = nullptr);

    // Profiles. Without a selector the device's location fix, when it has
    // one, goes into the profile (a synchronous call writes it into
    // `profile`).
    int32_t SetProfile(int32_t accountType, Json::Value& profile, int32_t visibility,
                       const std::string& credential, const std::string& selector,
                       const std::string& operation, bool async = false,
                       NimbraArgumentCallback callback = {}, void* userData = nullptr);
    // One record holding the whole answer; -12 for an empty or non-JSON one.
    int32_t GetProfile(int32_t accountType, std::vector<NimbraResponse>* records,
                       const std::string& credential, const std::string& includeFields,
                       const std::string& selector, bool async = false,
                       NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t DeleteProfile(int32_t accountType, bool async = false,
                          NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t SetProfileVisibility(int32_t accountType, const Json::Value& visibility,
                                 bool async = false, NimbraArgumentCallback callback = {},
                                 void* userData = nullptr);
    int32_t SetProfileFieldVisibility(int32_t accountType, const Json::Value& selector,
                                      const Json::Value& visibility, bool async = false,
                                      NimbraArgumentCallback callback = {},
                                      void* userData = nullptr);
    int32_t GetProfileVisibility(int32_t accountType, std::vector<NimbraResponse>* records,
                                 bool async = false, NimbraArgumentCallback callback = {},
                                 void* userData = nullptr);
    int32_t GetProfiles(int32_t accountType, std::vector<NimbraResponse>* records,
                        const std::string& credentials, const std::string& includeFields,
                        bool async = false, NimbraArgumentCallback callback = {},
                        void* userData = nullptr);

    // Matchers.
    int32_t CreateMatcher(int32_t accountType, const std::string& name,
                          const std::string& condition, bool async = false,
                          NimbraArgumentCallback callback = {}, void* userData = nullptr);
    // `extra` may be null; pairs with an empty key or value are not sent.
    int32_t GetMatches(int32_t accountType, std::vector<NimbraResponse>* records,
                       const std::string& name, const std::string& includeFields, uint32_t limit,
                       const ExtraParams* extra, bool async = false,
                       NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t DeleteMatcher(int32_t accountType, const std::string& name, bool async = false,
                          NimbraArgumentCallback callback = {}, void* userData = nullptr);
    int32_t ListMatchers(int32_t accountType, std::vector<NimbraResponse>* records,
                         bool async = false, NimbraArgumentCallback callback = {},
                         void* userData = nullptr);

    // The visibility's text ("" for 4, which sends none); false outside
    // the five values.
    static bool VisibilityText(int64_t visibility, std::string* text);
    // The profile text with the member "location" {"lat", "lon"} set, in
    // the compact form; the text unchanged when it is no JSON object.
    static std::string WithLocation(const std::string& object, double latitude, double longitude);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    // The catalogue call; list answers are parsed into `records` with the
    // parser's status, or kept whole as one record (`whole`).
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     RestOutcome* out);
    int32_t Records(int32_t status, const RestOutcome& out, int32_t messageType, bool whole,
                    std::vector<NimbraResponse>* records);
    // The device's fix, false without one.
    bool DeviceFix(double* latitude, double* longitude);
    int32_t RunRequestBody(NimbraRequest& request, int32_t type, const Json::Value& params);
    // A queued or synchronous argument form with the table's keys.
    int32_t RunArgumentCall(NimbraAsyncRequest& call);
    int32_t ArgumentForm(int32_t type, const int32_t* accountType, Json::Value params,
                         std::initializer_list<const std::string*> nonEmpty, void* output1,
                         void* output2, bool async, NimbraArgumentCallback callback,
                         void* userData);
};
