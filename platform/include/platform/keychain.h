// The device keychain's generic-password items. A Linux host has none, so
// the items live in <keychain.root>/items.db (default <sandbox>/Keychain,
// outside Documents and Library: a reinstall keeps it, and two test apps
// share a group through it), one percent-encoded line per item, rewritten
// atomically with mode 0600. Item values are stored encrypted (AES-256-GCM)
// under a key kept beside them in "items.key", also 0600, so the file never
// holds a secret in the clear; nothing here logs a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kKeychainClassGenericPassword = "genp";

struct KeychainItem {
    std::string itemClass = kKeychainClassGenericPassword;
    std::string account;
    std::string service;
    std::string generic;
    std::string accessGroup;
    std::string value;
};

// Each present field must equal the item's.
struct KeychainQuery {
    std::optional<std::string> itemClass;
    std::optional<std::string> account;
    std::optional<std::string> service;
    std::optional<std::string> generic;
    std::optional<std::string> accessGroup;
};

// What an update writes; absent fields are kept.
struct KeychainChanges {
    std::optional<std::string> account;
    std::optional<std::string> service;
    std::optional<std::string> generic;
    std::optional<std::string> value;
};

enum KeychainStatus : int32_t {
    kKeychainSuccess = 0,
    kKeychainItemNotFound = -25300,
    kKeychainDuplicateItem = -25299,
    kKeychainIoError = -36,
    kKeychainFailed = -50,
};

// Any thread; one lock serialises them. An add or update that would make an
// item's line longer than the reader reads (1 MiB, so values past about
// 349,000 bytes) fails with kKeychainFailed and changes nothing.
int32_t KeychainAdd(const KeychainItem& item);
// The first matching item.
int32_t KeychainCopyMatching(const KeychainQuery& query, KeychainItem& item);
int32_t KeychainUpdate(const KeychainQuery& query, const KeychainChanges& changes);
int32_t KeychainDelete(const KeychainQuery& query);

// The items file's own reader: each well-formed line becomes an item; a
// malformed line or one that does not decrypt with `key` is skipped and
// counted. Lines longer than 1 MiB are skipped unread.
std::vector<KeychainItem> ParseKeychainItems(const std::string& text, const std::string& key,
                                             size_t* skipped = nullptr);
std::string SerializeKeychainItems(const std::vector<KeychainItem>& items, const std::string& key);

std::string KeychainFolder();

// Test switches: the named operation fails with kKeychainFailed.
struct KeychainFailures {
    bool copy = false;
    bool add = false;
    bool update = false;
    bool remove = false;
};
void SetKeychainFailures(const KeychainFailures& failures);
void ResetKeychain();  // clears the switches; the file stays

}  // namespace platform
