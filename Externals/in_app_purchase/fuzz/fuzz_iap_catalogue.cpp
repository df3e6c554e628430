// The catalogue document reader on any text: the "game_object" removal, both
// JSON parsers, every entry's read, then the write-back, which must read again
// as a document. A restore entry does not survive its write-back (its id is
// written under the full form's name), so the second catalogue may be smaller.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "object/crm/iap_storeitem_crm_array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    iap::StoreItemCRMArray catalogue;
    if (catalogue.ReadGameObject(text) != 0)
        return 0;
    catalogue.HasAnyPromotion();
    catalogue.SortDefault();
    kqwebtools::JsonWriter writer;
    kqwebtools::JsonWriter items = writer["items"];
    catalogue.write(items);
    iap::StoreItemCRMArray again;
    const int32_t result = again.ReadGameObject(writer.ToString());
    if (catalogue.Size() > 0 && (result != 0 || again.Size() > catalogue.Size()))
        std::abort();
    return 0;
}
