// The data-centre answer as the service locator's host sends it, and any
// other outside JSON text, and the data-centre choice over the list: any
// bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data_center.h"
#include "online_json.h"
#include "url_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value list;
    if (ParseDataCenterList(text, list)) {
        // Reading the members the way the game does must not throw either.
        for (const char* name : {"name", "host", "status"}) {
            JsonMemberString(list, name);
            JsonMemberInt(list, name);
        }
        // The data-centre choice reads any list the locator sends.
        for (const char* country : {"CN", "fr", ""})
            GetRegionForCountry(ChooseDataCenter(list, country));
    }
    // The purchase receipts and the cloud copy's trophies are read without
    // comments.
    Json::Value strict;
    ParseOnlineJson(text, strict, false);
    return 0;
}
