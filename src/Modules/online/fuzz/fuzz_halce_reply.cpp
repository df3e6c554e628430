// The lobby game server's replies from any bytes, decoded as each of the
// reshaped opcodes and one passed through: never a throw (the program has
// no exceptions), a bad reply always leaves a null response, and a
// leaderboard page counts the rows it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "halce_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    Json::Value params(Json::objectValue);
    params["credential"] = "iphone:ada";
    for (int32_t opcode : {10, 15, 19, 20, 21, 33}) {
        Json::Value response(Json::objectValue);
        response["User"]["iphone:bo"] = 1;
        const int32_t result = DecodeHalceReply(opcode, body, params, &response);
        if (result == kHalceBadReply && !response.isNull())
            std::abort();
        if (result == 0 && opcode == 10) {
            const Json::Value& list = response["LeaderBordList"];
            const int total = response["TotalNumber"].asInt();
            if (!(list.isNull() ? total == 0 : list.isArray() && list.size() == unsigned(total)))
                std::abort();
        }
        if (result == 0 && opcode == 20 && !response["User"]["iphone:bo"].isInt())
            std::abort();
    }
    return 0;
}
