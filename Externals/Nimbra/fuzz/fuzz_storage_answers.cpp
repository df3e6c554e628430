// Feeds arbitrary bytes, large ones too, to what the storage and feeds
// interfaces make of outside text: a profile object given the device's
// location (changed only when it is a JSON object, and then still JSON with
// the fix), the record list of a profile or matcher answer, and the feed's
// date pieces, which must stay inside their path pieces.
#include <json/json.h>
#include <kqwebtools/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbra/NimbraBrevan.h"
#include "Nimbra/NimbraQuoril.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string located = Nimbra_Quoril::WithLocation(text, 1.5, -2.25);
    if (located != text) {
        Json::Value value;
        if (located.empty() || located.back() != '\n' ||
            kqwebtools::ParseJson(located.data(), located.size(), value) != 0 ||
            !value.isObject() || value["location"]["lat"].asDouble() != 1.5 ||
            value["location"]["lon"].asDouble() != -2.25)
            std::abort();
    }

    std::vector<ServiceMessage> messages;
    const int32_t status =
        ServiceText::ParseMessages(size == 0 ? nullptr : data, size, messages, 22);
    if (status != 0 && status != -12 && status != -22)
        std::abort();
    if (status != 0 && !messages.empty())
        std::abort();

    // Three pieces split at the first two zero bytes.
    std::string pieces[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? text.find('\0', at) : std::string::npos;
        pieces[i] = text.substr(std::min(at, text.size()),
                                end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    for (const std::string& date :
         {Nimbra_Brevan::RequestFormDate(pieces[0], pieces[1], pieces[2]),
          Nimbra_Brevan::ArgumentFormDate(pieces[0], pieces[1], pieces[2])}) {
        size_t slashes = 0;
        for (char c : date) {
            if (c == '?' || c == '#' || c == ' ' || c == '\0')
                std::abort();
            slashes += c == '/' ? 1 : 0;
        }
        if (slashes > 2)
            std::abort();
    }
    return 0;
}
