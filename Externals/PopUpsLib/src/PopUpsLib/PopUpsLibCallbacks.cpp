// The library's side of the view's reports: a page loaded or closed, a
// link followed, and the server time for a dynamically priced page's timer.
#include <ctime>
#include <mutex>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "PopUpsLib/PopUpsLib.h"
#include "PopUpsLib/PopUpsLog.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/xpromo/XpromoUtils.h"
#include "kqwebtools/mask.h"
#include "platform/run_loop.h"

namespace popups {
namespace {

constexpr const char* kCallbacksFile = "PopUpsLib/src/PopUpsLib/PopUpsLib";
constexpr const char* kXpromoPrefix = "xpromo:";
constexpr const char* kGotoPrefix = "goto:";
// The match is exact and case-sensitive: "survey:" followed by any other scheme or spelling gets
// the placeholder token.
constexpr const char* kSecureSurveyPrefix = "survey:https://";

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool BeginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

void BlanksToT(std::string& text) {
    for (char& c : text) {
        if (c == ' ')
            c = 'T';
    }
}

// An absent key gives an empty string, which ReportXpromoInstall takes as having no game to
// report.
std::string LookUp(const std::map<std::string, std::string>& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

}  // namespace

// Turns it's followed by a line feed into it\'s\x0a. Bytes of 0x80 and above pass through
// unchanged, which keeps UTF-8 sequences whole.
std::string EscapeForScriptString(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        // The backslash has to be escaped along with the quote; otherwise a text ending in a
        // backslash would escape the closing quote of the script string.
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7f || c == '<' || c == '>') {
            // Control characters would end the string; "<" and ">" could
            // close the script element of a page that embeds the call.
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Returns only the part to append, not the link itself. A link that already has a "?" gets a
// suffix starting with "&", any other one starting with "?".
std::string BuildSurveyData(const std::string& link, const std::string& token,
                            const std::string& language, const std::string& campaign,
                            const std::string& deviceKind, const std::string& osVersion) {
    std::string data = link.find('?') != std::string::npos ? "&" : "?";
    data += "fed_access_token=" + token;
    data += "&lang=" + language;
    data += "&campaign=" + campaign;
    data += "&osType=" + deviceKind;
    data += "&osVersion=" + osVersion;
    return data;
}

}  // namespace popups

using namespace popups;

// The view reports through free functions that carry no library pointer, so the instance is looked
// up each time. The local shared pointer keeps the library alive until the report is handled, even
// if the game lets go of it meanwhile.
void popups::PopUpsView_NotifyViewState(int32_t state) {
    std::shared_ptr<PopUpsLib> library = PopUpsLib::GetInstance();
    if (!library) {
        POPUPS_LOG(3, kCallbacksFile, "PopUp instanced expired");
        return;
    }
    library->OnViewState(state);
}

void popups::PopUpsView_NotifyAssetTracking(const std::string& url) {
    std::shared_ptr<PopUpsLib> library = PopUpsLib::GetInstance();
    if (!library) {
        POPUPS_LOG(3, kCallbacksFile, "PopUp instanced expired");
        return;
    }
    library->OnAssetTracking(url);
}

// State 2 means the page has loaded; every other value takes the closing path below.
void PopUpsLib::OnViewState(int32_t state) {
    PopupDisplayState& display = *displayState_;
    if (state == 2) {
        PopupDisplayState::AnimatedHook onShown;
        bool animated = false;
        bool dynamic = false;
        int32_t colour[4] = {};
        {
            // Takes everything the steps below need in one go, so they work on one consistent set
            // of values after the lock is released.
            std::lock_guard<std::mutex> lock(display.mutex);
            onShown = display.onShown;
            animated = display.config.animated;
            dynamic = display.config.is_dynamic;
            colour[0] = display.backgroundAlpha;
            colour[1] = display.backgroundRed;
            colour[2] = display.backgroundGreen;
            colour[3] = display.backgroundBlue;
            // Set before the time request is started, because TimerCallback drops its answer while
            // this is false.
            viewShown_.store(true);
        }
        // Hooks run without the lock, so that they may ask what is showing.
        if (onShown)
            onShown(animated);
        if (!animated)
            PopUpsView_SetBackgroundColor(colour[0], colour[1], colour[2], colour[3]);
        // Only a dynamically priced page has a timer to feed, so other pages cost no request.
        if (dynamic)
            StartServerTimeRequest();
        return;
    }
    {
        // Cleared before the server and the closing hook run, so they no longer find this asset
        // recorded as showing. The lock ends here because the server may ask its host what is
        // showing, which reads the same state.
        std::lock_guard<std::mutex> lock(display.mutex);
        display.assetId.clear();
    }
    // A removal asked for while the pop-up was up is carried out once and then forgotten, before
    // FlushPending runs.
    if (!pendingRemovalAssetId_.empty()) {
        server_->RemoveAsset(pendingRemovalAssetId_);
        pendingRemovalAssetId_.clear();
    }
    server_->FlushPending();
    PopupDisplayState::AnimatedHook onClosed;
    bool animated = false;
    {
        std::lock_guard<std::mutex> lock(display.mutex);
        onClosed = display.onClosed;
        // The config outlives the close and is replaced by the next successful show, so it still
        // describes the pop-up that has just closed.
        animated = display.config.animated;
    }
    if (onClosed)
        onClosed(animated);
}

// The answer arrives later in TimerCallback; when the online client is gone, the page simply gets
// no timer call.
void PopUpsLib::StartServerTimeRequest() {
    std::shared_ptr<Nimbra> client = onlineClient_.lock();
    if (!client) {
        POPUPS_LOG(3, kCallbacksFile, "Nimbra instanced expired");
        return;
    }
    // The completion runs on a worker of the client, perhaps after the
    // library is gone: it reaches the library through a weak reference, on
    // the main thread like the view's other reports.
    std::weak_ptr<PopUpsLib> weak = weak_from_this();
    NimbraRequest request;
    request.SetRunAsynchronous(
        [weak](NimbraRequest done) {
            // The finished request is captured by value, as the worker's copy may be gone when the
            // main loop gets to it. The weak pointer is locked there and not on the worker, so a
            // library destroyed in between is noticed.
            platform::RunLoop::Main().Perform([weak, done]() {
                if (std::shared_ptr<PopUpsLib> library = weak.lock())
                    library->TimerCallback(done);
            });
        },
        this, false);
    client->GetServerTimeRequest(request);
}

// Ends in a call like SetTimer('<server time>','<end date>') in the page. Any failure on the way,
// be it the request, the conversion or the store, returns before that call and leaves the page as
// it was.
void PopUpsLib::TimerCallback(const NimbraRequest& request) {
    if (!viewShown_.load())
        return;
    std::string script;
    {
        std::lock_guard<std::mutex> lock(displayState_->mutex);
        int64_t seconds = 0;
        // The response value is read only when the response code is 0; otherwise seconds would
        // keep its initial 0 and pass for a real time.
        if (request.GetResponseCode() != 0 || request.GetResponseValue(&seconds) != 0)
            return;
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm utc{};
        char text[128];
        // gmtime_r fills the local tm, so another thread converting a time cannot overwrite it.
        // strftime returns 0 when the text does not fit, and the buffer must not be read then.
        if (gmtime_r(&time, &utc) == nullptr ||
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc) == 0)
            return;
        serverTime_ = text;
        // The blank between day and hour becomes "T": 3661 seconds read "1970-01-01 01:01:01Z" and
        // end as "1970-01-01T01:01:01Z".
        BlanksToT(serverTime_);
        std::shared_ptr<PopUpsStore> store = store_.lock();
        if (!store) {
            POPUPS_LOG(3, kCallbacksFile, "store instanced expired");
            return;
        }
        std::string endDate = store->GetPromotionEndDate();
        BlanksToT(endDate);
        // The end date comes from the store's server: escaped, it stays one
        // string argument of the page's function.
        script = "SetTimer('" + EscapeForScriptString(serverTime_) + "','" +
                 EscapeForScriptString(endDate) + "')";
    }
    // Called after the lock is released, so whatever the page does in response can take the mutex
    // again.
    PopUpsView_CallJavascript(script.c_str());
}

// The config maps a dls value to a game, so the answer depends on what SetDls was last given; a
// dls without an entry gives an empty name.
std::string PopUpsLib::GetPromotedGame(const PopupConfig& config) const {
    return LookUp(config.promoted_game, dls_);
}

std::string PopUpsLib::GetPromotedGamespace(const PopupConfig& config) const {
    return LookUp(config.promoted_gamespace, dls_);
}

// True only when neither name is found installed; finding either one is enough to suppress the
// report.
bool PopUpsLib::ShouldReportInstall(const std::string& game, const std::string& gamespace) {
    XpromoUtils utils;
    if (IsGameInstalled(utils, game))
        return false;
    return !IsGameInstalled(utils, gamespace);
}

// Sends up to two reports that differ only in their game field, the gamespace first and then the
// game. An empty name is skipped, so with both empty nothing is sent.
void PopUpsLib::ReportXpromoInstall(const std::string& link, const std::string& game,
                                    const std::string& gamespace) {
    XpromoUtils utils;
    PopupAction action;
    int32_t trackingId = 0;
    {
        // Copies what the report needs and lets go of the lock, so it is not held during the
        // install checks and the reporting calls.
        std::lock_guard<std::mutex> lock(displayState_->mutex);
        action = displayState_->action;
        trackingId = displayState_->config.tracking.id;
    }
    if (!ShouldReportInstall(game, gamespace))
        return;
    XpromoInstallReport report;
    report.link = link;
    report.pointcut_arguments = action.pointcut_arguments;
    report.pointcut_id = action.pointcut_id;
    report.asset_id = action.asset_id;
    report.client_id = GetClientID();
    report.campaign_id = action.campaign_id;
    report.tracking_id = trackingId;
    if (!gamespace.empty()) {
        report.game = gamespace;
        ReportInstall(utils, gamespace, report);
    }
    if (!game.empty()) {
        report.game = game;
        ReportInstall(utils, game, report);
    }
}

// Handles each link the page follows: it gives the view the survey data, reports a cross-promotion
// if the link is one, and passes the link on to the tracking hook. When the client or the platform
// is gone, none of this happens, the hook included.
void PopUpsLib::OnAssetTracking(const std::string& link) {
    std::shared_ptr<Nimbra> client = onlineClient_.lock();
    std::shared_ptr<platformbase::PlatformServices> platform = platform_.lock();
    if (!client || !platform) {
        POPUPS_LOG(3, kCallbacksFile, "Nimbra or platform instanced expired");
        return;
    }
    // The token is a credential: only a survey page reached over https gets
    // it, and the log line shows it masked.
    std::string token = kPlaceholderToken;
    if (BeginsWith(link, kSecureSurveyPrefix)) {
        std::string cached;
        client->GetAccessToken(kSurveyAccountType, &cached);
        // With no token at hand the placeholder stays, so the parameter is never empty.
        if (!cached.empty())
            token = cached;
    }
    platformbase::PlatformDeviceDescription* device = platform->GetDeviceDescription();
    const std::string kind = device ? device->GetDeviceType() : std::string("N/A");
    const std::string version = device ? device->GetOsVersion() : std::string();
    const std::string survey = BuildSurveyData(link, token, language_, campaign_, kind, version);
    // The token never reaches the log, the placeholder included.
    const std::string shown = kqwebtools::MaskSecrets(survey);
    POPUPS_LOG(1, kCallbacksFile, OnlineLibsUtils::Format("data survey {0}", shown));
    // The view gets the unmasked text, whatever kind of link was followed; the masked copy is for
    // the log alone.
    PopUpsView_SetDataSurvey(survey.c_str());

    std::string assetId;
    PopupConfig config;
    bool allowGoto = false;
    {
        std::lock_guard<std::mutex> lock(displayState_->mutex);
        assetId = displayState_->assetId;
        config = displayState_->config;
        allowGoto = displayState_->allowGoto;
    }
    POPUPS_LOG(1, kCallbacksFile,
               OnlineLibsUtils::Format("OnAssetTracking called for asset {0} with action {1}",
                                       assetId, link));
    const std::string game = GetPromotedGame(config);
    const std::string gamespace = GetPromotedGamespace(config);
    std::string target = link;
    // "goto:shop" reaches the hook as "shop" when allowGoto is set and unchanged when it is not,
    // so the hook can tell a permitted jump by the missing prefix. In the same way "xpromo:" is
    // removed, and an install reported, only if the config has a promoted game.
    if (BeginsWith(target, kGotoPrefix) && allowGoto) {
        target.erase(0, std::char_traits<char>::length(kGotoPrefix));
    } else if (BeginsWith(target, kXpromoPrefix) && config.has_promoted_game) {
        target.erase(0, std::char_traits<char>::length(kXpromoPrefix));
        ReportXpromoInstall(target, game, gamespace);
    }
    PopupDisplayState::TrackingHook onTracking;
    PopupAction action;
    {
        // Copied out so that the hook runs without the lock and may call back into the library.
        std::lock_guard<std::mutex> lock(displayState_->mutex);
        onTracking = displayState_->onTracking;
        action = displayState_->action;
    }
    if (onTracking)
        onTracking(target, action);
}
