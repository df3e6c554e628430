/*
 * Runs two promotion flows that do not depend on each other: a web overlay that ShowOnView opens
 * and Quit takes down, and a redirect request whose answer is an address to open. Both fill a
 * query template with game and device data, encipher it and send it as the data parameter of a
 * link. The web view's delegate calls steer the overlay, with timer_ as the limit on a load that
 * does not finish. The connection's callbacks collect the redirect's answer in received_ until
 * EndRedirect. Views and connections that may be in the middle of calling this class are destroyed
 * on a later turn of the main run loop.
 */
#include "freemium_qvx.h"

#include <algorithm>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "kqf/console.h"
#include "platform/activity_indicator.h"
#include "platform/advertising.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "send_info.h"

namespace promo {
namespace {

// The capitalised words are placeholders that BuildOverlayQuery and FillDevice fill one after
// another in the same string. A new placeholder must not contain the name of another one, or the
// earlier replacement would break it.
constexpr const char* kOverlayTemplate =
    "from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&d=DEVICE&f=FIRMWARE&"
    "idfa=D_IDFA&idfv=D_IDFV";

// The index is the redirect type, so the order is fixed and the size goes with the range check in
// BuildRedirectQuery. Types 4 to 6 use FROM for the game as well and have no GAMETOBUY, so they
// name the running game twice.
constexpr const char* kRedirectTemplates[7] = {
    "from=FROM&op=IPHO&game=GAMETOBUY&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=GAMETOBUY&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&ctg=UPDATE&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=GAMETOBUY&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&ctg=PUSH&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=GAMETOBUY&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&ctg=PUSH_R&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&t=facebook&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&t=twitter&idfa=D_IDFA&idfv=D_IDFV",
    "from=FROM&op=IPHO&game=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&"
    "d=DEVICE&f=FIRMWARE&t=review&ctg=GAME_REVIEW&idfa=D_IDFA&idfv=D_IDFV&clientid=CLIENT_ID",
};

struct SAlertText {
    const char* message;
    const char* button;
};

// Indexed by the same language index that PromotionLanguageCode receives, so the rows must keep
// that order. The size is repeated as 16 in AlertMessage and AlertButton.
constexpr SAlertText kNoConnection[16] = {
    {"No internet connection available. Please make sure your device is connected to the "
     "internet.",
     "OK"},
    {"Aucune connexion Internet disponible. Veuillez vous assurer que votre appareil est "
     "connect\u00e9 \u00e0 Internet",
     "OK"},
    {"Keine Internetverbindung verf\u00fcgbar. Versichere dich bitte, dass dein Ger\u00e4t mit "
     "dem Internet verbunden ist.",
     "OK"},
    {"Nessuna connessione disponibile. Assicurati che il dispositivo sia connesso a internet.",
     "OK"},
    {"No hay ninguna conexi\u00f3n a internet disponible. Por favor, aseg\u00farate de que tu "
     "dispositivo est\u00e9 conectado a internet.",
     "Acep."},
    {"インターネット接続を利用できません\nデバイスがインターネットに接続されているかご確認ください",
     "OK"},
    {"인터넷에 연결할 수 없습니다. 장치가 인터넷에 연결되어 있는지 확인하세요.", "OK"},
    {"无可用网络连接。请确保您的设备已连入网络。", "OK"},
    {"Conex\u00e3o indispon\u00edvel. Certifique-se de que seu aparelho esteja conectado \u00e0 "
     "internet.",
     "OK"},
    {"Нет соединения с Интернетом. Пожалуйста, удостоверьтесь, что ваше устройство подключено "
     "к Интернету.",
     "OK"},
    {"\u0130nternet ba\u011flant\u0131s\u0131 yok. L\u00fctfen cihaz\u0131n\u0131n internete "
     "ba\u011fl\u0131 oldu\u011fundan emin ol.",
     "OK"},
    {"لا يوجد اتصال بالإنترنت. يُرجى التحقق من أن جهازك متصل بالإنترنت.", "موافق"},
    {"ไม่พบ|การเชื่อมต่อ|อินเทอร์เน็ต |กรุณา|ตรวจสอบ|ว่า|เครื่อง|ของคุณ|ได้|เชื่อมต่อ|กับ|"
     "อินเทอร์เน็ต",
     "ตกลง"},
    {"Koneksi Internet saat ini tidak tersedia. Pastikan perangkatmu sudah terhubung dengan "
     "Internet.",
     "OK"},
    {"Kh\u00f4ng c\u00f3 k\u1ebft n\u1ed1i Internet. Xin \u0111\u1ea3m b\u1ea3o thi\u1ebft "
     "b\u1ecb c\u1ee7a b\u1ea1n \u0111\u00e3 k\u1ebft n\u1ed1i Internet.",
     "OK"},
    {"無可用網路連接，請確定您的設備已聯網。", "OK"},
};

// The prefixes are a comma-separated list read from a setting on each call; the list here is the
// default.
bool IsOverlayStoreLink(const std::string& url) {
    return MatchesAnyPrefix(url, platform::GetSetting("promo.overlayStorePrefixes",
                                                      "http://itunes.apple.com,"
                                                      "https://itunes.apple.com,"
                                                      "http://apps.apple.com"));
}

// The device's part of every query, after the game's own placeholders.
void FillDevice(std::string& query, const SPromoDevice& device) {
    ReplaceAll(query, "COUNTRY", device.country);
    ReplaceAll(query, "DEVICE", device.machine);
    ReplaceAll(query, "FIRMWARE", device.systemVersion);
    ReplaceAll(query, "UDIDPHONE", device.mac);
    // The advertising identifier goes out only when the service exists and the user allows
    // tracking. If either is false, the zero identifier takes its place, so the parameter stays in
    // the query.
    const bool advertise = device.advertisingService && device.trackingEnabled;
    ReplaceAll(query, "D_IDFA", advertise ? device.advertisingId : platform::kZeroIdentifier);
    ReplaceAll(query, "D_IDFV", device.vendorId);
}

// The close button: a tap anywhere on it closes the overlay.
class CloseButtonView final : public platform::View {
public:
    explicit CloseButtonView(std::function<void()> tapped) : tapped_(std::move(tapped)) {}
    // The function is called unchecked, so the button must be built with a non-empty one. It may
    // lead to Quit, which is why Quit does not destroy the button at once.
    void TouchesEnded(const std::vector<platform::Touch>&) override { tapped_(); }

private:
    std::function<void()> tapped_;
};

}  // namespace

// The instance is created on first use and not deleted, so the pointer captured by the
// constructor's status bar observer stays valid until the process ends.
FreemiumQVX& FreemiumQVX::Shared() {
    static FreemiumQVX* instance = new FreemiumQVX();
    return *instance;
}

FreemiumQVX::FreemiumQVX() {
    platform::NotificationCenter::Default().AddObserver(
        platform::kStatusBarFrameDidChange, nullptr,
        [this](const platform::Notification&) { Layout(); });
    // Taking the smaller and larger side makes the values independent of how the device is held:
    // 480 by 320 and 320 by 480 both give 320 and 480.
    const platform::Rect bounds = platform::Screen::Main().Bounds();
    shorterSide_ = std::min(bounds.width, bounds.height);
    longerSide_ = std::max(bounds.width, bounds.height);
}

void FreemiumQVX::SetStateCallback(std::function<void(bool)> callback) {
    stateCallback_ = std::move(callback);
}

std::string FreemiumQVX::BuildOverlayQuery() const {
    const SPromoDevice device = GatherPromoDevice();
    std::string query = kOverlayTemplate;
    ReplaceAll(query, "VERSION", gameVersion_);
    ReplaceAll(query, "FROM", GameCodeFor(device.tablet));
    ReplaceAll(query, "LANG", PromotionLanguageCode(languageIndex_));
    FillDevice(query, device);
    return query;
}

// If enciphering yields nothing, the link is still built, with an empty data parameter. The enc
// parameter stays outside the enciphered text.
std::string FreemiumQVX::BuildOverlayLink() const {
    const std::optional<std::string> data = EncipherQuery(LinkKey(), BuildOverlayQuery());
    return HttpsHost("promo.redirectHost") +
           "/redir/freemium/ifreemium.php?data=" + data.value_or(std::string()) + "&enc=2";
}

// Returns nothing for a type outside 0 to 6. Although const, a call with type 3 changes the shared
// launch tracking, so building such a query twice can give two different results.
std::optional<std::string> FreemiumQVX::BuildRedirectQuery(int32_t type, int32_t languageIndex,
                                                           const std::string& gameVersion,
                                                           const std::string& ctgSource) const {
    if (type < 0 || type > 6) {
        return std::nullopt;
    }
    const SPromoDevice device = GatherPromoDevice();
    std::string query = kRedirectTemplates[type];
    ReplaceAll(query, "CLIENT_ID", kClientId);
    ReplaceAll(query, "VERSION", gameVersion);
    const std::string code = GameCodeFor(device.tablet);
    ReplaceAll(query, "FROM", code);
    std::string gameToBuy = code;
    SLaunchTracking& tracking = GetLaunchTracking();
    // The promotion code is used up by the first type 3 query. With the code "ABCD", that query
    // carries game=ABCD and from with the running game's code; the next one carries the running
    // game's code in both.
    if (type == 3 && !tracking.promotionCode.empty()) {
        gameToBuy = tracking.promotionCode;
        tracking.promotionCode.clear();
    }
    ReplaceAll(query, "GAMETOBUY", gameToBuy);
    ReplaceAll(query, "LANG", PromotionLanguageCode(languageIndex));
    FillDevice(query, device);
    // Only the two push templates take a source. It is added after the replacements, so its text
    // is not searched for placeholders.
    if ((type == 2 || type == 3) && !ctgSource.empty()) {
        query += "&ctg_source=" + ctgSource;
    }
    return query;
}

// A call while the overlay is open is ignored, its arguments included. The game view is kept as a
// plain pointer and not owned; with null the page still loads, but the container is attached to
// nothing.
void FreemiumQVX::ShowOnView(platform::View* gameView, int32_t languageIndex,
                             const std::string& gameVersion) {
    if (isOpen_) {
        return;
    }
    gameView_ = gameView;
    gameVersion_ = gameVersion;
    languageIndex_ = languageIndex;
    container_ = std::make_unique<platform::View>();
    container_->SetOpaque(false);  // black at half opacity
    headerView_ = std::make_unique<platform::View>();
    closeButton_ = std::make_unique<CloseButtonView>([this] { Quit(); });
    const float longer = static_cast<float>(longerSide_);
    const float shorter = static_cast<float>(shorterSide_);
    webView_ = std::make_unique<platform::WebView>(platform::Rect{0.0f, 0.0f, longer, shorter});
    // Set before the callback runs, so a ShowOnView made from the callback returns at once.
    isOpen_ = true;
    if (stateCallback_) {
        stateCallback_(true);
    }
    // Needs gameVersion_ and languageIndex_, which are stored above.
    link_ = BuildOverlayLink();
    // The link carries the device's data: the log shows where it goes.
    kqf::Console::Println("%s/redir/freemium/ifreemium.php",
                          HttpsHost("promo.redirectHost").c_str());
    webView_->SetOpaque(false);
    // The delegate must be in place before LoadRequest, because ShouldStartLoad arms the timeout
    // for the first page too.
    webView_->SetDelegate(this);
    indicator_ = std::make_unique<platform::ActivityIndicator>(platform::kActivityIndicatorGray);
    indicator_->Show();
    container_->AddSubview(closeButton_.get());
    if (gameView_ != nullptr) {
        gameView_->AddSubview(container_.get());
    }
    Layout();
    platform::WebRequest request;
    request.url = link_;
    webView_->LoadRequest(request);
}

// Also runs on each status bar change, hence the return when no overlay is open. On a 320 by 480
// screen the web view becomes 480 by 320 in landscape and 320 by 480 otherwise.
void FreemiumQVX::Layout() {
    if (!webView_) {
        return;
    }
    const float longer = static_cast<float>(longerSide_);
    const float shorter = static_cast<float>(shorterSide_);
    const int32_t orientation = platform::Application::Shared().StatusBarOrientation();
    if (orientation >= platform::kInterfaceOrientationLandscapeRight) {
        const platform::Rect whole{0.0f, 0.0f, longer, shorter};
        webView_->SetFrame(whole);
        if (container_) {
            container_->SetFrame(whole);
        }
    } else {
        webView_->SetFrame(platform::Rect{0.0f, 0.0f, shorter, longer});
    }
}

// Decides for each request whether the view loads it: false stops the load. The timeout starts
// anew here and runs until the page finishes, the request leaves the view or the overlay closes.
bool FreemiumQVX::ShouldStartLoad(platform::WebView& view, const platform::WebRequest& request,
                                  platform::NavigationType type) {
    const std::string& url = request.url;
    // Only the part before the query is logged. Without a '?', find gives npos and substr keeps
    // the whole address.
    kqf::Console::Println("should start loading with:%s", url.substr(0, url.find('?')).c_str());
    if (indicator_) {
        indicator_->Show();
    }
    timer_.Arm(kLoadTimeout, [this] { TimerTimeout(); });
    // A tapped link is refused and issued again on a later turn as kOther, so it passes this test
    // the second time and reaches the scheme checks below. Keeping kLinkClicked would send it
    // round again.
    if (type == platform::NavigationType::kLinkClicked) {
        platform::WebView* target = &view;
        platform::RunLoop::Main().Perform([this, target, request] {
            // The overlay may have been closed in between; the pointer is only compared, not
            // followed, and the request is dropped if the view is no longer the current one.
            if (webView_.get() == target) {
                webView_->LoadRequest(request, platform::NavigationType::kOther);
            }
        });
        return false;
    }
    const bool store = IsOverlayStoreLink(url);
    const bool play = StartsWith(url, "play:");
    const bool exit = StartsWith(url, "exit:");
    if (store || play || exit) {
        if (indicator_) {
            indicator_->Hide();
        }
        // These requests do not end in a finished page, so DidFinishLoad would not stop the timer,
        // and the connection alert would appear over an overlay that had worked.
        timer_.Cancel();
    }
    if (store) {
        platform::Application::Shared().OpenURL(url);
        return false;
    }
    if (play) {
        // Drops the five characters of "play:" and opens the rest outside the overlay, which stays
        // open.
        platform::Application::Shared().OpenURL(url.substr(5));
        return false;
    }
    if (exit) {
        // Quit leaves the view alive until a later turn, so returning into it is still valid.
        Quit();
        return true;
    }
    return true;
}

void FreemiumQVX::DidFinishLoad(platform::WebView&) {
    if (indicator_) {
        indicator_->Hide();
    }
    timer_.Cancel();
}

void FreemiumQVX::DidFailLoad(platform::WebView&, const std::string& error) {
    // The overlay stays and the timer runs on: another load may still come.
    kqf::Console::Println("Error:%s", error.c_str());
}

// The alert is held in alert_, which Quit leaves alone, so it stays up after the overlay has gone.
void FreemiumQVX::TimerTimeout() {
    ShowAlert(languageIndex_);
    Quit();
}

void FreemiumQVX::ShowAlert(int32_t languageIndex) {
    alert_ = std::make_unique<platform::AlertView>(
        "", AlertMessage(languageIndex), AlertButton(languageIndex), std::vector<std::string>{});
    alert_->Show([](int) {});
}

// Safe to call repeatedly: without an open overlay it does nothing. A redirect in progress is not
// affected.
void FreemiumQVX::Quit() {
    if (!isOpen_) {
        return;
    }
    link_.clear();
    gameVersion_.clear();
    indicator_.reset();
    if (webView_) {
        webView_->StopLoading();
        // Cut off before the view is put aside, so that it cannot call back during the time it has
        // left.
        webView_->SetDelegate(nullptr);
        // Quit may run inside the view's own delegate call: it goes on a later turn.
        std::shared_ptr<platform::WebView> retired(webView_.release());
        platform::RunLoop::Main().Perform([retired] {});
    }
    if (closeButton_) {
        closeButton_->RemoveFromSuperview();
        // The tap handler that called Quit belongs to this button. Destroying the button now would
        // destroy the function while it is still running.
        std::shared_ptr<platform::View> retired(closeButton_.release());
        platform::RunLoop::Main().Perform([retired] {});
    }
    headerView_.reset();
    if (container_) {
        container_->RemoveFromSuperview();
        container_.reset();
    }
    timer_.Cancel();
    // Cleared before the callback, so the callback sees a closed overlay and may open a new one.
    isOpen_ = false;
    if (stateCallback_) {
        stateCallback_(false);
    }
}

void FreemiumQVX::Reload() {
    if (webView_) {
        webView_->Reload();
    }
}

// True means that the request was started, not that an address was opened; the outcome arrives
// through the connection callbacks. False is returned only for an unknown type, before a running
// redirect is touched.
bool FreemiumQVX::OpenRedirectLink(int32_t type, int32_t languageIndex,
                                   const std::string& gameVersion, const std::string& ctgSource) {
    const std::optional<std::string> query =
        BuildRedirectQuery(type, languageIndex, gameVersion, ctgSource);
    if (!query) {
        kqf::Console::Println("UNKNOWN redirect type!!!");
        return false;
    }
    const std::optional<std::string> data = EncipherQuery(LinkKey(), *query);
    const std::string host = HttpsHost("promo.redirectHost");
    platform::WebRequest request;
    request.url = host + "/redir/?data=" + data.value_or(std::string()) + "&enc=2&pp=1";
    request.ignoreLocalCache = true;
    request.timeoutSeconds = kRedirectTimeout;
    kqf::Console::Println("%s/redir/", host.c_str());
    // A second redirect replaces the first's connection and buffer.
    if (redirect_) {
        redirect_->Cancel();
    }
    redirect_ = std::make_unique<platform::UrlConnection>(request, this);
    received_.clear();
    redirectUrl_ = request.url;
    // Kept apart from languageIndex_, because a redirect can run without the overlay or in another
    // language.
    redirectLanguage_ = languageIndex;
    if (!redirectIndicator_) {
        redirectIndicator_ =
            std::make_unique<platform::ActivityIndicator>(platform::kActivityIndicatorGray);
    }
    // Centred in upright coordinates: on a 320 by 480 phone the side is 32 and the centre 160,
    // 240, which gives a frame at 144, 224.
    const float side = GatherPromoDevice().tablet ? 64.0f : 32.0f;
    const float centreX = static_cast<float>(shorterSide_) / 2.0f;
    const float centreY = static_cast<float>(longerSide_) / 2.0f;
    redirectIndicator_->SetFrame(
        platform::Rect{centreX - side / 2.0f, centreY - side / 2.0f, side, side});
    redirectIndicator_->Show();
    redirect_->Start();
    return true;
}

void FreemiumQVX::DidReceiveResponse(platform::UrlConnection& connection, int32_t status,
                                     const platform::HeaderList&) {
    // Callbacks from a connection that has been replaced or ended are ignored. After EndRedirect
    // redirect_ is null and matches no connection.
    if (&connection != redirect_.get()) {
        return;
    }
    received_.clear();
    // An error page's body is no address to open.
    if (status >= 400) {
        connection.Cancel();
        // With status 404 the user gets the connection alert and the log gets "HTTP 404".
        // FailRedirect also detaches the connection, so later data from it is dropped.
        FailRedirect("HTTP " + std::to_string(status));
    }
}

void FreemiumQVX::DidReceiveData(platform::UrlConnection& connection, const std::string& data) {
    if (&connection != redirect_.get()) {
        return;
    }
    // Checked before appending, so received_ never grows past kMaxRedirectAnswer; an answer of
    // exactly that size is accepted.
    if (received_.size() + data.size() > kMaxRedirectAnswer) {
        connection.Cancel();
        FailRedirect("answer too large");
        return;
    }
    received_ += data;
}

void FreemiumQVX::DidFail(platform::UrlConnection& connection, const std::string& error) {
    if (&connection == redirect_.get()) {
        FailRedirect(error);
    }
}

void FreemiumQVX::DidFinishLoading(platform::UrlConnection& connection) {
    if (&connection != redirect_.get()) {
        return;
    }
    // Copied first, because EndRedirect empties received_.
    const std::string address = received_;
    EndRedirect();
    // The answer is the address to open; one with no scheme opens nothing.
    if (platform::Application::Shared().OpenURL(address)) {
        kqf::Console::Println("[promo] the redirect opens %s", address.c_str());
    } else {
        kqf::Console::Println("[promo] the redirect answered no address");
    }
}

void FreemiumQVX::EndRedirect() {
    if (redirect_) {
        // This runs inside the connection's own callback, so the object must outlive the call.
        // Releasing it also makes redirect_ null, which shuts out its further callbacks.
        std::shared_ptr<platform::UrlConnection> retired(redirect_.release());
        platform::RunLoop::Main().Perform([retired] {});
    }
    received_.clear();
    redirectIndicator_.reset();
}

// The one way out for every failed redirect: a network error, an HTTP error status and an
// oversized answer all show the same connection alert, and only the log tells them apart.
void FreemiumQVX::FailRedirect(const std::string& error) {
    // The failing address carries the device's data: its path is enough.
    const std::string url = redirectUrl_.substr(0, redirectUrl_.find('?'));
    EndRedirect();
    ShowAlert(redirectLanguage_);
    kqf::Console::Println("Connection failed! Error - %s %s", error.c_str(), url.c_str());
}

const char* FreemiumQVX::AlertMessage(int32_t languageIndex) {
    // Indexes outside 0 to 15 fall back to the English row: -1 and 16 both give entry 0.
    return kNoConnection[languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0].message;
}

const char* FreemiumQVX::AlertButton(int32_t languageIndex) {
    return kNoConnection[languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0].button;
}

bool FreemiumQVX::IsLoadingIndicatorShown() const {
    return indicator_ && indicator_->IsShown();
}

platform::Rect FreemiumQVX::RedirectIndicatorFrame() const {
    return redirectIndicator_ ? redirectIndicator_->Frame() : platform::Rect{};
}

void FreemiumQVX::ResetForTests() {
    // Dropped before Quit, so that closing the overlay here does not notify a callback left by an
    // earlier test.
    stateCallback_ = nullptr;
    Quit();
    if (redirect_) {
        redirect_->Cancel();
        redirect_.reset();
    }
    redirectIndicator_.reset();
    alert_.reset();
    received_.clear();
    languageIndex_ = 0;
    // The constructor runs once per process, so a changed screen size has to be read again here.
    const platform::Rect bounds = platform::Screen::Main().Bounds();
    shorterSide_ = std::min(bounds.width, bounds.height);
    longerSide_ = std::max(bounds.width, bounds.height);
}

}  // namespace promo
