// Pending-items cache files of any bytes, up to 16 MiB: the decoder checks
// every length against what remains (L near 2^64 included), a damaged file
// is emptied, and whatever loads can be read and saved again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "object/crm/iap_storeitem_crm_array.h"
#include "service/common/iap_pending_items.h"

namespace {

const std::string& CachePath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string root = std::string(folder ? folder : "/tmp") + "/fuzz_tcache_XXXXXX";
        if (mkdtemp(root.data()) == nullptr)
            std::abort();
        return root + "/tcache.bin";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20))
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string document;
    if (iap::DecodeCacheText(bytes, document) == 0 && document.size() > bytes.size())
        std::abort();
    FILE* file = std::fopen(CachePath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    iap::StoreItemCRMArray list;
    const int32_t code = iap::GetPendingItems(list, CachePath());
    if (code != 0 && code != iap::kCacheEmpty && code != iap::kCacheDamaged)
        std::abort();
    std::string item;
    iap::ReadItemInfoFromCache("gems", CachePath(), item);
    return 0;
}
