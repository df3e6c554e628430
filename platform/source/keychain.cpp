/*
 * Stores keychain items in items.db in the keychain folder, one item per line of six
 * percent-encoded fields, the last being the value sealed with AES-256-GCM under the key kept
 * beside it in items.key. Add, copy, update and delete share one pattern: take the lock, check the
 * forced failure, load the key and the items, then work on the list in memory. Those that change
 * something write the whole list back through a temporary file and a rename. Nothing is cached
 * between calls, so each one reads the files afresh.
 */
#include "platform/keychain.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/bundle.h"
#include "platform/settings.h"

namespace platform {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Bounds a line in its escaped form, newline not counted, at 1048576 bytes. Open applies the same
// number to the length of the decrypted value.
constexpr size_t kMaxLine = 1u << 20;
constexpr int kFields = 6;

struct KeychainState {
    std::mutex mutex;
    KeychainFailures failures;
};

KeychainState& Keychain() {
    // Allocated once and never freed, so the mutex outlives static destruction and a thread still
    // running at exit can lock it.
    static auto* state = new KeychainState();
    return *state;
}

// The bytes a field keeps as they are; every other byte is %XX.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0; c < 256; ++c) {
            // Space, newline and '%' stay outside the plain set, which keeps the separators of the
            // items file out of every encoded field.
            plain[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
        }
    }
};
constexpr PlainBytes kPlainBytes;

// Each byte's value as a hexadecimal digit, -1 for any other byte.
struct HexValues {
    int8_t value[256] = {};
    constexpr HexValues() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? int8_t(c - '0')
                       : c >= 'A' && c <= 'F' ? int8_t(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? int8_t(c - 'a' + 10)
                                              : int8_t(-1);
        }
    }
};
constexpr HexValues kHexValues;

// Both directions through tables, into a buffer sized once: a sealed value
// is mostly escapes, and items files reach a megabyte a line.
std::string PercentEncodeField(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Three output bytes per input byte is the worst case, with every byte escaped; the resize at
    // the end trims the rest. The text "a b" reserves 9 bytes and ends as the 5 of a%20b.
    std::string out(text.size() * 3, '\0');
    size_t n = 0;
    // Taken as unsigned because c indexes the table: a plain char of 0x80 or more could be
    // negative.
    for (unsigned char c : text) {
        if (kPlainBytes.plain[c]) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n] = '%';
            out[n + 1] = kHex[c >> 4];
            out[n + 2] = kHex[c & 0xF];
            n += 3;
        }
    }
    out.resize(n);
    return out;
}

// Decodes the half-open range [begin, end) of text; begin must not exceed end. When it returns
// false, out holds leftovers of the attempt and must not be used. Hex digits of either case are
// accepted: %4a and %4A both give 4 << 4 | 10 = 74, the letter J.
bool PercentDecodeField(const std::string& text, size_t begin, size_t end, std::string& out) {
    out.assign(end - begin, '\0');
    size_t n = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != '%') {
            out[n++] = text[i];
            continue;
        }
        // The '%' and its two digits must all lie before end, or the digits would be taken from
        // the separator and the next field.
        if (end - i < 3)
            return false;
        const int high = kHexValues.value[static_cast<unsigned char>(text[i + 1])];
        const int low = kHexValues.value[static_cast<unsigned char>(text[i + 2])];
        if (high < 0 || low < 0)
            return false;
        out[n++] = static_cast<char>(high << 4 | low);
        i += 2;
    }
    out.resize(n);
    return true;
}

// nonce | cipher text | tag, with the item's other fields as associated data
// so a value cannot be moved to another item's line.
bool Seal(const std::string& key, const std::string& aad, const std::string& plain,
          std::string& sealed) {
    if (key.size() != kKeyBytes)
        return false;
    unsigned char nonce[kNonceBytes];
    // GCM needs a nonce that does not repeat under the same key, so each call draws a new one.
    // Saving seals every item again, so even unchanged values get new bytes in the file.
    if (RAND_bytes(nonce, sizeof(nonce)) != 1)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    // A 10-byte value seals to 12 + 10 + 16 = 38 bytes.
    std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
    std::memcpy(out.data(), nonce, kNonceBytes);
    int length = 0;
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + kNonceBytes);
    // GCM fixes the order: the associated data goes in first, with a null output, then the plain
    // text, and the tag can be fetched only after the final call. The chain stops at the first
    // failure, and sealed is then left untouched.
    bool ok =
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_EncryptUpdate(ctx, cipher, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, cipher + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes,
                            out.data() + kNonceBytes + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        sealed = std::move(out);
    return ok;
}

bool Open(const std::string& key, const std::string& aad, const std::string& sealed,
          std::string& plain) {
    // Fewer than 28 bytes cannot hold a nonce and a tag, and refusing them keeps the subtraction
    // below from wrapping around. Exactly 28 bytes is a sealed empty value.
    if (key.size() != kKeyBytes || sealed.size() < kNonceBytes + kTagBytes)
        return false;
    size_t length = sealed.size() - kNonceBytes - kTagBytes;
    if (length > kMaxLine)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    std::string out(length, '\0');
    std::string tag = sealed.substr(kNonceBytes + length);
    int written = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    // The tag is set before the final call because that call checks it: a different key, altered
    // bytes or other associated data make it fail. The decrypted bytes stay in the local buffer
    // until then, so the caller never receives text that did not pass.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(sealed.data())) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &written,
                                reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx, target, &written,
                                reinterpret_cast<const unsigned char*>(sealed.data() + kNonceBytes),
                                static_cast<int>(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, target + written, &written) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        plain = std::move(out);
    return ok;
}

// Sealing and opening must both build exactly this string, so a change to the order or the
// separator makes the values already stored unreadable.
std::string AssociatedData(const KeychainItem& item) {
    return item.itemClass + '\n' + item.account + '\n' + item.service + '\n' + item.generic + '\n' +
           item.accessGroup;
}

// A field the query leaves unset matches any item, while one set to an empty string matches only
// an empty field. A query with nothing set matches every item.
bool Matches(const KeychainQuery& query, const KeychainItem& item) {
    return (!query.itemClass || *query.itemClass == item.itemClass) &&
           (!query.account || *query.account == item.account) &&
           (!query.service || *query.service == item.service) &&
           (!query.generic || *query.generic == item.generic) &&
           (!query.accessGroup || *query.accessGroup == item.accessGroup);
}

bool ReadWhole(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    // On the heap: the keychain is read on the online client's workers,
    // whose 64 KiB stacks hold no buffer of that size.
    std::vector<char> chunk(65536);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        text.append(chunk.data(), got);
    std::fclose(file);
    return true;
}

// Replaces the file as a whole: the content goes to a temporary file beside it, is synced, and
// only then renamed over the old one, so a reader finds either the old content or the new. Sharing
// the folder keeps the rename within one file system.
bool WriteAtomically(const std::string& path, const std::string& content) {
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the chosen name over the Xs in the string itself, so temporary names the real
    // file for the rename and the unlink below.
    int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        // A write may accept fewer bytes than asked, so done advances by what was taken; an
        // interrupted call is repeated from the same offset.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // With ok on the right of each &&, all three calls run even after an earlier failure, so the
    // descriptor is closed in every case.
    ok = ::fchmod(fd, 0600) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename is a change to the folder, which needs its own sync to survive a power loss. This
    // is best effort: the new file is already in place, so a failure here does not change the
    // result.
    int dir = ::open(KeychainFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The folder and the key, made on first use.
bool LoadKey(std::string& key) {
    std::string folder = KeychainFolder();
    // Only the last part of the path is created, so its parent must exist; a folder that is
    // already there is fine.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    std::string path = folder + "/items.key";
    if (ReadWhole(path, key) && key.size() == kKeyBytes)
        return true;
    key.assign(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        return false;
    return WriteAtomically(path, key);
}

bool LoadItems(const std::string& key, std::vector<KeychainItem>& items) {
    std::string text;
    if (!ReadWhole(KeychainFolder() + "/items.db", text)) {
        items.clear();
        // No items.db yet counts as an empty keychain. Any other reason for not opening it is an
        // error, which stops the caller before it saves over a file it could not read.
        return errno == ENOENT;
    }
    size_t skipped = 0;
    items = ParseKeychainItems(text, key, &skipped);
    if (skipped > 0) {
        std::fprintf(stderr, "[platform] %s/items.db: %zu unreadable keychain lines skipped\n",
                     KeychainFolder().c_str(), skipped);
    }
    return true;
}

// Whether the item's line stays within what the reader reads back, its
// sealed value escaped whole: an item the next load would skip as too long
// is refused when it is written, where it would otherwise be lost.
bool FitsOneLine(const KeychainItem& item) {
    // At worst each byte grows to three, and five spaces separate the six fields. The raw bytes
    // may therefore total 349523, as 349523 * 3 + 5 = 1048574 still fits in 1048576 and one byte
    // more does not. The sum is 64 bits wide so that it cannot wrap where size_t has 32.
    const uint64_t bytes = uint64_t{item.itemClass.size()} + item.account.size() +
                           item.service.size() + item.generic.size() + item.accessGroup.size() +
                           kNonceBytes + item.value.size() + kTagBytes;
    return bytes * 3 + (kFields - 1) <= kMaxLine;
}

bool SaveItems(const std::string& key, const std::vector<KeychainItem>& items) {
    return WriteAtomically(KeychainFolder() + "/items.db", SerializeKeychainItems(items, key));
}

}  // namespace

std::string KeychainFolder() {
    return GetSetting("keychain.root", HomePath() + "/Keychain");
}

// A bad line is counted and passed over, so one damaged item does not hide the others. Empty lines
// are ignored without being counted, and skipped may be null.
std::vector<KeychainItem> ParseKeychainItems(const std::string& text, const std::string& key,
                                             size_t* skipped) {
    std::vector<KeychainItem> items;
    size_t bad = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then becomes text.size() + 1, which ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        if (end - pos > kMaxLine) {
            ++bad;
            pos = end + 1;
            continue;
        }
        if (end == pos) {
            pos = end + 1;
            continue;
        }
        std::string fields[kFields];
        size_t start = pos;
        int count = 0;
        bool ok = true;
        while (ok && count < kFields) {
            // Looked for within the line only: a search through the rest of
            // the file for each field made a file of many short lines
            // quadratic.
            const void* space = start < end ? std::memchr(text.data() + start, ' ', end - start)
                                            : nullptr;
            const size_t stop =
                space != nullptr ? static_cast<size_t>(static_cast<const char*>(space) - text.data())
                                 : end;
            // Two spaces in a row decode to an empty field, which is how an item without an
            // account, for example, is read back.
            ok = PercentDecodeField(text, start, stop, fields[count]);
            ++count;
            start = stop + 1;
            if (stop == end)
                break;
        }
        // When the sixth field ends the line, stop equals end and start is end + 1. A seventh
        // field or a trailing space leaves start at or before end, so the line is refused; too few
        // fields fail on the count.
        ok = ok && count == kFields && start > end;
        KeychainItem item;
        if (ok) {
            item.itemClass = std::move(fields[0]);
            item.account = std::move(fields[1]);
            item.service = std::move(fields[2]);
            item.generic = std::move(fields[3]);
            item.accessGroup = std::move(fields[4]);
            // The other five fields must be filled in first, since they form the associated data
            // that the value was sealed with.
            ok = Open(key, AssociatedData(item), fields[5], item.value);
        }
        if (ok) {
            items.push_back(std::move(item));
        } else {
            ++bad;
        }
        pos = end + 1;
    }
    if (skipped)
        *skipped = bad;
    return items;
}

std::string SerializeKeychainItems(const std::vector<KeychainItem>& items, const std::string& key) {
    std::string text;
    for (const KeychainItem& item : items) {
        std::string sealed;
        if (!Seal(key, AssociatedData(item), item.value, sealed))
            continue;
        text += PercentEncodeField(item.itemClass) + ' ' + PercentEncodeField(item.account) + ' ' +
                PercentEncodeField(item.service) + ' ' + PercentEncodeField(item.generic) + ' ' +
                PercentEncodeField(item.accessGroup) + ' ' + PercentEncodeField(sealed) + '\n';
    }
    return text;
}

// An item is a duplicate when all five identifying fields are equal. The value plays no part, so
// adding the same item with a new value is refused; KeychainUpdate is the way to change it.
int32_t KeychainAdd(const KeychainItem& item) {
    KeychainState& state = Keychain();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.failures.add || !FitsOneLine(item))
        return kKeychainFailed;
    std::string key;
    std::vector<KeychainItem> items;
    if (!LoadKey(key) || !LoadItems(key, items))
        return kKeychainIoError;
    KeychainQuery same{item.itemClass, item.account, item.service, item.generic, item.accessGroup};
    for (const KeychainItem& existing : items) {
        if (Matches(same, existing))
            return kKeychainDuplicateItem;
    }
    items.push_back(item);
    return SaveItems(key, items) ? kKeychainSuccess : kKeychainIoError;
}

// When several items match, the first in file order is returned. The caller's item is written only
// on success.
int32_t KeychainCopyMatching(const KeychainQuery& query, KeychainItem& item) {
    KeychainState& state = Keychain();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.failures.copy)
        return kKeychainFailed;
    std::string key;
    std::vector<KeychainItem> items;
    if (!LoadKey(key) || !LoadItems(key, items))
        return kKeychainIoError;
    for (const KeychainItem& existing : items) {
        if (Matches(query, existing)) {
            item = existing;
            return kKeychainSuccess;
        }
    }
    return kKeychainItemNotFound;
}

// Applies the changes to every matching item and saves once. Fields left unset in changes keep
// their content, and the class and access group cannot be changed here.
int32_t KeychainUpdate(const KeychainQuery& query, const KeychainChanges& changes) {
    KeychainState& state = Keychain();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.failures.update)
        return kKeychainFailed;
    std::string key;
    std::vector<KeychainItem> items;
    if (!LoadKey(key) || !LoadItems(key, items))
        return kKeychainIoError;
    bool found = false;
    for (KeychainItem& existing : items) {
        if (!Matches(query, existing))
            continue;
        found = true;
        if (changes.account)
            existing.account = *changes.account;
        if (changes.service)
            existing.service = *changes.service;
        if (changes.generic)
            existing.generic = *changes.generic;
        if (changes.value)
            existing.value = *changes.value;
        // One item grown too long ends the call before the save, so items.db keeps its old content
        // even when earlier matches were already altered in memory.
        if (!FitsOneLine(existing))
            return kKeychainFailed;
    }
    if (!found)
        return kKeychainItemNotFound;
    return SaveItems(key, items) ? kKeychainSuccess : kKeychainIoError;
}

int32_t KeychainDelete(const KeychainQuery& query) {
    KeychainState& state = Keychain();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.failures.remove)
        return kKeychainFailed;
    std::string key;
    std::vector<KeychainItem> items;
    if (!LoadKey(key) || !LoadItems(key, items))
        return kKeychainIoError;
    size_t before = items.size();
    std::vector<KeychainItem> kept;
    for (KeychainItem& existing : items) {
        if (!Matches(query, existing))
            kept.push_back(std::move(existing));
    }
    // An unchanged count means nothing matched, and the file is then not rewritten.
    if (kept.size() == before)
        return kKeychainItemNotFound;
    return SaveItems(key, kept) ? kKeychainSuccess : kKeychainIoError;
}

void SetKeychainFailures(const KeychainFailures& failures) {
    KeychainState& state = Keychain();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.failures = failures;
}

// Clears only the forced failures; the items and the key on disk stay as they are.
void ResetKeychain() {
    SetKeychainFailures(KeychainFailures());
}

}  // namespace platform
