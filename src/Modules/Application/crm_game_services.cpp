// What the CRM manager needs of the game: the documents folder, the pop-up
// library, and the online client's server time and secured gifts.
#include "later_services.h"

#include <cstdio>
#include <cstdlib>

#include "game.h"
#include "text_manager.h"

#include "KQSocialLib/ClientSNSInterface.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraCalls.h"
#include "Utilities/log_dispatcher.h"
#include "Nimbra/NimbraRequest.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "PopUpsLib/PopUpComponents.h"
#include "PopUpsLib/PopUpsView.h"

namespace {

std::string GamePopupLanguage() {
    CTextManager* text = CTextManager::GetInstance();
    const char* code = text != nullptr ? GetLanguageCode(text->GetLanguage()) : nullptr;
    return code != nullptr && *code != '\0' ? code : "en";
}

class GameCrmServices : public CrmServices {
public:
    explicit GameCrmServices(std::weak_ptr<PopUpsLib> popups) : popups_(std::move(popups)) {}

    std::string DocumentsPath() override {
        // The manager saves only beside a live online client, as its
        // platform services name the folder.
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        if (!client || !client->PlatformServicesObject())
            return std::string();
        const std::string folder = platform::DocumentsPath();
        return folder.empty() ? folder : folder + "/";
    }
    bool PopupsAlive() override { return !popups_.expired(); }
    bool DownloadPopup(const std::string& assetId) override {
        return PopUpsLib::DownloadPopUpsAsset(assetId);
    }
    int32_t ShowPopup(const std::string& popupId, const std::string& actionJson) override {
        std::shared_ptr<PopUpsLib> popups = popups_.lock();
        if (!popups)
            return -39;
        // The page's survey data names the language the game speaks now.
        popups->SetLanguage(GamePopupLanguage());
        return popups->ShowPopUpFromAction(popupId, actionJson);
    }
    void RequestServerTime(int32_t timeoutSeconds,
                           std::function<void(int64_t)> done) override {
        if (std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock())
            RequestNimbraServerTime(*client, timeoutSeconds, std::move(done));
    }
    int32_t SendSecured(int32_t code, const Json::Value& members,
                        std::function<void(int32_t, std::string)> done) override {
        std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
        if (!client)
            return -21;
        return RunNimbraTransaction(*client, code == kCrmGiveObjectSecured ? 8502 : 8503, members,
                                    std::move(done));
    }

    // The configuration asks for Facebook's deferred app link; the answer
    // is not used. Queued on the main run loop, where the SDK runs.
    void FetchDeferredAppLink() override {
        platform::RunLoop::Main().Perform([] { sociallib::ClientSNSInterface::fetchDeferredAppLink(true); });
    }

private:
    std::weak_ptr<PopUpsLib> popups_;
};

// The pop-up library's lines in the program's log ("[popups] ...").
class PopUpsLogListener : public icp::LogListener {
public:
    void OnRecord(const icp::LogRecord& record) override {
        std::printf("[popups] %s\n", record.message.c_str());
        std::fflush(stdout);
    }
    bool Accepts(const icp::LogRecord& record) override { return record.channel == "PopUpsLib"; }
};

}  // namespace

void ListenToPopUpsLog() {
    static const bool listening = [] {
        icp::LogDispatcher::AddListener("game.popups", std::make_shared<PopUpsLogListener>());
        return true;
    }();
    (void)listening;
}

namespace {

// Without a setting: a pop-up of its own size takes four fifths of the
// screen, centred; an animated one the whole screen.
popups::PopupLayout DefaultLayout(const char* setting, float margin) {
    popups::PopupLayout layout;
    layout.left = margin;
    layout.right = 1.0f - margin;
    layout.top = margin;
    layout.bottom = 1.0f - margin;
    const std::string text = platform::GetSetting(setting, "");
    if (!text.empty() && !popups::ParsePopupLayout(text, layout))
        std::printf("[popups] setting %s is no whole layout; the built-in one is used\n", setting);
    return layout;
}

void LogDisplay(const char* what, bool animated) {
    std::printf("[popups] pop-up %s%s\n", what, animated ? " (animated)" : "");
    std::fflush(stdout);
}

// The setting "popups.backgroundColor": "alpha,red,green,blue", each 0 to
// 255; anything else leaves the view's clear ground.
bool ParseBackgroundColor(const std::string& text, int32_t (&argb)[4]) {
    const char* at = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < 0 || value > 255)
            return false;
        argb[i] = static_cast<int32_t>(value);
        at = end;
        if (i < 3) {
            if (*at != ',')
                return false;
            ++at;
        }
    }
    return *at == '\0';
}

// The page on screen from its asset's folder on, with the query the library
// gave it (the screen's size, the campaign, the dynamic prices).
void LogShownPage() {
    popups::PopUpsViewCore* core = popups::PopUpsManager::getPopUpsViewCoreInstance();
    if (core == nullptr)
        return;
    const std::string& page = core->PageUrl();
    const size_t query = page.find('?');
    const size_t file = page.rfind('/', query == std::string::npos ? page.size() : query);
    const size_t folder = file == std::string::npos || file == 0 ? std::string::npos
                                                                  : page.rfind('/', file - 1);
    std::printf("[popups] pop-up page %s\n",
                folder == std::string::npos ? page.c_str() : page.c_str() + folder + 1);
    std::fflush(stdout);
}

// Nothing draws the headless page for a finger to tap: in a demo run the
// setting "popups.demoTapLink" names one of its links, which the player
// follows a second after the page has loaded.
void TapDemoLink() {
    const std::string link = platform::GetSetting("popups.demoTapLink", "");
    if (link.empty())
        return;
    platform::RunLoop::Main().AddTimer(1.0, false, [link] {
        popups::PopUpsViewCore* core = popups::PopUpsManager::getPopUpsViewCoreInstance();
        if (core == nullptr || core->WebView() == nullptr)
            return;
        std::printf("[popups] the player taps %s\n", link.c_str());
        std::fflush(stdout);
        core->WebView()->TapLink(link);
    });
}

void CoverGame(bool covered) {
    if (CGame* game = CGame::GetInstance())
        game->SetPopupCover(covered);
}

}  // namespace

void AttachPopUpsView(PopUpsLib& popups, platform::View* mainView) {
    popups::PopUpsManager::createInstance();
    popups::PopUpsView_SetBaseView(mainView);
    popups.SetDefaultLayouts(DefaultLayout("popups.defaultLayout", 0.1f),
                             DefaultLayout("popups.animatedDefaultLayout", 0.0f));
    popups.SetAllowGoto(platform::GetSetting("popups.allowGoto", "") == "1");
    popups.SetTrackingHook([](const std::string& /*link*/, const popups::PopupAction& action) {
        // The link may carry a player's data: only the campaign is named.
        std::printf("[popups] pop-up link followed (campaign %s)\n", action.campaign_id.c_str());
        std::fflush(stdout);
    });
    // The game stops and its HUD goes under a pop-up, and both come back
    // when it closes.
    popups.SetDisplayHooks(
        [](bool animated) {
            LogDisplay("displayed", animated);
            CoverGame(true);
        },
        [](bool animated) {
            LogDisplay("shown", animated);
            LogShownPage();
            TapDemoLink();
        },
        [](bool animated) {
            LogDisplay("closed", animated);
            CoverGame(false);
        });
    popups.SetLanguage(GamePopupLanguage());
    int32_t argb[4] = {0, 0, 0, 0};
    const std::string colour = platform::GetSetting("popups.backgroundColor", "0,0,0,0");
    if (!ParseBackgroundColor(colour, argb))
        std::printf("[popups] setting popups.backgroundColor is no colour; a clear one is used\n");
    popups.SetBackgroundColor(argb[0], argb[1], argb[2], argb[3]);
    // An asset the makers want gone once the pop-up on screen closes.
    popups.SetPendingRemovalAssetId(platform::GetSetting("popups.pendingRemovalAssetId", ""));
}

void DetachPopUpsView() {
    popups::PopUpsView_SetBaseView(nullptr);
    popups::PopUpsView_Release();
}

std::shared_ptr<CrmServices> MakeGameCrmServices(const std::weak_ptr<PopUpsLib>& popups) {
    return std::make_shared<GameCrmServices>(popups);
}
