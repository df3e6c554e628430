/*
 * Provides tolerant JSON reads, parses UTC end dates, and covers the manager's start-up, teardown
 * and opening of the store. The constructor publishes the instance, finds or creates the store,
 * installs the promoted-purchase gate and then initialises the store. LoadCatalogueFiles reads the
 * data files once and builds reverse lookups from them. OpenStore and ReopenStore do no loading
 * themselves: they choose the next m_State or show a waiting indicator.
 */
#include "iap_manager.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "shop_categories.h"

namespace shopjson {

// The result refers either into `value` or to one shared null, so `value` must outlive it; do not
// bind the result of a call on a temporary document.
const Json::Value& Member(const Json::Value& value, const std::string& name) {
    static const Json::Value kNull;
    if (!value.isObject())
        return kNull;
    // find, unlike a non-const operator[], adds no member when the name is absent.
    const Json::Value* found = value.find(name.data(), name.data() + name.size());
    return found != nullptr ? *found : kNull;
}

int32_t ToInt(const Json::Value& value) {
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    if (value.isInt())
        return value.asInt();
    // Integers that get here failed isInt, so they lie outside the 32-bit range: 3000000000 reads
    // as 0 instead of making asInt throw.
    if (value.isUInt() || value.isInt64() || value.isUInt64())
        return 0;
    if (value.isDouble()) {
        const double number = value.asDouble();
        // Outside the 32-bit range the library would refuse the conversion.
        if (!(number > -2147483649.0 && number < 2147483648.0))
            return 0;
        // The cast cuts towards zero, so 2.9 gives 2 and 2147483647.5 still fits as 2147483647.
        // NaN fails both comparisons and has already returned 0.
        return static_cast<int32_t>(number);
    }
    return 0;
}

std::string ToText(const Json::Value& value) {
    if (value.isString())
        return value.asString();
    // Only scalars may reach asString, which throws for arrays and objects; a bool gives "true" or
    // "false".
    if (value.isBool() || value.isNumeric())
        return value.asString();
    return std::string();
}

Json::Value Parse(const std::string& text) {
    // Stays null for text nested too deeply. Malformed text may leave it null or partly filled,
    // because the reader's verdict is not passed on; read the result through Member, ToInt and
    // ToText.
    Json::Value value;
    // The reader would throw past its own depth limit; text nested deeper
    // than any data file needs is refused before it runs.
    if (kqwebtools::JsonNestingDepth(text.data(), text.size(), kqwebtools::kMaxJsonDepth) >
        kqwebtools::kMaxJsonDepth)
        return value;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace shopjson

bool ParseEndDate(const std::string& text, int64_t& seconds) {
    // The text is UTC ("...Z"); fields it does not give keep the current
    // UTC values, and the conversion is timegm so no local zone or daylight
    // saving change can shift it.
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // sscanf stops at the first field that does not match, so the count tells which leading fields
    // are valid. With only year, month and day it returns 3 and the time of day stays the current
    // one.
    const int read = std::sscanf(text.c_str(), "%04d-%02d-%02d %02d:%02d:%02dZ", &year, &month,
                                 &day, &hour, &minute, &second);
    // Empty text gives EOF, which is negative, and text without a leading number gives 0;
    // `seconds` is left untouched in both cases.
    if (read <= 0)
        return false;
    // tm counts years from 1900 and months from 0: year 2030 is stored as 130 and March as 2.
    if (read >= 1)
        fields.tm_year = year - 1900;
    if (read >= 2)
        fields.tm_mon = month - 1;
    if (read >= 3)
        fields.tm_mday = day;
    if (read >= 4)
        fields.tm_hour = hour;
    if (read >= 5)
        fields.tm_min = minute;
    if (read >= 6)
        fields.tm_sec = second;
    fields.tm_isdst = 0;
    // timegm normalises fields beyond their range instead of failing, so 32 January becomes 1
    // February.
    seconds = static_cast<int64_t>(timegm(&fields));
    return true;
}

namespace {

// Not an owning pointer; null before a manager is constructed and after the published one is
// destroyed.
CIAPManager* gManager = nullptr;

// Inverts a name -> item document: item (as text) -> name, the name that
// sorts last winning; an array gives its indexes.
Json::Value Invert(const Json::Value& document) {
    // {"k1":"a","k2":"a"} becomes {"a":"k2"}, and ["a","b"] becomes {"a":0,"b":1}. Any other kind
    // of document leaves the result null.
    Json::Value inverse;
    if (document.isObject()) {
        for (const std::string& name : document.getMemberNames())
            inverse[shopjson::ToText(document[name])] = Json::Value(name);
    } else if (document.isArray()) {
        for (Json::ArrayIndex i = 0; i < document.size(); ++i)
            inverse[shopjson::ToText(document[i])] = Json::Value(static_cast<Json::Int>(i));
    }
    return inverse;
}

}  // namespace

CIAPManager* CIAPManager::GetInstance() {
    return gManager;
}

CIAPManager::CIAPManager(IShopHost& host) : m_Host(host) {
    // Set before the first host or store call, so GetInstance already answers while the rest of
    // the constructor runs.
    gManager = this;
    // Start-up bookkeeping: a healthy start does not print it.
    m_Host.Detail("[ZTR] CIAPManager::CIAPManager()");
    m_Store = iap::Store::GetInstance();
    if (!m_Store)
        m_Store = iap::Store::CreateSingleInstance(std::weak_ptr<void>());
    if (m_Store) {
        // Asked by the billing layer, which outlives no manager's answers:
        // a gate left after the manager ends lets the offer wait.
        m_Store->SetPromotedPurchaseGate([alive = m_Alive](const std::string& contentId) {
            // The callback shares ownership of the cell, not of the manager. The cell can
            // therefore be read after the manager is destroyed, where a captured `this` would
            // dangle.
            CIAPManager* self = *alive;
            return self != nullptr ? self->ScreenPromotedPurchase(contentId)
                                   : iap::Store::kPromotedWait;
        });
    }
    // Runs after the gate is installed, so the gate is in place before this manager initialises
    // the store.
    SetupStore();
}

// The shared cell is emptied first, so a callback that arrives during the rest of the teardown,
// Terminate included, finds no manager.
CIAPManager::~CIAPManager() {
    *m_Alive = nullptr;
    DropTokenRequest();
    if (m_Store)
        m_Store->Terminate();
    m_RefreshedItems.clear();
    m_ShopItems.clear();
    m_ListedItems.clear();
    // A manager constructed later may have replaced the pointer; its publication must survive this
    // one's end.
    if (gManager == this)
        gManager = nullptr;
}

std::string CIAPManager::BuildCreationSettings() {
    kqwebtools::JsonWriter writer;
    writer.WriteMember("QVX_shortcode", std::string(m_Host.IsTablet() ? "QR2I" : "QRD2"));
    writer.WriteMember("default_ruleset", std::string("ios_ios"));
    writer.WriteMember("product_id", std::string("4410"));
    writer.WriteMember("bundle_id", m_Host.GetBundleId());
    writer.WriteMember("client_id", m_Host.GetClientId());
    writer.WriteMember("federation_dc", m_Host.GetSelectedDataCenter());
    writer.WriteMember("app_version", std::string("1.3.1e"));
    writer.WriteMember("access_token", std::string());
    writer.WriteMember("save_path", m_Host.GetDocumentsPath() + "/");
    return writer.ToString();
}

void CIAPManager::SetupStore() {
    if (!m_Store)
        return;
    kqwebtools::JsonWriter writer;
    writer.Parse(BuildCreationSettings());
    // OpenStore and ReopenStore come through here repeatedly, but an initialised store keeps its
    // first settings; a data centre selected later does not reach it this way.
    if (!m_Store->IsInitialized())
        m_Store->Initialize(writer);
}

void CIAPManager::LoadCatalogueFiles() {
    if (m_CatalogueFilesLoaded)
        return;
    m_Host.ReadFile("IapLocalData.json", m_LocalCatalogueText);
    m_Host.ReadFile("IapProfileMap.json", m_ProfileMapText);
    m_Host.ReadFile("ServerIndexMap.json", m_ServerIndexMapText);
    m_Host.ReadFile("ShopItemPriority.json", m_ItemPriorityText);
    m_ServerIndexMap = shopjson::Parse(m_ServerIndexMapText);
    m_ProfileMap = shopjson::Parse(m_ProfileMapText);
    m_ItemPriority = shopjson::Parse(m_ItemPriorityText);
    // The inverses need the parsed maps, so they come after the parsing. They answer which key
    // stands for an item, the opposite direction to the files.
    m_ItemToGoodsKey = Invert(m_ServerIndexMap);
    m_ItemToInventoryKey = Invert(m_ProfileMap);
    m_CatalogueFilesLoaded = true;
}

bool CIAPManager::IsStoreScreen() const {
    const int32_t type = CurrentScreen();
    return type == 10 || type == 7 || type == 6;
}

void CIAPManager::ShowWaitingOnStoreScreen(int32_t reason) {
    if (IsStoreScreen())
        m_Host.ShowWaiting(reason);
}

void CIAPManager::OpenStore(bool active, bool skip, bool restart) {
    if (skip)
        return;
    // Offline needs both local login mode and no connection; it selects state 3 instead of 1.
    const bool offline = m_Host.IsStoreLoginLocalMode() && !m_Host.IsInternetReachable();
    // A restart bypasses the item count and login checks below and replaces m_Running even when
    // `active` is false.
    if (restart) {
        m_State = offline ? 3 : 1;
        m_Running = active;
        return;
    }
    if (GetCategoryItemCount(0) > 0) {
        NotifyStoreScreens();
        return;
    }
    const int32_t login = m_Host.GetStoreLoginState();
    // With login state 0 this only records the running flag and start time; the next check then
    // returns because 0 is not 5, leaving m_State at 0.
    if (m_State == 0 && login == 0) {
        m_Running = active;
        m_RefreshStartMs = m_Host.GetGameMilliseconds();
    }
    if (m_State == 2 || m_State == 4 || login != 5) {
        ShowWaitingOnStoreScreen(3);
        return;
    }
    ShowWaitingOnStoreScreen(3);
    SetupStore();
    m_State = offline ? 3 : 1;
}

void CIAPManager::ReopenStore(int32_t ignored) {
    (void)ignored;
    // Unlike OpenStore, this looks at tab 4 rather than category 0, and leaves m_Running and the
    // refresh start time alone.
    if (CountTabItems(4) > 0) {
        NotifyStoreScreens();
        return;
    }
    if (m_State == 2 || m_State == 4 || m_Host.GetStoreLoginState() != 5) {
        ShowWaitingOnStoreScreen(3);
        return;
    }
    ShowWaitingOnStoreScreen(3);
    SetupStore();
    const bool offline = m_Host.IsStoreLoginLocalMode() && !m_Host.IsInternetReachable();
    m_State = offline ? 3 : 1;
}

void CIAPManager::SetEntryPoint(int32_t entryPoint) {
    // Setting the same place twice must not overwrite the previous one: after 3, 5, 5 the previous
    // entry point is still 3.
    if (entryPoint == m_EntryPoint)
        return;
    m_PrevEntryPoint = m_EntryPoint;
    m_EntryPoint = entryPoint;
}

void CIAPManager::AddShopItem(const std::string& name, const ShopItem& item) {
    // An existing item is overwritten in place rather than reallocated, so bare ShopItem pointers
    // to it stay valid.
    std::unique_ptr<ShopItem>& slot = m_ShopItems[name];
    if (slot)
        *slot = item;
    else
        slot = std::make_unique<ShopItem>(item);
}
