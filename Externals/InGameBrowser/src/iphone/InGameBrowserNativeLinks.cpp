// The identity fields, the parameter templates and their enciphering.
#include "InGameBrowser/InGameBrowserNative.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "kqwebtools/codec.h"
#include "platform/advertising.h"
#include "platform/device.h"
#include "platform/locale.h"
#include "platform/settings.h"

namespace igb {
namespace {

// Both pointers stay null until Cipher() fills them, and they are kept for the life of the
// process. A null des tells RunLinkCipher that no cipher could be had.
struct LinkCipher {
    OSSL_LIB_CTX* library = nullptr;
    EVP_CIPHER* des = nullptr;
};

// DES lives in OpenSSL 3's legacy provider; a context of the browser's own
// keeps it out of the process's default one.
const LinkCipher& Cipher() {
    static LinkCipher cipher;
    static std::once_flag once;
    // The lambda returns normally even when a load fails, so call_once counts it as done: there is
    // no second try, and des stays null from then on.
    std::call_once(once, [] {
        cipher.library = OSSL_LIB_CTX_new();
        // The default provider is loaded by hand because OpenSSL stops supplying it by itself once
        // another provider has been loaded into a context.
        if (cipher.library == nullptr ||
            OSSL_PROVIDER_load(cipher.library, "legacy") == nullptr ||
            OSSL_PROVIDER_load(cipher.library, "default") == nullptr)
            return;
        cipher.des = EVP_CIPHER_fetch(cipher.library, "DES-ECB", nullptr);
    });
    return cipher;
}

// Handles both directions in one call and writes out only on success. Padding is on by default, so
// encrypting always adds 1 to 8 bytes: 7 bytes give 8, 16 give 24, none give 8. Decrypting fails
// when the input is not whole blocks of 8 or its padding does not check.
bool RunLinkCipher(const std::string& key, const std::string& in, bool encrypt, std::string* out) {
    const LinkCipher& cipher = Cipher();
    // EVP_CipherUpdate takes an int length; the bound keeps the cast below and the padded size
    // within its range.
    if (cipher.des == nullptr || in.size() > size_t(INT32_MAX - 16))
        return false;
    // DES reads exactly 8 key bytes. A shorter key is filled up with zeros, a longer one is cut.
    uint8_t keyBytes[8] = {};
    std::memcpy(keyBytes, key.data(), std::min<size_t>(key.size(), 8));
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          EVP_CIPHER_CTX_free);
    if (!context)
        return false;
    std::string result(in.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(result.data());
    // The chain stops at the first failing call. ECB takes no IV, hence the nullptr after the key.
    // Empty input skips the update, so written stays 0 and the final block goes to the start of
    // the buffer.
    const bool ok =
        EVP_CipherInit_ex2(context.get(), cipher.des, keyBytes, nullptr, encrypt ? 1 : 0,
                           nullptr) == 1 &&
        (in.empty() || EVP_CipherUpdate(context.get(), bytes, &written,
                                        reinterpret_cast<const unsigned char*>(in.data()),
                                        int(in.size())) == 1) &&
        EVP_CipherFinal_ex(context.get(), bytes + written, &last) == 1;
    if (!ok)
        return false;
    // Cuts the spare room away: for 7 bytes encrypted, the buffer of 23 shrinks to 0 + 8.
    result.resize(size_t(written) + size_t(last));
    *out = std::move(result);
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool EncryptLinkBytes(const std::string& key, const std::string& plain, std::string* cipher) {
    return RunLinkCipher(key, plain, true, cipher);
}

bool DecryptLinkBytes(const std::string& key, const std::string& cipher, std::string* plain) {
    return RunLinkCipher(key, cipher, false, plain);
}

// Reads the setting at each call, so a changed key takes effect with the next link. An empty
// setting falls back to the default key.
std::string LinkKey() {
    std::string key = platform::GetSetting("igb.linkKey", kDefaultLinkKey);
    return key.empty() ? std::string(kDefaultLinkKey) : key.substr(0, 8);
}

// Escapes only the characters that would disturb the splitting into pairs; a space or a non-ASCII
// byte passes unchanged. Each input character is looked at once, so the % of an added escape is
// not escaped again: "a&b" becomes "a%26b".
std::string EscapeLinkValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '%': out += "%25"; break;
        case '&': out += "%26"; break;
        case '=': out += "%3D"; break;
        case '+': out += "%2B"; break;
        case '#': out += "%23"; break;
        default: out += c;
        }
    }
    return out;
}

// The stored address always ends in a slash, which the link builders rely on when they append
// "redir/?". An empty text becomes "/".
void InGameBrowserNative::setBaseURL(const std::string& text) {
    baseURL_ = !text.empty() && text.back() == '/' ? text : text + "/";
}

void InGameBrowserNative::setGameLanguage(const std::string& code) {
    // Reset first, so an unknown code gives language 0 and not the one set before.
    languageIndex_ = 0;
    for (int32_t i = 0; i < 16; ++i) {
        if (Lower(code) == Lower(kLanguageCodes[i])) {
            languageIndex_ = i;
            return;
        }
    }
}

// Every placeholder of the template is replaced in one pass, so a value
// that holds a placeholder's name is never rewritten; values are escaped so
// that they cannot add or split pairs.
std::string InGameBrowserNative::Replace(const std::string& text, bool accounts) const {
    const platform::Locale locale = platform::CurrentLocale();
    const std::string country = locale.countryCode.empty() ? "XX" : locale.countryCode;
    const std::string idfa = platform::HasAdvertisingIdentifierService()
                                 ? platform::AdvertisingIdentifier()
                                 : std::string(kZeroUuid);
    const std::string idfv = platform::VendorIdentifier().value_or(kZeroUuid);
    // At each position the first matching name wins. No name here begins with another; a new one
    // that does must stand before the shorter name.
    std::vector<std::pair<std::string, std::string>> values = {
        {"FROM", gameCode_},
        {"VERSION", gameVersion_},
        {"LANG", kLanguageCodes[languageIndex_ & 15]},
        {"COUNTRY", country},
        {"D_IDFA", idfa.empty() ? std::string(kZeroUuid) : idfa},
        {"D_IDFV", idfv.empty() ? std::string(kZeroUuid) : idfv},
        {"CLIENT_ID", clientID_},
        {"CURRENT_USER_AGE", std::to_string(userAge_)},
    };
    if (accounts) {
        // An empty account keeps its placeholder, as the portal expects.
        if (!anonymousAccount_.empty())
            values.push_back({"ANONYMOUS_ACCOUNT", anonymousAccount_});
        if (!facebookID_.empty())
            values.push_back({"FACEBOOK_ID", facebookID_});
        if (!dudodAccount_.empty())
            values.push_back({"DUDOD_USERNAME", dudodAccount_});
        if (!gameCenterUID_.empty())
            values.push_back({"GAMECENTER_UID", gameCenterUID_});
    }
    values.push_back({"DEVICE", platform::hardware::MachineName()});
    values.push_back({"FIRMWARE", platform::Device::SystemVersion()});
    values.push_back({"UDIDPHONE", "02:00:00:00:00:00"});
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            // The match is case-sensitive, so in "country=COUNTRY" only the right side is
            // replaced. Near the end of the text, compare sees a shorter remainder and simply does
            // not match.
            if (text.compare(at, name.size(), name) == 0) {
                out += EscapeLinkValue(value);
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

std::string InGameBrowserNative::FullParameterText() const {
    std::string text = Replace(
        "from=FROM&op=IPHO&country=COUNTRY&lg=LANG&udid=UDIDPHONE&game_ver=VERSION&d=DEVICE&"
        "f=FIRMWARE&anonymous=ANONYMOUS_ACCOUNT&fbid=FACEBOOK_ID&kqiveusername=DUDOD_USERNAME&"
        "gcid=GAMECENTER_UID&idfa=D_IDFA&idfv=D_IDFV&clientid=CLIENT_ID&user_age=CURRENT_USER_AGE",
        true);
    if (userGender_ == 1)
        text += "&gender=male";
    else if (userGender_ == 2)
        text += "&gender=female";
    text += "&can_open_external_pages=1";
    if (platform::HasAdvertisingIdentifierService())
        text += std::string("&idfa_optout=") +
                (platform::IsAdvertisingTrackingEnabled() ? "0" : "1");
    // A negative ban type means none; 0 is a real type and gives "extra_14=0".
    if (banType_ >= 0)
        text += "&extra_14=" + std::to_string(banType_);
    text += std::string("&chat=") + (isChatButtonActive_ ? "1" : "0");
    return text;
}

std::string InGameBrowserNative::ShortParameterText(const std::string& category) const {
    // The category is escaped here because Replace escapes only the values it fills in, not the
    // template's own characters.
    std::string text = Replace("from=FROM&op=IPHO&ctg=" + EscapeLinkValue(category) +
                                   "&game_ver=VERSION&lg=LANG&country=COUNTRY&d=DEVICE&f=FIRMWARE&"
                                   "udid=UDIDPHONE&idfa=D_IDFA&idfv=D_IDFV&clientid=CLIENT_ID&"
                                   "user_age=CURRENT_USER_AGE",
                               false);
    // The opt-out pair comes before the device pairs are filled; with one
    // pass it simply follows the template.
    if (platform::HasAdvertisingIdentifierService())
        text += std::string("&idfa_optout=") +
                (platform::IsAdvertisingTrackingEnabled() ? "0" : "1");
    return text;
}

void InGameBrowserNative::getIGBLink() {
    // igbUrl_ first holds the plain pairs, which encryptParams reads, and then its result. The
    // outcome is only "data=...&enc=2", without an address in front.
    igbUrl_ = FullParameterText();
    igbUrl_ = encryptParams();
}

// The extra text is added unescaped, so it must bring its own leading '&' and may carry several
// pairs, as in "&game=VLD2&pp=1". It has to be joined before encryptParams to be enciphered with
// the rest.
void InGameBrowserNative::getLink(const std::string& category, const std::string& extra) {
    const std::string head = baseURL_ + "redir/?";
    igbUrl_ = ShortParameterText(category);
    if (userGender_ == 1)
        igbUrl_ += "&gender=male";
    else if (userGender_ == 2)
        igbUrl_ += "&gender=female";
    igbUrl_ += extra;
    igbUrl_ = head + encryptParams();
}

void InGameBrowserNative::getFacebookLink(const std::string& kind, const std::string& extra) {
    const std::string head = baseURL_ + "redir/?";
    if (kind == "page") {
        igbUrl_ = ShortParameterText("facebook");
        // The first "&ctg=" is the template's own, since the escaped game code before it cannot
        // hold an '&'. Replacing its 5 characters turns "&ctg=facebook" into "&t=facebook".
        const size_t ctg = igbUrl_.find("&ctg=");
        if (ctg != std::string::npos)
            igbUrl_.replace(ctg, 5, "&t=");
    } else {
        igbUrl_ = ShortParameterText("FBOOK");
    }
    igbUrl_ += extra;
    igbUrl_ = head + encryptParams();
}

std::string InGameBrowserNative::encryptParams() const {
    std::string cipher;
    // A failed cipher gives an empty data pair, so the plain pairs never end up in the link.
    if (!EncryptLinkBytes(LinkKey(), igbUrl_, &cipher))
        return "data=&enc=2";
    std::string base64;
    kqwebtools::Base64EncodeBuffer(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(),
                                   base64, 0);
    return "data=" + base64 + "&enc=2";
}

}  // namespace igb
