/*
 * Loads pages for a web view and answers for a plain URL connection, with file URLs read from disk
 * and http or https URLs passed to a process-wide hook guarded by a mutex. Both classes go through
 * Fetch, which hands its answer to the main run loop and drops it if the owner's weak token has
 * expired. WebView also numbers its loads, so an answer to a superseded or stopped load is
 * ignored. Delegates may destroy the caller during a call, so tokens are checked again before
 * members are touched.
 */
#include "platform/web_view.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/run_loop.h"

namespace platform {
namespace {

std::mutex gHookMutex;
WebLoadHook gHook;

// Pages are small; a larger file is refused rather than read whole.
constexpr uint64_t kMaxFilePage = 16u << 20;

// Returns a copy so that the hook runs after the mutex is released; a hook that itself calls
// SetWebLoadHook would otherwise deadlock.
WebLoadHook CurrentHook() {
    std::lock_guard<std::mutex> lock(gHookMutex);
    return gHook;
}

bool HasPrefix(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The file path of a "file://" URL: what stands before its query or fragment.
std::string FilePathOf(const std::string& url) {
    const std::string rest = url.substr(7);
    return rest.substr(0, rest.find_first_of("?#"));
}

// Whether a file page lies inside a read-access folder URL, after ".." and
// "." are resolved, so that "folder/../elsewhere" does not count as inside.
bool InsideReadAccess(const std::string& url, const std::string& folderUrl) {
    // An empty folder means no restriction was set, so every file page passes.
    if (folderUrl.empty())
        return true;
    if (!HasPrefix(folderUrl, "file://"))
        return false;
    const std::filesystem::path page = std::filesystem::path(FilePathOf(url)).lexically_normal();
    std::string folder = std::filesystem::path(FilePathOf(folderUrl)).lexically_normal().string();
    // The closing slash makes the prefix test stop at a folder boundary: with "/data/web/", the
    // page "/data/website/a.html" does not match.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return page.string().compare(0, folder.size(), folder) == 0;
}

WebResponse ReadFilePage(const std::string& url) {
    WebResponse response;
    const std::string path = FilePathOf(url);
    // Opening at the end lets tellg report the size before anything is read; the seek back to 0
    // below is what makes the body readable.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        response.error = "no file " + path;
        return response;
    }
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast, which would turn it into a
    // huge number. A file of exactly 16777216 bytes is still accepted.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFilePage) {
        response.error = "page too large " + path;
        return response;
    }
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    response.status = 200;
    response.body = text.str();
    return response;
}

// Starts a fetch whose one answer comes back on the main loop, unless the
// owner has gone by then.
void Fetch(const WebRequest& request, std::weak_ptr<bool> owner,
           std::function<void(WebResponse)> deliver) {
    auto onMain = [owner, deliver = std::move(deliver)](WebResponse response) {
        RunLoop::Main().Perform([owner, deliver, response = std::move(response)]() mutable {
            // Tested when the main loop runs the task, not when it is queued, since the owner can
            // go away in between.
            if (!owner.expired()) {
                deliver(std::move(response));
            }
        });
    };
    if (HasPrefix(request.url, "file://")) {
        onMain(ReadFilePage(request.url));
        return;
    }
    if (!HasPrefix(request.url, "http://") && !HasPrefix(request.url, "https://")) {
        WebResponse refused;
        refused.error = "unsupported URL";
        onMain(std::move(refused));
        return;
    }
    WebLoadHook hook = CurrentHook();
    if (!hook) {
        WebResponse none;
        none.error = "no network";
        onMain(std::move(none));
        return;
    }
    hook(request, std::move(onMain));
}

}  // namespace

std::string FindHeader(const HeaderList& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
        // HTTP header names ignore case. The first match wins, and a missing header looks the same
        // as one with an empty value.
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::string();
}

void SetWebLoadHook(WebLoadHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(hook);
}

// Never returns an empty function: without a hook the caller gets one that answers "no network" at
// once, on the calling stack. HasWebLoadHook tells the two cases apart.
WebLoadHook CurrentWebLoadHook() {
    WebLoadHook hook = CurrentHook();
    if (hook) {
        return hook;
    }
    return [](const WebRequest&, std::function<void(WebResponse)> done) {
        WebResponse none;
        none.error = "no network";
        done(std::move(none));
    };
}

bool HasWebLoadHook() {
    std::lock_guard<std::mutex> lock(gHookMutex);
    return static_cast<bool>(gHook);
}

// Runs no script: it takes the first quoted text between the first occurrence of the name and the
// next semicolon. With name "title", the body 'var title = "Shop";' gives Shop. Any missing piece
// gives an empty string.
std::string ScanScriptValue(const std::string& body, const std::string& name) {
    if (name.empty()) {
        return std::string();
    }
    const size_t at = body.find(name);
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + name.size();
    const size_t end = body.find(';', start);
    const std::string statement =
        body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t open = statement.find('"');
    if (open == std::string::npos) {
        return std::string();
    }
    const size_t close = statement.find('"', open + 1);
    if (close == std::string::npos) {
        return std::string();
    }
    return statement.substr(open + 1, close - open - 1);
}

WebView::WebView(const Rect& frame) : frame_(frame), alive_(std::make_shared<bool>(true)) {}

WebView::~WebView() = default;

void WebView::LoadRequest(const WebRequest& request, NavigationType type) {
    // The back or forward target is taken and cleared before the delegate is asked, so a refused
    // load cannot leave it behind for the next one.
    const int64_t target = goTo_;
    goTo_ = -1;
    history_.push_back(request.url);
    if (delegate_ != nullptr) {
        // The delegate may close the page, and this view with it, while it decides.
        std::weak_ptr<bool> token = alive_;
        const bool allowed = delegate_->ShouldStartLoad(*this, request, type);
        // The token is tested first because a destroyed view has no members to use. A refusal
        // leaves an earlier load running, as its generation is not yet replaced.
        if (token.expired() || !allowed) {
            return;
        }
    }
    current_ = request;
    loading_ = true;
    loadTarget_ = target;
    const uint64_t generation = ++generation_;
    if (delegate_ != nullptr) {
        std::weak_ptr<bool> token = alive_;
        delegate_->DidStartLoad(*this);
        // The delegate may have started another load or stopped this one; either changes
        // generation_, and this fetch must then not begin.
        if (token.expired() || generation != generation_)
            return;
    }
    const std::string url = request.url;
    if (HasPrefix(url, "file://") && !InsideReadAccess(url, readAccess_)) {
        std::weak_ptr<bool> owner = alive_;
        RunLoop::Main().Perform([this, owner, generation, url]() {
            if (!owner.expired()) {
                WebResponse refused;
                refused.error = "outside read access " + url;
                Finish(generation, std::move(refused), url);
            }
        });
        return;
    }
    Fetch(request, alive_, [this, generation, url](WebResponse response) {
        Finish(generation, std::move(response), url);
    });
}

void WebView::SetWindowOpener(WebView* opener) {
    opener_ = opener;
    // The opener's token is kept beside the raw pointer, so WindowOpener can return null once the
    // opener is destroyed.
    openerAlive_ = opener != nullptr ? std::weak_ptr<bool>(opener->alive_) : std::weak_ptr<bool>();
}

WebView* WebView::WindowOpener() const {
    return openerAlive_.expired() ? nullptr : opener_;
}

void WebView::GoBack() {
    if (CanGoBack()) {
        // Only the target is noted here; page_ moves in Finish, so a failed or refused step leaves
        // the current page where it was.
        goTo_ = page_ - 1;
        LoadRequest(pages_[size_t(goTo_)], NavigationType::kBackForward);
    }
}

void WebView::GoForward() {
    if (CanGoForward()) {
        goTo_ = page_ + 1;
        LoadRequest(pages_[size_t(goTo_)], NavigationType::kBackForward);
    }
}

void WebView::Reload() {
    if (!current_.url.empty()) {
        LoadRequest(current_, NavigationType::kReload);
    }
}

void WebView::StopLoading() {
    loading_ = false;
    // Makes the pending answer's number stale, so it stays ignored even if a new load sets
    // loading_ again.
    ++generation_;
}

void WebView::TapLink(const std::string& url, NavigationType type) {
    WebRequest request;
    request.url = url;
    LoadRequest(request, type);
}

std::string WebView::EvaluateScript(const std::string& name) const {
    return ScanScriptValue(body_, name);
}

void WebView::Finish(uint64_t generation, WebResponse response, const std::string& url) {
    if (generation != generation_ || !loading_) {
        return;
    }
    // Cleared before any delegate call, so a load started from inside one is not overwritten
    // afterwards.
    loading_ = false;
    status_ = response.status;
    // A status such as 404 becomes the error "HTTP 404" and takes the failure path, which keeps
    // the previous url_, body_ and page list.
    if (response.error.empty() && response.status >= 400) {
        response.error = "HTTP " + std::to_string(response.status);
    }
    if (!response.error.empty()) {
        if (delegate_ != nullptr) {
            delegate_->DidFailLoad(*this, response.error);
        }
        return;
    }
    url_ = url;
    body_ = std::move(response.body);
    if (loadTarget_ >= 0 && loadTarget_ < int64_t(pages_.size())) {
        page_ = loadTarget_;
    } else if (page_ < 0 || pages_[size_t(page_)].url != url) {
        // A new page discards the forward entries: with pages a, b, c and page_ 1, loading d
        // leaves a, b, d and page_ 2. Reloading the same URL changes nothing here.
        pages_.resize(size_t(page_ + 1));
        pages_.push_back(current_);
        page_ = int64_t(pages_.size()) - 1;
    }
    if (delegate_ != nullptr) {
        delegate_->DidFinishLoad(*this);
    }
}

UrlConnection::UrlConnection(WebRequest request, UrlConnectionDelegate* delegate)
    : request_(std::move(request)), delegate_(delegate) {}

UrlConnection::~UrlConnection() {
    Cancel();
}

void UrlConnection::Start() {
    if (running_) {
        return;
    }
    running_ = true;
    // Each start gets its own token, so an answer to a cancelled run cannot reach a later one.
    alive_ = std::make_shared<bool>(true);
    Fetch(request_, alive_, [this](WebResponse response) { Deliver(std::move(response)); });
}

void UrlConnection::Cancel() {
    running_ = false;
    alive_.reset();
}

void UrlConnection::Deliver(WebResponse response) {
    // Each event may cancel the connection or destroy its owner; the token
    // says whether the next one may still be sent.
    std::weak_ptr<bool> token = alive_;
    if (!response.error.empty()) {
        running_ = false;
        alive_.reset();
        if (delegate_ != nullptr) {
            delegate_->DidFail(*this, response.error);
        }
        return;
    }
    if (delegate_ == nullptr) {
        running_ = false;
        return;
    }
    delegate_->DidReceiveResponse(*this, response.status, response.headers);
    if (token.expired()) {
        return;
    }
    if (!response.body.empty()) {
        delegate_->DidReceiveData(*this, response.body);
        if (token.expired()) {
            return;
        }
    }
    // State is reset before the last event because the delegate may start the connection again or
    // destroy it there; nothing may touch members after that call.
    running_ = false;
    alive_.reset();
    delegate_->DidFinishLoading(*this);
}

}  // namespace platform
