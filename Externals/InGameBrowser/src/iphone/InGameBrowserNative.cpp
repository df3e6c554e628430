// The singleton's news count, rewards, direct-link state, navigation policy
// and closing, and the browser's log.
#include "InGameBrowser/InGameBrowserNative.h"

#include <json/reader.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "Utilities/top_layer.h"
#include "kqwebtools/json.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/device.h"
#include "platform/device_facts.h"
#include "platform/image.h"
#include "platform/locale.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "platform/web_view.h"

namespace igb {
namespace {

// Runs the browser behind the facade. A show method builds an enciphered link in igbUrl_ and then
// opens a page in the web view, passes the link to the outside opener or fetches it as a direct
// link. The view's delegate puts addresses to shouldStartLoad, and the ways of closing meet in
// quitIGB, which ends a modal call, releases the views and delivers a waiting reward. News and
// direct-link requests end in Finished, which empties their slot before it calls anyone. Objects
// that may still be on the call stack are deleted by work queued on the main loop, so that loop
// has to keep turning.
std::mutex gLogMutex;
std::vector<std::string> gLog;
std::function<void(const std::string&)> gLogHook;

// The news answer's reader allows comments and nests at most this deep. JsonCpp
// reports a text nested past its stack limit by throwing, which this build
// cannot catch: the answer is measured first, by the scan that skips strings
// and comments as JsonCpp does.
constexpr int kNewsAnswerDepth = 32;

// Searching backwards from position 0 can match at the start alone, so a long text is not scanned.
// An empty prefix matches any text, which is why the modal exit prefix is tested for emptiness
// before it is used here.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Scheme and host are held in lower case and the port as text, with the scheme's default filled
// in, so that two origins can be compared part by part with ==.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// Splits an address into its origin, or returns false when it has none. Scheme "HTTPS" with host
// "Portal" and no port gives "https", "portal" and "443". On false the parts may be half filled
// and must not be used.
bool OriginOf(const std::string& url, Origin* origin) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    origin->scheme = url.substr(0, colon);
    for (char& c : origin->scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos
                                                                        : end - start);
    if (authority.find('@') != std::string::npos)
        return false;  // credentials in an address hide its real host
    // A colon with a closing bracket after it belongs to an IPv6 host, not to a port: "[::1]" is
    // left whole, while "[::1]:8443" is split at its last colon.
    const size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        origin->port = authority.substr(portColon + 1);
        authority.resize(portColon);
    }
    // With the default filled in, an https address that names port 443 and one that names none
    // have the same origin. Schemes other than http and https keep an empty port.
    if (origin->port.empty())
        origin->port = origin->scheme == "https" ? "443" : origin->scheme == "http" ? "80" : "";
    for (char& c : authority)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    origin->host = authority;
    // An address with an empty host, as file addresses usually have, gets no origin and so matches
    // nothing, not even itself.
    return !origin->host.empty();
}

}  // namespace

// One request of the portal: its kind, its answer so far and its
// connection. Answers are capped: a portal page of a megabyte is no count.
class InGameBrowserNative::Request : public platform::UrlConnectionDelegate {
public:
    enum Kind { kCheck, kSave, kDirect };
    // The connection is given this object as its delegate, so a Request must stay at one address
    // in memory; the owner's slots hold it by pointer.
    Request(InGameBrowserNative& owner, Kind kind, platform::WebRequest request)
        : owner_(owner), kind_(kind), connection_(std::move(request), this) {}
    void Start() { connection_.Start(); }
    void Cancel() { connection_.Cancel(); }
    Kind kind() const { return kind_; }
    const std::string& data() const { return data_; }

    void DidReceiveResponse(platform::UrlConnection&, int32_t,
                            const platform::HeaderList&) override {
        // A further response on the same connection drops the bytes of the one before, so data_
        // holds the body of the latest response.
        data_.clear();
    }
    void DidReceiveData(platform::UrlConnection& connection, const std::string& data) override {
        // Tested before appending, so data_ never grows past 1 MiB (1048576 bytes); an answer of
        // exactly that size still fits. Finished takes this request out of its slot and hands it
        // on for deletion, so the method returns without touching data_ again.
        if (data_.size() + data.size() > (1u << 20)) {
            connection.Cancel();
            owner_.Finished(this, true, "the answer is too large");
            return;
        }
        data_ += data;
    }
    void DidFail(platform::UrlConnection&, const std::string& error) override {
        owner_.Finished(this, true, error);
    }
    void DidFinishLoading(platform::UrlConnection&) override { owner_.Finished(this, false, ""); }

private:
    InGameBrowserNative& owner_;
    Kind kind_;
    platform::UrlConnection connection_;
    std::string data_;
};

// The web view's questions, answered by the singleton's policy.
class InGameBrowserNative::ViewDelegate : public platform::WebViewDelegate {
public:
    explicit ViewDelegate(InGameBrowserNative& owner) : owner_(owner) {}
    bool ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                         platform::NavigationType type) override {
        bool reissue = false;
        // When the view reports no address, the one it was opened with counts as the asking page,
        // so a view opened on the portal passes the portal test from its first load.
        const std::string page = view.Url();
        const Navigation decision =
            owner_.shouldStartLoad(request.url, type == platform::NavigationType::kLinkClicked,
                                   page.empty() ? owner_.openedAddress_ : page, &reissue);
        if (reissue) {
            // A tapped link comes back as a plain load, through the policy
            // again, on a later turn (the view is inside its own question).
            platform::WebView* target = &view;
            const std::string url = request.url;
            // Expires when quitIGB or Reset drops viewAlive_, and the bare view pointer is then
            // left alone. The address is copied because the request is a reference that ends with
            // this call.
            std::weak_ptr<bool> alive = owner_.viewAlive_;
            platform::RunLoop::Main().Perform([target, url, alive] {
                if (alive.expired())
                    return;
                platform::WebRequest plain;
                plain.url = url;
                target->LoadRequest(plain, platform::NavigationType::kOther);
            });
        }
        // The policy may have closed the browser by now. This delegate and its view still exist,
        // because quitIGB leaves their deletion to a later turn of the loop.
        return decision == Navigation::kLoad;
    }
    void DidStartLoad(platform::WebView&) override { owner_.SetToolbarItems(true); }
    void DidFinishLoad(platform::WebView& view) override {
        // The page opened over another one reaches that page's window.
        if (owner_.modalDone_ && owner_.modalParent_ != nullptr)
            view.SetWindowOpener(owner_.modalParent_);
        if (owner_.modalDone_ && !owner_.onModalWebviewLoad_.empty())
            view.EvaluateJavaScript(owner_.onModalWebviewLoad_);
        // The page timer runs from Open to the first finished page at the latest; moves to further
        // pages inside the open view start no new timer.
        owner_.timerStop();
        owner_.checkNavigationStatus();
        owner_.SetToolbarItems(false);
    }
    void DidFailLoad(platform::WebView&, const std::string& error) override {
        owner_.loadFailed(error);
    }

private:
    InGameBrowserNative& owner_;
};

namespace {

// A bar button: a lifted finger inside it runs its action, while it takes
// interaction (a disabled button takes none).
class BarButton : public platform::View {
public:
    explicit BarButton(std::function<void()> action) : action_(std::move(action)) {}
    void TouchesEnded(const std::vector<platform::Touch>&) override {
        // The action may close the browser and release this very button, so nothing that uses the
        // button may follow the call.
        if (UserInteractionEnabled() && action_)
            action_();
    }

private:
    std::function<void()> action_;
};

constexpr int32_t kBrowserZOrder = 200;
// ComputeLayout has the same 44 points for the toolbar as a number of its own, so the two must
// change together.
constexpr float kBarHeight = 44.0f;
constexpr float kButtonWidth = 44.0f;
constexpr float kFixedSpaceWidth = 40.0f;

platform::Rect ToRect(const Rect& rect) {
    return platform::Rect{float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
}

}  // namespace

platform::Image BackArrowImage() {
    platform::Image image;
    image.width = 27;
    image.height = 27;
    // Four bytes a pixel, all zero, which is transparent black. The loop below changes the alpha
    // byte alone, and that makes the triangle black.
    image.rgba.assign(27 * 27 * 4, 0);
    // Pixel centres inside the triangle (8, 12), (24, 3), (24, 21).
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        // Twice the signed area of the triangle a, b, p: the sign tells on which side of the line
        // from a to b the point lies.
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int y = 0; y < 27; ++y) {
        for (int x = 0; x < 27; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double e1 = edge(8, 12, 24, 3, px, py);
            const double e2 = edge(24, 3, 24, 21, px, py);
            const double e3 = edge(24, 21, 8, 12, px, py);
            // Equal signs mean inside, whichever way round the corners are listed, and a centre
            // exactly on an edge counts as inside. Pixel (16, 12) has its centre at (16.5, 12.5)
            // and gives 84.5, 135 and 68.5: all positive, so it is painted.
            if ((e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0))
                image.rgba[(size_t(y) * 27 + size_t(x)) * 4 + 3] = 255;  // black, opaque
        }
    }
    return image;
}

void IgbLog(const std::string& line) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        // Once 4096 lines are held, new ones are no longer stored, though they still reach the
        // hook; ClearIgbLog makes room again.
        if (gLog.size() < 4096)
            gLog.push_back(line);
        // Copied under the lock and called after its release, so a hook may itself log or replace
        // the hook without blocking on gLogMutex.
        hook = gLogHook;
    }
    if (hook)
        hook(line);
}

std::vector<std::string> IgbLogLines() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLog;
}

void SetIgbLogHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogHook = std::move(hook);
}

void ClearIgbLog() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.clear();
}

bool SameOrigin(const std::string& page, const std::string& base) {
    // False as soon as either address has no origin, so an empty or malformed page does not count
    // as the portal's.
    Origin a;
    Origin b;
    return OriginOf(page, &a) && OriginOf(base, &b) && a.scheme == b.scheme &&
           a.host == b.host && a.port == b.port;
}

std::pair<std::string, std::string> TimeoutAlert(int32_t index) {
    // The messages stand in the order of kLanguageCodes, so a new language needs its entry at the
    // same index in both tables.
    static const char* kMessages[16] = {
        "Request timed out. Please check your connection or try again later.",
        "Délai de la demande expiré. Veuillez vérifier votre connexion ou réessayer plus tard.",
        "Zeitlimit für Anfrage überschritten. Überprüfe bitte deine Verbindung oder versuche es "
        "später erneut.",
        "Richiesta scaduta. Verifica la connessione a internet e riprova.",
        "El tiempo de petición ha expirado. Por favor, comprueba tu conexión o inténtalo de "
        "nuevo más tarde.",
        "タイムアウトしました 再度お試しください",
        "요청 시간이 만료되었습니다. 연결을 확인하거나 나중에 다시 시도하세요.",
        "请求超时。请检查您的网络连接或稍后重试。",
        "O tempo da solicitação esgotou-se. Favor verificar sua conexão ou tentar novamente mais "
        "tarde.",
        "Прерывание запроса. Пожалуйста, проверьте соединение или попробуйте еще раз.",
        "Talebin süresi doldu. Lütfen bağlantını kontrol edip tekrar dene.",
        "انتهى وقت الطلب. يرجى فحص الاتصال والمحاولة مرة أخرى لاحقًا.",
        "การร้องขอ|หมดเวลา |โปรด|ตรวจสอบ|การเชื่อมต่อ|ของคุณ |หรือลองใหม่|อีกครั้ง|ใน|ภายหลัง",
        "Koneksi terputus. Silakan periksa koneksi Internet atau coba beberapa saat lagi.",
        "Yêu cầu hết thời hạn. Xin kiểm tra kết nối của bạn hoặc thử lại sau.",
        "要求逾時。請檢查你的連線或稍後再試。",
    };
    // An index outside 0 to 15 falls back to the English text. Of the buttons, Spanish (4), Arabic
    // (11) and Thai (12) have their own word and the rest show "OK".
    const int32_t i = index >= 0 && index < 16 ? index : 0;
    const char* button = i == 4 ? "Acep." : i == 11 ? "موافق" : i == 12 ? "ตกลง" : "OK";
    return {kMessages[i], button};
}

Layout ComputeLayout(double shortSide, double longSide, bool landscape, bool phone) {
    // Fractions of a point are cut off. A 320 by 480 phone in landscape gives w 480, h 320 and top
    // 32: the web view is 480 by 244 at y 32 and the toolbar sits at y 276. In portrait the web
    // view is 320 by 404, and the three parts again fill the height exactly.
    const int32_t w = int32_t(landscape ? longSide : shortSide);
    const int32_t h = int32_t(landscape ? shortSide : longSide);
    const int32_t top = phone ? 32 : 44;
    Layout layout;
    layout.webView = {0, top, w, h - top - 44};
    layout.navigationBar = {0, 0, w, top};
    layout.toolbar = {0, h - 44, w, 44};
    layout.containerBounds = {0, 0, int32_t(longSide), int32_t(shortSide)};
    return layout;
}

InGameBrowserNative& InGameBrowserNative::shared() {
    static InGameBrowserNative* instance = new InGameBrowserNative();  // lives for the process
    return *instance;
}

InGameBrowserNative::InGameBrowserNative() {
    // The observer is not removed. Its captured pointer stays valid because shared() never deletes
    // the instance, and orientationChanged returns at once while no view is open.
    orientationObserver_ = platform::NotificationCenter::Default().AddObserver(
        platform::kStatusBarFrameDidChange, nullptr,
        [this](const platform::Notification&) { orientationChanged(); });
    // The toolbar's items are made once and go into every opening's toolbar.
    backButton_ = std::make_unique<BarButton>([this] { goBack(); });
    forwardButton_ = std::make_unique<BarButton>([this] { goForward(); });
    reloadButton_ = std::make_unique<BarButton>([this] { reload(); });
    loadingIndicator_ = std::make_unique<platform::View>();
    // Supplies what the member initialisers leave out: the default base URL, the store prefixes
    // and the screen's sides.
    Reset();
}

void InGameBrowserNative::Reset() {
    // Both sides kept as the portrait screen's, whatever the status bar.
    const platform::Rect bounds = platform::Screen::Main().Bounds();
    screenWidth_ = bounds.width;
    screenHeight_ = bounds.height;
    const int32_t orientation = platform::Application::Shared().StatusBarOrientation();
    const bool landscape = orientation == platform::kInterfaceOrientationLandscapeLeft ||
                           orientation == platform::kInterfaceOrientationLandscapeRight;
    // From iOS 8 on, the screen's bounds turn with the interface, so in landscape the sides are
    // put back in order: 480 by 320 becomes width 320 and height 480. Earlier systems report
    // portrait bounds already.
    if (platform::Device::SystemVersionAtLeast(8, 0) && landscape) {
        screenWidth_ = std::min<double>(bounds.width, bounds.height);
        screenHeight_ = std::max<double>(bounds.width, bounds.height);
    }
    alert_.reset();
    parentView_ = nullptr;
    gameCode_.clear();
    gameVersion_.clear();
    clientID_.clear();
    baseURL_ = kDefaultBaseUrl;
    languageIndex_ = 0;
    anonymousAccount_.clear();
    facebookID_.clear();
    dudodAccount_.clear();
    gameCenterUID_.clear();
    userAge_ = 0;
    userGender_ = 0;
    banType_ = -1;
    isChatButtonActive_ = false;
    supportChatIsInitialized_ = false;
    igbUrl_.clear();
    newsWereDisplayed_ = false;
    lastUnreadNewsIndex_ = -1;
    unreadNewsNumber_ = -1;
    unreadNewsChanged_ = nullptr;
    reward_ = nullptr;
    lastRewardContent_.clear();
    insideDirectLinkQuery_ = false;
    // Requests are cancelled and destroyed on the spot, with no callback and no delay, unlike in
    // quitIGB. Reset must therefore not be called from inside a request's or the web view's own
    // callback.
    for (std::unique_ptr<Request>* slot : {&newsCheck_, &newsSave_, &directLink_}) {
        if (*slot) {
            (*slot)->Cancel();
            slot->reset();
        }
    }
    directLinkCallback_ = nullptr;
    if (webView_) {
        // The delegate is detached before either object is destroyed, so the view cannot call into
        // a deleted delegate during its teardown.
        webView_->SetDelegate(nullptr);
        webView_.reset();
    }
    ReleaseViews();
    viewDelegate_.reset();
    // With the token gone, a reissued load that is still queued does nothing when its turn comes.
    viewAlive_.reset();
    if (timer_ != 0)
        platform::RunLoop::Main().InvalidateTimer(timer_);
    timer_ = 0;
    isInIGBrowser_ = false;
    timerRunning_ = false;
    openedAddress_.clear();
    openedPages_.clear();
    modalParent_ = nullptr;
    onModalWebviewLoad_.clear();
    modalExitPrefix_.clear();
    modalDone_ = nullptr;
    start_ = nullptr;
    exit_ = nullptr;
    openOutside_ = nullptr;
    storeLinkPrefixes_ = {"https://itunes.apple.com/", "http://apps.apple.com/",
                          "https://apps.apple.com/"};
}

// --- News ---

std::string InGameBrowserNative::NewsIndexPath() const {
    // The index is kept per country and language, so a change of either starts from that pair's
    // own file. With no country code and language 0 the name is LNI_XX_EN.txt; the mask keeps the
    // language index inside the table of 16.
    const platform::Locale locale = platform::CurrentLocale();
    const std::string country = locale.countryCode.empty() ? "XX" : locale.countryCode;
    return platform::CachesPath() + "/lastnewsindex/LNI_" + country + "_" +
           kLanguageCodes[languageIndex_ & 15] + ".txt";
}

int32_t InGameBrowserNative::getLastNewsIndex() const {
    std::ifstream file(NewsIndexPath());
    if (!file)
        return 0;
    std::string text;
    std::getline(file, text);
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int64_t value = 0;
    // Reading stops at the first character that is no digit: "57abc" gives 57, and an empty line
    // gives 0. The bound ends the loop long before the 64-bit value could overflow, and a result
    // above INT32_MAX is then turned into 0.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 1LL << 32; ++at)
        value = value * 10 + (text[at] - '0');
    if (value > INT32_MAX)
        return 0;
    return int32_t(negative ? -value : value);
}

bool InGameBrowserNative::saveLastNewsIndex(int32_t index) {
    const std::string folder = platform::CachesPath() + "/lastnewsindex";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        std::filesystem::create_directory(folder, error);  // that folder only
    const std::string path = NewsIndexPath();
    // Written beside the target and renamed over it, so a reader finds the old index or the
    // complete new one, and a failed write leaves the old file as it was. The inner block closes
    // the stream before the rename.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << index;
        if (!file.flush())
            return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::string InGameBrowserNative::NewsRequestUrl(bool save) {
    // The call does more than build an address: it reads the stored index again and refills
    // igbUrl_, which StartNews sends as the request's body.
    lastUnreadNewsIndex_ = getLastNewsIndex();
    getIGBLink();
    return baseURL_ + "redir/ingamenews.php?action=" + (save ? "saveNews" : "checkNews") +
           "&last-id=" + std::to_string(lastUnreadNewsIndex_);
}

void InGameBrowserNative::HandleNewsAnswer(bool save, const std::string& body) {
    Json::CharReaderBuilder builder;
    // Set far above kNewsAnswerDepth, so that the depth test below decides and the parser's own
    // limit is not reached.
    builder["stackLimit"] = 1000;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value answer;
    std::string error;
    if (body.size() > (1u << 20)) {
        IgbLog("error parsing json:too large");
        return;
    }
    if (kqwebtools::JsonNestingDepth(body.data(), body.size(), kNewsAnswerDepth) >
        kNewsAnswerDepth) {
        IgbLog("error parsing json:nested deeper than " + std::to_string(kNewsAnswerDepth));
        return;
    }
    if (!reader->parse(body.data(), body.data() + body.size(), &answer, &error)) {
        IgbLog("error parsing json:" + error);
        return;
    }
    if (!answer.isObject()) {
        IgbLog("error parsing json:the answer is no object");
        return;
    }
    // Only a JSON true counts as success; a missing member, a number or a text is a refusal. The
    // object test has to come first, because JsonCpp does not allow lookup by name on arrays,
    // strings or numbers.
    if (!answer["success"].isBool() || !answer["success"].asBool()) {
        const Json::Value& message = answer["message"];
        IgbLog("error getting news number: " + (message.isString() ? message.asString() : ""));
        return;
    }
    // A missing or textual value, a fraction or a number beyond 32 bits counts as 0 instead of
    // failing the answer.
    auto integer = [](const Json::Value& value) {
        return value.isInt() ? value.asInt() : 0;
    };
    if (!save) {
        unreadNewsNumber_ = integer(answer["unread"]);
    } else {
        // After an accepted save nothing is unread: an answer with "current-id" 57 writes 57 to
        // the index file and sets the count to 0.
        lastUnreadNewsIndex_ = integer(answer["current-id"]);
        saveLastNewsIndex(lastUnreadNewsIndex_);
        unreadNewsNumber_ = 0;
    }
    // Called last, so a callback that asks for the count sees the new one. It runs for each
    // accepted answer, even when the number has not changed.
    if (unreadNewsChanged_)
        unreadNewsChanged_(unreadNewsNumber_);
}

void InGameBrowserNative::HandleNewsFailure(const std::string& error) {
    IgbLog("connection did failed with error:" + error);
}

// --- Rewards and direct links ---

void InGameBrowserNative::processReward(const std::string& text) {
    if (text.empty())
        return;
    // Splits at each colon and keeps empty parts. "R12" alone is reported as R12 with true,
    // "R12:delivered:1" as R12 with true and "R7:delivered:0" as R7 with false. A text of any
    // other shape, such as one with two parts, is dropped without a callback.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos
                                                                       : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (!reward_)
        return;
    if (parts.size() == 1)
        reward_(text, true);
    else if (parts.size() == 3 && parts[1] == "delivered")
        reward_(parts[0], parts[2] == "1");
}

bool InGameBrowserNative::BeginDirectLink() {
    bool expected = false;
    // Test and set happen in one step, so of two callers just one gets true. The flag then stays
    // set until Finished, quitIGB or Reset clears it, and further direct links are refused
    // meanwhile.
    if (!insideDirectLinkQuery_.compare_exchange_strong(expected, true)) {
        IgbLog("Already querying the server for the direct link");
        return false;
    }
    return true;
}

void InGameBrowserNative::EndDirectLink() {
    insideDirectLinkQuery_ = false;
}


// --- Requests ---

namespace {

double RequestTimeout() {
    return platform::GetSettingFloat("igb.requestTimeout", 30.0, 0.1, 3600.0);
}

// A request ends inside its own connection's callback: it is deleted on a
// later turn of the main loop.
template <typename T>
void DropLater(std::unique_ptr<T> request) {
    // A lambda that holds a shared pointer can be copied, which one holding a unique pointer
    // cannot. Its body is empty: its purpose is to keep the object alive until the loop has run it
    // and let it go.
    std::shared_ptr<T> held(std::move(request));
    platform::RunLoop::Main().Perform([held] {});
}

}  // namespace

void InGameBrowserNative::StartNews(bool save) {
    std::unique_ptr<Request>& slot = save ? newsSave_ : newsCheck_;
    // A second call of the same kind is dropped, not queued. A check and a save have separate
    // slots and may run side by side.
    if (slot) {
        IgbLog(" refreshing news number in progress...");
        return;
    }
    // Must come before the body is set below, because this call also writes the igbUrl_ that the
    // body is copied from.
    const std::string url = NewsRequestUrl(save);
    platform::WebRequest request;
    request.url = url;
    request.method = "POST";
    request.body = igbUrl_;
    request.timeoutSeconds = RequestTimeout();
    slot = std::make_unique<Request>(*this, save ? Request::kSave : Request::kCheck, request);
    IgbLog("urlString = " + url);
    IgbLog("_igbUrl = " + igbUrl_);
    // Started only once the slot is filled: Finished recognises a request by its slot and would
    // ignore one it cannot find there.
    slot->Start();
}

void InGameBrowserNative::refreshUnreadNewsNumber() {
    StartNews(false);
}

void InGameBrowserNative::refreshUnreadNewsNumberInternal() {
    // Sends the save form of the request, which sets the unread count to 0 once the portal accepts
    // it. quitIGB calls this after the news was shown.
    StartNews(true);
}

void InGameBrowserNative::startDirectLink(std::function<void(const std::string&)> callback) {
    if (!BeginDirectLink())
        return;
    // The link must already be in igbUrl_; the callers build it just before. A call refused above
    // drops its callback without running it, and a null callback means that the final address goes
    // to openOutside_.
    directLinkCallback_ = std::move(callback);
    platform::WebRequest request;
    request.url = igbUrl_;
    request.timeoutSeconds = RequestTimeout();
    directLink_ = std::make_unique<Request>(*this, Request::kDirect, request);
    directLink_->Start();
}

void InGameBrowserNative::Finished(Request* request, bool failed, const std::string& error) {
    // The slot that holds the request tells which one has ended. A request that quitIGB has
    // already taken out of its slot matches none and is ignored.
    std::unique_ptr<Request>* slot = request == newsCheck_.get()  ? &newsCheck_
                                     : request == newsSave_.get() ? &newsSave_
                                     : request == directLink_.get() ? &directLink_
                                                                    : nullptr;
    if (slot == nullptr)
        return;
    // The slot is emptied before any callback, so a callback may start the next request of the
    // same kind. Meanwhile `done` keeps this one alive, since one of its methods is still running.
    std::unique_ptr<Request> done = std::move(*slot);
    if (done->kind() == Request::kDirect) {
        EndDirectLink();
        // Taken out of the member first, so a callback that starts another direct link can store a
        // new one there.
        std::function<void(const std::string&)> callback = std::move(directLinkCallback_);
        directLinkCallback_ = nullptr;
        // A caller with a callback learns of a failure through an empty string; without one the
        // failure is logged and nothing opens.
        if (failed) {
            IgbLog("connection did failed with error:" + error);
            if (callback)
                callback(std::string());
        } else {
            IgbLog("directLink = " + done->data());
            if (callback)
                callback(done->data());
            else if (openOutside_)
                openOutside_(done->data());
        }
    } else if (failed) {
        HandleNewsFailure(error);
    } else {
        IgbLog("data = " + done->data());
        HandleNewsAnswer(done->kind() == Request::kSave, done->data());
    }
    DropLater(std::move(done));
}

void InGameBrowserNative::startSupportChat() {
    IgbLog("startSupportChat");
}

void InGameBrowserNative::setSupportChatButtonState(bool on) {
    isChatButtonActive_ = on;
    if (on && !supportChatIsInitialized_) {
        supportChatIsInitialized_ = true;
        supportChatInstall();
    }
}

// --- Pages ---

namespace {

// The system browser's open comes after the current work.
void OpenOutsideLater(const std::function<void(const std::string&)>& open,
                      const std::string& url) {
    if (!open)
        return;
    // Opener and address are copied into the queued work, so a change of openOutside_ or igbUrl_
    // before its turn does not affect it.
    platform::RunLoop::Main().Perform([open, url] { open(url); });
}

}  // namespace

void InGameBrowserNative::showCustomerCare() {
    const std::string page = baseURL_ + "redir/ingamebrowser.php?ctg=SUPPORT";
    getIGBLink();
    IgbLog("showCustomerCare has been called. opening URL: " + page + "&" + igbUrl_);
    OpenOutsideLater(openOutside_, page + "&" + igbUrl_);
}

void InGameBrowserNative::showCustomerCareWithBANType(int32_t banType) {
    // Set before the link is built, and kept until quitIGB or Reset puts it back to -1.
    banType_ = banType;
    const std::string page = baseURL_ + "redir/ingamebrowser.php?ctg=BANNED";
    getIGBLink();
    IgbLog("showCustomerCareWithBANType has been called. open with URL: " + page + "&" + igbUrl_);
    OpenOutsideLater(openOutside_, page + "&" + igbUrl_);
}

void InGameBrowserNative::showNews() {
    // Tested before the flag below is set: a call refused because some other page is open must not
    // make quitIGB send the save request.
    if (isInIGBrowser_)
        return;
    newsWereDisplayed_ = true;
    getIGBLink();
    // The enciphered text travels as the body of a POST, so the recorded address carries none of
    // it, whereas showEULA and its like record the whole link.
    const std::string page = baseURL_ + "redir/ingamenews.php?action=displayNews";
    openedPages_.push_back(page);
    (void)Open(page, igbUrl_);
}

void InGameBrowserNative::showForum() {
    getLink("FORUM");
    IgbLog("showForum has been called. opening URL: " + igbUrl_);
    OpenOutsideLater(openOutside_, igbUrl_);
}

void InGameBrowserNative::showTermsOfUse() {
    getLink("TERMS");
    // Recorded before Open answers, so the page joins the list even when a view is already up and
    // nothing new is shown.
    openedPages_.push_back(igbUrl_);
    (void)Open(igbUrl_);
}

void InGameBrowserNative::showPrivacyPolicy() {
    getLink("PRIVACY");
    openedPages_.push_back(igbUrl_);
    (void)Open(igbUrl_);
}

void InGameBrowserNative::showEULA() {
    getLink("EULA");
    openedPages_.push_back(igbUrl_);
    (void)Open(igbUrl_);
}

void InGameBrowserNative::showFacebookShare(bool direct) {
    // With the game code "VLD2" the extra text is "&game=VLD2&pp=1" for the direct form and
    // "&game=VLD2" for the other. The direct form fetches the link and passes the answer to
    // openOutside_; the other shows the link in the view.
    getFacebookLink("share", direct ? "&game=" + gameCode_ + "&pp=1" : "&game=" + gameCode_);
    if (direct) {
        startDirectLink(nullptr);
    } else {
        openedPages_.push_back(igbUrl_);
        (void)Open(igbUrl_);
    }
}

void InGameBrowserNative::showFacebookPage(bool direct) {
    getFacebookLink("page", direct ? "&game=" + gameCode_ + "&pp=1" : "&game=" + gameCode_);
    if (direct) {
        startDirectLink(nullptr);
    } else {
        openedPages_.push_back(igbUrl_);
        (void)Open(igbUrl_);
    }
}

void InGameBrowserNative::launchBrowserGameUpdate(bool direct) {
    getLink("UPDATE", direct ? "&game=" + gameCode_ + "&pp=1" : "&game=" + gameCode_);
    if (direct)
        startDirectLink(nullptr);
    else
        OpenOutsideLater(openOutside_, igbUrl_);
}

void InGameBrowserNative::launchBrowserGameReview(bool direct) {
    getLink("GAME_REVIEW", direct ? "&game=" + gameCode_ + "&pp=1" : "&game=" + gameCode_);
    if (direct)
        startDirectLink(nullptr);
    else
        OpenOutsideLater(openOutside_, igbUrl_);
}

void InGameBrowserNative::getFacebookShareLink(bool direct,
                                               std::function<void(const std::string&)> callback) {
    // The plain form has nothing to do but call back, so it needs a callback. The direct form can
    // do without one, because its answer then goes to openOutside_.
    if (!direct && !callback) {
        IgbLog("InGameBrowser - getFacebookShareLink - When directLink is false the "
               "facebookShareLinkCallback should NOT be nil");
        return;
    }
    getFacebookLink("share", direct ? "&game=" + gameCode_ + "&pp=1" : "&game=" + gameCode_);
    if (direct)
        startDirectLink(std::move(callback));
    else
        callback(igbUrl_);
}

// --- View ---

bool InGameBrowserNative::Open(const std::string& address, const std::string& postBody,
                               platform::View* parentOverride) {
    // A refused opening changes nothing, and start_ runs only for one that goes ahead.
    if (isInIGBrowser_)
        return false;
    if (start_)
        start_();
    // Every opening makes its views anew; a closed browser holds none.
    container_ = std::make_unique<platform::View>();
    // A token for this one opening. The timer and a reissued load hold weak pointers to it, so
    // leftovers of a closed view do nothing, even when another view has been opened since.
    viewAlive_ = std::make_shared<bool>(true);
    viewDelegate_ = std::make_unique<ViewDelegate>(*this);
    webView_ = std::make_unique<platform::WebView>();
    navigationBar_ = std::make_unique<platform::View>();
    closeButton_ = std::make_unique<BarButton>([this] { quitIGB(); });
    isInIGBrowser_ = true;
    icp::TopLayer::Present(container_.get(), kBrowserZOrder);
    container_->SetOpaque(true);
    // Stored before the load begins, because the delegate passes it to the policy as the asking
    // page while the view has no address.
    openedAddress_ = address;
    IgbLog("url = " + address);
    platform::WebRequest request;
    request.url = address;
    if (!postBody.empty()) {
        request.method = "POST";
        request.body = postBody;
    }
    webView_->SetBackgroundColor(platform::WebColor{});
    webView_->SetOpaque(false);
    webView_->SetDelegate(viewDelegate_.get());
    // The close button is the navigation bar's left item.
    navigationBar_->AddSubview(closeButton_.get());
    container_->AddSubview(navigationBar_.get());
    // This first frame assumes landscape and gives SetToolbarItems a width to work with;
    // orientationChanged sets the real one further down.
    toolbar_ = std::make_unique<platform::View>(platform::Rect{
        0.0f, float(screenWidth_) - kBarHeight, float(screenHeight_), kBarHeight});
    backButton_->SetUserInteractionEnabled(false);
    forwardButton_->SetUserInteractionEnabled(false);
    backEnabled_ = false;
    forwardEnabled_ = false;
    SetToolbarItems(false);
    container_->AddSubview(toolbar_.get());
    platform::View* host = parentOverride != nullptr ? parentOverride : parentView_;
    if (host != nullptr)
        host->AddSubview(container_.get());
    timerStop();
    timerRunning_ = true;
    const double seconds = platform::GetSettingFloat("igb.pageTimeout", 30.0, 0.05, 3600.0);
    std::weak_ptr<bool> alive = viewAlive_;
    timer_ = platform::RunLoop::Main().AddTimer(seconds, false, [this, alive] {
        if (!alive.expired() && timerRunning_)
            timedOut();
    });
    orientationChanged();
    // The load's outcome arrives on later turns; its start already changes
    // the toolbar, so it comes once everything is in place. Its policy may
    // close the view at once.
    webView_->LoadRequest(request);
    // True means that the view was opened, not that it is still open: the policy may have closed
    // it during LoadRequest.
    return true;
}

void InGameBrowserNative::SetToolbarItems(bool loading) {
    // The last entry also serves as the record of the loading state, which orientationChanged
    // reads to lay the same items out again. It is kept up to date even while there is no toolbar.
    toolbarItems_ = {ToolbarItem::kBack, ToolbarItem::kFixedSpace, ToolbarItem::kForward,
                     ToolbarItem::kFlexibleSpace,
                     loading ? ToolbarItem::kLoading : ToolbarItem::kReload};
    if (!toolbar_)
        return;
    // The items as subviews, left to right: the two arrows with the fixed
    // space between them at the left, reload (or the indicator) at the
    // right end.
    for (platform::View* item :
         {backButton_.get(), forwardButton_.get(), reloadButton_.get(), loadingIndicator_.get()})
        if (item->Superview() == toolbar_.get())
            item->RemoveFromSuperview();
    // On a bar 480 points wide, back stands at 0, forward at 84 (44 + 40) and the last item at
    // 436. On a bar narrower than a button the last item stays at 0 and does not go negative.
    const float width = toolbar_->Frame().width;
    backButton_->SetFrame(platform::Rect{0.0f, 0.0f, kButtonWidth, kBarHeight});
    forwardButton_->SetFrame(
        platform::Rect{kButtonWidth + kFixedSpaceWidth, 0.0f, kButtonWidth, kBarHeight});
    platform::View* last = loading ? loadingIndicator_.get() : reloadButton_.get();
    last->SetFrame(platform::Rect{std::max(0.0f, width - kButtonWidth), 0.0f, kButtonWidth,
                                  kBarHeight});
    toolbar_->AddSubview(backButton_.get());
    toolbar_->AddSubview(forwardButton_.get());
    toolbar_->AddSubview(last);
}

void InGameBrowserNative::orientationChanged() {
    // The status-bar notification keeps arriving while the browser is closed, when there is
    // nothing to lay out.
    if (!isInIGBrowser_ || !container_)
        return;
    const int32_t orientation = platform::Application::Shared().StatusBarOrientation();
    const bool landscape = orientation == platform::kInterfaceOrientationLandscapeLeft ||
                           orientation == platform::kInterfaceOrientationLandscapeRight;
    const bool phone = platform::DeviceIdiom() == platform::kIdiomPhone;
    const Layout layout = ComputeLayout(screenWidth_, screenHeight_, landscape, phone);
    webView_->SetFrame(ToRect(layout.webView));
    navigationBar_->SetFrame(ToRect(layout.navigationBar));
    closeButton_->SetFrame(
        platform::Rect{0.0f, 0.0f, kButtonWidth, float(layout.navigationBar.height)});
    toolbar_->SetFrame(ToRect(layout.toolbar));
    SetToolbarItems(!toolbarItems_.empty() && toolbarItems_.back() == ToolbarItem::kLoading);
    // Centred on the screen's middle with the landscape screen's bounds,
    // in every orientation.
    container_->SetFrame(ToRect(layout.containerBounds));
}

platform::AlertView* InGameBrowserNative::timeoutAlert() const {
    // A dismissed alert stays in alert_ until the next time-out or Reset, so its visibility has to
    // be asked as well.
    return alert_ && alert_->IsVisible() ? alert_.get() : nullptr;
}

void InGameBrowserNative::ReleaseViews() {
    // The two arrows, the reload button and the indicator belong to the singleton and are only
    // detached for the next opening; the other views are destroyed. Children leave their parents
    // first, so no tree is left with a pointer to a deleted view.
    for (platform::View* item :
         {backButton_.get(), forwardButton_.get(), reloadButton_.get(), loadingIndicator_.get()})
        if (item != nullptr)
            item->RemoveFromSuperview();
    if (closeButton_)
        closeButton_->RemoveFromSuperview();
    if (navigationBar_)
        navigationBar_->RemoveFromSuperview();
    if (toolbar_)
        toolbar_->RemoveFromSuperview();
    if (container_) {
        icp::TopLayer::Dismiss(container_.get());
        container_->RemoveFromSuperview();
    }
    // The close button may be the caller (its own touch): it goes later.
    if (closeButton_) {
        std::shared_ptr<platform::View> button(closeButton_.release());
        platform::RunLoop::Main().Perform([button] {});
    }
    navigationBar_.reset();
    toolbar_.reset();
    container_.reset();
}

void InGameBrowserNative::reload() {
    if (webView_)
        webView_->Reload();
}

void InGameBrowserNative::goBack() {
    if (webView_ && webView_->CanGoBack())
        webView_->GoBack();
    checkNavigationStatus();
}

void InGameBrowserNative::goForward() {
    if (webView_ && webView_->CanGoForward())
        webView_->GoForward();
    checkNavigationStatus();
}

void InGameBrowserNative::checkNavigationStatus() {
    backEnabled_ = webView_ && webView_->CanGoBack();
    forwardEnabled_ = webView_ && webView_->CanGoForward();
    backButton_->SetUserInteractionEnabled(backEnabled_);
    forwardButton_->SetUserInteractionEnabled(forwardEnabled_);
}

void InGameBrowserNative::timerStop() {
    // Zero stands for no timer, so a repeated call is harmless; Open and quitIGB call this without
    // asking whether a timer runs.
    if (timer_ != 0)
        platform::RunLoop::Main().InvalidateTimer(timer_);
    timer_ = 0;
    timerRunning_ = false;
}

void InGameBrowserNative::showModal(const std::string& exitPrefix,
                                    std::function<void(const std::string&)> done) {
    // Stores the prefix and completion and opens nothing. The modal call ends when an address with
    // this prefix is about to load, or on a failed load, a time-out or a close.
    modalExitPrefix_ = exitPrefix;
    modalDone_ = std::move(done);
}

void InGameBrowserNative::showModalWebView(const std::string& address,
                                           const std::string& exitPrefix,
                                           std::function<void(const std::string&)> done,
                                           platform::WebView* parent, const std::string& onLoad) {
    if (isInIGBrowser_)
        return;
    // In place before Open, because the load starts inside it and both the policy and the delegate
    // read these members. The parent is a bare pointer and must live until the modal call has
    // ended.
    modalExitPrefix_ = exitPrefix;
    modalDone_ = std::move(done);
    modalParent_ = parent;
    onModalWebviewLoad_ = onLoad;
    igbUrl_ = address;
    // The parent page's web view is in no view tree here: the modal page
    // goes to the browser's own host view.
    (void)Open(address);
}

bool InGameBrowserNative::modalWebViewFinish(const std::string& result) {
    if (!modalDone_)
        return false;
    // The completion is moved out and the modal state cleared before the call, so it runs at most
    // once even when a failure is followed by a close, and it may set up a new modal call. The
    // result tells loadFailed whether one was pending.
    std::function<void(const std::string&)> done = std::move(modalDone_);
    modalDone_ = nullptr;
    modalExitPrefix_.clear();
    modalParent_ = nullptr;
    onModalWebviewLoad_.clear();
    done(result);
    return true;
}

void InGameBrowserNative::quitIGB() {
    // A repeated close does nothing. Callers with a result of their own, such as a time-out,
    // finish the modal call before they come here, so the cancel text below is delivered only when
    // nothing else was.
    if (!isInIGBrowser_)
        return;
    (void)modalWebViewFinish("modalwebviewerror:UserCancel");
    // Runs before the flag and igbUrl_ are cleared below: the request takes its own copy of the
    // link text as its body. Unlike the direct link, news requests go on after the close.
    if (newsWereDisplayed_)
        refreshUnreadNewsNumberInternal();
    if (directLink_) {
        // Cancelled: its callback is not called.
        directLink_->Cancel();
        DropLater(std::move(directLink_));
        directLinkCallback_ = nullptr;
    }
    // Finished will not act on the cancelled link, so the flag is cleared here; left set, it would
    // make BeginDirectLink refuse later direct links.
    insideDirectLinkQuery_ = false;
    newsWereDisplayed_ = false;
    banType_ = -1;
    igbUrl_.clear();
    if (webView_) {
        // The close may come from inside the view's own callbacks: the
        // view and its delegate go on a later turn.
        webView_->StopLoading();
        webView_->SetDelegate(nullptr);
        viewAlive_.reset();
        DropLater(std::move(webView_));
        DropLater(std::move(viewDelegate_));
    }
    ReleaseViews();
    timerStop();
    isInIGBrowser_ = false;
    // A reward named by a page waits in lastRewardContent_ until this point, when isInIGBrowser_
    // is already false, and is handed over before exit_ runs. The copy keeps the text steady if
    // the callback leads to a change of the member. With nothing waiting, processReward returns at
    // once.
    const std::string reward = lastRewardContent_;
    processReward(reward);
    lastRewardContent_.clear();
    if (exit_)
        exit_();
}

void InGameBrowserNative::loadFailed(const std::string& error) {
    IgbLog("Error:" + error);
    // Only a pending modal call closes the view. An ordinary page that fails leaves it open, and a
    // page timer that is still running goes on and may end it later.
    checkNavigationStatus();
    if (modalWebViewFinish("modalwebviewerror:LoadPageFailed"))
        quitIGB();
}

void InGameBrowserNative::timedOut() {
    // The alert belongs to alert_ and not to the container, so it stays on screen after quitIGB
    // has released the views.
    const std::pair<std::string, std::string> texts = TimeoutAlert(languageIndex_);
    // No title, one button that only dismisses it.
    alert_ = std::make_unique<platform::AlertView>(std::string(), texts.first, texts.second,
                                                   std::vector<std::string>{});
    alert_->Show([](int) {});
    timerStop();
    (void)modalWebViewFinish("modalwebviewerror:Timeout");
    quitIGB();
}

Navigation InGameBrowserNative::shouldStartLoad(const std::string& address, bool clicked,
                                                const std::string& page, bool* reissue) {
    *reissue = false;
    IgbLog("should start loading with:" + address);
    // Tested before anything else, so a tapped link with this prefix ends the modal call at once
    // instead of being reissued, and it does not matter which page asks. The completion gets what
    // follows the prefix: with "done:" as the prefix, "done:ok" yields "ok".
    if (!modalExitPrefix_.empty() && StartsWith(address, modalExitPrefix_.c_str())) {
        (void)modalWebViewFinish(address.substr(modalExitPrefix_.size()));
        quitIGB();
        return Navigation::kRefuse;
    }
    // Tapped links leave before any command is looked at. The reissued load arrives with `clicked`
    // false and goes through the remaining tests then.
    if (clicked) {
        *reissue = true;
        timerStop();
        return Navigation::kRefuse;
    }
    // Page commands are the portal's own: a page from anywhere else cannot
    // close the view with a reward or open addresses outside the game.
    const bool portal = SameOrigin(page, baseURL_);
    auto outside = [&](const std::string& target) {
        // The target is text taken from the page's command, so just http, https and the store
        // prefixes are passed on; another scheme is dropped without a log line. The comparison is
        // case-sensitive.
        const bool web = StartsWith(target, "http://") || StartsWith(target, "https://");
        bool store = false;
        for (const std::string& prefix : storeLinkPrefixes_)
            store = store || StartsWith(target, prefix.c_str());
        if ((web || store) && openOutside_)
            openOutside_(target);
    };
    // Store links go outside whichever page asks, since this comes before the portal test, and the
    // view stays open behind them.
    for (const std::string& prefix : storeLinkPrefixes_) {
        if (StartsWith(address, prefix.c_str())) {
            timerStop();
            if (openOutside_)
                openOutside_(address);
            return Navigation::kRefuse;
        }
    }
    struct Command {
        const char* prefix;
        int kind;
    };
    // The first matching prefix wins, so "exit:checkreward:" must stand before "exit:"; the other
    // way round, "exit:checkreward:R7:delivered:0" would close the view and lose its reward.
    static const Command kCommands[] = {{"exit:checkreward:", 0}, {"checkreward:", 1},
                                        {"play:", 2},             {"exit:", 3},
                                        {"startchat:", 4},        {"link:", 5}};
    for (const Command& command : kCommands) {
        if (!StartsWith(address, command.prefix))
            continue;
        // A plain "exit:" is the one command that any page may give: it closes the view, and the
        // text after it is not used.
        const bool needsPortal = command.kind != 3;
        if (needsPortal && !portal) {
            IgbLog("refused a page command from " + page);
            return Navigation::kRefuse;
        }
        const std::string rest = address.substr(std::char_traits<char>::length(command.prefix));
        switch (command.kind) {
        case 0:
            // Set before quitIGB, which reads it. For "exit:checkreward:R7:delivered:0" the rest
            // is "R7:delivered:0", and the reward callback gets R7 with false.
            lastRewardContent_ = rest;
            timerStop();
            quitIGB();
            break;
        case 1:
            // The view stays open and the reward is delivered when it closes; a second command
            // before that replaces the first text.
            lastRewardContent_ = rest;
            break;
        case 2:
            timerStop();
            outside(rest);
            break;
        case 3:
            timerStop();
            quitIGB();
            break;
        case 4:
            startSupportChat();
            timerStop();
            quitIGB();
            break;
        case 5:
            outside(rest);
            timerStop();
            break;
        }
        // A command is not an address, so the load is refused even though the command has been
        // carried out.
        return Navigation::kRefuse;
    }
    // The view shows web pages only: a local file (the save among them), a
    // script address or inline data is never loaded, whichever page asks.
    std::string scheme = address.substr(0, address.find(':') + 1);
    // Lowered so that "HTTPS:" passes too. An address without a colon leaves the scheme empty,
    // because npos + 1 wraps to 0, and is refused below.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http:" && scheme != "https:") {
        IgbLog("refused to load " + address.substr(0, 64));
        return Navigation::kRefuse;
    }
    return Navigation::kLoad;
}

}  // namespace igb
