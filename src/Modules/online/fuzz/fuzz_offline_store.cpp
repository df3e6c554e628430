// The offline catalogue's two buffers as the online layer delivers them:
// any bytes. The first byte splits the input into the initial buffer and the
// items buffer, so both reads and the refill of a held list are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "offline_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t split = size > 1 ? (static_cast<size_t>(data[0]) * (size - 1)) / 255 : 0;
    const std::string initial(reinterpret_cast<const char*>(data) + 1, split);
    const std::string items(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
    OfflineStore& store = OfflineStore::GetInstance();
    store.Reset();
    store.Initialize(initial);
    store.ParseItems(items);
    // Everything the import reads must be readable whatever was parsed.
    if (const StoreOfflineItemArray* list = store.GetItems()) {
        for (size_t i = 0; i < list->Size(); ++i) {
            const StoreOfflineItem& item = *list->At(i);
            (void)item.GetSalePercent();
            (void)item.GetBillingDiscountPercent();
            for (size_t m = 0; m < item.GetBillingMethodCount(); ++m) {
                (void)item.GetBillingMethod(m)->HasDiscount();
            }
        }
    }
    (void)store.GetPromotionEndDate();
    return 0;
}
