#include "Nimbra/HalvorinID.h"

#include <fcntl.h>
#include <kqwebtools/codec.h>
#include <sys/random.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/XKeychainItemWrapper.h"
#include "platform/bundle.h"
#include "platform/settings.h"

namespace {

// A stand-in value: each product sets its own through "online.userIdKey".
constexpr const char* kPlaceholderUserIdKey = "564c4432556964506c616365486f6c64";

std::mutex gCacheLock;
std::optional<DeviceUserId> gCache;

bool SecureRandom(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The key words of the id generator. They are never kept, so any secret
// source serves; the system's secure source keeps two devices that start at
// the same second from making the same id.
void GatherRandomKey(uint32_t key[4]) {
    uint8_t bytes[16];
    if (!SecureRandom(bytes, sizeof(bytes)))
        std::memset(bytes, 0x5a, sizeof(bytes));
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<uint32_t>(bytes[4 * i]) |
                 static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                 static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
}

std::string OldKeychainService() {
    return KeychainStore::GetInstance().PrivateService();
}

// The id an earlier build kept in Library/NimbraDeviceIdentity.dat: exactly
// 16 bytes, not all zero. A link put in place of the file is not followed.
std::optional<std::array<uint8_t, 16>> ReadAdoptedId(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    uint8_t bytes[17];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = ::read(fd, bytes + got, sizeof(bytes) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != 16)
        return std::nullopt;
    std::array<uint8_t, 16> id{};
    std::memcpy(id.data(), bytes, 16);
    if (id == std::array<uint8_t, 16>{})
        return std::nullopt;
    return id;
}

std::string AdoptedIdPath() {
    return platform::LibraryPath() + "/" + HalvorinID::kAdoptedIdFile;
}

DeviceUserId FromBytes(const std::vector<uint8_t>& bytes) {
    DeviceUserId user;
    user.kind = DeviceUserId::kFromBytes;
    std::memcpy(user.id.data(), bytes.data(), std::min<size_t>(bytes.size(), 16));
    return user;
}

// The password of a decoded "KQ_PS": up to the first space or zero byte.
std::string PasswordOf(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        if (byte == 0 || byte == ' ')
            break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// A place's pair decoded: the id when "KQ_KQUN" decodes, the password when
// "KQ_PS" does too.
struct DecodedPair {
    std::optional<DeviceUserId> user;
    bool complete = false;
};

DecodedPair DecodePair(const std::string& name, const std::string& pass) {
    DecodedPair pair;
    auto id = HalvorinID::DecodeAndDecrypt(name);
    if (!id)
        return pair;
    pair.user = FromBytes(*id);
    auto password = HalvorinID::DecodeAndDecrypt(pass);
    if (password) {
        pair.user->password = PasswordOf(*password);
        pair.complete = true;
    }
    return pair;
}

}  // namespace

uint32_t DeviceUserId::Word(int index) const {
    const uint8_t* p = id.data() + 4 * index;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool HalvorinID::ParseKey(const std::string& text, std::array<uint32_t, 4>& key) {
    if (text.size() != 32)
        return false;
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        words[i / 8] = words[i / 8] << 4 | digit;
    }
    key = words;
    return true;
}

std::array<uint32_t, 4> HalvorinID::UserIdKey() {
    std::array<uint32_t, 4> key{};
    if (ParseKey(platform::GetSetting("online.userIdKey", kPlaceholderUserIdKey), key))
        return key;
    ParseKey(kPlaceholderUserIdKey, key);
    return key;
}

std::string HalvorinID::EncryptAndEncode(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length < 8)
        return std::string();
    const size_t padded = kqwebtools::XxteaPaddedSize(length);
    std::vector<uint8_t> out(padded);
    const std::array<uint32_t, 4> key = UserIdKey();
    if (!kqwebtools::XxteaEncrypt(bytes, length, out.data(), out.size(), key.data()))
        return std::string();
    std::string text;
    if (!kqwebtools::Base64Encode(out.data(), out.size(), text, 0))
        return std::string();
    return text;
}

std::string HalvorinID::EncryptPassword(const std::string& password) {
    std::string padded = password;
    if (padded.size() < 8)
        padded += "    ";
    const size_t length = std::max<size_t>(padded.size(), 8);
    padded.resize(length, '\0');
    return HalvorinID::EncryptAndEncode(reinterpret_cast<const uint8_t*>(padded.data()),
                                        padded.size());
}

std::optional<std::vector<uint8_t>> HalvorinID::DecodeAndDecrypt(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    const size_t capacity = kqwebtools::Base64DecodedSize(text);
    if (capacity == 0)
        return std::nullopt;
    std::vector<uint8_t> cipher(capacity);
    const size_t size = kqwebtools::Base64Decode(text, cipher.data());
    if (size < 8 || size % 4 != 0)
        return std::nullopt;
    cipher.resize(size);
    std::vector<uint8_t> plain(size);
    const std::array<uint32_t, 4> key = UserIdKey();
    if (!kqwebtools::XxteaDecrypt(cipher.data(), size, plain.data(), plain.size(), key.data()))
        return std::nullopt;
    return plain;
}

std::string HalvorinID::FormatPropertyListData(const uint8_t* bytes, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "<";
    for (size_t i = 0; i < length; ++i) {
        if (i > 0 && i % 4 == 0)
            text.push_back(' ');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 15]);
    }
    text.push_back('>');
    return text;
}

std::optional<std::vector<uint8_t>> HalvorinID::ParsePropertyListData(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\n'))
        ++begin;
    if (begin >= text.size() || text[begin] != '<')
        return std::nullopt;
    std::vector<uint8_t> bytes;
    int pending = -1;
    for (size_t i = begin + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') {
            if (pending >= 0 || bytes.empty())
                return std::nullopt;
            return bytes;
        }
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(pending << 4 | digit));
            pending = -1;
        }
    }
    return std::nullopt;
}

bool HalvorinID::KQUIDDataExistsInOldLocations() {
    if (ParsePropertyListData(KeychainStore::GetInstance().GetDefault(kOldDefaultsKey)))
        return true;
    XKeychainItemWrapper old(OldKeychainService(), OldKeychainService(), std::nullopt);
    return ParsePropertyListData(old.ObjectForKey(XKeychainItemWrapper::kValue)).has_value();
}

DeviceUserId HalvorinID::GetKquidFromOldLocations() {
    KeychainStore& store = KeychainStore::GetInstance();
    const std::string defaultsText = store.GetDefault(kOldDefaultsKey);
    std::optional<std::vector<uint8_t>> d = ParsePropertyListData(defaultsText);
    XKeychainItemWrapper old(OldKeychainService(), OldKeychainService(), std::nullopt);
    std::optional<std::vector<uint8_t>> k =
        ParsePropertyListData(old.ObjectForKey(XKeychainItemWrapper::kValue));
    std::vector<uint8_t> chosen;
    if (!k) {
        if (d) {
            old.SetObject(FormatPropertyListData(d->data(), d->size()),
                          XKeychainItemWrapper::kValue);
            chosen = *d;
        }
    } else {
        if (!d || *d != *k)
            store.SetDefault(kOldDefaultsKey, FormatPropertyListData(k->data(), k->size()));
        chosen = *k;
    }
    return FromBytes(chosen);
}

bool HalvorinID::KQUIDExistsInNewLocations() {
    KeychainStore& store = KeychainStore::GetInstance();
    auto both = [](const std::string& name, const std::string& pass) {
        return !name.empty() && !pass.empty();
    };
    return both(store.GetPrivate(kUserNameKey), store.GetPrivate(kPasswordKey)) ||
           both(store.GetShared(kUserNameKey), store.GetShared(kPasswordKey)) ||
           both(store.GetDefault(kUserNameKey), store.GetDefault(kPasswordKey));
}

std::optional<DeviceUserId> HalvorinID::GetKquidFromNewLocations() {
    KeychainStore& store = KeychainStore::GetInstance();
    std::optional<DeviceUserId> result;
    bool complete = false;
    for (bool shared : {false, true}) {
        const std::string name = store.GetItem(kUserNameKey, shared);
        if (name.empty())
            continue;
        const std::string pass = store.GetItem(kPasswordKey, shared);
        DecodedPair pair = DecodePair(name, pass);
        result = pair.user;
        complete = pair.complete;
        if (complete) {
            store.SetDefault(kUserNameKey, name);
            store.SetDefault(kPasswordKey, pass);
        }
        break;
    }
    if (!complete) {
        const std::string name = store.GetDefault(kUserNameKey);
        const std::string pass = store.GetDefault(kPasswordKey);
        DecodedPair pair = DecodePair(name, pass);
        if (pair.complete) {
            result = pair.user;
            store.SetPrivate(kUserNameKey, name);
            store.SetPrivate(kPasswordKey, pass);
        } else if (!result && pair.user) {
            result = pair.user;
        }
    }
    return result;
}

bool HalvorinID::EncryptAndSaveToNewLocations(const DeviceUserId& user) {
    const std::string name = EncryptAndEncode(user.id.data(), user.id.size());
    const std::string pass = HalvorinID::EncryptPassword(user.password);
    if (name.empty() || pass.empty())
        return false;
    KeychainStore& store = KeychainStore::GetInstance();
    bool saved = store.SetDefault(kUserNameKey, name) == kKeychainStoreOk;
    saved = store.SetDefault(kPasswordKey, pass) == kKeychainStoreOk && saved;
    saved = store.SetPrivate(kUserNameKey, name) == kKeychainStoreOk && saved;
    saved = store.SetPrivate(kPasswordKey, pass) == kKeychainStoreOk && saved;
    return saved;
}

DeviceUserId HalvorinID::GenerateKQUID() {
    uuid_t uuid;
    uuid_generate(uuid);
    char text[37];
    uuid_unparse(uuid, text);
    uint8_t bytes[36];
    std::memcpy(bytes, text, sizeof(bytes));
    uint8_t once[36];
    uint8_t twice[36];
    uint32_t key[4];
    GatherRandomKey(key);
    kqwebtools::XxteaEncrypt(bytes, sizeof(bytes), once, sizeof(once), key);
    GatherRandomKey(key);
    kqwebtools::XxteaEncrypt(once, sizeof(once), twice, sizeof(twice), key);
    DeviceUserId user;
    user.kind = DeviceUserId::kFromBytes;
    std::memcpy(user.id.data(), twice, 16);
    return user;
}

void HalvorinID::DerivePassword(DeviceUserId& user) {
    std::string password;
    for (int i = 0; i < 4; ++i)
        password.push_back(static_cast<char>('a' + user.Word(i) % 25));
    user.password = password;
}

bool HalvorinID::IsDerivedPassword(const std::string& password) {
    if (password.size() != 4)
        return false;
    for (char c : password) {
        if (c < 'a' || c > 'y')
            return false;
    }
    return true;
}

std::string HalvorinID::GeneratePassword() {
    // Rejection sampling keeps each of the 62 characters equally likely.
    std::string password;
    while (password.size() < 16) {
        uint8_t bytes[32];
        if (!SecureRandom(bytes, sizeof(bytes)))
            return std::string();
        for (uint8_t byte : bytes) {
            if (byte < 248 && password.size() < 16)
                password.push_back(kPasswordAlphabet[byte % 62]);
        }
    }
    return password;
}

bool HalvorinID::SavePassword(const DeviceUserId& user, const std::string& password) {
    const std::string pass = HalvorinID::EncryptPassword(password);
    if (pass.empty())
        return false;
    KeychainStore& store = KeychainStore::GetInstance();
    auto holdsId = [&](const std::string& name) {
        auto id = DecodeAndDecrypt(name);
        return id && id->size() >= 16 && std::memcmp(id->data(), user.id.data(), 16) == 0;
    };
    bool any = false;
    bool saved = true;
    for (bool shared : {false, true}) {
        if (holdsId(store.GetItem(kUserNameKey, shared))) {
            any = true;
            saved = store.SetItem(kPasswordKey, pass, shared) == kKeychainStoreOk && saved;
        }
    }
    if (holdsId(store.GetDefault(kUserNameKey))) {
        any = true;
        saved = store.SetDefault(kPasswordKey, pass) == kKeychainStoreOk && saved;
    }
    std::lock_guard<std::mutex> guard(gCacheLock);
    if (gCache && gCache->id == user.id)
        gCache->password = password;
    return any && saved;
}

bool HalvorinID::SavePendingPassword(const std::string& password) {
    const std::string pass = EncryptPassword(password);
    return !pass.empty() &&
           KeychainStore::GetInstance().SetPrivate(kPendingPasswordKey, pass) == kKeychainStoreOk;
}

std::string HalvorinID::PendingPassword() {
    auto bytes = DecodeAndDecrypt(KeychainStore::GetInstance().GetPrivate(kPendingPasswordKey));
    return bytes ? PasswordOf(*bytes) : std::string();
}

void HalvorinID::DropPendingPassword() {
    KeychainStore::GetInstance().DeletePrivate(kPendingPasswordKey);
}

DeviceUserId HalvorinID::RetrieveDeviceKQUID() {
    std::lock_guard<std::mutex> guard(gCacheLock);
    if (gCache)
        return *gCache;
    if (KQUIDDataExistsInOldLocations()) {
        DeviceUserId user = GetKquidFromOldLocations();
        DerivePassword(user);
        gCache = user;
        // The old entries go only once the new ones hold the id, so a failed
        // save leaves the next run to migrate again.
        if (EncryptAndSaveToNewLocations(user)) {
            KeychainStore& store = KeychainStore::GetInstance();
            store.RemoveDefault(kOldDefaultsKey);
            store.DeletePrivate(OldKeychainService());
        }
        return *gCache;
    }
    if (KQUIDExistsInNewLocations()) {
        // Entries that no longer decode (another key, damage) are left as
        // they are: a new id written over them would lose the account.
        gCache = GetKquidFromNewLocations().value_or(DeviceUserId{});
        return *gCache;
    }
    DeviceUserId user;
    const std::string adoptedPath = AdoptedIdPath();
    const std::optional<std::array<uint8_t, 16>> adopted = ReadAdoptedId(adoptedPath);
    if (adopted) {
        user.kind = DeviceUserId::kFromBytes;
        user.id = *adopted;
    } else {
        user = GenerateKQUID();
    }
    user.password = GeneratePassword();
    gCache = user;
    if (EncryptAndSaveToNewLocations(user) && adopted)
        std::remove(adoptedPath.c_str());
    return *gCache;
}

void HalvorinID::ResetCache() {
    std::lock_guard<std::mutex> guard(gCacheLock);
    gCache.reset();
}
