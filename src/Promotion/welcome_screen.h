// The welcome screen: a page of the promotion server laid over the game's
// view, fetched live through an enciphered link or shown from a copy
// downloaded earlier into the caches folder. A page is shown only when its
// check value matches the token it was asked with (downloaded copies are
// checked when they arrive). Its special links become actions: store and
// outside links open outside the game, "exit:" and "goto:" close it, "goto:"
// also names a game screen. One instance per process, never destroyed; main
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/web_view.h"
#include "promo_common.h"

namespace platform {
class View;
}

namespace promo {

// What the welcome screen tells the game; the defaults do nothing.
class IWelcomeScreenHost {
public:
    virtual ~IWelcomeScreenHost() = default;
    // A page has finished loading (genuine or not): the waiting popup goes and
    // the game pauses.
    virtual void OnWelcomeScreenPageLoaded() {}
    // The text after "goto:" of a tapped link.
    virtual void OpenWelcomeScreenTarget(const std::string& /*target*/) {}
    virtual void OnWelcomeScreenQuit() {}
    virtual void OnWelcomeScreenIdClosed(const std::string& /*pageId*/) {}
    // A downloaded page's link tapped, or "quit".
    virtual void CrmWelcomeScreenEvent(const std::string& /*event*/) {}
};

class WelcomeScreen final : public platform::WebViewDelegate,
                            public platform::UrlConnectionDelegate {
public:
    static constexpr double kNavigationTimeout = 15.0;
    // A downloaded page larger than this is refused.
    static constexpr size_t kMaxPageBytes = 4u << 20;

    static WelcomeScreen& Shared();
    // Not owned; null restores the host that does nothing.
    void SetHost(IWelcomeScreenHost* host);

    void SetView(platform::View* gameView, const std::string& gameVersion);
    void SetLangIndex(int32_t index) { languageIndex_ = index; }
    void SetIsPAU(bool paying) { isPAU_ = paying; }

    void ShowOnView(platform::View* gameView, int32_t languageIndex, const std::string& gameVersion,
                    const std::string& pageId = std::string());
    void ShowWithLanguageIndex(int32_t languageIndex, const std::string& pageId = std::string()) {
        ShowOnView(gameView_, languageIndex, gameVersion_, pageId);
    }
    void ShowLocalOnView(platform::View* gameView, int32_t languageIndex,
                         const std::string& gameVersion, const std::string& pageId);
    void ShowLocalWithId(const std::string& pageId) {
        ShowLocalOnView(gameView_, languageIndex_, gameVersion_, pageId);
    }
    void Quit();

    bool IsInWelcomeScreen() const { return isInWelcomeScreen_; }
    bool IsOnScreen() const { return isOnScreen_; }
    bool IsLocal() const { return isLocal_; }

    // Comma-separated page ids; ignored while a batch runs or when empty.
    void Download(const std::string& idList, int32_t languageIndex, const std::string& gameVersion);
    void Download(const std::string& idList) { Download(idList, languageIndex_, gameVersion_); }
    bool IsDownloading() const { return isDownloading_; }
    bool IsReady(const std::string& pageId, int32_t languageIndex) const;
    bool IsReady(const std::string& pageId) const { return IsReady(pageId, languageIndex_); }
    void Delete(const std::string& pageId);

    // "<caches>/ws_<id>_<code>.html" and ".tag"; empty for an id that would
    // leave the folder ("/", "\" or "..").
    std::string PagePath(const std::string& pageId, int32_t languageIndex) const;
    std::string TagPath(const std::string& pageId, int32_t languageIndex) const;

    // The query in its placeholder order (before encryption), and the link.
    std::string BuildQuery(const std::string& pageId, const std::string& token) const;
    std::string BuildLink(const std::string& pageId, const std::string& token) const;
    const std::string& LastLink() const { return link_; }

    // Lays the page out for the stored screen sides (status-bar frame changes).
    void Layout();
    platform::WebView* PageView() const { return webView_.get(); }
    platform::View* Container() const { return container_.get(); }
    platform::Rect PageFrame() const { return webView_ ? webView_->Frame() : platform::Rect{}; }

    // Back to a fresh process's state; a batch in flight is dropped (tests).
    void ResetForTests();

    // --- platform::WebViewDelegate ---
    bool ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                         platform::NavigationType type) override;
    void DidFinishLoad(platform::WebView& view) override;
    void DidFailLoad(platform::WebView& view, const std::string& error) override;

    // --- platform::UrlConnectionDelegate ---
    void DidReceiveResponse(platform::UrlConnection& connection, int32_t status,
                            const platform::HeaderList& headers) override;
    void DidReceiveData(platform::UrlConnection& connection, const std::string& data) override;
    void DidFail(platform::UrlConnection& connection, const std::string& error) override;
    void DidFinishLoading(platform::UrlConnection& connection) override;

private:
    struct SDownload {
        std::string id;
        std::unique_ptr<platform::UrlConnection> connection;
        bool running = true;
        std::string body;
        std::string tag;
        std::string token;
    };

    WelcomeScreen();
    void CreateViews();
    void EndDownload(SDownload& download);
    void DropBatchIfDone();
    SDownload* FindDownload(platform::UrlConnection& connection);
    void CloseAfterLink(const std::string& url);

    IWelcomeScreenHost defaultHost_;
    IWelcomeScreenHost* host_ = &defaultHost_;
    platform::View* gameView_ = nullptr;
    std::unique_ptr<platform::View> container_;
    std::unique_ptr<platform::WebView> webView_;
    double screenWidth_ = 0.0;
    double screenHeight_ = 0.0;
    int32_t languageIndex_ = 0;
    std::string gameVersion_;
    std::string link_;
    std::string pageId_;
    std::string token_;
    bool isInWelcomeScreen_ = false;
    bool isOnScreen_ = false;
    bool isDownloading_ = false;
    bool isLocal_ = false;
    bool isPAU_ = false;
    int32_t remaining_ = 0;
    std::vector<SDownload> downloads_;
    PromoTimer timer_;
    std::shared_ptr<bool> alive_;
};

}  // namespace promo
