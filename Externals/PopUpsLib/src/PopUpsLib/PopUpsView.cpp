/*
 * Shows one asset page at a time in a web view and turns the links it follows into actions. The
 * bridge functions work on one process-wide core, which has to be created first, and on a base
 * view kept apart from it. Show builds the page URL from the stored layout and starts the load;
 * from then on the web view drives the core through its delegate calls. Two flags, set by Show and
 * cleared by Hide, decide whether scripts run and whether a failed load closes the pop-up.
 */
#include "PopUpsLib/PopUpsView.h"

#include <filesystem>
#include <system_error>

#include "OnlineLibsUtils/String/String.h"
#include "InGameBrowser/InGameBrowser.h"
#include "Utilities/top_layer.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/run_loop.h"
#include "platform/screen.h"
#include "platform/settings.h"

namespace popups {
namespace {

constexpr int32_t kPopUpZOrder = 100;
// "index.html", the page every asset folder holds.
constexpr size_t kPageNameLength = 10;

// Owned here: PopUpsManager::createInstance makes it, releaseInstance deletes it and sets it back
// to null.
PopUpsViewCore* gViewCore = nullptr;
platform::View* gBaseView = nullptr;

// A text shorter than the prefix compares unequal, so no length check is needed before the call.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The cast drops the fraction: 641 pixels at scale 2 become 320 points.
uint32_t PixelsToPoints(uint32_t pixels, float scale) {
    return static_cast<uint32_t>(static_cast<float>(pixels) / scale);
}

// Whether a file URL lies inside the asset's folder URL once "." and ".."
// are resolved; a page may link its own files and nothing else on disk.
bool InsideFolder(const std::string& url, const std::string& folderUrl) {
    if (folderUrl.empty() || !StartsWith(url, "file://") || !StartsWith(folderUrl, "file://"))
        return false;
    std::string path = url.substr(7);
    // Query and fragment are cut before normalising, so that slashes or dots in them do not count
    // as path pieces.
    path = path.substr(0, path.find_first_of("?#"));
    const std::string page = std::filesystem::path(path).lexically_normal().string();
    std::string folder = std::filesystem::path(folderUrl.substr(7)).lexically_normal().string();
    // The closing slash keeps a sibling with a longer name out: "/w/ad/" does not match
    // "/w/ad2/x.html", while "/w/ad" would. A link to "/w/ad/../b.html" has become "/w/b.html" by
    // now and fails too.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return page.compare(0, folder.size(), folder) == 0;
}

}  // namespace

PopUpsViewCore::PopUpsViewCore() {
    const float scale = platform::Screen::Main().Scale();
    // The scale is a divisor later on, so a zero or negative one is replaced by 1.
    screenScale_ = scale > 0.0f ? scale : 1.0f;
}

PopUpsViewCore::~PopUpsViewCore() {
    ReleaseViews();
}

// The values are only stored: Show reads them for the frame and the page's query, so a pop-up
// already up keeps its old size.
void PopUpsViewCore::SetScreenLayout(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    popupX_ = PixelsToPoints(x, screenScale_);
    popupY_ = PixelsToPoints(y, screenScale_);
    popupWidth_ = PixelsToPoints(width, screenScale_);
    popupHeight_ = PixelsToPoints(height, screenScale_);
}

bool PopUpsViewCore::UseWkWebview() const {
    return platform::Device::CompareVersions(platform::Device::SystemVersion(), "9") >= 0;
}

int32_t PopUpsViewCore::Show(platform::View* baseView, const char* assetPath,
                             const char* customQuery) {
    if (baseView == nullptr || assetPath == nullptr)
        return 6;
    // ReleaseViews resets the web view, so a pointer still held here means that no Hide came since
    // the last Show.
    if (webView_)
        return 7;
    // The error_code form does not throw; a path that cannot be examined counts as a missing page.
    std::error_code error;
    if (!std::filesystem::is_regular_file(assetPath, error))
        return 1;
    const std::string fileUrl = std::string("file://") + assetPath;
    pageUrl_ =
        fileUrl + OnlineLibsUtils::Format("?os=ios&width={}&height={}", popupWidth_, popupHeight_);
    if (customQuery != nullptr && *customQuery != '\0') {
        pageUrl_ += "&";
        pageUrl_ += customQuery;
    }
    // The folder the page may read: its URL without "index.html".
    folderUrl_ = fileUrl.size() >= kPageNameLength
                     ? fileUrl.substr(0, fileUrl.size() - kPageNameLength)
                     : std::string();
    // Stays set until Hide, not just until the page has loaded; DidFinishLoad and DidFailLoad rely
    // on that to tell an open pop-up from a closed one.
    isPopUpsLoading_ = true;
    baseView_ = baseView;
    ++urlCacheClears_;

    const platform::Rect frame{static_cast<float>(popupX_), static_cast<float>(popupY_),
                               static_cast<float>(popupWidth_), static_cast<float>(popupHeight_)};
    container_ = std::make_unique<platform::View>(frame);
    webView_ = std::make_shared<platform::WebView>(frame);
    webView_->SetDelegate(this);
    const bool wk = UseWkWebview();
    webView_->SetKind(wk ? platform::WebViewKind::kWKWebView : platform::WebViewKind::kUIWebView);

    platform::WebRequest request;
    request.url = pageUrl_;
    if (wk) {
        // WKWebView reads local files only below a folder it was granted, so the asset's scripts
        // and images need this before the load.
        webView_->SetReadAccessUrl(folderUrl_);
    } else {
        request.ignoreLocalCache = true;
        request.timeoutSeconds = 10000.0;
    }
    // Presented before the load: its outcome arrives on a later turn.
    webView_->SetOpaque(false);
    webView_->SetBackgroundColor(platform::WebColor{});
    icp::TopLayer::Present(container_.get(), kPopUpZOrder);
    isInPopUps_ = true;
    baseView->AddSubview(container_.get());
    webView_->LoadRequest(request);
    return 0;
}

// Safe to repeat, as each part is skipped once its pointer is null. The delegate is a plain
// pointer to this core, so it is cleared before the view is let go; a queued script may hold the
// view a moment longer, and its callbacks must not reach a deleted core.
void PopUpsViewCore::ReleaseViews() {
    if (webView_) {
        webView_->StopLoading();
        webView_->SetDelegate(nullptr);
        webView_.reset();
    }
    if (container_) {
        container_->RemoveFromSuperview();
        container_.reset();
    }
}

// The report goes out last, when the views are gone and both flags are clear, so the library finds
// the pop-up closed if it asks. It is sent even when nothing was shown; QuitAdUI is the variant
// that stays silent then.
void PopUpsViewCore::Hide() {
    ReleaseViews();
    isInPopUps_ = false;
    isPopUpsLoading_ = false;
    PopUpsView_NotifyViewState(1);
}

void PopUpsViewCore::QuitAdUI() {
    if (isPopUpsLoading_ || isInPopUps_)
        Hide();
}

void PopUpsViewCore::CallJavascript(const char* script) {
    if (!webView_ || script == nullptr)
        return;
    std::string text = std::string(script) + ";";
    if (!isInPopUps_)
        return;
    // The task holds the view weakly and owns its copy of the text: the pop-up may close, and the
    // caller's buffer may go, before the task runs.
    std::weak_ptr<platform::WebView> view = webView_;
    platform::RunLoop::Main().Perform([view, text = std::move(text)]() {
        if (std::shared_ptr<platform::WebView> live = view.lock())
            live->EvaluateJavaScript(text);
    });
}

void PopUpsViewCore::SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
    if (!webView_ || !isInPopUps_)
        return;
    // Arguments arrive alpha first in the range 0 to 255, while the colour takes red, green, blue,
    // alpha from 0 to 1; 51 becomes 0.2.
    const platform::WebColor color{
        static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
        static_cast<float>(blue / 255.0), static_cast<float>(alpha / 255.0)};
    std::weak_ptr<platform::WebView> view = webView_;
    platform::RunLoop::Main().Perform([view, color]() {
        if (std::shared_ptr<platform::WebView> live = view.lock()) {
            live->SetOpaque(false);
            live->SetBackgroundColor(color);
        }
    });
}

void PopUpsViewCore::SetDataSurvey(const char* data) {
    surveyData_ = data != nullptr ? data : "";
}

bool PopUpsViewCore::OpensAsXpromo(const std::string& target) const {
    // A pop-up page is outside content: its cross-promotion links may open
    // web pages and the store, never another application's own scheme.
    if (StartsWith(target, "http://") || StartsWith(target, "https://"))
        return true;
    const std::string prefixes =
        platform::GetSetting("popups.xpromoLinkPrefixes", kDefaultXpromoLinkPrefixes);
    size_t start = 0;
    // The bound includes the size itself, so a list ending in ";" takes one more turn with an
    // empty piece and then stops. In the default list the first ";" is at 12, so the second prefix
    // starts at 13.
    while (start <= prefixes.size()) {
        const size_t end = prefixes.find(';', start);
        const std::string prefix =
            prefixes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty piece must be skipped, because comparing zero characters would match every
        // target.
        if (!prefix.empty() && target.compare(0, prefix.size(), prefix) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The library hears of the link first, then the pop-up closes, and only then is the link opened,
// so the browser or store does not come up under it. A scheme not listed here is reported and
// closes the pop-up but opens nothing.
void PopUpsViewCore::OnAssetTracking(const std::string& url) {
    PopUpsView_NotifyAssetTracking(url);
    QuitAdUI();
    if (StartsWith(url, "xpromo:")) {
        const std::string target = url.substr(7);
        if (OpensAsXpromo(target))
            platform::Application::Shared().OpenURL(target);
    } else if (StartsWith(url, "http:") || StartsWith(url, "https:")) {
        platform::Application::Shared().OpenURL(url);
    } else if (StartsWith(url, "browser:")) {
        InGameBrowser::OpenURL(url.substr(8));
    } else if (StartsWith(url, "survey:")) {
        InGameBrowser::OpenURL(url.substr(7) + surveyData_);
    }
}

bool PopUpsViewCore::ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                                     platform::NavigationType /*type*/) {
    // With both flags clear the pop-up is already closed, and a late request from the older view
    // is not reported as a link.
    if (view.Kind() == platform::WebViewKind::kUIWebView && !isPopUpsLoading_ && !isInPopUps_)
        return true;
    const std::string& url = request.url;
    if (StartsWith(url, "about:blank"))
        return false;
    // The page's own load comes through here as well, so folderUrl_ has to be set before
    // LoadRequest. Local links are answered without a report to the library.
    if (StartsWith(url, "file"))
        return InsideFolder(url, folderUrl_);
    // The view may go while the library acts on the link; the web view
    // notices that its delegate's answer came from a closed page.
    OnAssetTracking(url);
    return false;
}

void PopUpsViewCore::DidFinishLoad(platform::WebView& /*view*/) {
    PopUpsView_NotifyViewState(2);
    // The report above may have made the library hide the pop-up; the loading flag is then clear,
    // and the pop-up must not be marked as up again.
    if (isPopUpsLoading_)
        isInPopUps_ = true;
}

void PopUpsViewCore::DidFailLoad(platform::WebView& view, const std::string& /*error*/) {
    if (view.Kind() == platform::WebViewKind::kWKWebView || isPopUpsLoading_)
        Hide();
}

bool PopUpsViewCore::DeleteAsset(const std::string& path) {
    std::error_code error;
    // A path that does not exist removes nothing and gives false. On failure the count is the
    // largest unsigned value, which is above zero, so the error has to be checked too.
    return std::filesystem::remove_all(path, error) > 0 && !error;
}

bool PopUpsManager::createInstance() {
    if (gViewCore == nullptr)
        gViewCore = new PopUpsViewCore;
    return gViewCore != nullptr;
}

// Deleting the core takes down an open pop-up through its destructor, without the state report
// that Hide sends.
void PopUpsManager::releaseInstance() {
    delete gViewCore;
    gViewCore = nullptr;
}

PopUpsViewCore* PopUpsManager::getPopUpsViewCoreInstance() {
    return gViewCore;
}

// Show adds the pop-up to this view, so it must still be alive at that time. Releasing the core
// does not clear it.
void PopUpsView_SetBaseView(platform::View* view) {
    gBaseView = view;
}

void PopUpsView_Release() {
    PopUpsManager::releaseInstance();
}

int32_t PopUpsView_Show(const char* assetPath, const char* customQuery) {
    PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance();
    // The value -1 lies outside the core's own result codes, so a caller can tell that Show was
    // never reached.
    if (core == nullptr || gBaseView == nullptr)
        return -1;
    return core->Show(gBaseView, assetPath, customQuery);
}

void PopUpsView_SetScreenLayout(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance())
        core->SetScreenLayout(x, y, width, height);
}

void PopUpsView_CallJavascript(const char* script) {
    PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance();
    if (core != nullptr && gBaseView != nullptr)
        core->CallJavascript(script);
}

void PopUpsView_SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
    if (PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance())
        core->SetBackgroundColor(alpha, red, green, blue);
}

void PopUpsView_SetDataSurvey(const char* data) {
    if (PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance())
        core->SetDataSurvey(data);
}

bool PopUpsView_DeleteAsset(const char* path) {
    PopUpsViewCore* core = PopUpsManager::getPopUpsViewCoreInstance();
    // The null check comes before the call because a std::string cannot be built from a null
    // pointer.
    if (core == nullptr || path == nullptr)
        return false;
    return core->DeleteAsset(path);
}

}  // namespace popups
