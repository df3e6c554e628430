// The offline catalogue's initial and refresh texts from any bytes. The first
// byte splits the rest into the two texts, so both reads and the refill of a
// held list are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "object/offline/iap_offline_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t split = size > 1 ? (static_cast<size_t>(data[0]) * (size - 1)) / 255 : 0;
    const std::string initial(reinterpret_cast<const char*>(data) + 1, split);
    const std::string items(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
    iap::OfflineStore& store = iap::OfflineStore::GetInstance();
    store.Reset();
    store.ParseItems(items);
    store.Initialize(initial);
    store.ParseItems(items);
    // Everything the shop import reads must be readable whatever was parsed.
    if (const iap::StoreOfflineItemArray* list = store.GetItems()) {
        (void)list->HasPromotion();
        for (uint32_t i = 0; i < list->Size(); ++i) {
            const iap::StoreOfflineItem& item = *list->At(i);
            // A name is found by its text; one with a NUL inside is found
            // only by its whole text.
            if (item.GetName() == nullptr || list->FindByName(item.m_name.Get()) == nullptr)
                __builtin_trap();
            (void)item.GetBonusPercent();
            (void)item.GetSalePercent();
            for (uint32_t m = 0; m < item.GetBillingMethodCount(); ++m) {
                const iap::OfflineBillingMethod& method = *item.GetBillingMethod(m);
                const double percent = iap::StoreOfflineItem::GetDiscountPercent(method);
                // The import rounds this to a whole number.
                if (!(percent >= 0.0 && percent <= 100.0))
                    __builtin_trap();
                std::string text;
                method.ToJson(text);
            }
        }
        list->Print();
    }
    (void)store.GetPromotionEndDate();
    return 0;
}
