#include "send_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kqf/console.h"
#include "platform/advertising.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "tracking_cipher.h"

namespace promo {
namespace {

std::time_t (*gClock)() = nullptr;
std::string gGameCode;
bool gResume = false;
int32_t gAutoLoginNumber = 0;

constexpr const char* kLanguageCodes[16] = {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN",
                                            "BR", "RU", "TR", "AR", "TH", "ID", "VI", "ZT"};

std::string DocumentsFile(const char* name) {
    return platform::DocumentsPath() + "/" + name;
}

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside and renamed over: a crash never leaves half a file.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::string Now() {
    return TrackingDateText(gClock != nullptr ? gClock() : std::time(nullptr));
}

std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

}  // namespace

std::string TrackingDateText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H:%M:%S", &local);
    return text;
}

void SetTrackingClock(std::time_t (*clock)()) {
    gClock = clock;
}

const char* PromotionLanguageCode(int32_t index) {
    return index >= 0 && index < 16 ? kLanguageCodes[index] : "EN";
}

STrackingFacts GatherTrackingFacts() {
    STrackingFacts facts;
    const std::string country = platform::CurrentLocale().countryCode;
    facts.country = country.empty() ? "XX" : country;
    facts.deviceModel = platform::hardware::MachineName();
    facts.osVersion = platform::Device::SystemVersion();
    uint8_t mac[6];
    if (platform::hardware::WifiMacAddress(mac)) {
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                      mac[3], mac[4], mac[5]);
        facts.mac = text;
    }
    facts.advertisingClass = platform::HasAdvertisingIdentifierService();
    facts.trackingEnabled = platform::IsAdvertisingTrackingEnabled();
    facts.advertisingId = platform::AdvertisingIdentifier();
    facts.vendorId = platform::VendorIdentifier().value_or(kZeroUuid);
    facts.attributionPasteboard = platform::NamedPasteboardText("fb_app_attribution");
    return facts;
}

std::optional<SPreparedSend> sendInfoInterface::QVXSendGameInfo(
    int32_t languageIndex, const char* gameVersion, const std::string& gameCode, bool resume,
    int32_t autoLoginNumber, const STrackingFacts* given) {
    if (gameCode.size() > 2) {
        gGameCode = gameCode.substr(0, 255);
    } else {
        kqf::Console::Println("ERROR: to few characters in gamecode");
    }
    gResume = resume;
    gAutoLoginNumber = autoLoginNumber;
    const STrackingFacts facts = given != nullptr ? *given : GatherTrackingFacts();

    const std::string installPath = DocumentsFile("dateI");
    std::string installDate;
    if (std::optional<std::string> stored = ReadText(installPath)) {
        installDate = *stored;
    } else {
        installDate = Now();
        WriteAtomically(installPath, installDate);
    }
    std::string query = "game=" + gGameCode + "&country=" + facts.country +
                        "&lg=" + PromotionLanguageCode(languageIndex) + "&ver=" + kLibraryVersion +
                        "&d=" + facts.deviceModel + "&f=" + facts.osVersion + "&udid=" + facts.mac +
                        "&date_r=" + installDate +
                        "&g_ver=" + WithoutSpaces(gameVersion != nullptr ? gameVersion : "") +
                        "&ddate=" + Now();
    if (resume) {
        query += "&resume=1";
    }
    query = WithoutSpaces(query);
    if (facts.advertisingClass) {
        query += std::string("&ate=") + (facts.trackingEnabled ? "1" : "0");
    }
    const std::string idfa = facts.advertisingClass ? facts.advertisingId : kZeroUuid;
    query += "&idfa=" + idfa + "&idfv=" + facts.vendorId;
    if (facts.attributionPasteboard) {
        query += "&fbId=" + *facts.attributionPasteboard;
    }

    // A query with characters beyond ASCII goes as its UTF-8 bytes rather
    // than failing the conversion and sending nothing.
    const std::vector<uint8_t> bytes(query.begin(), query.end());
    const std::optional<std::vector<uint8_t>> encrypted =
        EncryptTracking(platform::GetSetting("promo.trackingKey", "VELD2key"), bytes);
    if (!encrypted) {
        kqf::Console::Println("[promo] the tracking request could not be encrypted");
        return std::nullopt;
    }
    const std::string redirect = platform::GetSetting("promo.redirectHost", "https://127.0.0.1");
    const std::string webApp = platform::GetSetting("promo.webAppHost", "https://127.0.0.1");
    SPreparedSend send;
    send.query = query;
    // The server takes the base64 text unescaped.
    send.link = redirect + "/redir/iphoneloading.php?data=" + EncodeBase64(*encrypted) + "&enc=2";
    // The data identifies the device: the log shows only where it goes.
    kqf::Console::Println("linkToSend=%s/redir/iphoneloading.php", redirect.c_str());
    char number[16];
    std::snprintf(number, sizeof number, "%d", autoLoginNumber);
    send.autoLoginLink =
        webApp + "/scripts/autologin.php?udid=" + facts.mac + "&idfa=" + idfa + "&QPN=" + number;
    return send;
}

std::string sendInfoInterface::PostBody() {
    return "&data=" + ReadText(DocumentsFile("dateS")).value_or(std::string());
}

void sendInfoInterface::RecordSuccess() {
    const std::string path = DocumentsFile("dateS");
    if (std::filesystem::exists(path)) {
        WriteAtomically(path, std::string());
    }
    kqf::Console::Println("connectionDidFinishLoading...");
}

void sendInfoInterface::RecordFailure() {
    const std::string entry = Now() + (gResume ? "F#" : "#");
    const std::string path = DocumentsFile("dateS");
    if (std::optional<std::string> log = ReadText(path)) {
        kqf::Console::Println("adding dateS...");
        if (log->size() < kFailureLogLimit) {
            WriteAtomically(path, *log + entry);
        }
    } else {
        kqf::Console::Println("creating dateS...");
        WriteAtomically(path, entry);
    }
    kqf::Console::Println("connectionDidFinishLoading...");
}

std::string sendInfoInterface::GameCode() {
    return gGameCode;
}

void sendInfoInterface::ResetForTests() {
    gGameCode.clear();
    gResume = false;
    gAutoLoginNumber = 0;
}

bool WriteProfile(const std::string& first, const std::string& second, bool complete) {
    std::string bytes(kProfileSize, '\0');
    static constexpr char kHead[] = "_KQLive_Profile_Head_V_0.0.0.1";
    std::memcpy(bytes.data(), kHead, sizeof kHead - 1);
    bytes[31] = complete ? 1 : 0;
    // Longer words are cut to their 16 bytes instead of running into the
    // next field.
    std::memcpy(bytes.data() + 32, first.data(), std::min<size_t>(first.size(), 16));
    if (complete) {
        std::memcpy(bytes.data() + 48, second.data(), std::min<size_t>(second.size(), 16));
    }
    return WriteAtomically(DocumentsFile("profile.sav"), bytes);
}

}  // namespace promo
