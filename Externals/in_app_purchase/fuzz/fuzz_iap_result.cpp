// Result texts of any shape: FromJson never crashes, a result that reads
// writes a text that reads back to the same code, and the request-record
// array written around the fuzzed text reads back as one record whose
// "result" is a string.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controller/iap_pending_request.h"
#include "service/common/iap_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    iap::Result result;
    const int32_t code = result.FromJson(text);
    if (code == 0) {
        iap::Result back;
        if (back.FromJson(result.ToJson()) != 0 || back.m_errorCode != result.m_errorCode ||
            back.m_errorString.IsSet() != result.m_errorString.IsSet())
            std::abort();
    }

    iap::PendingRequestList list;
    if (list.Add(iap::PendingRequest(1, "rule", "User", "IOSBilling", "buy_product", 1)) != 0)
        std::abort();
    // The writer takes the text up to its first NUL, as a service hands it.
    if (list.SetResult(1, "IOSBilling", 1, text.c_str()) != 0)
        std::abort();
    const std::string written = list.ToJson();
    Json::Value value;
    if (kqwebtools::ParseJson(written.data(), written.size(), value) != 0 || !value.isArray() ||
        value.size() != 1 || !value[0]["result"].isString() || value[0]["requestId"].asUInt() != 1)
        std::abort();
    return 0;
}
