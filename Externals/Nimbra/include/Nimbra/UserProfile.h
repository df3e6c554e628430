// The device's copy of the player's profile record on the storage service,
// and the player's age and gender kept beside it in two small enciphered
// files. One process-wide instance, made on first use; the profile calls
// (types 1022-1031) also run queued on the storage service's worker.
#pragma once

#include <json/json.h>
#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraRequest.h"

// The storage service's profile calls and the server clock, as the profile
// uses them: always for the credential "me", synchronous, without callback.
class UserProfileServer {
public:
    virtual ~UserProfileServer() = default;
    // False while the online-services client is not initialised.
    virtual bool ClientReady() = 0;
    virtual int32_t GetProfile(int32_t accountType, std::vector<Json::Value>* items) = 0;
    virtual int32_t SetProfile(int32_t accountType, const Json::Value& value, int32_t visibility,
                               const std::string& selector, const std::string& operation) = 0;
    virtual int32_t DeleteProfile(int32_t accountType) = 0;
    virtual int32_t GetServerTime(int64_t* seconds) = 0;
};

class UserProfile {
public:
    static constexpr int32_t kNotInitialized = -28;
    static constexpr int32_t kKeyAbsent = -27;
    static constexpr int32_t kNoKeys = -29;
    static constexpr int32_t kEmptyAnswer = -30;
    static constexpr int32_t kRefused = -31;
    static constexpr int32_t kNoLocalAge = -130;
    static constexpr int32_t kNoAge = -131;
    static constexpr int32_t kAgeTooHigh = -132;
    static constexpr int32_t kCannotOpenAge = -133;
    static constexpr int32_t kCannotWrite = -16;

    static UserProfile* GetInstance();
    static void DestroyInstance();
    // The server the profiles made from now on talk to; empty restores the
    // client's storage service.
    static void SetServerForTesting(std::shared_ptr<UserProfileServer> server);

    // Styled JSON, XXTEA under "online.profileKey", base64 (-8, -11), and back
    // (-6, -24).
    static int32_t EncodeProfile(const Json::Value& value, std::string* out);
    static int32_t DecodeProfile(const std::string& text, Json::Value* out);
    static Json::Value TemplateRecord();
    static std::string AgeFilePath();
    static std::string GenderFilePath();

    int32_t Initialize(int32_t accountType);
    bool IsInitialized() const { return initialized_; }
    int32_t GetProfile(Json::Value* out);
    int32_t GetValue(const std::string& key, Json::Value* out);

    // The profile calls; with `async` each queues its type and answers 0.
    int32_t InitializeProfile(int32_t accountType, bool async, NimbraArgumentCallback callback,
                              void* userData);
    int32_t UpdateProfile(const Json::Value& value, int32_t visibility, const std::string& selector,
                          bool async, NimbraArgumentCallback callback, void* userData);
    int32_t MergeProfile(const Json::Value& value, int32_t visibility, const std::string& selector,
                         bool async, NimbraArgumentCallback callback, void* userData);
    int32_t SetProfileField(const Json::Value& field, int32_t visibility, bool async,
                            NimbraArgumentCallback callback, void* userData);
    int32_t ResetProfile(bool async, NimbraArgumentCallback callback, void* userData);
    int32_t DeleteProfile(bool async, NimbraArgumentCallback callback, void* userData);
    int32_t RefreshProfile(bool async, NimbraArgumentCallback callback, void* userData);
    int32_t SetAge(uint32_t age, bool async, NimbraArgumentCallback callback, void* userData);
    int32_t SetGender(const int32_t* gender, bool async, NimbraArgumentCallback callback,
                      void* userData);
    int32_t RefreshAge(bool async, NimbraArgumentCallback callback, void* userData);

    int32_t GetBirthdate(std::string* out);
    int32_t GetAge(int32_t* age, bool preferProfile);
    int32_t AgeFromBirthdate(const std::string& birthdate, int32_t* age);
    int32_t BirthdateFromAge(uint32_t age, std::string* out);
    static int32_t ReadLocalAge(int32_t* age);
    static int32_t WriteLocalAge(uint32_t age);
    static int32_t WriteLocalGender(const Json::Value& gender);
    static void ClearLocalFile(const std::string& path);

    // Runs a queued profile call (types 1022-1031) on its worker; false for
    // another type.
    static bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

private:
    UserProfile();
    int32_t Queue(int32_t type, Json::Value params, NimbraArgumentCallback callback,
                  void* userData);
    int32_t Refresh();
    int32_t Write(const Json::Value& value, int32_t visibility, const std::string& selector,
                  const std::string& operation);
    int32_t FilterByTemplate(const Json::Value& value, Json::Value* out);
    int32_t MergeIntoCurrent(const Json::Value& value, const std::string& selector,
                             Json::Value* out);
    int32_t GetPublicProfile(Json::Value* out);
    void AfterInitialize();
    std::string CopyText(const std::string& text);
    void StoreText(std::string* slot, const std::string& text);
    std::shared_ptr<UserProfileServer> Server();

    // Read by the game's thread while a queued call on the storage worker
    // may set them.
    std::atomic<int32_t> accountType_{20};
    std::atomic<bool> initialized_{false};
    kqwebtools::Mutex textLock_;
    std::string profileText_;
    std::string templateText_;
};
