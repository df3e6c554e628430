// One generic-password keychain item found by its identifier (the generic
// attribute), service and optional access group. The client uses it for the
// user id's old keychain entry. One thread at a time.
#pragma once

#include <map>
#include <optional>
#include <string>

class XKeychainItemWrapper {
public:
    // Attribute keys of keychainItemData.
    static constexpr const char* kAccount = "acct";
    static constexpr const char* kService = "svce";
    static constexpr const char* kGeneric = "gena";
    static constexpr const char* kAccessGroup = "agrp";
    static constexpr const char* kLabel = "labl";
    static constexpr const char* kDescription = "desc";
    static constexpr const char* kValue = "v_Data";

    XKeychainItemWrapper(const std::string& identifier, const std::string& service,
                         const std::optional<std::string>& accessGroup);

    // A missing value is ignored; a changed one is stored and written.
    void SetObject(const std::optional<std::string>& value, const std::string& key);
    std::string ObjectForKey(const std::string& key) const;
    void ResetKeychainItem();
    void DeleteKeychainItem();
    void WriteToKeychain();

private:
    bool Find();

    std::string identifier_;
    std::string service_;
    std::optional<std::string> accessGroup_;
    std::map<std::string, std::string> keychainItemData_;
};
