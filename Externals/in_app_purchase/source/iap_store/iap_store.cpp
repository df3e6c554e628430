/*
 * Creates and hands out the single live store, brings it up, resets it and feeds it what the
 * online client delivers. Initialize builds a controller, registers services and the built-in rule
 * set with it, and then starts it with the settings text; Reset shuts the controller down and puts
 * the running state back. StartRule sends rules to that controller and files a callback under each
 * command id. Configurations and API-root URLs wait in the inbox until DrainInbox acts on them.
 */
#include "iap_store/iap_store.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "Nimbra/GlobalDeviceIdManager.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraServices.h"
#include "OnlineLibsUtils/String/String.h"
#include "controller/iap_controller.h"
#include "controller/iap_ruleset.h"
#include "iap_store/iap_builtin_rulesets.h"
#include "iap_store/iap_store_inbox.h"
#include "internal/Console.h"
#include "kqf/assert.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "kqwebtools/scrambled_data.h"
#include "object/crm/iap_promotion_crm.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "service/assets/crm/iap_assets_crm_service.h"
#include "service/common/iap_security.h"
#include "service/federation/iap_federation_crm_service.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"
#include "utils/Utils.h"

namespace iap {

namespace {

// The weak reference is read by the client's workers (the configuration
// callback) as well as by the game's thread.
std::mutex& InstanceLock() {
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe, so the lock works even for a caller that runs during static initialisation.
    static std::mutex lock;
    return lock;
}
// The reference does not keep the store alive: once the last owner lets go it expires, and
// CreateSingleInstance can make a store again. Hold InstanceLock around every use.
std::weak_ptr<Store>& Instance() {
    static std::weak_ptr<Store> instance;
    return instance;
}

// The hook and the rule-set text below belong to the program and not to a store. They survive
// Reset and the store's destruction and stay in force until they are set again.
Store::ServiceFactoryHook& FactoryHook() {
    static Store::ServiceFactoryHook hook;
    return hook;
}
std::string& RuleSetOverride() {
    static std::string text;
    return text;
}

// The line is a parameter so that the log names the place of the call; __LINE__ used in here would
// name this helper each time.
void LogInfo(int32_t line, const std::string& message) {
    Console::Log(kLevelInfo, kModeText, "IAP", __FILE__, line, message);
}
void LogMajor(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

constexpr const char* kZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";

// Upper-case MD5 of the MAC text of adapter 0, or of 17 zero bytes.
std::string DeviceUuid() {
    std::string mac;
    // A MAC text such as AA:BB:CC:DD:EE:FF has 12 digits and 5 colons, so 17 characters. When the
    // address cannot be read or has another length the zeros stay, and devices in that state share
    // one digest.
    uint8_t bytes[17] = {};
    if (kqwebtools::GetMacAddress(0, mac) && mac.size() == sizeof bytes)
        std::memcpy(bytes, mac.data(), sizeof bytes);
    // An MD5 digest is 16 bytes, which makes 32 hexadecimal digits, plus one place for the
    // terminator.
    char digest[33] = {};
    kqwebtools::Md5(bytes, sizeof bytes, digest);
    std::string out(digest, 32);
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// Decodes the text anew on each call with the two seeds stored beside it. The first entry with the
// label wins.
std::string BuiltInRuleSetText(const std::string& label) {
    for (size_t i = 0; i < kBuiltInRuleSetCount; ++i) {
        if (label != kBuiltInRuleSets[i].label)
            continue;
        kqwebtools::ScrambledData data;
        data.Set(kBuiltInRuleSets[i].text, kBuiltInRuleSets[i].firstSeed,
                 kBuiltInRuleSets[i].secondSeed);
        return data.Decode();
    }
    return std::string();
}

Store::Store() : Store(std::weak_ptr<Nimbra>()) {}

Store::Store(std::weak_ptr<Nimbra> nimbra) : m_nimbra(std::move(nimbra)) {
    m_inbox = std::make_shared<Inbox>();
    // m_controller is still null from its member initialiser, so nothing is shut down here; the
    // call only sets the ids, counters and flags to their starting values.
    Reset();
    m_catalogue = std::make_unique<StoreItemCRMArray>();
    m_promotion = std::make_unique<PromotionCRM>();
    Console::CreateInstance();
}

Store::~Store() {
    // Inside a destructor this virtual call reaches Store's own version, not an override. It comes
    // first so that the controller shuts down while the console, the catalogue and the promotion
    // still exist.
    Terminate();
    Console::DestroyInstance();
    m_catalogue->Clear();
    m_catalogue.reset();
    m_promotion->Clear();
    m_promotion.reset();
}

std::shared_ptr<Store> Store::GetInstance() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    // lock() tests the reference and takes ownership in one step, so the store cannot vanish
    // between the check and the caller's use of it.
    return Instance().lock();
}

// The check and the assignment share one lock, so two threads cannot both create a store. The
// constructor runs under that lock too and must not call GetInstance, because std::mutex is not
// recursive. An expired client is logged but does not stop the creation.
std::shared_ptr<Store> Store::CreateSingleInstance(std::weak_ptr<Nimbra> nimbra) {
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (!Instance().expired())
        return nullptr;
    if (nimbra.expired())
        LogMajor(__LINE__, "!nimbraPtr.expired()");
    std::shared_ptr<Store> store(new Store(std::move(nimbra)));
    Instance() = store;
    return store;
}

// The argument only selects this overload; its value is ignored.
std::shared_ptr<Store> Store::CreateSingleInstance(std::weak_ptr<void> none) {
    (void)none;
    std::lock_guard<std::mutex> lock(InstanceLock());
    if (!Instance().expired())
        return nullptr;
    std::shared_ptr<Store> store(new Store());
    Instance() = store;
    return store;
}

// Unlike CreateSingleInstance, this replaces a live store without asking. A null store leaves
// GetInstance with nothing to return.
void Store::SetInstanceForTest(std::shared_ptr<Store> store) {
    std::lock_guard<std::mutex> lock(InstanceLock());
    Instance() = store;
}

void Store::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    // An empty reference counts as expired, so a new store can be created even while owners still
    // hold the old one.
    Instance().reset();
}

void Store::SetServiceFactoryHookForTest(ServiceFactoryHook hook) {
    FactoryHook() = std::move(hook);
}

void Store::SetBuiltInRuleSetForTest(const std::string& text) {
    RuleSetOverride() = text;
}

// The flag m_isInitialized is set only near the end, so a failure at an earlier step leaves the
// store uninitialised and the call can be repeated.
int32_t Store::Initialize(kqwebtools::JsonWriter& settings) {
    LogInfo(__LINE__, "[Store Init] Initializing IAP Lib with $Revision: 55649 $ ");
    if (m_isInitialized) {
        LogMajor(__LINE__, "Store is already initialized.");
        return kStoreAlreadyInitialized;
    }
    if (settings.GetCurrent() == nullptr || settings.GetCurrent()->isNull()) {
        LogMajor(__LINE__, "Creation Settings are missing and IAP store failed to initialize");
        return kErrorInvalidArgument;
    }
    // A controller left by an earlier failed Initialize is shut down first,
    // so that its services and rule sets do not leak.
    if (m_controller != nullptr) {
        m_controller->Shutdown();
        Delete(m_controller);
        m_controller = nullptr;
    }
    m_controller = New<Controller>();
    if (m_controller == nullptr) {
        LogMajor(__LINE__, "Cannot allocate memory.");
        return kErrorCannotCreate;
    }
    // Neither registration step returns an error; failures are only logged. A default rule set
    // that is missing as a result shows up further down as kStoreNoRuleSet.
    RegisterFactoryServices();
    const std::string& override = RuleSetOverride();
    AddRuleset(override.empty() ? BuiltInRuleSetText("ios_ios") : override, "ios_ios");

    const std::string uuid = DeviceUuid();
    settings["device_uuid"].WriteString(uuid);
    // Without a live client the credential stays empty, and both credential fields are still
    // written.
    std::string credential;
    if (std::shared_ptr<Nimbra> client = m_nimbra.lock())
        client->GetCredentialDetails(20, 2, &credential);
    settings["federation_credential"].WriteString(credential);
    settings["anonymous_credential"].WriteString(credential);
    // With tracking disabled, the idfa part of halvorin_id carries the all-zero identifier instead
    // of a real one.
    const std::string advertising =
        IsAdvertisingTrackingEnabled() ? GetAdvertisingId() : std::string(kZeroAdvertisingId);
    settings["halvorin_id"].WriteString("md5mac=" + uuid + " idfa=" + advertising +
                                        " idfv=" + GetVendorId());

    // The text is taken after the identifiers have been written, because the controller and the
    // reader below work from this snapshot and not from the settings object.
    const std::string text = settings.ToString();
    if (const int32_t code = m_controller->InitializeService(text.c_str(), this); code != 0) {
        // The log never carries the access token or the credentials.
        kqwebtools::JsonWriter shown;
        // The fields are removed from a parsed copy, so the caller's settings and the text given
        // to the controller keep them.
        shown.Parse(text);
        if (shown.GetCurrent()->isObject()) {
            for (const char* secret :
                 {"access_token", "federation_credential", "anonymous_credential"})
                shown.GetCurrent()->removeMember(secret);
        }
        LogMajor(__LINE__,
                 OnlineLibsUtils::Format(
                     "[Store Init] Cannot initialize controller with this creation settings: {}",
                     shown.ToString()));
        return code;
    }
    kqwebtools::JsonReader reader(text);
    std::string name;
    // When the setting cannot be read, the name from an earlier Initialize or UpdateSettings stays
    // in use, since Reset does not clear it.
    if (reader["default_ruleset"].ReadString(name) == 0)
        m_defaultRuleset = name;
    if (!m_controller->HasRuleSet(m_defaultRuleset.c_str())) {
        LogMajor(__LINE__, OnlineLibsUtils::Format("[Store Init] Default ruleset {} is not "
                                                   "available, you must set a valid ruleset",
                                                   m_defaultRuleset));
        return kStoreNoRuleSet;
    }
    std::string savePath;
    if (reader["save_path"].ReadString(savePath) == 0)
        m_savePath = savePath;
    InitCrashTests();
    // The flag must be set before the callback is registered: OnConfigReceived turns
    // configurations away while it is false, so one arriving straight after registration would be
    // lost. It is atomic because client workers read it.
    m_isInitialized = true;
    RegisterConfigCallback();
    return 0;
}

void Store::RegisterFactoryServices() {
    KQF_ASSERT(!m_isInitialized);
    for (const char* name :
         {"IOSBilling", "FederationCRMService", "AssetsCRMService", "KQEcommCRMService"})
        RegisterService(name);
}

void Store::RegisterService(const char* name) {
    KQF_ASSERT(!m_isInitialized);
    // A null name is treated as an empty one. Without a hook it matches no service and ends in the
    // logged kErrorInvalidArgument.
    const std::string text = name != nullptr ? name : "";
    int32_t code = 0;
    // A hook takes over for each name, including names that match no shipped service.
    if (FactoryHook()) {
        code = m_controller->RegisterServiceFactory(text, FactoryHook()(text));
    } else if (text == "IOSBilling") {
        code = m_controller->RegisterService<IOSBilling>(text);
    } else if (text == "FederationCRMService") {
        code = m_controller->RegisterService<FederationCRMService>(text);
    } else if (text == "AssetsCRMService") {
        code = m_controller->RegisterService<AssetsCRMService>(text);
    } else if (text == "KQEcommCRMService") {
        code = m_controller->RegisterService<KQEcommCRMService>(text);
    } else {
        code = kErrorInvalidArgument;
    }
    if (code != 0)
        LogInfo(__LINE__,
                OnlineLibsUtils::Format("[Store Init] Cannot register service factory {}.", text));
    else
        LogInfo(__LINE__, OnlineLibsUtils::Format("[Store Init] service {} registered", text));
}

// The label appears only in log lines. The controller receives just the parsed rule set, so the
// name used for lookups comes from the text itself.
void Store::AddRuleset(const std::string& text, const std::string& label) {
    KQF_ASSERT(!m_isInitialized);
    RuleSet ruleSet;
    if (ReadRuleSet(text.data(), text.size(), ruleSet) != 0) {
        LogInfo(__LINE__, OnlineLibsUtils::Format("[Store Init] Cannot read ruleset {}.", label));
        return;
    }
    if (m_controller->AddRuleSet(ruleSet) != 0)
        LogInfo(__LINE__, OnlineLibsUtils::Format("[Store Init] Cannot add ruleset {}.", label));
    else
        LogInfo(__LINE__, OnlineLibsUtils::Format("[Store Init] Added ruleset {}.", label));
}

void Store::InitCrashTests() {
    // The slash is added here because CheckMarker appends the bare name: with the folder /a, the
    // marker b is looked up as /a/b.
    m_crashTestPath = GetDocumentsPath() + "/";
    LogInfo(__LINE__,
            OnlineLibsUtils::Format("[Store Init] Crash Test Ready: path = {}", m_crashTestPath));
}

int32_t Store::CheckMarker(const std::string& name) const {
    return CheckCrashFile(m_crashTestPath + name);
}

void Store::RegisterConfigCallback() {
    std::shared_ptr<Nimbra> client = m_nimbra.lock();
    if (!client || client->Configs() == nullptr)
        return;
    // A static function is registered, so the client holds no pointer to this store. A call that
    // comes after the store is gone finds no instance and gets kStoreNotAvailable.
    client->Configs()->SetIapRefreshFunction(&Store::OnConfigReceived);
}

int32_t Store::Terminate() {
    return Reset();
}

// Puts back the running state but keeps the queued transactions, the catalogue, the API root and
// the default rule-set name, so a later Initialize still finds them.
int32_t Store::Reset() {
    if (m_controller != nullptr) {
        m_controller->Shutdown();
        Delete(m_controller);
        // With the pointer null, a second Reset skips this block, as when Terminate is called by
        // hand and then again by the destructor.
        m_controller = nullptr;
    }
    m_cbIconsDownloaded = nullptr;
    m_cbRestoreFailed = nullptr;
    m_refreshCommandId = 0;
    m_checkMetadataCommandId = 0;
    m_downloadIconsCommandId = 0;
    m_limitationsCommandId = 0;
    m_restoreCommandId = 0;
    m_transactionPollCommandId = 0;
    m_transactionPollTimer = 30000;
    m_pendingBuyCount = 0;
    m_pendingRestoreCount = 0;
    m_pendingIconCount = -1;
    m_isInitialized = false;
    // The URL itself is kept, but the next controller has not been given it. While this flag is
    // set, EnsureEcommApiRoot would return without passing it on.
    m_ecommApiRootApplied = false;
    m_iconsReady = false;
    m_iconsRefreshing = false;
    m_iconsDoneFunction = nullptr;
    m_iconChecks.clear();
    return 0;
}

int32_t Store::UpdateSettings(const std::string& name, const std::string& value) {
    if (!m_isInitialized || m_controller == nullptr)
        return kStoreNotInitialized;
    if (name == "default_ruleset") {
        // StartRule runs its rules from m_defaultRuleset, so a name the controller does not know
        // is refused before it is stored or forwarded.
        if (!m_controller->HasRuleSet(value.c_str())) {
            LogMajor(__LINE__, OnlineLibsUtils::Format(
                                   "[Store Update Settings] Ruleset {} is not available", value));
            return kErrorInvalidArgument;
        }
        m_defaultRuleset = value;
    }
    return m_controller->UpdateSettings(SettingPair{name, kqwebtools::Variant(value)});
}

// The return value just echoes the status on every path. With status 0 the URL is taken from the
// member, else from the client's cache, and else a new lookup is started.
int32_t Store::OnEcommApiRootResolved(int32_t status) {
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = m_nimbra.lock();
    if (!client)
        return status;
    bool found = !m_ecommApiRoot.empty();
    if (!found) {
        std::string url;
        found = client->Locate().GetCachedServiceUrl("ecomm_api_root", &url) == 0;
        if (found)
            m_ecommApiRoot = url;
    }
    if (found) {
        UpdateSettings("ecomm_api_root", m_ecommApiRoot);
        m_ecommApiRootApplied = true;
        return status;
    }
    // The result is not used further here; StartApiRootLookup logs a failed start itself.
    int32_t result = 0;
    StartApiRootLookup(result,
                       "[URL CallBack] An error occurred trying to get the ecom_api_root: code{}");
    return status;
}

// Leaves result untouched when no client lives; otherwise overwrites it with the code of the
// start, also when that is 0.
void Store::StartApiRootLookup(int32_t& result, const char* message) {
    std::shared_ptr<Nimbra> client = m_nimbra.lock();
    if (!client)
        return;
    // The worker writes the URL into the lookup's own entry, never into a
    // member the game's thread reads; Update takes it from the inbox.
    auto lookup = std::make_shared<Inbox::Lookup>();
    // The callback holds the inbox weakly, so an answer that arrives after the inbox is gone is
    // dropped. It shares the lookup entry, which keeps the URL string alive until the client has
    // finished with it, and ignores its pointer argument.
    std::weak_ptr<Inbox> inbox = m_inbox;
    const int32_t code = client->GetServiceUrl(
        "ecomm_api_root", &lookup->url, true,
        [inbox, lookup](int32_t status, const std::string&, int32_t, void*) {
            if (std::shared_ptr<Inbox> box = inbox.lock())
                box->PostLookup(status, lookup->url);
        },
        this);
    result = code;
    if (code != 0)
        LogMajor(__LINE__, OnlineLibsUtils::Format(message, code));
}

void Store::EnsureEcommApiRoot(int32_t& result) {
    std::shared_ptr<Nimbra> client = m_nimbra.lock();
    if (!client || !Nimbra::IsInitialized() || m_ecommApiRootApplied)
        return;
    // The cache read works on a copy, so a failed read cannot disturb the URL already known.
    std::string url = m_ecommApiRoot;
    if (client->Locate().GetCachedServiceUrl("ecomm_api_root", &url) == 0) {
        m_ecommApiRoot = url;
        UpdateSettings("ecomm_api_root", m_ecommApiRoot);
        m_ecommApiRootApplied = true;
        return;
    }
    StartApiRootLookup(
        result, "[RefreshCRMStore] An error occurred trying to get the ecom_api_root : code{}");
}

void Store::DrainInbox() {
    // The loop runs over a local list, so an entry posted while a handler runs is not part of this
    // pass.
    std::vector<Inbox::Posted> posted = m_inbox->Take();
    for (Inbox::Posted& entry : posted) {
        if (entry.kind == Inbox::Posted::kLookup) {
            // A failed or empty lookup leaves the known URL alone. As long as none has been
            // applied, a later EnsureEcommApiRoot can ask again.
            if (entry.status != 0 || entry.text.empty())
                continue;
            m_ecommApiRoot = entry.text;
            // With the member just filled and status 0, this call takes the branch that passes the
            // URL to the controller, provided the client still lives.
            OnEcommApiRootResolved(0);
            continue;
        }
        const int32_t code = ConfirmProducts(entry.text, entry.completion);
        // The client was told 0 when it posted; a refusal reaches its
        // completion instead. A refusal for a running confirmation is not
        // one: that confirmation now reports to this completion.
        if (code != 0 && code != kStoreBusy && entry.completion)
            entry.completion(false);
    }
}

int32_t Store::OnConfigReceived(const std::string& configuration,
                                std::function<void(bool)> completion) {
    // This local owner keeps the store alive until the function returns, even if the game drops
    // its own reference meanwhile.
    std::shared_ptr<Store> store = GetInstance();
    if (!store)
        return kStoreNotAvailable;
    if (!store->m_isInitialized)
        return kStoreNotInitialized;
    store->m_inbox->PostConfiguration(configuration, std::move(completion));
    // 0 means only that the configuration was queued; the completion hears the outcome once the
    // inbox has been emptied.
    return 0;
}

void Store::RegisterCommandCallback(uint32_t commandId, CommandCallback callback) {
    m_commandCallbacks[commandId] = callback;
}

int32_t Store::StartRule(const char* rule, const std::string& data, uint32_t& commandId,
                         CommandCallback callback) {
    // This early return leaves commandId as it was, whereas a failed start below sets it to 0.
    if (m_controller == nullptr)
        return kStoreNotInitialized;
    const int32_t code =
        m_controller->ExecuteUserCommand(m_defaultRuleset.c_str(), rule, data, commandId);
    // The id comes out of ExecuteUserCommand, so the callback can be registered only after the
    // command has started.
    if (code == 0)
        RegisterCommandCallback(commandId, callback);
    else
        commandId = 0;
    return code;
}

std::string Store::GetItemJsonByEntryId(const std::string& entryId) {
    const StoreItemCRM* item = m_catalogue->FindByEntryId(entryId.c_str());
    std::string out;
    // An unknown id and a failed conversion both give an empty text, so a partly written result
    // never reaches the caller.
    if (item == nullptr || item->ToJson(out) != 0)
        return std::string();
    return out;
}

std::string Store::GetPromotionEndDate() {
    const char* date = m_promotion->GetEndDate();
    // Building a std::string from a null pointer is undefined, so a missing date is turned into an
    // empty text first.
    return date != nullptr ? std::string(date) : std::string();
}

int32_t Store::GetItemCount() const {
    return static_cast<int32_t>(m_catalogue->Size());
}

}  // namespace iap
