// The user-configuration cache: sealed blobs, the index and the files of the
// downloaded configurations in the documents folder.
#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>

#include <cstdio>
#include <cstring>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraServices.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "Utilities/text_codecs.h"
#include "platform/settings.h"

namespace {

// The shipped default configuration is sealed under this key as well, so a
// product that changes it reseals its default with the same setting.
constexpr const char* kDefaultConfigCacheKey = "9b41d6e2-0c7f-4a38-b5e9-2f6a8d13c470";

constexpr size_t kSealOverhead = 36;

void ConfigCacheKey(uint32_t words[4]) {
    icp::XxteaKey key;
    if (icp::ParseUuidKey(platform::GetSetting("online.configCacheKey", kDefaultConfigCacheKey),
                          key) != 0)
        icp::ParseUuidKey(kDefaultConfigCacheKey, key);
    std::memcpy(words, key.words, sizeof key.words);
}

void StoreLength(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLength(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the given civil date.
int64_t DaysSinceEpoch(int year, int month, int day) {
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = 0;
    for (int y = 1970; y < year; ++y)
        days += IsLeapYear(y) ? 366 : 365;
    days += kBefore[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0);
    return days + day - 1;
}

bool ReadDigits(const std::string& text, size_t at, size_t count, int* out) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *out = value;
    return true;
}

std::string StyledText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace

// The file system of the platform-services object behind the client, with
// the two ways of not having one.
class Nimbra_Ambrol::CacheFiles {
public:
    explicit CacheFiles(const std::weak_ptr<Nimbra>& client) {
        std::shared_ptr<Nimbra> live = client.lock();
        if (!live) {
            status = 811;
            return;
        }
        services_ = live->PlatformServicesObject();
        fileSystem = services_ ? services_->GetFileSystem() : nullptr;
        if (fileSystem == nullptr)
            status = -16;
    }

    // The whole file, or a status: the open's, else the size's, else -5.
    int32_t ReadWhole(const std::string& name, std::vector<uint8_t>* out, int32_t openFailure,
                      bool sizeFailureIsEmpty) {
        FILE* file = fileSystem->Open(name, "rb");
        if (file == nullptr)
            return openFailure;
        int64_t size = 0;
        if (fileSystem->GetFileSize(name, size) != 0) {
            if (!sizeFailureIsEmpty) {
                fileSystem->Close(file);
                return openFailure;
            }
            size = 0;
        }
        if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) {
            fileSystem->Close(file);
            return -5;
        }
        out->resize(static_cast<size_t>(size));
        const size_t got = std::fread(out->data(), 1, out->size(), file);
        fileSystem->Close(file);
        return got == out->size() ? 0 : -5;
    }

    int32_t status = 0;
    platformbase::PlatformFileSystem* fileSystem = nullptr;

private:
    std::shared_ptr<platformbase::PlatformServices> services_;
};

int32_t Nimbra_Ambrol::SealBlob(const std::string& payload, std::vector<uint8_t>* out) {
    const uint64_t length = payload.size();
    if (length > UINT32_MAX - kSealOverhead - 3)
        return -2;
    const size_t size = static_cast<size_t>((length + kSealOverhead + 3) & ~uint64_t{3});
    std::vector<uint8_t> plain(size, 0);
    StoreLength(plain.data(), static_cast<uint32_t>(length));
    if (length != 0)
        std::memcpy(plain.data() + 4, payload.data(), payload.size());
    char digest[32];
    if (!kqwebtools::Md5(plain.data(), 4 + payload.size(), digest))
        return -2;
    std::memcpy(plain.data() + 4 + payload.size(), digest, sizeof digest);
    uint32_t key[4];
    ConfigCacheKey(key);
    std::vector<uint8_t> sealed(size);
    if (!kqwebtools::XxteaEncrypt(plain.data(), size, sealed.data(), size, key))
        return -2;
    *out = std::move(sealed);
    return 0;
}

int32_t Nimbra_Ambrol::OpenSealedBlob(const std::vector<uint8_t>& blob, std::string* out) {
    if (blob.empty() || blob.size() % 4 != 0)
        return -3;
    uint32_t key[4];
    ConfigCacheKey(key);
    std::vector<uint8_t> plain(blob.size());
    if (!kqwebtools::XxteaDecrypt(blob.data(), blob.size(), plain.data(), plain.size(), key))
        return -3;
    const uint64_t length = LoadLength(plain.data());
    if (length + kSealOverhead > plain.size())
        return -3;
    char digest[32];
    if (!kqwebtools::Md5(plain.data(), static_cast<size_t>(4 + length), digest) ||
        std::memcmp(digest, plain.data() + 4 + length, sizeof digest) != 0)
        return -4;
    out->assign(reinterpret_cast<const char*>(plain.data()) + 4, static_cast<size_t>(length));
    return 0;
}

uint64_t Nimbra_Ambrol::ParseExpiry(const std::string& text) {
    if (text.size() != 20)
        return kNoExpiry;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 0, 4, &year) || !ReadDigits(text, 5, 2, &month) ||
        !ReadDigits(text, 8, 2, &day) || !ReadDigits(text, 11, 2, &hour) ||
        !ReadDigits(text, 14, 2, &minute) || !ReadDigits(text, 17, 2, &second))
        return kNoExpiry;
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || year > 2038 || month < 1 || month > 12 || day < 1 || hour > 23 ||
        minute > 59 || second > 59)
        return kNoExpiry;
    const int monthLength = kLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > monthLength)
        return kNoExpiry;
    return static_cast<uint64_t>(DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second);
}

int32_t Nimbra_Ambrol::EnsureCacheLoaded() {
    kqwebtools::ScopedMutex lock(cacheLock_);
    if (cacheLoaded_)
        return 0;
    const int32_t status = LoadCacheIndex();
    cacheLoaded_ = status == 0;
    return status;
}

int32_t Nimbra_Ambrol::LoadCacheIndex() {
    CacheFiles files(client_);
    if (files.status != 0)
        return files.status;
    std::vector<uint8_t> blob;
    int32_t status = files.ReadWhole(kIndexFileName, &blob, -7, false);
    if (status != 0)
        return status;
    std::string payload;
    if (OpenSealedBlob(blob, &payload) != 0)
        return -3;
    return MergeCacheIndex(payload);
}

int32_t Nimbra_Ambrol::MergeCacheIndex(const std::string& payload) {
    // The web tools' reader caps the depth, so a hostile index cannot
    // exhaust the stack.
    Json::Value index;
    if (kqwebtools::ParseJson(payload.data(), payload.size(), index) != 0)
        return -15;
    if (!index.isArray() && !index.isObject())
        return 0;
    for (const Json::Value& element : index) {
        if (!element.isObject())
            continue;
        // Read leniently: a member of another type counts as absent, so a
        // damaged element is skipped rather than stopping the load.
        const Json::Value keyText = element.get("key", Json::Value());
        if (!keyText.isString())
            continue;
        const std::string digits = keyText.asString();
        uint64_t key = 0;
        bool valid = !digits.empty() && digits.size() <= 20;
        for (char c : digits) {
            if (c < '0' || c > '9' || key > (UINT64_MAX - (c - '0')) / 10) {
                valid = false;
                break;
            }
            key = key * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!valid || cache_.count(key) != 0)
            continue;
        ConfigCacheEntry entry;
        const Json::Value name = element.get("fileName", Json::Value());
        const Json::Value etag = element.get("etag", Json::Value());
        const Json::Value utc = element.get("UTC", Json::Value());
        const Json::Value monotonic = element.get("monotonic", Json::Value());
        entry.fileName = name.isString() ? name.asString() : std::string();
        entry.etag = etag.isString() ? etag.asString() : std::string();
        entry.utc = utc.isUInt() ? utc.asUInt() : 0;
        entry.monotonic = monotonic.isNumeric() ? monotonic.asDouble() : 0.0;
        cache_.emplace(key, std::move(entry));
    }
    return 0;
}

int32_t Nimbra_Ambrol::SaveCacheIndex() {
    Json::Value index(Json::arrayValue);
    for (const auto& [key, entry] : cache_) {
        Json::Value element(Json::objectValue);
        element["key"] = std::to_string(key);
        element["fileName"] = entry.fileName;
        element["etag"] = entry.etag;
        element["UTC"] = entry.utc;
        element["monotonic"] = entry.monotonic;
        index.append(element);
    }
    const std::string text = StyledText(index);
    if (cache_.empty())
        return -12;
    CacheFiles files(client_);
    if (files.status != 0)
        return files.status;
    std::vector<uint8_t> sealed;
    if (SealBlob(text, &sealed) != 0)
        return -2;
    // Written beside the index and renamed over it, so that a crash in the
    // middle leaves the previous index whole.
    const std::string temporary = std::string(kIndexFileName) + ".new";
    FILE* file = files.fileSystem->Open(temporary, "wb");
    if (file == nullptr)
        return -12;
    const size_t written = std::fwrite(sealed.data(), 1, sealed.size(), file);
    const bool flushed = std::fflush(file) == 0;
    files.fileSystem->Close(file);
    if (written != sealed.size() || !flushed ||
        files.fileSystem->Rename(temporary, kIndexFileName) != 0) {
        files.fileSystem->Remove(temporary);
        return -6;
    }
    return 0;
}

int32_t Nimbra_Ambrol::WriteConfigFile(const std::vector<uint8_t>& sealed,
                                       const std::string& fileName) {
    CacheFiles files(client_);
    if (files.status != 0)
        return files.status;
    const std::string temporary = fileName + ".new";
    FILE* file = files.fileSystem->Open(temporary, "wb");
    if (file == nullptr)
        return -6;
    const size_t written = std::fwrite(sealed.data(), 1, sealed.size(), file);
    const bool flushed = std::fflush(file) == 0;
    files.fileSystem->Close(file);
    if (written != sealed.size() || !flushed ||
        files.fileSystem->Rename(temporary, fileName) != 0) {
        files.fileSystem->Remove(temporary);
        return -6;
    }
    return 0;
}

int32_t Nimbra_Ambrol::ReadCurrentConfig(std::string* out) {
    if (cache_.empty())
        return -12;
    CacheFiles files(client_);
    if (files.status != 0)
        return files.status;
    std::vector<uint8_t> blob;
    const int32_t status = files.ReadWhole(cache_.begin()->second.fileName, &blob, -12, true);
    if (status != 0)
        return status;
    return OpenSealedBlob(blob, out);
}

int32_t Nimbra_Ambrol::StoreConfig(const std::vector<Json::Value>& messages,
                                   const std::string& etag) {
    if (messages.empty())
        return -12;
    const Json::Value& config = messages.front();
    if (!config.isObject() || !config.isMember("expiry") ||
        !(config["expiry"].isNull() || config["expiry"].isString()))
        return -34;
    std::vector<uint8_t> sealed;
    if (SealBlob(StyledText(config), &sealed) != 0)
        return -2;
    const std::string expiry = config["expiry"].isString() ? config["expiry"].asString() : "";
    const uint64_t key = expiry.empty() ? kNoExpiry : ParseExpiry(expiry);
    if (cache_.count(key) != 0)
        return 0;
    ConfigCacheEntry entry;
    entry.fileName = "config" + std::to_string(key);
    entry.etag = etag;
    const std::string fileName = entry.fileName;
    cache_.emplace(key, std::move(entry));
    SaveCacheIndex();
    return WriteConfigFile(sealed, fileName);
}

int32_t Nimbra_Ambrol::PurgeExpiredConfigs() {
    const int64_t now = nimbra::WallClockMicroseconds() / 1000000;
    CacheFiles files(client_);
    for (auto it = cache_.begin(); it != cache_.end() && cache_.size() >= 2;) {
        if (now < 0 || it->first >= static_cast<uint64_t>(now)) {
            ++it;
            continue;
        }
        if (files.fileSystem != nullptr)
            files.fileSystem->Remove(it->second.fileName);
        it = cache_.erase(it);
    }
    SaveCacheIndex();
    return 0;
}

int32_t Nimbra_Ambrol::DropConfigsFrom(size_t position) {
    CacheFiles files(client_);
    auto it = cache_.begin();
    for (size_t i = 0; i < position && it != cache_.end(); ++i)
        ++it;
    while (it != cache_.end()) {
        if (files.fileSystem != nullptr)
            files.fileSystem->Remove(it->second.fileName);
        it = cache_.erase(it);
    }
    if (cache_.empty() && files.fileSystem != nullptr) {
        // An index left on disk would bring the dropped entries (and their
        // entity tags, which keep the service answering 304) back at the
        // next start, pinning the player to the default configuration.
        files.fileSystem->Remove(kIndexFileName);
        return -12;
    }
    return SaveCacheIndex();
}
