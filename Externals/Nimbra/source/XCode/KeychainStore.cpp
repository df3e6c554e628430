#include "Nimbra/KeychainStore.h"

#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

namespace {

// The makers' single sign-on group (team identifier, then the group name).
constexpr const char* kDefaultAccessGroup = "VLD2TEAMID.com.veld2.shared";

// Items written before the current layout kept the name in the generic
// attribute and the value in the account, always under the bundle identifier.
platform::KeychainQuery OlderLayout(const KeychainStore& store, const std::string& name,
                                    bool shared) {
    platform::KeychainQuery query;
    query.itemClass = platform::kKeychainClassGenericPassword;
    query.generic = name;
    query.service = store.PrivateService();
    if (shared)
        query.accessGroup = store.SharedAccessGroup();
    return query;
}

platform::KeychainQuery CurrentLayout(const KeychainStore& store, const std::string& name,
                                      bool shared) {
    platform::KeychainQuery query;
    query.itemClass = platform::kKeychainClassGenericPassword;
    query.account = name;
    query.service = shared ? store.SharedAccessGroup() : store.PrivateService();
    if (shared)
        query.accessGroup = store.SharedAccessGroup();
    return query;
}

// Moves an older item to the current layout holding `value`.
bool RewriteOlder(const KeychainStore& store, const std::string& name, bool shared,
                  const platform::KeychainItem& older, const std::string& value) {
    platform::KeychainQuery query = OlderLayout(store, name, shared);
    query.account = older.account;
    platform::KeychainChanges changes;
    changes.generic = std::string();
    changes.account = name;
    changes.value = value;
    // A shared item's current layout is filed under the group's text; left
    // under the bundle identifier, the next lookup would not find it.
    changes.service = *CurrentLayout(store, name, shared).service;
    return platform::KeychainUpdate(query, changes) == platform::kKeychainSuccess;
}

}  // namespace

KeychainStore::KeychainStore()
    : accessGroup_(platform::GetSetting("keychain.accessGroup", kDefaultAccessGroup)),
      service_(platform::InfoString("CFBundleIdentifier")) {}

KeychainStore& KeychainStore::GetInstance() {
    static KeychainStore* store = new KeychainStore();  // thread-safe initialisation
    return *store;
}

int32_t KeychainStore::SetPrivate(const std::string& name, const std::string& value) {
    return SetItem(name, value, false);
}
int32_t KeychainStore::SetShared(const std::string& name, const std::string& value) {
    return SetItem(name, value, true);
}
std::string KeychainStore::GetPrivate(const std::string& name) {
    return GetItem(name, false);
}
std::string KeychainStore::GetShared(const std::string& name) {
    return GetItem(name, true);
}
int32_t KeychainStore::DeletePrivate(const std::string& name) {
    return DeleteItem(name, false);
}
int32_t KeychainStore::DeleteShared(const std::string& name) {
    return DeleteItem(name, true);
}

int32_t KeychainStore::SetItem(const std::string& name, const std::string& value, bool shared) {
    if (name.empty() || value.empty())
        return kKeychainStoreMissingArgument;
    platform::KeychainItem older;
    if (platform::KeychainCopyMatching(OlderLayout(*this, name, shared), older) ==
        platform::kKeychainSuccess) {
        return RewriteOlder(*this, name, shared, older, value) ? kKeychainStoreOk
                                                               : kKeychainStoreUpdateFailed;
    }
    platform::KeychainQuery current = CurrentLayout(*this, name, shared);
    platform::KeychainItem found;
    if (platform::KeychainCopyMatching(current, found) == platform::kKeychainSuccess) {
        platform::KeychainChanges changes;
        changes.generic = std::string();
        changes.account = name;
        changes.value = value;
        return platform::KeychainUpdate(current, changes) == platform::kKeychainSuccess
                   ? kKeychainStoreOk
                   : kKeychainStoreUpdateFailed;
    }
    platform::KeychainItem item;
    item.account = name;
    item.service = *current.service;
    item.accessGroup = shared ? accessGroup_ : std::string();
    item.value = value;
    return platform::KeychainAdd(item) == platform::kKeychainSuccess ? kKeychainStoreOk
                                                                     : kKeychainStoreAddFailed;
}

std::string KeychainStore::GetItem(const std::string& name, bool shared) {
    if (name.empty())
        return std::string();
    platform::KeychainItem older;
    if (platform::KeychainCopyMatching(OlderLayout(*this, name, shared), older) ==
        platform::kKeychainSuccess) {
        std::string value = older.account;
        // The value is returned whether or not the rewrite succeeds.
        (void)RewriteOlder(*this, name, shared, older, value);
        return value;
    }
    platform::KeychainItem found;
    if (platform::KeychainCopyMatching(CurrentLayout(*this, name, shared), found) ==
        platform::kKeychainSuccess) {
        return found.value;
    }
    return std::string();
}

int32_t KeychainStore::DeleteItem(const std::string& name, bool shared) {
    if (name.empty())
        return kKeychainStoreMissingArgument;
    if (platform::KeychainDelete(OlderLayout(*this, name, shared)) == platform::kKeychainSuccess) {
        return kKeychainStoreOk;
    }
    return platform::KeychainDelete(CurrentLayout(*this, name, shared)) ==
                   platform::kKeychainSuccess
               ? kKeychainStoreOk
               : kKeychainStoreDeleteFailed;
}

int32_t KeychainStore::SetDefault(const std::string& name, const std::string& value) {
    if (name.empty() || value.empty())
        return kKeychainStoreMissingArgument;
    if (!platform::UserDefaults::IsAvailable())
        return kKeychainStoreDefaultsUnavailable;
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.SetString(name, value);
    defaults.Synchronize();
    return kKeychainStoreOk;
}

std::string KeychainStore::GetDefault(const std::string& name) {
    if (name.empty() || !platform::UserDefaults::IsAvailable())
        return std::string();
    return platform::UserDefaults::Standard().StringForKey(name).value_or("");
}

int32_t KeychainStore::RemoveDefault(const std::string& name) {
    if (name.empty())
        return kKeychainStoreMissingArgument;
    if (!platform::UserDefaults::IsAvailable())
        return kKeychainStoreDefaultsUnavailable;
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.Remove(name);
    defaults.Synchronize();
    return kKeychainStoreOk;
}
