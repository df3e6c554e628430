#include "welcome_screen.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameDelegate/DeviceServices.h"
#include "kqf/console.h"
#include "platform/advertising.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "send_info.h"

namespace promo {
namespace {

constexpr const char* kQueryTemplate =
    "from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&d=DEVICE&f=FIRMWARE&game_ver=VERSION&"
    "ver=1.0.0&tk=TOKEN&is_pau=USER_IS_PAU&idfa=D_IDFA&idfv=D_IDFV";

std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// The store's web addresses, which open outside the game.
bool IsWelcomeStoreLink(const std::string& url) {
    return MatchesAnyPrefix(url, platform::GetSetting("promo.welcomeStorePrefixes",
                                                      "http://itunes.apple.com,"
                                                      "https://itunes.apple.com,"
                                                      "http://apps.apple.com,"
                                                      "https://apps.apple.com"));
}

bool IsSafePageId(const std::string& id) {
    return id.find('/') == std::string::npos && id.find('\\') == std::string::npos &&
           id.find("..") == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace

WelcomeScreen& WelcomeScreen::Shared() {
    static WelcomeScreen* instance = new WelcomeScreen();
    return *instance;
}

WelcomeScreen::WelcomeScreen() : alive_(std::make_shared<bool>(true)) {
    platform::NotificationCenter::Default().AddObserver(
        platform::kStatusBarFrameDidChange, nullptr,
        [this](const platform::Notification&) { Layout(); });
    const platform::Rect bounds = platform::Screen::Main().Bounds();
    screenWidth_ = bounds.width;
    screenHeight_ = bounds.height;
}

void WelcomeScreen::SetHost(IWelcomeScreenHost* host) {
    host_ = host != nullptr ? host : &defaultHost_;
}

void WelcomeScreen::SetView(platform::View* gameView, const std::string& gameVersion) {
    gameView_ = gameView;
    gameVersion_ = gameVersion;
}

std::string WelcomeScreen::BuildQuery(const std::string& pageId, const std::string& token) const {
    const SPromoDevice device = GatherPromoDevice();
    std::string query = kQueryTemplate;
    ReplaceAll(query, "VERSION", gameVersion_);
    ReplaceAll(query, "FROM", GameCodeFor(device.tablet));
    ReplaceAll(query, "LANG", PromotionLanguageCode(languageIndex_));
    ReplaceAll(query, "COUNTRY", device.country);
    ReplaceAll(query, "DEVICE", device.machine);
    ReplaceAll(query, "FIRMWARE", device.systemVersion);
    ReplaceAll(query, "UDIDPHONE", device.mac);
    if (!pageId.empty()) {
        query += "&id=" + pageId;
    }
    ReplaceAll(query, "TOKEN", token);
    ReplaceAll(query, "USER_IS_PAU", isPAU_ ? "1" : "0");
    ReplaceAll(query, "D_IDFA",
               device.advertisingService ? device.advertisingId : platform::kZeroIdentifier);
    ReplaceAll(query, "D_IDFV", device.vendorId);
    return query;
}

std::string WelcomeScreen::BuildLink(const std::string& pageId, const std::string& token) const {
    const std::optional<std::string> data = EncipherQuery(LinkKey(), BuildQuery(pageId, token));
    // The server takes the base64 text as it is, unescaped.
    return HttpsHost("promo.welcomeHost") +
           "/redir/ads/splashscreen_view.php?data=" + data.value_or(std::string()) + "&enc=2";
}

std::string WelcomeScreen::PagePath(const std::string& pageId, int32_t languageIndex) const {
    if (!IsSafePageId(pageId)) {
        return std::string();
    }
    return GetCacheFolder() + "ws_" + pageId + "_" + PromotionLanguageCode(languageIndex) + ".html";
}

std::string WelcomeScreen::TagPath(const std::string& pageId, int32_t languageIndex) const {
    if (!IsSafePageId(pageId)) {
        return std::string();
    }
    return GetCacheFolder() + "ws_" + pageId + "_" + PromotionLanguageCode(languageIndex) + ".tag";
}

void WelcomeScreen::CreateViews() {
    container_ = std::make_unique<platform::View>();
    container_->SetOpaque(false);  // black at half opacity over the game
    webView_ = std::make_unique<platform::WebView>();
    webView_->SetOpaque(false);
    webView_->SetDelegate(this);
}

void WelcomeScreen::ShowOnView(platform::View* gameView, int32_t languageIndex,
                               const std::string& gameVersion, const std::string& pageId) {
    if (isInWelcomeScreen_) {
        return;
    }
    isLocal_ = false;
    isOnScreen_ = false;
    gameView_ = gameView;
    gameVersion_ = gameVersion;
    pageId_ = pageId;
    languageIndex_ = languageIndex;
    CreateViews();
    token_ = MakeToken();
    link_ = BuildLink(pageId_, token_);
    isInWelcomeScreen_ = true;
    platform::WebRequest request;
    request.url = link_;
    webView_->LoadRequest(request);
    Layout();
}

void WelcomeScreen::ShowLocalOnView(platform::View* gameView, int32_t languageIndex,
                                    const std::string& gameVersion, const std::string& pageId) {
    if (isInWelcomeScreen_) {
        return;
    }
    isLocal_ = true;
    isOnScreen_ = false;
    gameView_ = gameView;
    gameVersion_ = gameVersion;
    pageId_ = pageId;
    languageIndex_ = languageIndex;
    if (!IsReady(pageId, languageIndex)) {
        Download(pageId, languageIndex, gameVersion);
        if (!IsReady(pageId, languageIndex)) {
            return;
        }
    }
    CreateViews();
    isInWelcomeScreen_ = true;
    platform::WebRequest request;
    request.url = "file://" + PagePath(pageId, languageIndex);
    webView_->LoadRequest(request);
    Layout();
}

void WelcomeScreen::Layout() {
    if (!isInWelcomeScreen_ || !container_ || !webView_) {
        return;
    }
    const float width = static_cast<float>(screenWidth_);
    const float height = static_cast<float>(screenHeight_);
    // Centred at (H/2, W/2) with bounds H by W: the game's landscape view.
    container_->SetFrame(platform::Rect{0.0f, 0.0f, height, width});
    const bool tablet = GatherPromoDevice().tablet;
    const float pageWidth = tablet ? 760.0f : 438.0f;
    const float pageHeight = tablet ? 504.0f : 278.0f;
    webView_->SetFrame(platform::Rect{(height - pageWidth) / 2.0f, (width - pageHeight) / 2.0f,
                                      pageWidth, pageHeight});
}

bool WelcomeScreen::ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                                    platform::NavigationType type) {
    const std::string& url = request.url;
    // Links carry the device's data: the log names only where they go.
    kqf::Console::Println("should start:%s", url.substr(0, url.find('?')).c_str());
    timer_.Arm(kNavigationTimeout, [this] { Quit(); });
    if (type == platform::NavigationType::kLinkClicked) {
        // Loaded again as the page's own load, which comes back here.
        std::weak_ptr<bool> alive = alive_;
        platform::WebView* target = &view;
        platform::RunLoop::Main().Perform([this, alive, target, request] {
            if (!alive.expired() && webView_.get() == target) {
                webView_->LoadRequest(request, platform::NavigationType::kOther);
            }
        });
        return false;
    }
    if (IsWelcomeStoreLink(url)) {
        platform::Application::Shared().OpenURL(url);
        CloseAfterLink(url);
        return false;
    }
    if (StartsWith(url, "link:")) {
        platform::Application::Shared().OpenURL(url.substr(5));
        CloseAfterLink(url);
        return false;
    }
    if (StartsWith(url, "play:")) {
        platform::Application::Shared().OpenURL(url.substr(5));
        timer_.Cancel();
        CloseAfterLink(url);
        return false;
    }
    if (StartsWith(url, "exit:")) {
        Quit();
        return true;
    }
    if (StartsWith(url, "goto:")) {
        host_->OpenWelcomeScreenTarget(url.substr(5));
        if (isLocal_) {
            host_->CrmWelcomeScreenEvent(url);
        }
        Quit();
        return false;
    }
    return true;
}

void WelcomeScreen::CloseAfterLink(const std::string& url) {
    if (isLocal_) {
        host_->CrmWelcomeScreenEvent(url);
    }
    Quit();
}

void WelcomeScreen::DidFinishLoad(platform::WebView& view) {
    timer_.Cancel();
    const std::string value = view.EvaluateScript(CheckValueName());
    const std::string expected = Md5Lower(token_ + LinkKey());
    host_->OnWelcomeScreenPageLoaded();
    if (!isInWelcomeScreen_) {
        return;  // the host closed it
    }
    if (value != expected && !isLocal_) {
        kqf::Console::Println("invalid content");
        Quit();
        return;
    }
    if (gameView_ != nullptr) {
        gameView_->AddSubview(container_.get());
    }
    isOnScreen_ = true;
    kqf::Console::Println("[promo] the welcome page is on screen");
}

void WelcomeScreen::DidFailLoad(platform::WebView&, const std::string& error) {
    Quit();
    kqf::Console::Println("Error:%s", error.c_str());
}

void WelcomeScreen::Quit() {
    kqf::Console::Println("WelcomeScreen...");
    if (isLocal_) {
        host_->CrmWelcomeScreenEvent("quit");
    }
    host_->OnWelcomeScreenQuit();
    host_->OnWelcomeScreenIdClosed(pageId_);
    link_.clear();
    token_.clear();
    pageId_.clear();
    if (webView_) {
        webView_->StopLoading();
        webView_->SetDelegate(nullptr);
        webView_.reset();
    }
    isOnScreen_ = false;
    if (container_) {
        container_->RemoveFromSuperview();
        container_.reset();
    }
    isInWelcomeScreen_ = false;
    timer_.Cancel();
}

void WelcomeScreen::Download(const std::string& idList, int32_t languageIndex,
                             const std::string& gameVersion) {
    if (isDownloading_ || idList.empty()) {
        return;
    }
    isDownloading_ = true;
    gameVersion_ = gameVersion;
    languageIndex_ = languageIndex;
    const std::vector<std::string> ids = SplitAt(idList, ',');
    remaining_ = static_cast<int32_t>(ids.size());
    downloads_.clear();
    downloads_.reserve(ids.size());
    for (const std::string& id : ids) {
        SDownload download;
        download.id = id;
        download.token = MakeToken();
        platform::WebRequest request;
        request.url = BuildLink(id, download.token);
        const std::string tagPath = TagPath(id, languageIndex);
        std::optional<std::string> tag = tagPath.empty() ? std::nullopt : ReadWholeFile(tagPath);
        kqf::Console::Println("tag from file:%s;langIndex:%d file:%s",
                              tag.value_or("(null)").c_str(), languageIndex, tagPath.c_str());
        if (tag) {
            request.headers.emplace_back("If-None-Match", *tag);
            download.tag = *tag;
        }
        download.connection = std::make_unique<platform::UrlConnection>(request, this);
        downloads_.push_back(std::move(download));
    }
    if (downloads_.empty()) {
        DropBatchIfDone();
        return;
    }
    for (SDownload& download : downloads_) {
        download.connection->Start();
    }
}

WelcomeScreen::SDownload* WelcomeScreen::FindDownload(platform::UrlConnection& connection) {
    for (SDownload& download : downloads_) {
        if (download.connection.get() == &connection) {
            return &download;
        }
    }
    return nullptr;
}

void WelcomeScreen::EndDownload(SDownload& download) {
    if (download.running) {
        download.running = false;
        --remaining_;
    }
}

void WelcomeScreen::DropBatchIfDone() {
    if (remaining_ > 0) {
        return;
    }
    // Connections may be inside their own events: they go on a later turn.
    auto finished = std::make_shared<std::vector<SDownload>>(std::move(downloads_));
    downloads_.clear();
    platform::RunLoop::Main().Perform([finished] { finished->clear(); });
    isDownloading_ = false;
}

void WelcomeScreen::DidReceiveResponse(platform::UrlConnection& connection, int32_t status,
                                       const platform::HeaderList& headers) {
    SDownload* download = FindDownload(connection);
    if (download == nullptr) {
        return;
    }
    download->body.clear();
    const std::string etag = platform::FindHeader(headers, "Etag");
    if (!etag.empty()) {
        download->tag = etag;
    }
    if (status == 304) {
        EndDownload(*download);
        connection.Cancel();
    } else if (status >= 400) {
        // An error page is no page: the older copy stays.
        kqf::Console::Println("[promo] download of page %s answered %d", download->id.c_str(),
                              status);
        EndDownload(*download);
        connection.Cancel();
    }
    DropBatchIfDone();
}

void WelcomeScreen::DidReceiveData(platform::UrlConnection& connection, const std::string& data) {
    SDownload* download = FindDownload(connection);
    if (download == nullptr || !download->running) {
        return;
    }
    if (download->body.size() + data.size() > kMaxPageBytes) {
        kqf::Console::Println("[promo] page %s is larger than %zu bytes, refused",
                              download->id.c_str(), kMaxPageBytes);
        EndDownload(*download);
        connection.Cancel();
        DropBatchIfDone();
        return;
    }
    download->body += data;
}

void WelcomeScreen::DidFail(platform::UrlConnection& connection, const std::string&) {
    SDownload* download = FindDownload(connection);
    if (download == nullptr) {
        return;
    }
    EndDownload(*download);
    DropBatchIfDone();
}

void WelcomeScreen::DidFinishLoading(platform::UrlConnection& connection) {
    SDownload* download = FindDownload(connection);
    if (download == nullptr || !download->running) {
        return;
    }
    EndDownload(*download);
    const std::string value = platform::ScanScriptValue(download->body, CheckValueName());
    const std::string expected = Md5Lower(download->token + LinkKey());
    const std::string pagePath = PagePath(download->id, languageIndex_);
    if (pagePath.empty()) {
        kqf::Console::Println("[promo] page id %s names no file, refused", download->id.c_str());
    } else if (value != expected) {
        kqf::Console::Println("create file:%s failed. invalid content.", pagePath.c_str());
    } else if (WriteFileAtomically(pagePath, download->body) &&
               WriteFileAtomically(TagPath(download->id, languageIndex_), download->tag)) {
        kqf::Console::Println("create file:%s", pagePath.c_str());
    } else {
        kqf::Console::Println("create file:%s failed.", pagePath.c_str());
    }
    DropBatchIfDone();
}

bool WelcomeScreen::IsReady(const std::string& pageId, int32_t languageIndex) const {
    const std::string path = PagePath(pageId, languageIndex);
    if (path.empty() || !std::filesystem::exists(path)) {
        return false;
    }
    if (remaining_ > 0) {
        for (const SDownload& download : downloads_) {
            if (download.id == pageId && download.running) {
                return false;
            }
        }
    }
    return true;
}

void WelcomeScreen::Delete(const std::string& pageId) {
    for (int32_t index = 0; index < 16; ++index) {
        std::error_code ignored;
        const std::string page = PagePath(pageId, index);
        if (!page.empty()) {
            std::filesystem::remove(page, ignored);
            std::filesystem::remove(TagPath(pageId, index), ignored);
        }
    }
}

void WelcomeScreen::ResetForTests() {
    Quit();
    for (SDownload& download : downloads_) {
        download.connection->Cancel();
    }
    downloads_.clear();
    remaining_ = 0;
    isDownloading_ = false;
    isLocal_ = false;
    isPAU_ = false;
    languageIndex_ = 0;
    gameVersion_.clear();
    gameView_ = nullptr;
    host_ = &defaultHost_;
    const platform::Rect bounds = platform::Screen::Main().Bounds();
    screenWidth_ = bounds.width;
    screenHeight_ = bounds.height;
}

}  // namespace promo
