// The pop-up library: server-driven pop-ups shown over the game in a web
// view for CRM actions. The game creates the one instance at start-up with
// weak references to the platform services, the store and the online
// client, and holds the only owning reference; the CRM manager asks it to
// download assets and to show one for an action. Showing checks that nothing
// else is up and that the asset is on disk, reads its "config.json", builds
// the page's query (campaign and dynamic prices), lays the pop-up out and
// hands it to the view, whose reports (page loaded, closed, links followed)
// come back to OnViewState and OnAssetTracking on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "PopUpsLib/PopUpComponents.h"
#include "PopUpsLib/PopUpsStore.h"
#include "PopUpsLib/internal/PopUpsServer.h"

class Nimbra;
class NimbraRequest;
namespace platformbase {
class PlatformServices;
}

namespace popups {

inline constexpr const char* kDefaultSubDirectory = "popup_lib_wd";
// The access token goes only to survey pages over https; others get this.
inline constexpr const char* kPlaceholderToken = "fed_token";
inline constexpr int32_t kSurveyAccountType = 20;

}  // namespace popups

// The library's one instance is reached by this global name, which the CRM
// manager holds by weak reference.

class PopUpsLib : public popups::PopUpsServerHost, public std::enable_shared_from_this<PopUpsLib> {
public:
    static std::shared_ptr<PopUpsLib> CreateSingleInstance(
        std::weak_ptr<platformbase::PlatformServices> platform, std::weak_ptr<PopUpsStore> store,
        std::weak_ptr<Nimbra> onlineClient, const std::string& subDirectory);
    // The live library, empty when none lives.
    static std::shared_ptr<PopUpsLib> GetInstance();

    ~PopUpsLib() override;
    PopUpsLib(const PopUpsLib&) = delete;
    PopUpsLib& operator=(const PopUpsLib&) = delete;

    static bool DownloadPopUpsAsset(const std::string& assetId);
    int32_t ShowPopUpFromAction(const std::string& assetId, const std::string& actionJson);
    int32_t DisplayPopup(const std::string& assetId, const popups::PopupAction& action,
                         const std::string& page, const std::string& folder,
                         const popups::PopupConfig& config);
    std::string GetClientID();
    bool IsShowing() override;
    std::string GetShowingAssetId();
    bool IsShowingAsset(const std::string& id) override;
    std::string WorkDirectory() const override { return workDirectory_; }
    std::string BuildDynamicPopupUrlParameters(const popups::PopupConfig& config);
    std::string BuildPopupUrlParameters(const popups::PopupAction& action,
                                        const popups::PopupConfig& config);
    void UpdateResolution();

    // The view's reports (main thread).
    void OnViewState(int32_t state);
    void OnAssetTracking(const std::string& link);
    // The server time for the page's timer; any thread.
    void TimerCallback(const NimbraRequest& request);

    std::string GetPromotedGame(const popups::PopupConfig& config) const;
    std::string GetPromotedGamespace(const popups::PopupConfig& config) const;
    bool ShouldReportInstall(const std::string& game, const std::string& gamespace);
    void ReportXpromoInstall(const std::string& link, const std::string& game,
                             const std::string& gamespace);

    // What the game fills at creation and the CRM manager later.
    void SetLandscape(bool landscape) { landscape_ = landscape; }
    void SetDls(const std::string& dls) { dls_ = dls; }
    void SetDefaultLayouts(const popups::PopupLayout& normal, const popups::PopupLayout& animated) {
        defaultLayout_ = normal;
        animatedDefaultLayout_ = animated;
    }
    void SetLanguage(const std::string& language) { language_ = language; }
    void SetPendingRemovalAssetId(const std::string& id) { pendingRemovalAssetId_ = id; }
    void SetAllowGoto(bool allow);
    void SetTrackingHook(popups::PopupDisplayState::TrackingHook hook);
    void SetDisplayHooks(popups::PopupDisplayState::AnimatedHook onDisplay,
                         popups::PopupDisplayState::AnimatedHook onShown,
                         popups::PopupDisplayState::AnimatedHook onClosed);
    void SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue);

    // Read-outs for the host and tests.
    popups::PopUpsServer& Server() { return *server_; }
    popups::PopupDisplayState& DisplayState() { return *displayState_; }
    const std::string& SubDirectory() const { return subDirectory_; }
    const std::string& Campaign() const { return campaign_; }
    const std::string& ServerTime() const { return serverTime_; }
    int32_t ScreenWidth() const { return screenWidth_; }
    int32_t ScreenHeight() const { return screenHeight_; }
    bool ViewShown() const { return viewShown_.load(); }

private:
    PopUpsLib(std::weak_ptr<platformbase::PlatformServices> platform,
              std::weak_ptr<PopUpsStore> store, std::weak_ptr<Nimbra> onlineClient,
              const std::string& subDirectory);
    void StartServerTimeRequest();

    std::atomic<bool> viewShown_{false};
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    bool landscape_ = false;
    std::weak_ptr<platformbase::PlatformServices> platform_;
    std::weak_ptr<PopUpsStore> store_;
    std::weak_ptr<Nimbra> onlineClient_;
    popups::PopupLayout defaultLayout_;
    popups::PopupLayout animatedDefaultLayout_;
    std::string dls_;
    std::string workDirectory_;
    std::string subDirectory_;
    std::string pendingRemovalAssetId_;
    std::string campaign_;
    std::string language_ = "en";
    std::unique_ptr<popups::PopUpsServer> server_;
    std::unique_ptr<popups::PopupDisplayState> displayState_;
    std::string serverTime_;
};

namespace popups {

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~.
std::string PercentEncodeQueryValue(const std::string& text);
// The compact JSON of the "items" array that dynamic prices send for
// several entry ids, each item text as the store gave it.
std::string BuildDynamicItemsJson(const std::vector<std::string>& entryIds,
                                  const std::vector<std::string>& itemTexts);
// Escapes a text for a single-quoted script string.
std::string EscapeForScriptString(const std::string& text);
// The survey data appended to a "survey:" link (with the token as given).
std::string BuildSurveyData(const std::string& link, const std::string& token,
                            const std::string& language, const std::string& campaign,
                            const std::string& deviceKind, const std::string& osVersion);

}  // namespace popups
