#include "nimbra_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Nimbra/HalvorinID.h"
#include "Nimbra/KeychainStore.h"
#include "Nimbra/XKeychainItemWrapper.h"
#include "platform/bundle.h"

namespace nimbra_files {

namespace {

XKeychainItemWrapper OldItem() {
    const std::string bundle = KeychainStore::GetInstance().PrivateService();
    return XKeychainItemWrapper(bundle, bundle, std::nullopt);
}

std::string AdoptedPath() {
    return platform::LibraryPath() + "/" + HalvorinID::kAdoptedIdFile;
}

std::string DescribeOld(const std::string& text) {
    if (text.empty())
        return "none";
    auto bytes = HalvorinID::ParsePropertyListData(text);
    if (!bytes)
        return "unreadable";
    UserId id{};
    for (size_t i = 0; i < id.size() && i < bytes->size(); ++i)
        id[i] = (*bytes)[i];
    return "id " + IdText(id);
}

std::string DescribePair(const std::string& name, const std::string& pass) {
    if (name.empty() && pass.empty())
        return "none";
    std::string line;
    auto id = HalvorinID::DecodeAndDecrypt(name);
    if (!id || id->size() < 16) {
        line = "KQ_KQUN does not decode";
    } else {
        UserId bytes{};
        std::copy(id->begin(), id->begin() + 16, bytes.begin());
        line = "id " + IdText(bytes);
    }
    auto password = HalvorinID::DecodeAndDecrypt(pass);
    if (!password) {
        line += ", KQ_PS does not decode";
    } else {
        std::string text;
        for (uint8_t byte : *password) {
            if (byte == 0 || byte == ' ')
                break;
            text.push_back(static_cast<char>(byte));
        }
        line += ", password of " + std::to_string(text.size()) + " characters";
        if (HalvorinID::IsDerivedPassword(text))
            line += " (derived)";
    }
    return line;
}

}  // namespace

bool ParseId(const std::string& text, UserId& id) {
    if (text.size() != 32)
        return false;
    for (size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        if (std::sscanf(text.substr(2 * i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[2 * i + 1])))
            return false;
        id[i] = static_cast<uint8_t>(value);
    }
    return true;
}

std::string IdText(const UserId& id) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : id) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

bool WriteOldEntries(const UserId& id, int places) {
    const std::string text = HalvorinID::FormatPropertyListData(id.data(), id.size());
    bool ok = true;
    if (places & kOldDefaults)
        ok = KeychainStore::GetInstance().SetDefault(HalvorinID::kOldDefaultsKey, text) == 0;
    if (places & kOldKeychain) {
        XKeychainItemWrapper item = OldItem();
        item.SetObject(text, XKeychainItemWrapper::kValue);
        ok = OldItem().ObjectForKey(XKeychainItemWrapper::kValue) == text && ok;
    }
    return ok;
}

bool WriteNewEntries(const UserId& id, const std::string& password, int places) {
    const std::string name = HalvorinID::EncryptAndEncode(id.data(), id.size());
    const std::string pass = HalvorinID::EncryptPassword(password);
    if (name.empty() || pass.empty())
        return false;
    KeychainStore& store = KeychainStore::GetInstance();
    bool ok = true;
    if (places & kNewPrivate) {
        ok = store.SetPrivate(HalvorinID::kUserNameKey, name) == 0 && ok;
        ok = store.SetPrivate(HalvorinID::kPasswordKey, pass) == 0 && ok;
    }
    if (places & kNewShared) {
        ok = store.SetShared(HalvorinID::kUserNameKey, name) == 0 && ok;
        ok = store.SetShared(HalvorinID::kPasswordKey, pass) == 0 && ok;
    }
    if (places & kNewDefaults) {
        ok = store.SetDefault(HalvorinID::kUserNameKey, name) == 0 && ok;
        ok = store.SetDefault(HalvorinID::kPasswordKey, pass) == 0 && ok;
    }
    return ok;
}

bool WriteAdoptedIdFile(const UserId& id) {
    std::ofstream out(AdoptedPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(id.data()), static_cast<std::streamsize>(id.size()));
    return static_cast<bool>(out);
}

std::string Describe() {
    KeychainStore& store = KeychainStore::GetInstance();
    std::string text;
    text += "old defaults: " + DescribeOld(store.GetDefault(HalvorinID::kOldDefaultsKey)) + "\n";
    text +=
        "old keychain: " + DescribeOld(OldItem().ObjectForKey(XKeychainItemWrapper::kValue)) + "\n";
    text += "private keychain: " +
            DescribePair(store.GetPrivate(HalvorinID::kUserNameKey),
                         store.GetPrivate(HalvorinID::kPasswordKey)) +
            "\n";
    text += "shared keychain: " +
            DescribePair(store.GetShared(HalvorinID::kUserNameKey),
                         store.GetShared(HalvorinID::kPasswordKey)) +
            "\n";
    text += "defaults: " +
            DescribePair(store.GetDefault(HalvorinID::kUserNameKey),
                         store.GetDefault(HalvorinID::kPasswordKey)) +
            "\n";
    std::ifstream file(AdoptedPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open()) {
        text += "id file: none\n";
    } else if (bytes.size() != 16) {
        text += "id file: " + std::to_string(bytes.size()) + " bytes, not an id\n";
    } else {
        UserId id{};
        std::copy(bytes.begin(), bytes.end(), id.begin());
        text += "id file: id " + IdText(id) + "\n";
    }
    return text;
}

}  // namespace nimbra_files
