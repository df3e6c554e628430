// The device's anonymous account: a 16-byte user id made once per device and
// a password made with it, kept enciphered in the keychain and the user
// defaults so that a reinstall keeps them. The client signs in account type
// 20 with them; the save game binds its device sections to the id bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DeviceUserId {
    enum Kind : int32_t { kFromBytes = 1, kEmpty = 2 };

    int32_t kind = kEmpty;
    std::array<uint8_t, 16> id{};
    std::string password;

    std::string GetIdText() const { return std::string(id.begin(), id.end()); }
    const uint8_t* GetIdBytes() const { return id.data(); }
    // The id read as four little-endian words.
    uint32_t Word(int index) const;
    void SetPassword(const std::string& text) { password = text; }
    const std::string& GetPassword() const { return password; }
};

class HalvorinID {
public:
    // Entry names of the three generations' places.
    static constexpr const char* kOldDefaultsKey = "HALVORIN_KQUID";
    static constexpr const char* kUserNameKey = "KQ_KQUN";
    static constexpr const char* kPasswordKey = "KQ_PS";
    // A new password sent to the accounts service and not yet confirmed.
    static constexpr const char* kPendingPasswordKey = "KQ_PS_NEW";
    // The file an earlier build kept the id in, in the Library folder.
    static constexpr const char* kAdoptedIdFile = "NimbraDeviceIdentity.dat";
    static constexpr const char* kPasswordAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

    // The device user id, made on first use and then cached for the process.
    static DeviceUserId RetrieveDeviceKQUID();

    static bool KQUIDDataExistsInOldLocations();
    static DeviceUserId GetKquidFromOldLocations();
    static bool KQUIDExistsInNewLocations();
    static std::optional<DeviceUserId> GetKquidFromNewLocations();
    static bool EncryptAndSaveToNewLocations(const DeviceUserId& user);
    static DeviceUserId GenerateKQUID();
    static void DerivePassword(DeviceUserId& user);

    // True for a password DerivePassword could have made: four letters a-y.
    // Such a password is computable from the public user name, so the
    // sign-in code replaces it once after the first sign-in.
    static bool IsDerivedPassword(const std::string& password);
    // 16 characters of kPasswordAlphabet from the system's secure source;
    // empty when that source fails.
    static std::string GeneratePassword();
    // Writes a new enciphered "KQ_PS" to every place that holds this id's
    // "KQ_KQUN", and to the cache when it holds this id. False when a write
    // failed or no place holds the id.
    static bool SavePassword(const DeviceUserId& user, const std::string& password);
    // The pending password, enciphered as "KQ_PS" is, in the private
    // keychain: kept until the service's answer to its change is known, so
    // that a lost answer cannot lose the account.
    static bool SavePendingPassword(const std::string& password);
    static std::string PendingPassword();
    static void DropPendingPassword();

    static std::string EncryptAndEncode(const uint8_t* bytes, size_t length);
    // A "KQ_PS" value: under 8 characters the password gets four spaces.
    static std::string EncryptPassword(const std::string& password);
    static std::optional<std::vector<uint8_t>> DecodeAndDecrypt(const std::string& text);

    // The old entries' text: "<" hex digits in groups of four bytes ">".
    static std::string FormatPropertyListData(const uint8_t* bytes, size_t length);
    static std::optional<std::vector<uint8_t>> ParsePropertyListData(const std::string& text);

    // The key of the enciphered entries: the platform setting
    // "online.userIdKey" (32 hex digits), or the built-in placeholder when
    // it is missing or malformed.
    static std::array<uint32_t, 4> UserIdKey();
    static bool ParseKey(const std::string& text, std::array<uint32_t, 4>& key);

    // Forgets the cached id (tests, and the migration tool).
    static void ResetCache();
};
