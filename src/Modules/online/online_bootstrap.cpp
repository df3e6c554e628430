/*
 * Brings the online configuration and the shop up step by step, then keeps the CRM and the
 * periodic device report going. Update runs one state per call: start the configuration (0 to 2),
 * download it (3, 4), refresh the store (6 to 9), or take the offline catalogue (11), and then
 * stay in the running state. Host calls answer through callbacks that only set shared flags, which
 * the states poll on later updates. Once running, a device report leads through state 10 back to a
 * new download, and the hooks restart the sequence when the network returns. CRM actions arrive
 * apart from this and may open a pop-up, open a link or credit a gift.
 */
#include "online_bootstrap.h"

#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "online_facade.h"
#include "online_json.h"

namespace {

// The instance constructed last; not owned here.
COnlineBootstrap* gBootstrap = nullptr;

// Anything that is not a whole number, a missing member included, counts as 0, so a damaged save
// does not stop a gift.
int64_t SavedCount(const Json::Value& value) {
    return value.isInt64() ? value.asInt64() : 0;
}

// The CRM gifts already credited, by the pending id the CRM manager gives
// each announcement; kept in the same save as the gifts themselves. A gift
// announced again after a crash (the manager drops it from its own file
// only after the announcement) is recognised and not credited twice.
constexpr char kCreditedGiftsKey[] = "_crm_credited";
// Once 100 newer ids have been added, an id is forgotten and would no longer be recognised.
constexpr Json::ArrayIndex kCreditedGiftsKept = 100;

bool IsGiftCredited(const Json::Value& document, const std::string& pendingId) {
    // A gift without an id can never be recognised, so it is credited each time it is announced.
    if (pendingId.empty() || !document.isObject())
        return false;
    const Json::Value& list = document[kCreditedGiftsKey];
    if (!list.isArray())
        return false;
    for (const Json::Value& entry : list) {
        if (entry.isString() && entry.asString() == pendingId)
            return true;
    }
    return false;
}

// Adds the id to the document's list, keeping the newest ones.
void RememberGift(Json::Value& document, const std::string& pendingId) {
    if (pendingId.empty())
        return;
    // Indexing by key needs an object or null in jsoncpp, so the credit code in Gift replaces any
    // other kind of document first.
    const Json::Value old = document[kCreditedGiftsKey];
    Json::Value list(Json::arrayValue);
    if (old.isArray()) {
        const Json::ArrayIndex size = old.size();
        const Json::ArrayIndex keep = kCreditedGiftsKept - 1;
        // Leaves room for the new id: with 100 stored, i starts at 1, 99 are kept and the append
        // makes 100 again. The comparison comes first because the sizes are unsigned and 30 - 99
        // would wrap around.
        for (Json::ArrayIndex i = size > keep ? size - keep : 0; i < size; ++i) {
            if (old[i].isString())
                list.append(old[i]);
        }
    }
    list.append(Json::Value(pendingId));
    document[kCreditedGiftsKey] = list;
}

std::string OrNotAvailable(const std::string& text) {
    return text.empty() ? std::string("N/A") : text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only web links leave the game for the browser: a campaign's link must not
// open local files or other handlers of the device.
bool IsWebLink(const std::string& url) {
    const std::string lower = Lower(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

COnlineBootstrap::COnlineBootstrap(IOnlineBootstrapHost* host) : mHost(host) {
    gBootstrap = this;
}

// Clears the pointer only if it is still this object, so destroying an older bootstrap does not
// hide a newer one.
COnlineBootstrap::~COnlineBootstrap() {
    if (gBootstrap == this)
        gBootstrap = nullptr;
}

COnlineBootstrap* COnlineBootstrap::GetInstance() {
    return gBootstrap;
}

// --- Result callbacks ---

IOnlineBootstrapHost::Result COnlineBootstrap::OnConfigInitialized() const {
    // Captures the flags weakly and not `this`, so an answer that arrives after the flags are gone
    // does nothing. Results of another type are ignored.
    return [flags = std::weak_ptr<Flags>(mFlags)](int32_t type, int32_t result) {
        const std::shared_ptr<Flags> held = flags.lock();
        if (held == nullptr || type != 6503)
            return;
        (result == 0 ? held->configOk : held->configFailed) = true;
    };
}

// Works like OnConfigInitialized, except that a result of 304 counts as success beside 0.
IOnlineBootstrapHost::Result COnlineBootstrap::OnConfigDownloaded() const {
    return [flags = std::weak_ptr<Flags>(mFlags)](int32_t type, int32_t result) {
        const std::shared_ptr<Flags> held = flags.lock();
        if (held == nullptr || type != 6502)
            return;
        (result == 0 || result == 304 ? held->downloadOk : held->downloadFailed) = true;
    };
}

IOnlineBootstrapHost::Result COnlineBootstrap::OnDeviceInfoSent() const {
    // State 10 polls these two flags and clears the one it acts on.
    return [flags = std::weak_ptr<Flags>(mFlags)](int32_t type, int32_t result) {
        const std::shared_ptr<Flags> held = flags.lock();
        if (held == nullptr || type != 2509)
            return;
        (result == 0 ? held->deviceOk : held->deviceFailed) = true;
    };
}

// --- Hooks ---

void COnlineBootstrap::OnSessionOnline() {
    // Acts only after an offline start, once the network is there. State 0 then runs the whole
    // start again, this time with the client.
    if (!mOffline || !mHost->IsInternetReachable())
        return;
    mHost->SetStoreRequested();
    mStoreScreen = true;
    const int32_t top = mHost->TopStateType();
    if (mHost->HasTopState() && (top == 6 || top == 10))
        mHost->ShowWaiting(2);
    mState = 0;
}

// Enters at the download, reusing the configuration already started; state 3 waits if that has not
// succeeded yet.
void COnlineBootstrap::OnStoreScreenOnline() {
    if (!mHost->IsInternetReachable())
        return;
    mHost->SetStoreRequested();
    mStoreScreen = true;
    mHost->ShowWaiting(2);
    mState = 3;
}

void COnlineBootstrap::AddConfigListeners(std::function<void()> first,
                                          std::function<void()> second) {
    mHost->AddConfigListeners(std::move(first), std::move(second));
}

// Only stores the record. Running uses it later, when the CRM and the screen allow it.
void COnlineBootstrap::SetLaunchRecord(int64_t serverTime, bool firstTime, bool resumed) {
    mLaunchPending = true;
    mLaunchTime = serverTime;
    mLaunchFirst = firstTime;
    mLaunchResumed = resumed;
}

// --- The start-up ---

void COnlineBootstrap::Update(int32_t deltaMs) {
    Flags& flags = *mFlags;
    switch (mState) {
        case 0:
            // Without a network the start goes on at once as offline. With one it waits here,
            // update after update, until both the client and the store are initialised.
            if (!mHost->IsInternetReachable()) {
                mOffline = true;
                mState = 1;
            } else if (mHost->IsClientInitialised() && mHost->IsStoreInitialised()) {
                mOffline = false;
                mState = 1;
            }
            break;
        case 1: {
            // Cleared before StartConfig, so an answer given during that call is not wiped out and
            // an old one is not mistaken for it.
            flags.configOk = false;
            flags.configFailed = false;
            mLanguage = mHost->LanguageCode();
            mInitialFeed.clear();
            if (!mHost->ReadGameFile(mFeedFile, mInitialFeed)) {
                mHost->Log("[online] cannot read the initial feed " + mFeedFile +
                           ": the configuration starts without it");
                mInitialFeed.clear();
            }
            IOnlineBootstrapHost::ConfigStart params;
            params.accountType = kAccountType;
            params.language = mLanguage;
            params.initialFeed = mInitialFeed;
            // The CRM handler gets a plain `this`, unlike the result callbacks, so it must not be
            // called once this object is destroyed.
            params.handler = &COnlineBootstrap::CrmActionEntry;
            params.userData = this;
            const bool online = mHost->IsInternetReachable();
            // If the start is refused, the state stays 1 and the next Update tries again. Offline
            // there is no callback to wait for, so configOk is set right here.
            if (mHost->StartConfig(params, online, online ? OnConfigInitialized() : nullptr) == 0) {
                mState = 2;
                if (!online)
                    flags.configOk = true;
            }
            break;
        }
        case 2: {
            // The network is asked again: a start begun offline goes to the download if the
            // connection has come up meanwhile, and one begun online takes the offline path if it
            // was lost after the configuration succeeded.
            const bool online = mHost->IsInternetReachable();
            if (!online && flags.configOk)
                mState = 11;
            else if (online && flags.configOk && mHost->IsClientInitialised())
                mState = 3;
            else if (flags.configFailed)
                mState = 1;
            break;
        }
        case 3:
            if (!flags.configOk)
                break;
            // Reset before the request for the same reason as in state 1.
            flags.downloadOk = false;
            flags.downloadFailed = false;
            {
                const int32_t result = mHost->DownloadConfig(OnConfigDownloaded());
                // Stamped even when the request is refused, in which case state 3 repeats it on
                // the next Update. Running measures its interval from here.
                mLastRefresh = mHost->NowSeconds();
                if (result == 0)
                    mState = 4;
            }
            break;
        case 4:
            // A failed download goes on too: the store is then refreshed with the configuration at
            // hand.
            if (flags.downloadOk || flags.downloadFailed)
                mState = 6;
            break;
        case 6:
            // First of two attempts. If this refresh fails, state 8 falls back to the offline
            // items, and only when that fails as well does the failure state follow.
            mRefreshOk = mRefreshFailed = false;
            (mHost->RefreshStoreWithCurrentConfig() != 0 ? mRefreshFailed : mRefreshOk) = true;
            mState = 7;
            break;
        case 7:
            if (mRefreshOk)
                Finish();
            else if (mRefreshFailed)
                mState = 8;
            break;
        case 8:
            mRefreshOk = mRefreshFailed = false;
            if (mHost->RefreshOfflineItems() != 0) {
                mRefreshFailed = true;
            } else {
                mHost->HideWaiting(11);
                mRefreshOk = true;
            }
            mState = 9;
            break;
        case 9:
            if (mRefreshOk)
                Finish();
            else if (mRefreshFailed)
                mState = kStateFailure;
            break;
        case 10:
            // Waits for the answer to the device report. Success downloads the configuration
            // again, and mRedownload makes Finish reload the catalogue; failure starts over
            // through the failure state.
            if (flags.deviceOk) {
                flags.deviceOk = false;
                mRedownload = true;
                mState = 3;
            } else if (flags.deviceFailed) {
                flags.deviceFailed = false;
                mState = kStateFailure;
            }
            break;
        case 11:
            // Not set when the connection was lost after an online start: then no offline
            // catalogue is installed and the start simply finishes.
            if (mOffline) {
                Json::Value store;
                const std::string text = mHost->OfflineStore(mLanguage);
                // Text that is an object but has no "prices" hands over {"items":null}.
                if (ParseOnlineJson(text, store, false) && store.isObject()) {
                    // The store manager reads {"items":<prices>}, unspaced.
                    mHost->SetOfflineItems("{\"items\":" + Compact(store["prices"]) + "}");
                } else {
                    mHost->Log("[online] the offline store of \"" + mLanguage +
                               "\" is no JSON object: no offline catalogue");
                }
            }
            Finish();
            break;
        // Not an end state: the pop-ups are hidden and the next Update begins again at state 0.
        case kStateFailure:
            mHost->HideStorePopups();
            mState = 0;
            break;
        case kStateRunning:
            Running(deltaMs);
            break;
        default:
            break;
    }
}

// Takes one of three ways, a reload after a device report before one for the store screen, which
// then keeps its mark for a later Finish. If the store was not requested, both marks are kept.
void COnlineBootstrap::Finish() {
    if (mHost->IsStoreRequested()) {
        mHost->HideStorePopups();
        if (mRedownload) {
            mHost->StartCatalogueLoad(1);
            mRedownload = false;
        } else if (mStoreScreen) {
            mStoreScreen = false;
            mHost->StartCatalogueLoad(1);
        } else {
            mHost->RequestStoreRefresh(1, 0, 1);
        }
    }
    mState = kStateRunning;
}

void COnlineBootstrap::Running(int32_t deltaMs) {
    // The boot leaves its launch record with the game; without it here
    // "launch" would never fire and the CRM's pop-up and gift actions
    // would find no handler.
    int64_t launchTime = 0;
    bool launchFirst = false;
    bool launchResumed = false;
    // The host is asked only while no record is pending, so a waiting record is not overwritten
    // from here.
    if (!mLaunchPending && mHost->TakeLaunchRecord(&launchTime, &launchFirst, &launchResumed))
        SetLaunchRecord(launchTime, launchFirst, launchResumed);
    if (mHost->HasTopState() && mHost->TopStateType() != 0) {
        // Remembered once seen: the CRM goes on being updated when the store later leaves state 7.
        if (mHost->StoreState() == 7)
            mCrmReady = true;
        if (mLaunchPending && mHost->IsCrmInitialised() && !mForced && mCrmReady &&
            !mHost->IsWelcomeScreenShown()) {
            // A launch that could not be announced within the window is dropped below, so "launch"
            // does not fire long after the fact.
            if (mHost->ServerTime() - mLaunchTime < kLaunchWindowSeconds) {
                mHost->TrackLaunch(mLaunchFirst, mLaunchResumed);
                mHost->SetWelcomeScreenPAU(1);
                Json::Value argument(Json::objectValue);
                argument["first_time"] = mLaunchFirst;
                argument["resumed"] = mLaunchResumed;
                // Any answer but 0 leaves the record pending, and the trigger is tried again on
                // later updates until the window closes.
                if (mHost->TriggerCrm("launch", argument, false) == 0) {
                    if (mLaunchFirst) {
                        for (int32_t type : {6, 7, 11, 12})
                            mHost->AddCrmActionHandler(type, &COnlineBootstrap::CrmActionEntry,
                                                       this);
                    }
                    mLaunchPending = false;
                }
            } else {
                mLaunchPending = false;
            }
        }
        if (mCrmReady)
            mHost->UpdateCrm(deltaMs);
    }

    // Everything below is the device report, which needs an online start and a working client; the
    // CRM part above runs without them.
    if (mOffline || !mHost->IsClientInitialised())
        return;
    const int64_t now = mHost->NowSeconds();
    // mForced skips the waiting time. It is cleared only when a report is really sent.
    if (now - mLastRefresh < kDeviceInfoSeconds && !mForced)
        return;
    // Nobody has asked for the store, so no report is sent; the interval just starts anew.
    if (!mHost->IsStoreRequested()) {
        mLastRefresh = now;
        return;
    }
    mForced = false;
    const IOnlineBootstrapHost::DeviceInfo info = mHost->GetDeviceInfo();
    std::map<std::string, std::string> params;
    // Empty texts are sent as "N/A". The country is lowered first, so "US" becomes "us" while the
    // placeholder keeps its capitals.
    params["model"] = OrNotAvailable(info.model);
    params["carrier"] = OrNotAvailable(info.carrier);
    params["country"] = OrNotAvailable(Lower(info.country));
    params["language"] = mLanguage;
    params["firmware"] = info.firmware;
    params["width"] = std::to_string(info.width);
    params["height"] = std::to_string(info.height);
    // Both flags are cleared before sending, so state 10 sees only the answer to this report.
    mFlags->deviceOk = false;
    mFlags->deviceFailed = false;
    mHost->SendDeviceInfo(params, OnDeviceInfoSent());
    mState = 10;
    const int32_t top = mHost->TopStateType();
    if (mHost->HasTopState() && (top == 10 || top == 7 || top == 6))
        mHost->ShowWaiting(2);
}

// --- CRM actions ---

void COnlineBootstrap::CrmActionEntry(int32_t, const Json::Value& action, void* userData) {
    if (userData != nullptr)
        static_cast<COnlineBootstrap*>(userData)->HandleCrmAction(action);
}

// Answers 1 for every type, whether or not anything was done.
int32_t COnlineBootstrap::HandleCrmAction(const Json::Value& action) {
    const int32_t type = JsonMemberInt(action, "crm_action_type");
    switch (type) {
        case 6:
            if (mHost->StoryChapter() > 0 && mHost->IsInternetReachable())
                mHost->LaunchCrmPopup(action);
            break;
        case 7: {
            // A quantity that is missing or no whole number becomes 0, which Gift refuses.
            const Json::Value& quantity = JsonMember(action, "quantity");
            Gift(JsonMemberString(action, "item"), quantity.isInt64() ? quantity.asInt64() : 0,
                 JsonMemberString(action, "pending_id"));
            break;
        }
        case 11: {
            const std::string url = JsonMemberString(action, "url");
            if (mHost->IsInternetReachable() && IsWebLink(url))
                mHost->OpenUrlInBrowser(url);
            break;
        }
        // Type 12 is registered at launch like the others but ends here without effect.
        default:
            break;
    }
    return 1;
}

// Credits a gift by one of three ways: coins straight into the save, store products through the
// server facade or the store, and other items into "_go". Each way records the pending id together
// with the credit. The upper limit checked first makes the later casts to int32_t lossless.
void COnlineBootstrap::Gift(const std::string& item, int64_t quantity,
                            const std::string& pendingId) {
    // A gift takes nothing away, and a count beyond what a save holds is no
    // gift either.
    if (quantity <= 0 || quantity > std::numeric_limits<int32_t>::max() || item.empty())
        return;
    // Asked before choosing a way, so a repeated id is stopped for every kind of gift.
    if (IsGiftCredited(mHost->KeySection(), pendingId)) {
        mHost->Log("[online] CRM gift \"" + pendingId + "\" was credited before: not again");
        return;
    }
    if (item == "coins") {
        Json::Value document = mHost->KeySection();
        if (!document.isObject())
            document = Json::Value(Json::objectValue);
        RememberGift(document, pendingId);
        // A reference into `document`: what is written through it is saved by StoreKeySection
        // along with the remembered id.
        Json::Value& inventory = document["_inventory"];
        if (!inventory.isObject())
            inventory = Json::Value(Json::objectValue);
        // A negative saved count is taken as 0. If kCashLimit were 1000, 990 coins and a gift of
        // 25 would give coins = 1000 and lost = 1015 - 1000 = 15.
        const int64_t before = std::max<int64_t>(SavedCount(inventory["coins"]), 0);
        const int64_t coins = std::min<int64_t>(before + quantity, kCashLimit);
        inventory["coins"] = static_cast<Json::Int64>(coins);
        mHost->StoreKeySection(document);
        mHost->ResetUploadCooldown();
        // A full wallet takes less than the gift: said, never cut silently.
        const int64_t lost = before + quantity - std::max(coins, before);
        // A wallet already above the limit counts with its old value in `lost`, so the number
        // reported never exceeds the gift.
        if (lost > 0) {
            mHost->Log("[online] the wallet is full: " + std::to_string(lost) +
                       " coins of CRM gift \"" + pendingId + "\" were not added");
            CoinsTrimmedNotice(lost);
        } else {
            GiftNotice(quantity,
                       mHost->Text("SHOP", quantity == 1 ? "Shop_IAP_Coin" : "Shop_IAP_Coins"));
        }
        return;
    }
    // 1 goes through the server facade, 0 through the store and a negative kind to the gift items;
    // any other kind grants nothing.
    const int32_t kind = mHost->ProductKind(item);
    // A store product's grant and the gift's id are one write: a crash
    // leaves the gift either credited and known or neither.
    const auto remember = [pendingId](Json::Value& document) { RememberGift(document, pendingId); };
    if (kind == 1) {
        COnlineFacade* facade = COnlineFacade::GetInstance();
        // Leaving here or at the next check records no id, so the same gift can still be credited
        // when it is announced again.
        if (facade == nullptr) {
            mHost->Log("[online] no server facade for the gift of " + item);
            return;
        }
        const std::string goods = mHost->ProductGoodsName(item);
        if (goods.empty()) {
            mHost->Log("[online] the gift of " + item + " names no goods: nothing granted");
            return;
        }
        // The reply captures the host instead of `this`, so it does not need the bootstrap any
        // more, but the host has to outlive the request.
        IOnlineBootstrapHost* host = mHost;
        const int32_t count = static_cast<int32_t>(quantity);
        facade->BuyGoods(
            {{goods, count}}, 0,
            [host, item, count](int32_t result, const Json::Value& reply, void*) {
                host->OnGiftGranted(item, count, result, reply);
            },
            nullptr, remember);
        return;
    }
    if (kind == 0) {
        if (!mHost->GrantProduct(item, static_cast<int32_t>(quantity), remember))
            mHost->Log("[online] the store cannot grant the gift of " + item);
        return;
    }
    if (kind >= 0)
        return;
    int32_t id = 0;
    std::string titleKey;
    // An item nobody knows is ignored without recording its id.
    if (!mHost->FindGiftItem(item, id, titleKey))
        return;
    Json::Value document = mHost->KeySection();
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    RememberGift(document, pendingId);
    Json::Value& owned = document["_go"];
    if (!owned.isObject())
        owned = Json::Value(Json::objectValue);
    // Owned items are kept under the decimal text of their id: id 12 with 3 owned and a gift of 2
    // stores "12": 5. The sum stops at the int32_t maximum.
    const std::string key = std::to_string(id);
    owned[key] = static_cast<Json::Int64>(
        std::min<int64_t>(SavedCount(owned[key]) + quantity, std::numeric_limits<int32_t>::max()));
    mHost->StoreKeySection(document);
    GiftNotice(quantity, mHost->Text("SHOP", titleKey));
}

// Shows nothing without a screen or while another confirmation is open; the log line written by
// Gift remains.
void COnlineBootstrap::CoinsTrimmedNotice(int64_t lost) {
    if (!mHost->HasTopState() || mHost->IsConfirmShowing())
        return;
    // The text's one string argument; the text is never used as a format.
    std::string text = mHost->Text("UI", "UI_pop_coins_trimmed");
    const size_t slot = text.find("%s");
    if (slot != std::string::npos)
        text.replace(slot, 2, std::to_string(lost));
    else
        text += " " + std::to_string(lost);
    mHost->ShowConfirm(text);
}

void COnlineBootstrap::GiftNotice(int64_t quantity, const std::string& name) {
    if (!mHost->HasTopState() || mHost->IsConfirmShowing())
        return;
    // The spaces belong to the argument: quantity 3 and name "Gem" fill the slot with " 3 Gem ".
    const std::string argument = " " + std::to_string(quantity) + " " + name + " ";
    // The text's one string argument; the text is never used as a format.
    std::string text = mHost->Text("UI", "UI_MailBox_Gift_Tips");
    const size_t slot = text.find("%s");
    // Only the first slot is filled. Without one the text is shown as it is, with no number added.
    if (slot != std::string::npos)
        text.replace(slot, 2, argument);
    mHost->ShowConfirm(text);
}
