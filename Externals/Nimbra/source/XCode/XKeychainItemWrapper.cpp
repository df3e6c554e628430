#include "Nimbra/XKeychainItemWrapper.h"

#include "platform/assertion_handler.h"
#include "platform/keychain.h"

namespace {

constexpr const char* kWrapperSource = "XCode/XKeychainItemWrapper";

void Report(const char* method, const char* text) {
    platform::ReportAssertion(std::string(text) + " (" + method + ", " + kWrapperSource + ")");
}

platform::KeychainQuery ItemQuery(const std::string& identifier, const std::string& service,
                                  const std::optional<std::string>& accessGroup) {
    platform::KeychainQuery query;
    query.itemClass = platform::kKeychainClassGenericPassword;
    query.generic = identifier;
    query.service = service;
    query.accessGroup = accessGroup;
    return query;
}

}  // namespace

XKeychainItemWrapper::XKeychainItemWrapper(const std::string& identifier,
                                           const std::string& service,
                                           const std::optional<std::string>& accessGroup)
    : identifier_(identifier), service_(service), accessGroup_(accessGroup) {
    if (!Find()) {
        ResetKeychainItem();
        keychainItemData_[kGeneric] = identifier_;
        keychainItemData_[kService] = service_;
        if (accessGroup_)
            keychainItemData_[kAccessGroup] = *accessGroup_;
    }
}

bool XKeychainItemWrapper::Find() {
    platform::KeychainItem item;
    if (platform::KeychainCopyMatching(ItemQuery(identifier_, service_, accessGroup_), item) !=
        platform::kKeychainSuccess)
        return false;
    keychainItemData_.clear();
    keychainItemData_[kAccount] = item.account;
    keychainItemData_[kService] = item.service;
    keychainItemData_[kGeneric] = item.generic;
    if (!item.accessGroup.empty())
        keychainItemData_[kAccessGroup] = item.accessGroup;
    keychainItemData_[kValue] = item.value;
    return true;
}

void XKeychainItemWrapper::SetObject(const std::optional<std::string>& value,
                                     const std::string& key) {
    if (!value)
        return;
    auto it = keychainItemData_.find(key);
    if (it != keychainItemData_.end() && it->second == *value)
        return;
    keychainItemData_[key] = *value;
    WriteToKeychain();
}

std::string XKeychainItemWrapper::ObjectForKey(const std::string& key) const {
    auto it = keychainItemData_.find(key);
    return it == keychainItemData_.end() ? std::string() : it->second;
}

void XKeychainItemWrapper::ResetKeychainItem() {
    if (!keychainItemData_.empty()) {
        const int32_t status =
            platform::KeychainDelete(ItemQuery(identifier_, service_, accessGroup_));
        if (status != platform::kKeychainSuccess && status != platform::kKeychainItemNotFound)
            Report("resetKeychainItem", "Problem deleting current dictionary.");
    }
    keychainItemData_[kAccount] = "";
    keychainItemData_[kLabel] = "";
    keychainItemData_[kDescription] = "";
    keychainItemData_[kValue] = "";
}

void XKeychainItemWrapper::DeleteKeychainItem() {
    if (keychainItemData_.empty())
        return;
    const int32_t status = platform::KeychainDelete(ItemQuery(identifier_, service_, accessGroup_));
    if (status != platform::kKeychainSuccess && status != platform::kKeychainItemNotFound)
        Report("deleteKeychainItem", "Problem deleting current dictionary.");
}

void XKeychainItemWrapper::WriteToKeychain() {
    const platform::KeychainQuery query = ItemQuery(identifier_, service_, accessGroup_);
    platform::KeychainItem found;
    if (platform::KeychainCopyMatching(query, found) == platform::kKeychainSuccess) {
        platform::KeychainChanges changes;
        changes.account = ObjectForKey(kAccount);
        changes.value = ObjectForKey(kValue);
        if (platform::KeychainUpdate(query, changes) != platform::kKeychainSuccess)
            Report("writeToKeychain", "Couldn't update the Keychain Item.");
        return;
    }
    platform::KeychainItem item;
    item.account = ObjectForKey(kAccount);
    item.service = service_;
    item.generic = identifier_;
    item.accessGroup = accessGroup_.value_or("");
    item.value = ObjectForKey(kValue);
    if (platform::KeychainAdd(item) != platform::kKeychainSuccess)
        Report("writeToKeychain", "Couldn't add the Keychain Item.");
}
