// Feeds arbitrary bytes as a JSON object of call arguments (texts from the
// game may come from any server's answer) to every row of the dispatch
// table and of the REST catalogue. Nothing may crash, every request must
// address a path on the service's host, and no argument byte may reach the
// path or the parameters unencoded.
#include <kqwebtools/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Nimbra/NimbraDispatchTable.h"
#include "Nimbra/NimbraServiceFrame.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

namespace {

// Only what the builder itself writes may appear raw: the encoder's
// unreserved set, its escapes and the separators of paths and forms.
bool OnlyEncoded(const std::string& text) {
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '%' || c == '/' || c == '&' || c == '=' || c == ':';
        if (!plain)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json::Value args;
    if (kqwebtools::ParseJson(reinterpret_cast<const char*>(data), size, args) != 0)
        return 0;
    for (const DispatchRow& row : NimbraDispatchTable::Rows()) {
        Json::Value params = args;
        const std::vector<Json::Value> read = NimbraDispatchTable::ReadArguments(row, params);
        if (!params.isObject())
            std::abort();
        (void)read;
        (void)NimbraDispatchTable::ArgumentVariant(row.type, args);
    }
    for (const RestCallRow& row : RestCatalogue::Rows()) {
        if (std::string(row.path) == "@url")
            continue;
        // As given, and as a queued record's keys renamed for the row.
        for (const Json::Value& given : {args, Nimbra_Rest::CatalogueArguments(row.type, args)}) {
            ServiceRequest record;
            const int32_t built = RestCatalogue::Build(row, given, "1234:game", record);
            if (built != 0 && built != -22)
                std::abort();
            if (built != 0)
                continue;
            if (!record.pathWithQuery.empty() && record.pathWithQuery[0] != '/')
                std::abort();
            if (!OnlyEncoded(record.pathWithQuery) || !OnlyEncoded(record.body))
                std::abort();
        }
    }
    return 0;
}
