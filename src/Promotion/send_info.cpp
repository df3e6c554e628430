#include "send_info.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "QVX_TRACKING/iPhoneLoadingReachability.h"
#include "kqf/console.h"
#include "platform/advertising.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/locale.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/web_view.h"
#include "promo_common.h"
#include "promo_defaults.h"
#include "tracking_cipher.h"

namespace promo {
namespace {

std::time_t (*gClock)() = nullptr;
std::string gGameCode;
bool gResume = false;
int32_t gAutoLoginNumber = 0;
std::string gLinkToSend;
std::string gAutoLoginLink;
// Sends queued or running before a reset end without an outcome (tests).
uint64_t gSendGeneration = 0;
std::vector<std::weak_ptr<SendState>> gRunningSends;
int32_t gEndedSends = 0;

// The reachability watches still running, which a reset waits for (tests).
std::mutex gWatchMutex;
std::condition_variable gWatchEnded;
int32_t gWatches = 0;

void WatchStarted() {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    ++gWatches;
}

void WatchEnded() {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    --gWatches;
    gWatchEnded.notify_all();
}

constexpr const char* kLanguageCodes[16] = {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN",
                                            "BR", "RU", "TR", "AR", "TH", "ID", "VI", "ZT"};

std::string DocumentsFile(const char* name) {
    return platform::DocumentsPath() + "/" + name;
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
    facts.country = PromoCountryCode();
    facts.deviceModel = platform::hardware::MachineName();
    facts.osVersion = platform::Device::SystemVersion();
    facts.mac = WifiMacText();
    facts.advertisingClass = platform::HasAdvertisingIdentifierService();
    facts.trackingEnabled = platform::IsAdvertisingTrackingEnabled();
    facts.advertisingId = platform::AdvertisingIdentifier();
    facts.vendorId = platform::VendorIdentifier().value_or(kZeroUuid);
    facts.attributionPasteboard = platform::NamedPasteboardText("fb_app_attribution");
    return facts;
}

// One send: the invisible web view, its request and the failure timer. It
// holds itself from its start until its first outcome, so the interface that
// started it may go at once.
class SendState final : public platform::WebViewDelegate,
                        public std::enable_shared_from_this<SendState> {
public:
    void Start(const std::string& link) {
        if (webView_) {
            return;  // one send per instance
        }
        generation_ = gSendGeneration;
        platform::WebRequest request;
        request.url = link;
        request.method = "POST";
        request.ignoreLocalCache = true;
        request.timeoutSeconds = sendInfoInterface::kRequestTimeout;
        request.body = sendInfoInterface::PostBody();
        // Outside the visible area and transparent: nobody sees the page.
        webView_ =
            std::make_unique<platform::WebView>(platform::Rect{-100.0f, 0.0f, 100.0f, 100.0f});
        webView_->SetAlpha(0.0f);
        webView_->SetOpaque(false);
        webView_->SetDelegate(this);
        self_ = shared_from_this();
        gRunningSends.push_back(self_);
        timerSet_.store(true);
        timer_.Arm(sendInfoInterface::kFailureTimeout, [this] { Failed(); });
        const std::string host = platform::GetSetting("promo.reachabilityHost", "127.0.0.1");
        std::shared_ptr<SendState> keep = self_;
        WatchStarted();
        std::thread([keep, host]() mutable {
            keep->CheckReachability(host);
            // The send lives on the main thread and is let go there.
            platform::RunLoop::Main().Perform([keep = std::move(keep)] {});
            WatchEnded();
        }).detach();
        webView_->LoadRequest(request);
    }

    bool IsSending() const { return webView_ != nullptr; }

    // A reset drops the send without an outcome (tests).
    void Abandon() {
        if (webView_) {
            End();
        }
    }

    // The background watch: an unreachable test host fails the send at once.
    void CheckReachability(const std::string& host) {
        std::unique_ptr<iPhoneLoadingReachability> test =
            iPhoneLoadingReachability::reachabilityWithHostName(host);
        const bool reachable =
            test && test->currentReachabilityStatus() != iPhoneLoadingReachability::kNotReachable;
        if (!reachable && timerSet_.load()) {
            std::shared_ptr<SendState> keep = shared_from_this();
            platform::RunLoop::Main().Perform([keep] { keep->Failed(); });
        }
    }

    void DidFinishLoad(platform::WebView&) override {
        if (!Current()) {
            return;
        }
        sendInfoInterface::RecordSuccess();
        kqf::Console::Println("[promo] the tracking request was delivered");
        ++gEndedSends;
        End();
    }
    void DidFailLoad(platform::WebView&, const std::string&) override { Failed(); }

private:
    bool Current() const { return webView_ != nullptr && generation_ == gSendGeneration; }

    void Failed() {
        if (!Current()) {
            return;
        }
        sendInfoInterface::RecordFailure();
        kqf::Console::Println("[promo] the tracking request failed");
        ++gEndedSends;
        End();
    }

    void End() {
        timerSet_.store(false);
        timer_.Cancel();
        webView_->StopLoading();
        webView_->SetDelegate(nullptr);
        // The view may be inside its own delegate call: it goes on a later turn.
        std::shared_ptr<platform::WebView> retired(webView_.release());
        platform::RunLoop::Main().Perform([retired] {});
        std::shared_ptr<SendState> self = std::move(self_);
        gRunningSends.erase(std::remove_if(gRunningSends.begin(), gRunningSends.end(),
                                           [&](const std::weak_ptr<SendState>& send) {
                                               return send.expired() || send.lock() == self;
                                           }),
                            gRunningSends.end());
        platform::RunLoop::Main().Perform([self] {});
    }

    std::unique_ptr<platform::WebView> webView_;
    PromoTimer timer_;
    // Read by the reachability watch on its own thread.
    std::atomic<bool> timerSet_{false};
    std::shared_ptr<SendState> self_;
    uint64_t generation_ = 0;
};

sendInfoInterface::sendInfoInterface() : state_(std::make_shared<SendState>()) {}

sendInfoInterface::~sendInfoInterface() = default;

void sendInfoInterface::sendInfo() {
    state_->Start(gLinkToSend);
}

bool sendInfoInterface::IsSending() const {
    return state_->IsSending();
}

std::string sendInfoInterface::LinkToSend() {
    return gLinkToSend;
}

std::string sendInfoInterface::AutoLoginLink() {
    return gAutoLoginLink;
}

std::optional<SProfileAnswer> ParseProfileAnswer(const std::string& answer) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t space = answer.find(' ', at);
        parts.push_back(answer.substr(at, space == std::string::npos ? space : space - at));
        if (space == std::string::npos || parts.size() > 3) {
            break;
        }
        at = space + 1;
    }
    if (parts.size() != 3) {
        return std::nullopt;
    }
    // The third part's integer value: leading digits after an optional sign.
    const std::string& third = parts[2];
    size_t digit = third.find_first_not_of(" \t\n");
    digit = digit == std::string::npos ? third.size() : digit;
    bool negative = false;
    if (digit < third.size() && (third[digit] == '+' || third[digit] == '-')) {
        negative = third[digit] == '-';
        ++digit;
    }
    int64_t value = 0;
    while (digit < third.size() && third[digit] >= '0' && third[digit] <= '9' && value < 100) {
        value = value * 10 + (third[digit] - '0');
        ++digit;
    }
    SProfileAnswer profile;
    profile.first = parts[0];
    profile.second = parts[1];
    profile.complete = !negative && value == 1 &&
                       (digit == third.size() || third[digit] < '0' || third[digit] > '9');
    return profile;
}

bool sendInfoInterface::getProfile(double waitSeconds) {
    const std::string link = gAutoLoginLink;
    gAutoLoginLink.clear();
    if (link.empty() || !platform::HasWebLoadHook()) {
        return false;
    }
    struct SWait {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        platform::WebResponse response;
    };
    auto wait = std::make_shared<SWait>();
    platform::WebRequest request;
    request.url = link;
    request.timeoutSeconds = waitSeconds;
    platform::CurrentWebLoadHook()(request, [wait](platform::WebResponse response) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->response = std::move(response);
        wait->answered = true;
        wait->done.notify_all();
    });
    platform::WebResponse response;
    {
        std::unique_lock<std::mutex> lock(wait->mutex);
        if (!wait->done.wait_for(lock, std::chrono::duration<double>(waitSeconds),
                                 [&] { return wait->answered; })) {
            kqf::Console::Println("[promo] the profile request had no answer");
            return false;
        }
        response = wait->response;
    }
    if (!response.error.empty() || response.status >= 400 || response.body.empty()) {
        kqf::Console::Println("[promo] the profile request failed");
        return false;
    }
    const std::optional<SProfileAnswer> profile = ParseProfileAnswer(response.body);
    if (!profile) {
        return false;
    }
    if (!WriteProfile(profile->first, profile->second, profile->complete)) {
        kqf::Console::Println("SaveProfile(), Error   file %s ", "profile.sav");
        return false;
    }
    return true;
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
    if (std::optional<std::string> stored = ReadWholeFile(installPath)) {
        installDate = *stored;
    } else {
        installDate = Now();
        WriteFileAtomically(installPath, installDate);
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
        EncryptTracking(platform::GetSetting("promo.trackingKey", kDefaultTrackingKey), bytes);
    if (!encrypted) {
        kqf::Console::Println("[promo] the tracking request could not be encrypted");
        return std::nullopt;
    }
    const std::string redirect = HttpsHost("promo.redirectHost");
    const std::string webApp = HttpsHost("promo.webAppHost");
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
    gLinkToSend = send.link;
    gAutoLoginLink = send.autoLoginLink;
    std::shared_ptr<SendState> state = state_;
    const uint64_t generation = gSendGeneration;
    platform::RunLoop::Main().Perform([state, generation] {
        if (generation == gSendGeneration) {
            state->Start(gLinkToSend);
        }
    });
    return send;
}

std::string sendInfoInterface::PostBody() {
    return "&data=" + ReadWholeFile(DocumentsFile("dateS")).value_or(std::string());
}

void sendInfoInterface::RecordSuccess() {
    const std::string path = DocumentsFile("dateS");
    if (std::filesystem::exists(path)) {
        WriteFileAtomically(path, std::string());
    }
    kqf::Console::Println("connectionDidFinishLoading...");
}

void sendInfoInterface::RecordFailure() {
    const std::string entry = Now() + (gResume ? "F#" : "#");
    const std::string path = DocumentsFile("dateS");
    if (std::optional<std::string> log = ReadWholeFile(path)) {
        kqf::Console::Println("adding dateS...");
        if (log->size() < kFailureLogLimit) {
            WriteFileAtomically(path, *log + entry);
        }
    } else {
        kqf::Console::Println("creating dateS...");
        WriteFileAtomically(path, entry);
    }
    kqf::Console::Println("connectionDidFinishLoading...");
}

int32_t sendInfoInterface::EndedSends() {
    return gEndedSends;
}

std::string sendInfoInterface::GameCode() {
    return gGameCode;
}

void sendInfoInterface::ResetForTests() {
    gGameCode.clear();
    gResume = false;
    gAutoLoginNumber = 0;
    gLinkToSend.clear();
    gAutoLoginLink.clear();
    ++gSendGeneration;
    {
        std::unique_lock<std::mutex> lock(gWatchMutex);
        gWatchEnded.wait_for(lock, std::chrono::seconds(5), [] { return gWatches == 0; });
    }
    std::vector<std::weak_ptr<SendState>> running = std::move(gRunningSends);
    gRunningSends.clear();
    for (const std::weak_ptr<SendState>& send : running) {
        if (std::shared_ptr<SendState> state = send.lock()) {
            state->Abandon();
        }
    }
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
    return WriteFileAtomically(DocumentsFile("profile.sav"), bytes);
}

}  // namespace promo
