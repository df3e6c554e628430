/*
 * Keeps a list of store items in one enciphered file and looks them up by content id. Saving and
 * erasing load the whole list through GetPendingItems, change it in memory and write all of it
 * back; a lookup only loads it. EncodeCacheText and DecodeCacheText are counterparts, so the
 * record layout must change in both together. No list is held between calls and nothing here
 * locks, so calls on the same path must not overlap.
 */
#include "service/common/iap_pending_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "OnlineLibsUtils/String/String.h"
#include "Utilities/text_codecs.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/common/iap_billing_methods.h"
#include "object/crm/iap_storeitem_crm.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "platform/settings.h"

namespace iap {

namespace {

// The key every build shares by default: another key would discard every
// pending item of an update's first start.
constexpr const char* kDefaultCacheKey = "5a1c7e93b02f4d68a9e1c3507b6d2f84";

CacheWriteHook g_cacheWriteHook = nullptr;

void LogCache(int32_t level, int32_t line, const std::string& message) {
    Console::Log(level, level == kLevelInfo ? kModeText : kModeError, "IAP", __FILE__, line,
                 message);
}

// Splits 32 hexadecimal digits into four 32-bit words, first eight digits first, so a group
// "0000000a" gives the value 10. A setting of another length or with any other character is
// replaced whole by the default key, so std::stoul never sees text it would throw on.
icp::XxteaKey CacheKey() {
    std::string digits = platform::GetSetting("store.cacheKey", kDefaultCacheKey);
    bool valid = digits.size() == 32;
    for (char c : digits)
        valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    if (!valid)
        digits = kDefaultCacheKey;
    icp::XxteaKey key;
    for (int i = 0; i < 4; ++i)
        key.words[i] = static_cast<uint32_t>(std::stoul(digits.substr(i * 8, 8), nullptr, 16));
    return key;
}

// Reads only the first billing method, and gives an empty text when that method is missing or the
// field is not a string.
std::string ContentIdOf(const StoreItemCRM& item) {
    const BillingMethod* method = item.GetBillingMethod(0);
    if (method == nullptr)
        return std::string();
    const kqwebtools::Variant field = method->LookupExtendedField("content_id");
    return field.GetTag() == kqwebtools::Variant::kString ? field.GetText() : std::string();
}

bool ReadFile(const std::string& path, std::string& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0) {
        std::fclose(file);
        return false;
    }
    out.resize(static_cast<size_t>(status.st_size));
    const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file);
    out.resize(got);
    std::fclose(file);
    return true;
}

// Empties (or creates) the file in place: only a missing or damaged cache is
// written this way.
bool TruncateFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// A temporary file beside the cache, synced, then renamed over it.
int32_t WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".part";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return kCacheCannotOpen;
    size_t written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from `written`. An error or a
    // zero ends it, and the short count then fails the check below.
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step <= 0)
            break;
        written += static_cast<size_t>(step);
    }
    const bool synced = written == bytes.size() && ::fsync(fd) == 0;
    // Closed on every path; a failing close counts as a failed write, since it can be the first
    // report of lost data.
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        std::remove(partial.c_str());
        return kCacheCannotOpen;
    }
    // Here the temporary file is complete and the old cache untouched, so a hook can stop or
    // inspect the process just before the switch.
    if (g_cacheWriteHook != nullptr)
        g_cacheWriteHook(partial);
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return kCacheCannotOpen;
    }
    return 0;
}

std::string DocumentOf(const StoreItemCRMArray& list) {
    kqwebtools::JsonWriter writer;
    kqwebtools::JsonWriter items = writer["items"];
    *items.GetCurrent() = Json::Value(Json::arrayValue);
    list.write(items);
    return writer.ToString();
}

int32_t WriteList(const StoreItemCRMArray& list, const std::string& path) {
    const std::string document = DocumentOf(list);
    std::string cipher;
    if (const int32_t code = EncodeCacheText(document, cipher); code != 0)
        return code;
    return WriteFileAtomically(path, cipher);
}

}  // namespace

int32_t WriteCacheFileAtomically(const std::string& path, const std::string& bytes) {
    return WriteFileAtomically(path, bytes);
}

void SetCacheWriteHookForTesting(CacheWriteHook hook) {
    g_cacheWriteHook = hook;
}

// The digest covers the length bytes as well as the text. For the text "{}" the record is 8 bytes
// of length (2, then seven zeros), 2 of text and 32 of digest, 42 in all. `out` is changed only on
// success.
int32_t EncodeCacheText(const std::string& text, std::string& out) {
    std::string record(8, '\0');
    uint64_t length = text.size();
    for (int i = 0; i < 8; ++i)
        record[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    record += text;
    record += icp::Md5HexText(record);
    std::string cipher;
    if (icp::XxteaEncryptString(record, cipher, CacheKey()) != 0)
        return kCacheCipherRefused;
    out = std::move(cipher);
    return 0;
}

int32_t DecodeCacheText(const std::string& cipher, std::string& out) {
    std::string plain;
    if (icp::XxteaDecryptString(cipher, plain, CacheKey()) != 0)
        return kCacheDamaged;
    if (plain.size() < 8)
        return kCacheDamaged;
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | static_cast<uint8_t>(plain[static_cast<size_t>(i)]);
    // Compared against what remains, so that no sum can wrap.
    const uint64_t remaining = plain.size() - 8;
    // For the 42-byte record of "{}", `remaining` is 34, and 34 - 2 leaves just the 32 the digest
    // needs. The order of the tests matters: the first keeps the unsigned subtraction in the
    // second from wrapping.
    if (length > remaining || remaining - length < 32)
        return kCacheDamaged;
    const size_t end = 8 + static_cast<size_t>(length);
    // Exactly 32 digest characters: a cut digest is no match.
    if (plain.compare(end, 32, icp::Md5HexText(plain.substr(0, end))) != 0)
        return kCacheDamaged;
    out = plain.substr(8, static_cast<size_t>(length));
    return 0;
}

// A file that cannot be read is created empty and reported as kCacheEmpty, or as kCacheCannotOpen
// when that fails too.
int32_t GetPendingItems(StoreItemCRMArray& list, const std::string& path) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        if (!TruncateFile(path)) {
            LogCache(kLevelMajor, __LINE__, OnlineLibsUtils::Format("Can't open file [{}]", path));
            return kCacheCannotOpen;
        }
        bytes.clear();
    }
    if (bytes.empty())
        return kCacheEmpty;
    std::string document;
    if (const int32_t code = DecodeCacheText(bytes, document); code != 0) {
        // Emptied so that the next call reports kCacheEmpty and not the same damage again.
        TruncateFile(path);
        return code;
    }
    kqwebtools::JsonReader reader;
    reader.Parse(document);
    // Decoded text that is no JSON object leaves `list` as it came, and the result is still 0.
    if (reader.GetValue().isObject())
        list.read(reader);
    return 0;
}

int32_t SaveItemInfoToCache(const std::string& itemJson, const std::string& path) {
    StoreItemCRMArray list;
    // A failed load is only logged: the list then has no stored items, and the new one is still
    // saved, as on a first purchase with kCacheEmpty.
    if (const int32_t code = GetPendingItems(list, path); code != 0)
        LogCache(kLevelMajor, __LINE__,
                 OnlineLibsUtils::Format("[SaveItemInfoToCache] GetPendingItems result: {}", code));
    StoreItemCRM item;
    item.read(kqwebtools::JsonReader(itemJson));
    list.Add(item);
    const std::string document = DocumentOf(list);
    LogCache(kLevelInfo, __LINE__,
             OnlineLibsUtils::Format("[SaveItemInfoToCache] GetPendingItems items size: {}",
                                     list.Size()));
    if (list.Size() > 10)
        LogCache(kLevelInfo, __LINE__,
                 OnlineLibsUtils::Format("[SaveItemInfoToCache] GetPendingItems strlen: {}",
                                         static_cast<uint64_t>(document.size())));
    std::string cipher;
    if (const int32_t code = EncodeCacheText(document, cipher); code != 0)
        return code;
    return WriteFileAtomically(path, cipher);
}

int32_t ReadItemInfoFromCache(const std::string& contentId, const std::string& path,
                              std::string& out) {
    StoreItemCRMArray list;
    const int32_t code = GetPendingItems(list, path);
    LogCache(kLevelInfo, __LINE__,
             OnlineLibsUtils::Format("[ReadItemInfoFromCache] GetPendingItems items size: {}",
                                     list.Size()));
    if (code != 0)
        LogCache(
            kLevelMajor, __LINE__,
            OnlineLibsUtils::Format("[ReadItemInfoFromCache] GetPendingItems result: {}", code));
    // Newest first. `i` runs from Size() down to 1 with i - 1 as the index, because an unsigned
    // counter cannot go below 0 to end the loop.
    for (uint32_t i = list.Size(); i > 0; --i) {
        const StoreItemCRM* item = list.At(i - 1);
        if (item == nullptr || item->GetBillingMethodCount() == 0 ||
            ContentIdOf(*item) != contentId)
            continue;
        std::string text;
        // An item that cannot be turned into text is passed over, and an older match may still
        // answer.
        if (item->ToJson(text) != 0)
            continue;
        out = text;
        return 0;
    }
    return kCacheEmpty;
}

int32_t EraseItemInfoFromCache(const std::string& contentId, const std::string& path) {
    StoreItemCRMArray list;
    if (const int32_t code = GetPendingItems(list, path); code != 0)
        LogCache(
            kLevelMajor, __LINE__,
            OnlineLibsUtils::Format("[EraseItemInfoFromCache] GetPendingItems result: {}", code));
    // Oldest first, the opposite of the lookup, and one entry goes per call: with two items of the
    // same content id, the newer stays pending. Returning right after RemoveAt also means the loop
    // never uses an index that has shifted.
    for (uint32_t i = 0; i < list.Size(); ++i) {
        const StoreItemCRM* item = list.At(i);
        if (item == nullptr || item->GetBillingMethodCount() == 0 ||
            ContentIdOf(*item) != contentId)
            continue;
        list.RemoveAt(i);
        return WriteList(list, path);
    }
    return kCacheEmpty;
}

}  // namespace iap
