#include "iap_store/iap_store.h"

#include <utility>

namespace iap {

namespace {

std::shared_ptr<Store>& Instance() {
    static std::shared_ptr<Store> instance;
    return instance;
}

}  // namespace

std::shared_ptr<Store> Store::GetInstance() {
    return Instance();
}

std::shared_ptr<Store> Store::CreateSingleInstance(std::weak_ptr<void> onlineClient) {
    (void)onlineClient;
    if (!Instance())
        Instance() = std::make_shared<Store>();
    return Instance();
}

void Store::SetInstanceForTest(std::shared_ptr<Store> store) {
    Instance() = std::move(store);
}

void Store::ReleaseInstance() {
    Instance().reset();
}

int32_t Store::Initialize(const kqwebtools::JsonWriter& settings) {
    (void)settings;
    if (m_initialized)
        return kStoreAlreadyInitialized;
    m_initialized = true;
    return 0;
}

int32_t Store::Terminate() {
    m_initialized = false;
    return 0;
}

void Store::Update(int32_t elapsedMs) {
    (void)elapsedMs;
}

int32_t Store::UpdateSettings(const std::string& name, const std::string& value) {
    (void)name;
    (void)value;
    return m_initialized ? 0 : kStoreNotInitialized;
}

int32_t Store::GetStoreData(std::string& out) {
    out.clear();
    return kStoreNoCatalogue;
}

int32_t Store::GetRefreshResult(std::string& out) {
    out.clear();
    return kStoreNoCatalogue;
}

std::string Store::GetItemJsonByEntryId(const std::string& entryId) {
    (void)entryId;
    return std::string();
}

std::string Store::GetPromotionEndDate() {
    return std::string();
}

void Store::DownloadIcons(const std::string& catalogueText, std::function<void(bool)> onDone) {
    (void)catalogueText;
    // No icons to fetch: the request is over at once.
    if (onDone)
        onDone(true);
}

int32_t Store::BuyProduct(const std::string& itemJson, const std::string& userData) {
    (void)itemJson;
    (void)userData;
    return kStoreNotInitialized;
}

int32_t Store::RestorePurchases() {
    return m_initialized ? 0 : kStoreNotInitialized;
}

int32_t Store::PopTransaction(std::string& out) {
    out.clear();
    return kStoreNotInitialized;
}

int32_t Store::PushTransaction(const std::string& json) {
    (void)json;
    return kStoreNotInitialized;
}

int32_t Store::CompleteTransaction(const std::string& json) {
    (void)json;
    return kStoreNotInitialized;
}

int32_t Store::ReprocessTransaction(const std::string& json) {
    (void)json;
    return kStoreNotInitialized;
}

}  // namespace iap
