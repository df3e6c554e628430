// The pop-up web view: the one shared view core of the process puts an
// asset's page in a web view over the host's base view, in the top layer,
// hands every link the page follows to the library and then acts on it by
// its scheme, runs scripts in the page and removes the view again. The
// library reaches it only through the PopUpsView_ bridge functions; the
// view reports back through PopUpsView_NotifyViewState and
// PopUpsView_NotifyAssetTracking. Main thread, except where a function says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/view.h"
#include "platform/web_view.h"

namespace popups {

// The default store-link schemes a "xpromo:" link may open besides http(s);
// the setting "popups.xpromoLinkPrefixes" (";"-separated) replaces them.
inline constexpr const char* kDefaultXpromoLinkPrefixes = "itms-apps://;itms://;itms-appss://";

class PopUpsViewCore : public platform::WebViewDelegate {
public:
    PopUpsViewCore();
    ~PopUpsViewCore() override;

    // Pixels in, points kept (divided by the screen's scale, truncated).
    void SetScreenLayout(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    // 0 shown, 1 page file missing, 6 bad arguments or no views, 7 one exists.
    int32_t Show(platform::View* baseView, const char* assetPath, const char* customQuery);
    void Hide();
    void QuitAdUI();
    // Both run on a later turn of the main loop, and only while a pop-up is up.
    void CallJavascript(const char* script);
    void SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue);
    void SetDataSurvey(const char* data);
    void OnAssetTracking(const std::string& url);
    bool UseWkWebview() const;
    bool DeleteAsset(const std::string& path);
    int32_t ViewState() const { return viewState_; }

    // What the view holds, for the host and tests.
    platform::WebView* WebView() const { return webView_.get(); }
    platform::View* Container() const { return container_.get(); }
    bool IsLoading() const { return isPopUpsLoading_; }
    bool IsInPopUps() const { return isInPopUps_; }
    float ScreenScale() const { return screenScale_; }
    uint32_t PopupX() const { return popupX_; }
    uint32_t PopupY() const { return popupY_; }
    uint32_t PopupWidth() const { return popupWidth_; }
    uint32_t PopupHeight() const { return popupHeight_; }
    const std::string& SurveyData() const { return surveyData_; }
    const std::string& PageUrl() const { return pageUrl_; }
    const std::string& AssetFolderUrl() const { return folderUrl_; }
    int32_t UrlCacheClears() const { return urlCacheClears_; }

    // platform::WebViewDelegate.
    bool ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                         platform::NavigationType type) override;
    void DidFinishLoad(platform::WebView& view) override;
    void DidFailLoad(platform::WebView& view, const std::string& error) override;

private:
    void ReleaseViews();
    bool OpensAsXpromo(const std::string& target) const;

    platform::View* baseView_ = nullptr;
    bool isPopUpsLoading_ = false;
    bool isInPopUps_ = false;
    std::shared_ptr<platform::WebView> webView_;
    std::unique_ptr<platform::View> container_;
    uint32_t popupX_ = 0;
    uint32_t popupY_ = 0;
    uint32_t popupWidth_ = 0;
    uint32_t popupHeight_ = 0;
    float screenScale_ = 1.0f;
    std::string surveyData_;
    int32_t viewState_ = 1;
    std::string pageUrl_;
    std::string folderUrl_;
    int32_t urlCacheClears_ = 0;
};

class PopUpsManager {
public:
    static bool createInstance();
    static void releaseInstance();
    static PopUpsViewCore* getPopUpsViewCoreInstance();
};

// The host's view that pop-ups are shown on (not owned); null until set.
void PopUpsView_SetBaseView(platform::View* view);

void PopUpsView_Release();
int32_t PopUpsView_Show(const char* assetPath, const char* customQuery);
void PopUpsView_SetScreenLayout(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void PopUpsView_CallJavascript(const char* script);
void PopUpsView_SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue);
void PopUpsView_SetDataSurvey(const char* data);
// False without a view core: nothing was removed.
bool PopUpsView_DeleteAsset(const char* path);

// The view's reports to the library (PopUpsLib.cpp).
void PopUpsView_NotifyViewState(int32_t state);
void PopUpsView_NotifyAssetTracking(const std::string& url);

}  // namespace popups
