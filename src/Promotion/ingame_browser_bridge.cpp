/*
 * Connects the game to the installed browser and online services through two global pointers that
 * are never null. Customer care, news, forum and the unread-news refresh first push the player's
 * account and language to the browser, then make their call. The privacy and terms links are built
 * here from device facts and opened by the platform instead. The connect-status report goes out on
 * a connection object that keeps itself alive until it is answered. Install the browser before
 * InitInGameBrowser, which sets up whichever one is current.
 */
#include "ingame_browser_bridge.h"

#include <memory>

#include "GameDelegate/DeviceServices.h"
#include "Utilities/text_codecs.h"
#include "kqf/console.h"
#include "platform/advertising.h"
#include "platform/application.h"
#include "platform/locale.h"
#include "platform/run_loop.h"
#include "platform/web_view.h"
#include "promo_common.h"
#include "promotion_bridge.h"

namespace promo {
namespace {

IInGameBrowser gNoBrowser;
IBrowserServices gOffline;
IInGameBrowser* gBrowser = &gNoBrowser;
IBrowserServices* gServices = &gOffline;
bool gInitialised = false;
int32_t gUnreadNews = 0;

std::string Encoded(const std::string& value) {
    std::string out;
    icp::PercentEncode(value, out);
    return out;
}

// One connect-status report: it holds itself until its connection ends and
// logs the outcome when answered; the answer is not read.
class CConnectReport final : public platform::UrlConnectionDelegate {
public:
    // The report holds itself before Start, so it and its connection outlive this call. The
    // connection has only a raw pointer to its delegate, hence the shared ownership on this side.
    static void Send(platform::WebRequest request) {
        std::shared_ptr<CConnectReport> report(new CConnectReport());
        report->self_ = report;
        report->connection_ =
            std::make_unique<platform::UrlConnection>(std::move(request), report.get());
        report->connection_->Start();
    }
    void DidReceiveResponse(platform::UrlConnection&, int32_t status,
                            const platform::HeaderList&) override {
        // Kept for the log line at the end; it stays 0 if no response came first.
        status_ = status;
    }
    void DidFail(platform::UrlConnection&, const std::string& error) override {
        kqf::Console::Println("[promo] the connect-status report failed: %s", error.c_str());
        End();
    }
    void DidFinishLoading(platform::UrlConnection&) override {
        kqf::Console::Println("[promo] the connect-status report was answered %d", status_);
        End();
    }

private:
    CConnectReport() = default;
    // The connection is inside its own event: both go on a later turn.
    void End() {
        // Moving the pointer out breaks the report's hold on itself. The empty task's copy is then
        // the last one, and the report and its connection are destroyed when the run loop drops
        // that task.
        std::shared_ptr<CConnectReport> self = std::move(self_);
        platform::RunLoop::Main().Perform([self] {});
    }

    std::unique_ptr<platform::UrlConnection> connection_;
    std::shared_ptr<CConnectReport> self_;
    int32_t status_ = 0;
};

}  // namespace

void SetInGameBrowser(IInGameBrowser* browser) {
    gBrowser = browser != nullptr ? browser : &gNoBrowser;
}

void SetBrowserServices(IBrowserServices* services) {
    gServices = services != nullptr ? services : &gOffline;
}

std::string BrowserLanguage() {
    const std::string code = gServices->GameLanguageCode();
    return code == "tc" ? "zt" : code;
}

// The base address comes from the service locator, or from the "promo.marketingHost" host when the
// locator has none. The unread-news callback goes to the browser installed at this moment.
void InitInGameBrowser(platform::View* mainView) {
    const std::string base =
        gServices->ServiceUrl("marketing_site").value_or(HttpsHost("promo.marketingHost"));
    gBrowser->Init(GetGameCode(), kGameVersion, gServices->GameLanguageCode(), kClientIdText, base,
                   mainView);
    gBrowser->SetUnreadNewsChangedCallback([](int32_t count) { OnUnreadNewsCountChanged(count); });
    gInitialised = true;
}

void UpdateInGameBrowserBaseUrl() {
    // Has no fallback host, unlike the set-up: if the locator knows no address, the browser keeps
    // the one it has.
    if (std::optional<std::string> base = gServices->ServiceUrl("marketing_site")) {
        gBrowser->SetBaseURL(*base);
    }
}

// The anonymous account is read first, then one social account may replace its credential:
// Facebook, else Game Center. Each counts only when both the social network and the online account
// are logged in. With an anonymous name and a Facebook login, the browser hears both but the
// Facebook text is returned. A social credential that cannot be read is passed on and returned as
// an empty string.
std::string UpdateInGameBrowserUserInfo() {
    std::string credential;
    if (std::optional<std::string> name = gServices->CredentialDetail(kAccountAnonymous, 0)) {
        gBrowser->SetAnonymousAccount(*name);
        credential = gServices->CredentialDetail(kAccountAnonymous, 2).value_or(std::string());
    }
    if (gServices->IsSocialLoggedIn(kNetworkFacebook) &&
        gServices->IsAccountLoggedIn(kAccountFacebook)) {
        credential = gServices->CredentialDetail(kAccountFacebook, 2).value_or(std::string());
        gBrowser->SetFacebookID(credential);
    } else if (gServices->IsSocialLoggedIn(kNetworkGameCenter) &&
               gServices->IsAccountLoggedIn(kAccountGameCenter)) {
        credential = gServices->CredentialDetail(kAccountGameCenter, 2).value_or(std::string());
        gBrowser->SetGameCenterUID(credential);
    }
    return credential;
}

namespace {
// Account and language can change between two openings, so both are sent again, and before the
// page is shown.
void Refreshed() {
    UpdateInGameBrowserUserInfo();
    gBrowser->SetGameLanguage(BrowserLanguage());
}
}  // namespace

void OpenCustomerCare() {
    Refreshed();
    gBrowser->ShowCustomerCare();
}

void OpenCustomerCareWithBanType(int32_t banType) {
    Refreshed();
    gBrowser->ShowCustomerCareWithBANType(banType);
}

void OpenNews() {
    Refreshed();
    gBrowser->ShowNews();
}

void OpenForum() {
    Refreshed();
    gBrowser->ShowForum();
}

void RefreshUnreadNews() {
    Refreshed();
    gBrowser->RefreshUnreadNewsNumber();
}

// Skips the refresh, so the page opens with the account and language the browser last received.
void OpenEula() {
    gBrowser->ShowEULA();
}

bool IsInGameBrowserOpen() {
    // The browser is not asked before InitInGameBrowser has run; until then the answer is false.
    return gInitialised && gBrowser->IsInIGBrowser();
}

int32_t GetUnreadNewsCount() {
    return gUnreadNews;
}

// The browser's callback arrives here with a total, which replaces the stored count and is not
// added to it.
void OnUnreadNewsCountChanged(int32_t count) {
    gUnreadNews = count;
}

std::string BuildLegalPageLink(const std::string& page) {
    const SPromoDevice device = GatherPromoDevice();
    const std::string country = platform::CurrentLocale().countryCode;
    // The rows go into the link in this order. An unknown country is sent as "EN", and without an
    // advertising service the platform's zero identifier fills "idfa", so no field is ever left
    // out.
    const std::string fields[][2] = {
        {"from", GetGameCode()},
        {"op", "IPHO"},
        {"ctg", page},
        {"ver", kGameVersion},
        {"lg", BrowserLanguage()},
        {"country", country.empty() ? "EN" : country},
        {"d", device.machine},
        {"f", device.systemVersion},
        {"udid", GetMacAddressHash()},
        {"idfa", device.advertisingService ? device.advertisingId : platform::kZeroIdentifier},
        {"idfv", device.vendorId},
        {"decrypted", "1"},
    };
    // Each value is encoded once, before the link is put together; the
    // link itself is not escaped again.
    std::string link = HttpsHost("promo.redirectHost") + "/redir/?";
    // The first pair follows the "?" directly and the others take an "&", as in
    // "?from=...&op=IPHO&ctg=TERMS". The names are written as they stand, so a new one must need
    // no encoding.
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        link += (i == 0 ? "" : "&") + fields[i][0] + "=" + Encoded(fields[i][1]);
    }
    return link;
}

void OpenPrivacyPage() {
    Refreshed();
    const std::string link = BuildLegalPageLink("PRIVACY");
    // The link carries the device's identifiers: the log shows where it goes.
    kqf::Console::Println("link:%s", link.substr(0, link.find('?')).c_str());
    platform::Application::Shared().OpenURL(link);
}

void OpenTermsPage() {
    Refreshed();
    const std::string link = BuildLegalPageLink("TERMS");
    // Cut before the "?" as in OpenPrivacyPage, which leaves the host and "/redir/" in the log.
    kqf::Console::Println("link:%s", link.substr(0, link.find('?')).c_str());
    platform::Application::Shared().OpenURL(link);
}

// The address is passed on unchanged, so the caller must already have encoded it.
void OpenUrlInBrowser(const std::string& url) {
    platform::Application::Shared().OpenURL(url);
}

// The status is 0 for success and 1 for failure, so `true` gives "status=0" with "SUCCESS". The
// "mac_addr" field carries the vendor identifier, not a hardware address.
std::optional<std::string> BuildConnectStatusLink(bool success) {
    const std::optional<std::string> base = gServices->ServiceUrl("kqlive-ope");
    if (!base) {
        return std::nullopt;
    }
    const std::string domain = gServices->SelectedDataCenter() + ":" + kClientIdText;
    const std::string vendor = GatherPromoDevice().vendorId;
    return *base +
           "/social_player.php?action=logConnectStatus&qpn=70215&domain=" + Encoded(domain) +
           "&port=7744&type=gs&status=" + (success ? "0" : "1") +
           "&connectionstatus=" + (success ? "SUCCESS" : "FAIL") + "&mac_addr=" + Encoded(vendor) +
           "&game_version=" + Encoded(kGameVersion);
}

// True means the report was handed to a connection, whatever `success` holds; the server's answer
// or a failure appears later, in the log alone.
bool ReportConnectStatus(bool success) {
    const std::optional<std::string> link = BuildConnectStatusLink(success);
    if (!link) {
        return false;
    }
    platform::WebRequest request;
    request.url = *link;
    // Reports of the same outcome share one address, so a cached answer could otherwise take the
    // place of a new report.
    request.ignoreLocalCache = true;
    request.timeoutSeconds = 60.0;
    CConnectReport::Send(std::move(request));
    kqf::Console::Println("success");
    return true;
}

// Only the pointers and counters go back: installed objects are neither told nor deleted, and a
// report already under way still finishes.
void ResetBrowserBridgeForTests() {
    gBrowser = &gNoBrowser;
    gServices = &gOffline;
    gInitialised = false;
    gUnreadNews = 0;
}

}  // namespace promo
