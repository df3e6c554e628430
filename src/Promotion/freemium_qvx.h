// The promotion overlay: the promotion page for this game full screen over
// the game's view, with a close button, a loading indicator and a 60-second
// load time-out that closes it with a localised no-connection alert. The same
// class opens the promotion server's redirect links: an enciphered query of
// game and device goes to the redirect service, whose answer is the address
// to open outside the game. One instance per process, never destroyed; main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/web_view.h"
#include "promo_common.h"

namespace platform {
class ActivityIndicator;
class AlertView;
class View;
}  // namespace platform

namespace promo {

class FreemiumQVX final : public platform::WebViewDelegate, public platform::UrlConnectionDelegate {
public:
    static constexpr double kLoadTimeout = 60.0;
    static constexpr double kRedirectTimeout = 15.0;
    // The redirect service answers an address; more than this is no address.
    static constexpr size_t kMaxRedirectAnswer = 8192;
    static constexpr const char* kCloseButtonImage = "FREEMIUMQVX_RES/close_but.png";
    static constexpr const char* kClientId = "0069:96154:5.0.8b:arr:hkaroxdp";

    static FreemiumQVX& Shared();

    // A copy is kept; it hears true on opening and false on closing.
    void SetStateCallback(std::function<void(bool)> callback);
    void ShowOnView(platform::View* gameView, int32_t languageIndex,
                    const std::string& gameVersion);
    void Quit();
    // The return to the foreground: the page loads again while open.
    void Reload();
    void Layout();
    void TimerTimeout();
    bool IsInFreemiumQVX() const { return isOpen_; }

    // Types 0-6; false (nothing sent) for any other.
    bool OpenRedirectLink(int32_t type, int32_t languageIndex, const std::string& gameVersion,
                          const std::string& ctgSource = std::string());
    bool IsRedirecting() const { return redirect_ != nullptr; }

    // The overlay's query before encryption, and its link.
    std::string BuildOverlayQuery() const;
    std::string BuildOverlayLink() const;
    // A redirect's query (none for an unknown type). Type 3 takes the
    // delegate's pending promotion code once.
    std::optional<std::string> BuildRedirectQuery(int32_t type, int32_t languageIndex,
                                                  const std::string& gameVersion,
                                                  const std::string& ctgSource) const;

    // The no-connection alert's message and button for a language index (the
    // English ones outside 0-15).
    static const char* AlertMessage(int32_t languageIndex);
    static const char* AlertButton(int32_t languageIndex);

    platform::WebView* PageView() const { return webView_.get(); }
    platform::View* Container() const { return container_.get(); }
    platform::View* CloseButton() const { return closeButton_.get(); }
    bool IsLoadingIndicatorShown() const;
    platform::Rect RedirectIndicatorFrame() const;
    // The last alert shown (null before); it stays until answered.
    platform::AlertView* LastAlert() const { return alert_.get(); }

    void ResetForTests();

    // --- platform::WebViewDelegate ---
    bool ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                         platform::NavigationType type) override;
    void DidFinishLoad(platform::WebView& view) override;
    void DidFailLoad(platform::WebView& view, const std::string& error) override;

    // --- platform::UrlConnectionDelegate (the redirect) ---
    void DidReceiveResponse(platform::UrlConnection& connection, int32_t status,
                            const platform::HeaderList& headers) override;
    void DidReceiveData(platform::UrlConnection& connection, const std::string& data) override;
    void DidFail(platform::UrlConnection& connection, const std::string& error) override;
    void DidFinishLoading(platform::UrlConnection& connection) override;

private:
    FreemiumQVX();
    void ShowAlert(int32_t languageIndex);
    void EndRedirect();
    void FailRedirect(const std::string& error);

    platform::View* gameView_ = nullptr;
    std::unique_ptr<platform::View> container_;
    std::unique_ptr<platform::View> headerView_;
    std::unique_ptr<platform::View> closeButton_;
    std::unique_ptr<platform::WebView> webView_;
    std::unique_ptr<platform::ActivityIndicator> indicator_;
    std::unique_ptr<platform::ActivityIndicator> redirectIndicator_;
    std::unique_ptr<platform::UrlConnection> redirect_;
    std::unique_ptr<platform::AlertView> alert_;
    std::string received_;
    std::string redirectUrl_;
    int32_t redirectLanguage_ = 0;
    bool isOpen_ = false;
    double shorterSide_ = 0.0;
    double longerSide_ = 0.0;
    std::string link_;
    int32_t languageIndex_ = 0;
    std::string gameVersion_;
    PromoTimer timer_;
    std::function<void(bool)> stateCallback_;
};

}  // namespace promo
