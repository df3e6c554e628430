/*
 * Holds the shop's offline catalogue in one shared instance and fills it from configuration text.
 * Initialize creates the list and the promotion, and ParseBuffer fills both from the same text.
 * ParseItems later refills these same objects, so it depends on an earlier Initialize, even one
 * that failed to parse.
 */
#include "object/offline/iap_offline_store.h"

namespace iap {

OfflineStore& OfflineStore::GetInstance() {
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static OfflineStore* instance = new OfflineStore();
    return *instance;
}

int32_t OfflineStore::Initialize(const std::string& text) {
    if (m_initialized) {
        kqwebtools::Log(2, "Offline Store is already initialized.");
        return kOfflineAlreadyInitialized;
    }
    // A list left by an earlier failed call is freed here.
    m_items = std::make_unique<StoreOfflineItemArray>();
    m_promotion = std::make_unique<OfflinePromotion>();
    if (const int32_t result = ParseBuffer(text); result != kqwebtools::kResultOk) {
        kqwebtools::Log(2, "Offline Store failed to parse the initial buffer.");
        return result;
    }
    m_initialized = true;
    return kqwebtools::kResultOk;
}

int32_t OfflineStore::ParseBuffer(const std::string& text) {
    if (const int32_t result = m_items->FromJson(text); result != kqwebtools::kResultOk) {
        kqwebtools::Log(2, "Offline Store failed to parse the items buffer.");
        return result;
    }
    m_itemsLoaded = true;
    // The result is ignored on purpose of the return value: a catalogue whose promotion does not
    // read still counts as loaded.
    m_promotion->FromJson(text);
    return kqwebtools::kResultOk;
}

int32_t OfflineStore::ParseItems(const std::string& text) {
    // Until Initialize has made the list there is nothing to refill.
    if (m_items == nullptr)
        return kOfflinePricesMissing;
    if (text.size() > kOfflineMaxTextBytes)
        return kqwebtools::kResultInvalidArgument;
    // Parsing here first means malformed text returns before the current list is touched.
    kqwebtools::JsonReader reader;
    if (const int32_t result = reader.Parse(text); result != kqwebtools::kResultOk)
        return result;
    if (ParseBuffer(reader.ToString()) != kqwebtools::kResultOk) {
        kqwebtools::Log(2, "Offline Store failed to parse the buffer.");
        return kOfflineBufferFailed;
    }
    return kqwebtools::kResultOk;
}

const char* OfflineStore::GetPromotionEndDate() const {
    if (m_promotion == nullptr || !m_promotion->m_endDate.IsValid())
        return nullptr;
    return m_promotion->m_endDate.Get().c_str();
}

// Frees the list, so pointers obtained from GetItems end here.
void OfflineStore::Reset() {
    m_items.reset();
    m_promotion.reset();
    m_initialized = false;
    m_itemsLoaded = false;
}

}  // namespace iap
