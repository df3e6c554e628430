/*
 * Creates the library's single instance, decides whether a pop-up may be shown, and turns its
 * action and config into a page query, a screen rect and a call to the view. ShowPopUpFromAction
 * makes the checks and DisplayPopup does the showing, recording the pop-up in displayState_ once
 * the view has accepted it; the view's later reports are answered from that record.
 * displayState_->mutex guards the record and the hooks, while gInstanceMutex guards the weak
 * pointer to the instance. Platform, store and online client are weak references locked at each
 * use, so the code using them must handle one that is gone.
 */
#include "PopUpsLib/PopUpsLib.h"

#include <json/value.h>
#include <json/writer.h>
#include <kqwebtools/json.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "PopUpsLib/PopUpsLog.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/internal/AssetPackage.h"
#include "platform/assertion_handler.h"

namespace popups {
namespace {

constexpr const char* kLibFile = "PopUpsLib/src/PopUpsLib/PopUpsLib";
constexpr const char* kPageName = "index.html";
// Sent to the page in two places: as the whole "item" value when a single entry has no text, and
// as the value of one entry inside the "items" array.
constexpr const char* kNotFound = "notfound";

std::mutex gInstanceMutex;
// Weak, so this global never keeps the library alive; once the last owner lets go, a new instance
// may be created.
std::weak_ptr<::PopUpsLib> gInstance;

// A creation in a wrong state is a bug of the game's start-up.
[[noreturn]] void CreationAssertFailed(const char* condition) {
    platform::ReportAssertion("CreateSingleInstance", kLibFile, __LINE__, condition);
    std::abort();
}

// Gives a relative path with forward slashes and a closing slash, so that an asset id can be
// appended directly. For example "\data\pop" becomes "/data/pop", then "/data/pop/", then
// "data/pop/". An empty name takes the default directory, and a lone "/" ends up empty, which
// makes the documents path itself the work directory.
std::string NormaliseSubDirectory(const std::string& given) {
    std::string sub = given.empty() ? std::string(kDefaultSubDirectory) : given;
    for (char& c : sub) {
        if (c == '\\')
            c = '/';
    }
    if (sub.empty() || sub.back() != '/')
        sub += '/';
    if (sub.front() == '/')
        sub.erase(0, 1);
    return sub;
}

}  // namespace

std::string PercentEncodeQueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The shift and the mask below need an unsigned value: as a negative char, a byte of 0x80
        // or more would index before kHex. Byte 0xE9 gives 14 and 9, so "%E9"; a blank gives
        // "%20".
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Pairs ids and texts by index and ignores the surplus of the longer list. A text that does not
// parse gives {"<entry id>":"notfound"}; one that parses but lacks a usable "_id" or
// "billing_methods" is left out, so the array can be shorter than the id list. A usable one gives
// {"<_id>":{"billing_methods":[...]}}, and its other fields are not passed on.
std::string BuildDynamicItemsJson(const std::vector<std::string>& entryIds,
                                  const std::vector<std::string>& itemTexts) {
    Json::Value items(Json::arrayValue);
    for (size_t i = 0; i < entryIds.size() && i < itemTexts.size(); ++i) {
        Json::Value item;
        const std::string& text = itemTexts[i];
        if (!ParseJsonText(text, item)) {
            Json::Value missing(Json::objectValue);
            missing[entryIds[i]] = kNotFound;
            items.append(missing);
            continue;
        }
        // Must come before the lookups below, because find is meant for objects and a JSON text
        // may just as well be an array or a number.
        if (item.type() != Json::objectValue)
            continue;
        const std::string_view methodsName = "billing_methods";
        const std::string_view idName = "_id";
        // find returns null for an absent key, where operator[] on a non-const value would insert
        // one.
        const Json::Value* methods =
            item.find(methodsName.data(), methodsName.data() + methodsName.size());
        const Json::Value* id = item.find(idName.data(), idName.data() + idName.size());
        if (methods == nullptr || methods->type() != Json::arrayValue || id == nullptr ||
            id->type() != Json::stringValue)
            continue;
        Json::Value prices(Json::objectValue);
        prices["billing_methods"] = *methods;
        Json::Value entry(Json::objectValue);
        // The key is the item's own "_id", not the entry id that was asked for; only the not-found
        // case above uses the entry id.
        entry[id->asString()] = prices;
        items.append(entry);
    }
    Json::Value root(Json::objectValue);
    root["items"] = items;
    // Prices read as the store wrote them: 15 significant digits give 4.99
    // back for 4.99, where 17 would spell out its binary neighbour.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["precision"] = 15;
    builder["precisionType"] = "significant";
    builder["emitUTF8"] = false;
    return Json::writeString(builder, root);
}

}  // namespace popups

using namespace popups;

PopUpsLib::PopUpsLib(std::weak_ptr<platformbase::PlatformServices> platform,
                     std::weak_ptr<PopUpsStore> store, std::weak_ptr<Nimbra> onlineClient,
                     const std::string& subDirectory)
    : platform_(std::move(platform)),
      store_(std::move(store)),
      onlineClient_(std::move(onlineClient)),
      server_(std::make_unique<PopUpsServer>()),
      displayState_(std::make_unique<PopupDisplayState>()) {
    std::shared_ptr<platformbase::PlatformServices> services = platform_.lock();
    // Without a file system the documents path stays empty and no directory is created, but the
    // object is still built.
    platformbase::PlatformFileSystem* files = services ? services->GetFileSystem() : nullptr;
    const std::string documents = files ? files->GetDocumentsPath() : std::string();
    subDirectory_ = NormaliseSubDirectory(subDirectory);
    if (files) {
        std::vector<platformbase::PlatformString> pieces;
        files->Tokenize(subDirectory_, pieces, "/\\");
        files->CreateDirectories(documents, pieces);
    }
    // Joined without a separator, so the documents path has to bring its own closing slash. The
    // result ends in "/" unless both parts are empty, and ShowPopUpFromAction relies on that when
    // it appends the asset id.
    workDirectory_ = documents + subDirectory_;
    POPUPS_LOG(1, kLibFile,
               OnlineLibsUtils::Format("CreatePopUps with sub directory {0}", subDirectory_));
}

// Both calls run in the body, while the members still live; displayState_ is declared after
// server_ and is destroyed before it, so the server has to be stopped here. The weak gInstance can
// no longer be locked at this point, so a view report that arrives now finds no library and is
// dropped.
PopUpsLib::~PopUpsLib() {
    PopUpsView_Release();
    server_->Stop();
}

// Holds gInstanceMutex for the whole creation, so two threads cannot both find the slot free. The
// mutex is not recursive: nothing called from the constructor or from Initialize on this thread
// may call GetInstance. A second live instance or an expired reference aborts the process.
std::shared_ptr<PopUpsLib> PopUpsLib::CreateSingleInstance(
    std::weak_ptr<platformbase::PlatformServices> platform, std::weak_ptr<PopUpsStore> store,
    std::weak_ptr<Nimbra> onlineClient, const std::string& subDirectory) {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance.expired())
        CreationAssertFailed("s_instance.expired()");
    if (platform.expired() || onlineClient.expired() || store.expired())
        CreationAssertFailed("false");
    std::shared_ptr<PopUpsLib> library(new PopUpsLib(std::move(platform), std::move(store),
                                                     std::move(onlineClient), subDirectory));
    // Has to follow the construction, since the server is given the shared pointer to its host,
    // which does not exist inside the constructor. gInstance is set last, so GetInstance never
    // hands out a library whose server is not initialised.
    library->server_->Initialize(library, library->onlineClient_, library->platform_);
    gInstance = library;
    return library;
}

std::shared_ptr<PopUpsLib> PopUpsLib::GetInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    return gInstance.lock();
}

// False means either that no library lives or that the server did not take the download; the log
// tells the two apart.
bool PopUpsLib::DownloadPopUpsAsset(const std::string& assetId) {
    std::shared_ptr<PopUpsLib> library = GetInstance();
    if (!library) {
        POPUPS_LOG(1, kLibFile, "CreatePopUps() not called");
        return false;
    }
    const bool queued = library->server_->DownloadAsset(assetId);
    POPUPS_LOG(
        1, kLibFile,
        OnlineLibsUtils::Format("DownloadPopUpsAsset called for asset {0} - download starting {1}",
                                assetId, queued ? "TRUE" : "FALSE"));
    return queued;
}

// Returns 0 when the pop-up is shown, -1 when the request is refused, 2 when the asset is missing
// and its download was accepted, 3 when that download was not accepted, and otherwise the fail
// code of the view. After a 2 nothing is shown later by itself: the caller has to ask again.
int32_t PopUpsLib::ShowPopUpFromAction(const std::string& assetId, const std::string& actionJson) {
    PopupAction action;
    const ActionParse parsed = ParsePopupAction(actionJson, action);
    if (parsed == ActionParse::kNotJson)
        return -1;
    if (IsShowing()) {
        POPUPS_LOG(
            1, kLibFile,
            OnlineLibsUtils::Format("ShowPopUpsView called for asset {0} - already showing {1}",
                                    assetId, GetShowingAssetId()));
        return -1;
    }
    // The id becomes a folder of the work directory: only plain names.
    if (!IsPlainAssetId(assetId))
        return -1;
    const std::string folder = workDirectory_ + assetId;
    const std::string page = folder + "/" + kPageName;
    std::error_code error;
    // The error_code overload reports a failed file check as false instead of throwing, so an
    // unreadable page is treated like a missing one and leads to the download below.
    if (std::filesystem::is_regular_file(page, error)) {
        // Parameters with a required key missing or mistyped refuse the show.
        if (parsed == ActionParse::kMalformed)
            return -1;
        // Stored with the action, because the install report built later takes its asset id from
        // there.
        action.asset_id = assetId;
        return DisplayPopup(assetId, action, page, folder, ReadPopupConfig(folder));
    }
    // A malformed action gets this far too, so its asset can be fetched although the show itself
    // would be refused.
    if (server_->DownloadAsset(assetId)) {
        POPUPS_LOG(1, kLibFile,
                   OnlineLibsUtils::Format(
                       "ShowPopUpsView called for asset {0} - asset is currently being downloaded",
                       assetId));
        return 2;
    }
    POPUPS_LOG(3, kLibFile,
               OnlineLibsUtils::Format(
                   "ShowPopUpsView called for asset {0} - asset has failed to download", assetId));
    return 3;
}

int32_t PopUpsLib::DisplayPopup(const std::string& assetId, const PopupAction& action,
                                const std::string& page, const std::string& folder,
                                const PopupConfig& config) {
    (void)folder;
    if (config.is_dynamic) {
        std::shared_ptr<PopUpsStore> store = store_.lock();
        if (!store) {
            POPUPS_LOG(3, kLibFile, "store instanced expired");
            return -1;
        }
        std::string catalogue;
        // Serves purely as a readiness test: the catalogue text is not used, and any result but 0
        // refuses the show before the view is touched. The prices come later, from
        // GetItemJsonByEntryId.
        if (store->GetStoreData(catalogue) != 0) {
            POPUPS_LOG(1, kLibFile, "[PopUps] IAP Store not ready");
            return -1;
        }
    }
    UpdateResolution();
    // The device may report its size for the other orientation: 1080*1920 with landscape_ set
    // becomes 1920*1080. UpdateResolution overwrites both values at each show, so the swap has to
    // be repeated here, and before the rect is chosen from them.
    if (landscape_ ? screenWidth_ < screenHeight_ : screenWidth_ > screenHeight_)
        std::swap(screenWidth_, screenHeight_);
    const std::string query = BuildPopupUrlParameters(action, config);
    const PopupRect rect = SelectPopupRect(config, screenWidth_, screenHeight_, defaultLayout_,
                                           animatedDefaultLayout_);
    // Comes before the conversion to unsigned, so a rect that does not fit is refused and never
    // reaches the view.
    if (!IsRectOnScreen(rect, screenWidth_, screenHeight_))
        return -1;
    PopUpsView_SetScreenLayout(RectValueToUnsigned(rect.x), RectValueToUnsigned(rect.y),
                               RectValueToUnsigned(rect.width), RectValueToUnsigned(rect.height));
    const int32_t code = PopUpsView_Show(page.c_str(), query.c_str());
    if (code != 0) {
        POPUPS_LOG(1, kLibFile,
                   OnlineLibsUtils::Format("ShowPopUpsView called for asset {0} - fail code {1}",
                                           assetId, code));
        return code;
    }
    POPUPS_LOG(1, kLibFile,
               OnlineLibsUtils::Format("ShowPopUpsView called for asset {0} - success", assetId));
    PopupDisplayState::AnimatedHook onDisplay;
    {
        // Reached only when the view returned 0, so a failed show leaves the previous record as it
        // was.
        std::lock_guard<std::mutex> lock(displayState_->mutex);
        displayState_->action = action;
        displayState_->assetId = assetId;
        displayState_->config = config;
        onDisplay = displayState_->onDisplay;
    }
    // After the lock: the hook may ask what is showing.
    if (onDisplay)
        onDisplay(config.animated);
    return code;
}

// When the platform or its device description is missing, the sizes of the last call stay in
// place; before any successful call they are 0.
void PopUpsLib::UpdateResolution() {
    if (std::shared_ptr<platformbase::PlatformServices> services = platform_.lock()) {
        if (platformbase::PlatformDeviceDescription* device = services->GetDeviceDescription()) {
            const platformbase::ScreenSize size = device->GetResolution();
            screenWidth_ = size.width;
            screenHeight_ = size.height;
        }
    }
    POPUPS_LOG(
        1, kLibFile,
        OnlineLibsUtils::Format("PopUps Resolution is {0}*{1}", screenWidth_, screenHeight_));
}

// With dls "a b" and campaign "c1" the result is "dls=a%20b&campaign=c1", followed by the "&item="
// part for a dynamic pop-up. An action without a campaign adds no such parameter.
std::string PopUpsLib::BuildPopupUrlParameters(const PopupAction& action,
                                               const PopupConfig& config) {
    // Both values come from outside (settings, the CRM server): encoded so
    // that neither can add parameters of its own to the page's query.
    std::string query = "dls=" + PercentEncodeQueryValue(dls_);
    if (!action.campaign_id.empty()) {
        query += "&campaign=" + PercentEncodeQueryValue(action.campaign_id);
        // Remembered beyond this query, because OnAssetTracking puts it into the survey data.
        campaign_ = action.campaign_id;
    }
    query += BuildDynamicPopupUrlParameters(config);
    return query;
}

// The result starts with "&" and is meant to follow the "dls" parameter. It is empty for a pop-up
// that is not dynamic and when the store is gone.
std::string PopUpsLib::BuildDynamicPopupUrlParameters(const PopupConfig& config) {
    if (!config.is_dynamic)
        return std::string();
    std::shared_ptr<PopUpsStore> store = store_.lock();
    if (!store) {
        POPUPS_LOG(3, kLibFile, "store instanced expired");
        return std::string();
    }
    std::vector<std::string> items;
    items.reserve(config.entry_ids.size());
    for (const std::string& id : config.entry_ids)
        items.push_back(store->GetItemJsonByEntryId(id));
    // A single entry sends the store's text as it stands, without the "items" wrapper, so the page
    // receives two different shapes. With no entry ids at all the value is {"items":[]}.
    const std::string value = config.entry_ids.size() == 1
                                  ? items.front()
                                  : BuildDynamicItemsJson(config.entry_ids, items);
    // Only the single-entry case can be empty, since BuildDynamicItemsJson returns at least an
    // object with an "items" key.
    if (value.empty())
        return std::string("&item=") + kNotFound;
    return "&item=" + PercentEncodeQueryValue(value);
}

std::string PopUpsLib::GetClientID() {
    std::shared_ptr<Nimbra> client = onlineClient_.lock();
    if (!client) {
        POPUPS_LOG(3, kLibFile, "Nimbra instance expired");
        return std::string();
    }
    return client->GetClientId();
}

// Do not call this, or the two queries below, while holding displayState_->mutex; the hooks are
// run outside that lock for the same reason.
bool PopUpsLib::IsShowing() {
    return displayState_->IsShowing();
}

std::string PopUpsLib::GetShowingAssetId() {
    return displayState_->GetShowingAssetId();
}

bool PopUpsLib::IsShowingAsset(const std::string& id) {
    return displayState_->IsShowingAsset(id);
}

void PopUpsLib::SetAllowGoto(bool allow) {
    std::lock_guard<std::mutex> lock(displayState_->mutex);
    displayState_->allowGoto = allow;
}

void PopUpsLib::SetTrackingHook(PopupDisplayState::TrackingHook hook) {
    std::lock_guard<std::mutex> lock(displayState_->mutex);
    displayState_->onTracking = std::move(hook);
}

// Replaces all three hooks together, so an empty function switches that hook off. A hook already
// copied out for a call still runs once more.
void PopUpsLib::SetDisplayHooks(PopupDisplayState::AnimatedHook onDisplay,
                                PopupDisplayState::AnimatedHook onShown,
                                PopupDisplayState::AnimatedHook onClosed) {
    std::lock_guard<std::mutex> lock(displayState_->mutex);
    displayState_->onDisplay = std::move(onDisplay);
    displayState_->onShown = std::move(onShown);
    displayState_->onClosed = std::move(onClosed);
}

// Only stores the colour. OnViewState passes it to the view when a page that is not animated has
// loaded, so a change made while a pop-up is up takes effect with the next one.
void PopUpsLib::SetBackgroundColor(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
    std::lock_guard<std::mutex> lock(displayState_->mutex);
    displayState_->backgroundAlpha = alpha;
    displayState_->backgroundRed = red;
    displayState_->backgroundGreen = green;
    displayState_->backgroundBlue = blue;
}
