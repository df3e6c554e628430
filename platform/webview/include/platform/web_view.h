// The headless web view and URL connections. Nothing renders a page here: a
// view fetches its page through the process's load hook (the HTTP library in
// the game, a script in tests), asks its delegate before every load, and
// reports the outcome on the main loop as the device's does. Pages answer
// script evaluations by one scan rule (ScanScriptValue), which is all the
// promotion pages ask of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
    std::string url;
    std::string method = "GET";
    std::string body;
    HeaderList headers;
    double timeoutSeconds = 60.0;
    bool ignoreLocalCache = false;
};

// `error` not empty: the load failed (no connection, a refused peer, a time-out).
struct WebResponse {
    int32_t status = 0;
    HeaderList headers;
    std::string body;
    std::string error;
};

// The value of a header, names compared case-blind; empty when absent.
std::string FindHeader(const HeaderList& headers, const std::string& name);

// Fetches one request and calls `done` once, from any thread.
using WebLoadHook =
    std::function<void(const WebRequest& request, std::function<void(WebResponse)> done)>;
// Null: every network load fails with "no network". Loads already started keep
// the hook they began with.
void SetWebLoadHook(WebLoadHook hook);
bool HasWebLoadHook();
// The hook now set; without one, a hook that fails every load.
WebLoadHook CurrentWebLoadHook();

// Pages "evaluate" a name as the promotion pages define it: the first
// occurrence of `name`, the text after it up to the first ';', and in that the
// text between the first two double quotes. Empty when any part is missing.
std::string ScanScriptValue(const std::string& body, const std::string& name);

// How a navigation began; a tapped link is the only kind the game treats apart.
enum class NavigationType : int32_t {
    kLinkClicked = 0,
    kFormSubmitted = 1,
    kBackForward = 2,
    kReload = 3,
    kFormResubmitted = 4,
    kOther = 5,
};

// The device's two web views: UIWebView before system version 9, WKWebView
// from 9 on. Both load and decide alike here; the kind is what a caller chose.
enum class WebViewKind : int32_t { kUIWebView = 0, kWKWebView = 1 };

struct WebColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    bool operator==(const WebColor&) const = default;
};

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool ShouldStartLoad(WebView& /*view*/, const WebRequest& /*request*/,
                                 NavigationType /*type*/) {
        return true;
    }
    // A load the delegate allowed has begun.
    virtual void DidStartLoad(WebView& /*view*/) {}
    virtual void DidFinishLoad(WebView& /*view*/) {}
    virtual void DidFailLoad(WebView& /*view*/, const std::string& /*error*/) {}
};

// Owned by whoever shows it; its delegate is not owned and must outlive it or
// be cleared. Main thread.
class WebView {
public:
    explicit WebView(const Rect& frame = Rect{});
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void SetDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* Delegate() const { return delegate_; }
    void SetFrame(const Rect& frame) { frame_ = frame; }
    Rect Frame() const { return frame_; }
    void SetAlpha(float alpha) { alpha_ = alpha; }
    float Alpha() const { return alpha_; }
    void SetOpaque(bool opaque) { opaque_ = opaque; }
    bool IsOpaque() const { return opaque_; }
    void SetKind(WebViewKind kind) { kind_ = kind; }
    WebViewKind Kind() const { return kind_; }
    void SetBackgroundColor(const WebColor& color) { background_ = color; }
    WebColor BackgroundColor() const { return background_; }
    // A "file://" folder URL: file pages then load only from inside it (a
    // WKWebView's read access); empty allows every file page.
    void SetReadAccessUrl(const std::string& folderUrl) { readAccess_ = folderUrl; }
    const std::string& ReadAccessUrl() const { return readAccess_; }

    // Runs a script in the page: it is recorded, in order, as the page's
    // scripts ran (nothing interprets it here).
    void EvaluateJavaScript(const std::string& script) { scripts_.push_back(script); }
    const std::vector<std::string>& EvaluatedScripts() const { return scripts_; }

    // The page's "window.opener": the window of another web view, which a
    // page opened over it reaches through this property. Not owned: it reads
    // as null once that view is gone.
    void SetWindowOpener(WebView* opener);
    WebView* WindowOpener() const;

    // Asks the delegate, then fetches: "file://" pages from disk (the path
    // before any "?" or "#"; outside the read-access folder the load fails), http and
    // https through the load hook. An answer of 400 or more fails the load
    // (a page that never arrived). Outcomes arrive on later main-loop turns.
    void LoadRequest(const WebRequest& request, NavigationType type = NavigationType::kOther);
    void Reload();
    // The load in flight reports nothing any more.
    void StopLoading();
    bool IsLoading() const { return loading_; }

    // The user taps a link of the page: the delegate is asked with the kind
    // given (a link tap unless a test says otherwise), and the page loads when
    // it agrees.
    void TapLink(const std::string& url, NavigationType type = NavigationType::kLinkClicked);

    // The pages that finished loading, as a back and forward list: a new
    // page drops the ones ahead of the current one.
    bool CanGoBack() const { return page_ > 0; }
    bool CanGoForward() const { return page_ + 1 < int64_t(pages_.size()); }
    void GoBack();
    void GoForward();

    // The page's answer to a script naming one value (ScanScriptValue of the
    // page loaded last; empty before a page has loaded).
    std::string EvaluateScript(const std::string& name) const;

    const std::string& Url() const { return url_; }
    int32_t LastStatus() const { return status_; }
    const std::string& Body() const { return body_; }
    // Every URL the view was asked to load, delegate permitting or not.
    const std::vector<std::string>& History() const { return history_; }

private:
    void Finish(uint64_t generation, WebResponse response, const std::string& url);

    WebViewDelegate* delegate_ = nullptr;
    Rect frame_;
    float alpha_ = 1.0f;
    bool opaque_ = true;
    WebViewKind kind_ = WebViewKind::kUIWebView;
    WebColor background_;
    std::string readAccess_;
    std::vector<std::string> scripts_;
    WebView* opener_ = nullptr;
    std::weak_ptr<bool> openerAlive_;
    bool loading_ = false;
    uint64_t generation_ = 0;
    WebRequest current_;
    std::string url_;
    std::string body_;
    int32_t status_ = 0;
    std::vector<std::string> history_;
    std::vector<WebRequest> pages_;
    int64_t page_ = -1;
    int64_t goTo_ = -1;       // the list entry the next load goes to
    int64_t loadTarget_ = -1;  // the one the load in flight goes to
    std::shared_ptr<bool> alive_;
};

class UrlConnection;

class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;
    virtual void DidReceiveResponse(UrlConnection& /*connection*/, int32_t /*status*/,
                                    const HeaderList& /*headers*/) {}
    virtual void DidReceiveData(UrlConnection& /*connection*/, const std::string& /*data*/) {}
    virtual void DidFail(UrlConnection& /*connection*/, const std::string& /*error*/) {}
    virtual void DidFinishLoading(UrlConnection& /*connection*/) {}
};

// One request through the load hook whose events (response, data, finish, or
// failure) arrive in that order on the main loop. Cancel stops every event
// not yet delivered, also from inside one of them. Main thread.
class UrlConnection {
public:
    UrlConnection(WebRequest request, UrlConnectionDelegate* delegate);
    ~UrlConnection();
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    void Start();
    void Cancel();
    bool IsRunning() const { return running_; }
    const WebRequest& Request() const { return request_; }

private:
    void Deliver(WebResponse response);

    WebRequest request_;
    UrlConnectionDelegate* delegate_;
    bool running_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform
