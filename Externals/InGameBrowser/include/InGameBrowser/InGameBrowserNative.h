// The in-game browser's singleton: the identity it puts in every portal
// link (enciphered as one "data" field beside "enc=2"), the unread-news
// count with its index file, the rewards a portal page hands over, and the
// navigation policy and layout of the browser view. It lives for the
// process; everything here runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class AlertView;
class View;
class WebView;
struct Image;
}

namespace igb {

// What the navigation policy decided for one address.
enum class Navigation {
    kLoad,
    kRefuse,
};

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Rect& other) const = default;
};

struct Layout {
    Rect webView;
    Rect navigationBar;
    Rect toolbar;
    Rect containerBounds;
};

// The toolbar's items, left to right as the toolbar shows them.
enum class ToolbarItem {
    kBack,
    kFixedSpace,
    kForward,
    kFlexibleSpace,
    kReload,
    kLoading,
};

// The language codes by index; an unknown code selects 0 ("EN").
inline constexpr const char* kLanguageCodes[16] = {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN",
                                                   "BR", "RU", "TR", "AR", "TH", "ID", "VI", "ZT"};
inline constexpr char kDefaultLinkKey[] = "tZm7Rw==";
inline constexpr char kDefaultBaseUrl[] = "https://127.0.0.1:8443/";
inline constexpr char kZeroUuid[] = "00000000-0000-0000-0000-000000000000";

// DES-ECB with PKCS#7 under the first 8 bytes of the key; false when the
// cipher is not available.
bool EncryptLinkBytes(const std::string& key, const std::string& plain, std::string* cipher);
bool DecryptLinkBytes(const std::string& key, const std::string& cipher, std::string* plain);
// The link key of the setting "igb.linkKey" (never logged).
std::string LinkKey();
// Percent-encodes the characters that would change a parameter text's
// pairs: "%", "&", "=", "+" and "#".
std::string EscapeLinkValue(const std::string& value);
// The timeout alert's message and button for a language index.
std::pair<std::string, std::string> TimeoutAlert(int32_t languageIndex);
// The view's frames on a screen of short side `shortSide` and long side
// `longSide` (points), in landscape or portrait, on a phone or a tablet.
Layout ComputeLayout(double shortSide, double longSide, bool landscape, bool phone);
// The toolbar's back arrow: a 27 x 27 picture, a black triangle through
// (8, 12), (24, 3) and (24, 21) on a transparent ground.
platform::Image BackArrowImage();
// True when `page` has the scheme, host and port of `base`.
bool SameOrigin(const std::string& page, const std::string& base);

class InGameBrowserNative {
public:
    static InGameBrowserNative& shared();

    // --- Identity and links ---
    void setGameCode(const std::string& text) { gameCode_ = text; }
    void setGameVersion(const std::string& text) { gameVersion_ = text; }
    void setClientID(const std::string& text) { clientID_ = text; }
    void setBaseURL(const std::string& text);
    void setGameLanguage(const std::string& code);
    void setAnonymousAccount(const std::string& text) { anonymousAccount_ = text; }
    void setFacebookID(const std::string& text) { facebookID_ = text; }
    void setDudodAccount(const std::string& text) { dudodAccount_ = text; }
    void setGameCenterUID(const std::string& text) { gameCenterUID_ = text; }
    void setUserAge(uint32_t age) { userAge_ = age < 13 ? 0 : age; }
    void setUserGender(int32_t gender) { userGender_ = gender; }
    void setIsChatButtonActive(bool on) { isChatButtonActive_ = on; }
    // The support chat's button: turning it on installs the chat service
    // once. The chat service's hooks do nothing in this build.
    void setSupportChatButtonState(bool on);
    void supportChatInstall() {}
    void startSupportChat();
    bool supportChatIsInitialized() const { return supportChatIsInitialized_; }
    bool isChatButtonActive() const { return isChatButtonActive_; }
    void setApiKey(const std::string& text) { apiKey_ = text; }
    void setDomainName(const std::string& text) { domainName_ = text; }
    void setAppID(const std::string& text) { appID_ = text; }
    void setBanType(int32_t type) { banType_ = type; }

    const std::string& gameCode() const { return gameCode_; }
    const std::string& gameVersion() const { return gameVersion_; }
    const std::string& clientID() const { return clientID_; }
    const std::string& baseURL() const { return baseURL_; }
    int32_t languageIndex() const { return languageIndex_; }
    const std::string& anonymousAccount() const { return anonymousAccount_; }
    const std::string& facebookID() const { return facebookID_; }
    uint32_t userAge() const { return userAge_; }
    int32_t banType() const { return banType_; }
    const std::string& igbUrl() const { return igbUrl_; }

    // The full parameter text, enciphered ("data=...&enc=2") into igbUrl.
    void getIGBLink();
    // The short text for a category: the whole link (base + "redir/?" +
    // the enciphered form) into igbUrl.
    void getLink(const std::string& category, const std::string& extra = std::string());
    void getFacebookLink(const std::string& kind, const std::string& extra = std::string());
    std::string encryptParams() const;
    // The parameter text before enciphering (tests; never logged).
    std::string FullParameterText() const;
    std::string ShortParameterText(const std::string& category) const;

    // --- Pages: in the browser view, or handed outside (posted) ---
    void showCustomerCare();
    void showCustomerCareWithBANType(int32_t banType);
    void showNews();
    void showForum();
    void showTermsOfUse();
    void showPrivacyPolicy();
    void showEULA();
    void showFacebookShare(bool direct);
    void showFacebookPage(bool direct);
    void launchBrowserGameUpdate(bool direct);
    void launchBrowserGameReview(bool direct);
    void getFacebookShareLink(bool direct, std::function<void(const std::string&)> callback);
    // Every page the page operations handed to the view (tests).
    const std::vector<std::string>& openedPages() const { return openedPages_; }

    // --- News, rewards ---
    std::string NewsIndexPath() const;
    int32_t getLastNewsIndex() const;
    bool saveLastNewsIndex(int32_t index);
    // The address and body of a news request (check or save).
    std::string NewsRequestUrl(bool save);
    // An answer of either news request; the count and index as the portal
    // said, or unchanged for any answer that is not an accepted object.
    void HandleNewsAnswer(bool save, const std::string& body);
    void HandleNewsFailure(const std::string& error);
    int32_t unreadNewsNumber() const { return unreadNewsNumber_; }
    void setUnreadNewsChangedCallback(std::function<void(int32_t)> callback) {
        unreadNewsChanged_ = std::move(callback);
    }
    void setRewardCallback(std::function<void(const std::string&, bool)> callback) {
        reward_ = std::move(callback);
    }
    void processReward(const std::string& text);
    const std::string& lastRewardContent() const { return lastRewardContent_; }
    // The news check and save requests (one of each at a time) and the
    // direct link's (one at a time), through the platform's URL
    // connections; each times out after the setting "igb.requestTimeout"
    // (30 s). A direct link's answer is the final address as plain text.
    void refreshUnreadNewsNumber();
    void refreshUnreadNewsNumberInternal();
    void startDirectLink(std::function<void(const std::string&)> callback);
    bool BeginDirectLink();
    void EndDirectLink();
    bool insideDirectLinkQuery() const { return insideDirectLinkQuery_.load(); }

    // --- View and navigation ---
    bool isInIGBrowser() const { return isInIGBrowser_; }
    // The view the browser's container is added to (not owned).
    void setParentView(platform::View* view) { parentView_ = view; }
    platform::View* parentView() const { return parentView_; }
    // The browser view while it is open: a container presented on the top
    // layer (z 200) holding the navigation bar with its close button and the
    // toolbar; the web view's frame is laid out with them. Null when closed.
    platform::View* container() const { return container_.get(); }
    platform::View* navigationBar() const { return navigationBar_.get(); }
    platform::View* toolbar() const { return toolbar_.get(); }
    platform::View* closeButton() const { return closeButton_.get(); }
    // The toolbar's buttons (made once, reused by every opening).
    platform::View* backButton() const { return backButton_.get(); }
    platform::View* forwardButton() const { return forwardButton_.get(); }
    platform::View* reloadButton() const { return reloadButton_.get(); }
    const std::vector<ToolbarItem>& toolbarItems() const { return toolbarItems_; }
    // Lays the open view out for the status bar's orientation (also on the
    // status-bar frame notification).
    void orientationChanged();
    // The time-out's alert while it is on screen, else null.
    platform::AlertView* timeoutAlert() const;
    // Opens the browser view on a web view of the platform that loads
    // `address` (a POST of `postBody` when it is not empty) under the
    // navigation policy, with a page timer of the setting
    // "igb.pageTimeout" (30 s); false when the view is already open.
    bool Open(const std::string& address, const std::string& postBody = std::string(),
              platform::View* parentOverride = nullptr);
    platform::WebView* webView() const { return webView_.get(); }
    // The toolbar's buttons: reload, back and forward with their enabled
    // states, set by checkNavigationStatus after every load and move.
    void reload();
    void goBack();
    void goForward();
    void checkNavigationStatus();
    bool backEnabled() const { return backEnabled_; }
    bool forwardEnabled() const { return forwardEnabled_; }
    void showNewsOpened() { newsWereDisplayed_ = true; }
    void quitIGB();
    // The policy for an address about to load on the page `page`; a clicked
    // link is refused and reissued as a plain load (`reissue`).
    Navigation shouldStartLoad(const std::string& address, bool clicked,
                               const std::string& page, bool* reissue);
    void setIGBStartCallback(std::function<void()> callback) { start_ = std::move(callback); }
    void setIGBExitCallback(std::function<void()> callback) { exit_ = std::move(callback); }
    void setOpenOutside(std::function<void(const std::string&)> open) {
        openOutside_ = std::move(open);
    }
    void setStoreLinkPrefixes(std::vector<std::string> prefixes) {
        storeLinkPrefixes_ = std::move(prefixes);
    }
    // The modal form: a result text for its completion.
    void showModal(const std::string& exitPrefix, std::function<void(const std::string&)> done);
    // The modal form over another web view: opens `address` (no escaping)
    // with the exit prefix and completion above; `onLoad` runs in every page
    // that finishes loading, after the page's opener is set to the parent's
    // window (recorded as that script here).
    void showModalWebView(const std::string& address, const std::string& exitPrefix,
                          std::function<void(const std::string&)> done,
                          platform::WebView* parent, const std::string& onLoad);
    bool modalWebViewFinish(const std::string& result);
    void loadFailed(const std::string& error);
    void timedOut();
    bool timerRunning() const { return timerRunning_; }

    // Back to construction's state (tests).
    void Reset();

    class Request;
    class ViewDelegate;

private:
    InGameBrowserNative();
    void StartNews(bool save);
    void Finished(Request* request, bool failed, const std::string& error);
    void timerStop();
    void SetToolbarItems(bool loading);
    void ReleaseViews();
    std::string Replace(const std::string& text, bool accounts) const;

    std::string gameCode_;
    std::string gameVersion_;
    std::string clientID_;
    std::string baseURL_;
    int32_t languageIndex_ = 0;
    std::string anonymousAccount_;
    std::string facebookID_;
    std::string dudodAccount_;
    std::string gameCenterUID_;
    uint32_t userAge_ = 0;
    int32_t userGender_ = 0;
    int32_t banType_ = -1;
    bool isChatButtonActive_ = false;
    bool supportChatIsInitialized_ = false;
    std::string igbUrl_;
    std::string apiKey_;
    std::string domainName_;
    std::string appID_;

    bool newsWereDisplayed_ = false;
    int32_t lastUnreadNewsIndex_ = -1;
    int32_t unreadNewsNumber_ = -1;
    std::function<void(int32_t)> unreadNewsChanged_;
    std::function<void(const std::string&, bool)> reward_;
    std::string lastRewardContent_;
    std::atomic<bool> insideDirectLinkQuery_{false};
    std::unique_ptr<Request> newsCheck_;
    std::unique_ptr<Request> newsSave_;
    std::unique_ptr<Request> directLink_;
    std::function<void(const std::string&)> directLinkCallback_;

    bool isInIGBrowser_ = false;
    bool timerRunning_ = false;
    uint64_t timer_ = 0;
    bool backEnabled_ = false;
    bool forwardEnabled_ = false;
    std::string openedAddress_;
    platform::WebView* modalParent_ = nullptr;
    std::string onModalWebviewLoad_;
    std::shared_ptr<bool> viewAlive_;
    std::unique_ptr<ViewDelegate> viewDelegate_;
    std::unique_ptr<platform::WebView> webView_;
    std::string modalExitPrefix_;
    std::function<void(const std::string&)> modalDone_;
    std::function<void()> start_;
    std::function<void()> exit_;
    std::function<void(const std::string&)> openOutside_;
    std::vector<std::string> storeLinkPrefixes_;
    std::vector<std::string> openedPages_;

    double screenWidth_ = 0.0;   // the portrait screen's sides, points
    double screenHeight_ = 0.0;
    uint64_t orientationObserver_ = 0;
    platform::View* parentView_ = nullptr;
    std::unique_ptr<platform::View> container_;
    std::unique_ptr<platform::View> navigationBar_;
    std::unique_ptr<platform::View> closeButton_;
    std::unique_ptr<platform::View> toolbar_;
    std::unique_ptr<platform::View> backButton_;
    std::unique_ptr<platform::View> forwardButton_;
    std::unique_ptr<platform::View> reloadButton_;
    std::unique_ptr<platform::View> loadingIndicator_;
    std::vector<ToolbarItem> toolbarItems_;
    std::unique_ptr<platform::AlertView> alert_;
};

// The browser's system-log lines ("InGameBrowser - ..." and the view's own),
// kept for the tests and told to the hook.
void IgbLog(const std::string& line);
std::vector<std::string> IgbLogLines();
void SetIgbLogHook(std::function<void(const std::string&)> hook);
void ClearIgbLog();

}  // namespace igb
