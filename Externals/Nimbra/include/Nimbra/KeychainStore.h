// Small named texts kept on the device for the online client: keychain items
// private to this application or shared with the makers' other games through
// an access group, and values of the standard user defaults. Process-wide;
// any thread.
#pragma once

#include <cstdint>
#include <string>

enum KeychainStoreStatus : int32_t {
    kKeychainStoreOk = 0,
    kKeychainStoreDefaultsUnavailable = 1,
    kKeychainStoreMissingArgument = 2,
    kKeychainStoreAddFailed = 3,
    kKeychainStoreDeleteFailed = 4,
    kKeychainStoreUpdateFailed = 5,
};

class KeychainStore {
public:
    // Built on first use (safely when two threads ask at once).
    static KeychainStore& GetInstance();

    int32_t SetPrivate(const std::string& name, const std::string& value);
    int32_t SetShared(const std::string& name, const std::string& value);
    std::string GetPrivate(const std::string& name);
    std::string GetShared(const std::string& name);
    int32_t DeletePrivate(const std::string& name);
    int32_t DeleteShared(const std::string& name);

    int32_t SetItem(const std::string& name, const std::string& value, bool shared);
    std::string GetItem(const std::string& name, bool shared);
    int32_t DeleteItem(const std::string& name, bool shared);

    int32_t SetDefault(const std::string& name, const std::string& value);
    std::string GetDefault(const std::string& name);
    int32_t RemoveDefault(const std::string& name);

    const std::string& SharedAccessGroup() const { return accessGroup_; }
    const std::string& PrivateService() const { return service_; }

private:
    KeychainStore();
    std::string accessGroup_;
    std::string service_;
};
