// The facade's checks, refusal messages and posts.
#include "InGameBrowser/InGameBrowser.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "InGameBrowser/InGameBrowserNative.h"
#include "platform/run_loop.h"
#include "platform/view.h"

namespace {

// Turns the game's static calls into work on the browser singleton. A show, set, refresh or open
// call first tests gMarker, then an argument that must not be empty, and then queues a lambda on
// the main run loop, so the caller returns before the browser has acted. Init works differently:
// it writes the identity straight into the singleton on the calling thread and sets the marker
// that the other calls look for. Addresses from OpenURL and from the outside opener collect in
// gOpened under a mutex, while the singleton keeps its own list of pages.
std::atomic<igb::InGameBrowserNative*> gMarker{nullptr};
std::mutex gOpenedMutex;
std::vector<std::string> gOpened;

void Refuse(const std::string& message) {
    igb::IgbLog("InGameBrowser - " + message);
}

// A refused call is logged and dropped, not kept for later: a setter called before Init has no
// effect and must be repeated afterwards.
bool Initialised(const char* name) {
    if (gMarker.load() != nullptr)
        return true;
    Refuse(std::string(name) + " will be ignored. The library must be initialized.");
    return false;
}

bool NotEmpty(const char* name, const char* argument, const std::string& text) {
    if (!text.empty())
        return true;
    Refuse(std::string(name) + " will be ignored - " + argument + " is empty.");
    return false;
}

// The singleton is looked up when the work runs, not when it is posted. The caller's references
// may be gone by then, so the lambdas passed in here capture their arguments by value.
void Post(std::function<void(igb::InGameBrowserNative&)> work) {
    platform::RunLoop::Main().Perform([work = std::move(work)] {
        work(igb::InGameBrowserNative::shared());
    });
}

void Opened(const std::string& url) {
    std::lock_guard<std::mutex> lock(gOpenedMutex);
    // The first 1024 addresses are kept and later ones dropped, which bounds the list in a long
    // session.
    if (gOpened.size() < 1024)
        gOpened.push_back(url);
}

// A page for the browser view: recorded as handed over, and opened unless
// the view is open already (the host view shows it).
void OpenInView(igb::InGameBrowserNative& browser, const std::string& url,
                const std::string& postBody = std::string()) {
    Opened(url);
    (void)browser.Open(url, postBody);
}

// Init installs this as the singleton's outside opener; it records the address and does nothing
// more.
void OpenOutside(const std::string& url) {
    Opened(url);
}

}  // namespace

void InGameBrowser::Init(const InitParams& params) {
    // A second Init returns without a log line, even when its parameters differ; Reset makes
    // another one possible.
    if (gMarker.load() != nullptr)
        return;
    const char* name = "InGameBrowser::Init";
    // The chain stops at the first empty field, so one call logs one refusal, and nothing has been
    // stored by then. The account, age, API key, domain and app id are optional and go unchecked.
    if (!NotEmpty(name, "initParams.gameCode", params.gameCode) ||
        !NotEmpty(name, "initParams.gameVersion", params.gameVersion) ||
        !NotEmpty(name, "initParams.gameLanguage", params.gameLanguage) ||
        !NotEmpty(name, "initParams.clientID", params.clientID) ||
        !NotEmpty(name, "initParams.baseURL", params.baseURL))
        return;
    if (params.parentView == nullptr) {
        Refuse(std::string(name) + " will be ignored - initParams.parentView is NULL.");
        return;
    }
    igb::InGameBrowserNative& browser = igb::InGameBrowserNative::shared();
    gMarker = &browser;
    browser.setGameCode(params.gameCode);
    browser.setGameVersion(params.gameVersion);
    browser.setGameLanguage(params.gameLanguage);
    browser.setClientID(params.clientID);
    browser.setBaseURL(params.baseURL);
    browser.setAnonymousAccount(params.anonymousAccount);
    // An age below 13 is stored as 0: 12 becomes 0, 13 stays 13.
    browser.setUserAge(params.userAge);
    browser.setApiKey(params.apiKey);
    browser.setDomainName(params.domainName);
    browser.setAppID(params.appID);
    browser.setOpenOutside(OpenOutside);
    // Kept as a bare pointer and used as the host of later openings, so the view must outlive
    // them.
    browser.setParentView(params.parentView);
}

void InGameBrowser::ShowCustomerCare() {
    if (Initialised("InGameBrowser::ShowCustomerCare"))
        Post([](igb::InGameBrowserNative& browser) { browser.showCustomerCare(); });
}

void InGameBrowser::ShowCustomerCareWithBANType(int32_t banType) {
    if (Initialised("InGameBrowser::ShowCustomerCareWithBANType"))
        Post([banType](igb::InGameBrowserNative& browser) {
            browser.showCustomerCareWithBANType(banType);
        });
}

void InGameBrowser::ShowNews() {
    if (Initialised("InGameBrowser::ShowNews"))
        Post([](igb::InGameBrowserNative& browser) { browser.showNews(); });
}

void InGameBrowser::ShowForum() {
    if (Initialised("InGameBrowser::ShowForum"))
        Post([](igb::InGameBrowserNative& browser) { browser.showForum(); });
}

void InGameBrowser::ShowEULA() {
    if (Initialised("InGameBrowser::ShowEULA"))
        Post([](igb::InGameBrowserNative& browser) { browser.showEULA(); });
}

void InGameBrowser::OpenURL(const std::string& url) {
    if (!Initialised("InGameBrowser::OpenURL") || !NotEmpty("InGameBrowser::OpenURL", "url", url))
        return;
    Post([url](igb::InGameBrowserNative& browser) { OpenInView(browser, url); });
}

void InGameBrowser::RefreshUnreadNewsNumber() {
    if (!Initialised("InGameBrowser::RefreshUnreadNewsNumber"))
        return;
    Post([](igb::InGameBrowserNative& browser) { browser.refreshUnreadNewsNumber(); });
}

void InGameBrowser::SetGameLanguage(const std::string& language) {
    if (!Initialised("InGameBrowser::SetGameLanguage") ||
        !NotEmpty("InGameBrowser::SetGameLanguage", "gameLanguage", language))
        return;
    Post([language](igb::InGameBrowserNative& browser) { browser.setGameLanguage(language); });
}

void InGameBrowser::SetBaseURL(const std::string& url) {
    if (!Initialised("InGameBrowser::SetBaseURL") ||
        !NotEmpty("InGameBrowser::SetBaseURL", "baseURL", url))
        return;
    Post([url](igb::InGameBrowserNative& browser) { browser.setBaseURL(url); });
}

void InGameBrowser::SetAnonymousAccount(const std::string& text) {
    if (Initialised("InGameBrowser::SetAnonymousAccount"))
        Post([text](igb::InGameBrowserNative& browser) { browser.setAnonymousAccount(text); });
}

void InGameBrowser::SetFacebookID(const std::string& text) {
    if (Initialised("InGameBrowser::SetFacebookID"))
        Post([text](igb::InGameBrowserNative& browser) { browser.setFacebookID(text); });
}

void InGameBrowser::SetDudodAccount(const std::string& text) {
    if (Initialised("InGameBrowser::SetDudodAccount"))
        Post([text](igb::InGameBrowserNative& browser) { browser.setDudodAccount(text); });
}

void InGameBrowser::SetGameCenterUID(const std::string& text) {
    if (Initialised("InGameBrowser::SetGameCenterUID"))
        Post([text](igb::InGameBrowserNative& browser) { browser.setGameCenterUID(text); });
}

void InGameBrowser::SetUnreadNewsChangedCallback(std::function<void(int32_t)> callback) {
    if (Initialised("InGameBrowser::SetUnreadNewsChangedCallback"))
        Post([callback](igb::InGameBrowserNative& browser) {
            browser.setUnreadNewsChangedCallback(callback);
        });
}

bool InGameBrowser::IsInIGBrowser() {
    // Read directly, because the caller needs the answer now. Queued work does not show yet:
    // straight after ShowNews this is still false until the main loop has run the post.
    igb::InGameBrowserNative* browser = gMarker.load();
    return browser != nullptr && browser->isInIGBrowser();
}

void InGameBrowser::Initialize() {
    // Made once and not freed, since the singleton keeps a bare pointer to it.
    static platform::View* host = new platform::View();
    InitParams params;
    params.gameCode = "VLD2";
    params.gameVersion = "1.0.0";
    params.gameLanguage = "EN";
    params.clientID = "demo";
    params.baseURL = igb::kDefaultBaseUrl;
    params.parentView = host;
    Init(params);
}

bool InGameBrowser::IsInitialized() {
    return gMarker.load() != nullptr;
}

std::vector<std::string> InGameBrowser::OpenedURLs() {
    std::vector<std::string> opened;
    {
        // The lock covers the copy alone. The singleton's pages are appended after it, so the
        // order holds within each of the two lists but not between them: an EULA page shown before
        // an OpenURL address still comes after it.
        std::lock_guard<std::mutex> lock(gOpenedMutex);
        opened = gOpened;
    }
    for (const std::string& page : igb::InGameBrowserNative::shared().openedPages())
        opened.push_back(page);
    return opened;
}

void InGameBrowser::RunPosted() {
    // Work that a handled item posts in its turn is run by a later pass of the same loop.
    while (platform::RunLoop::Main().RunOnce(0) == platform::RunLoop::Result::kHandledSource) {
    }
}

void InGameBrowser::Reset() {
    // The marker goes first, so new calls are refused while the singleton is cleared. The lock is
    // taken only after that, so it is not held during the teardown.
    gMarker = nullptr;
    igb::InGameBrowserNative::shared().Reset();
    std::lock_guard<std::mutex> lock(gOpenedMutex);
    gOpened.clear();
}
