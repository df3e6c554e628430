// The game server's answer to a request: any body, read as the session
// reads it.
#include <cstddef>
#include <cstdint>

#include <json/value.h>

#include "game_server_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t n = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    Json::Value response;
    const int32_t result = ReadGameServerReply(data, n, &response);
    // A result other than 0 never carries a response.
    if (result != 0 && !response.isNull()) {
        __builtin_trap();
    }
    return 0;
}
