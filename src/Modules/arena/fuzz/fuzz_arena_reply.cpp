// The score submission's reply from arbitrary bytes, read as the game
// server's reply body and handed to the manager as a success or a failure.
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>

#include "arena_world.h"
#include "halce_reply.h"
#include "ruckvane_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    IArenaWorld world;
    CRuckvaneManager manager(&world);
    manager.LoadTables();
    Json::Value reply;
    const int32_t result = DecodeHalceReply(
        17, std::string(reinterpret_cast<const char*>(data + 1), size - 1), Json::Value(), &reply);
    // Some inputs arrive as the other request type, which must change
    // nothing.
    const int32_t type = (data[0] & 1) != 0 ? kArenaScoreRequest : kArenaGameCenterRequest;
    manager.SubmitScore();
    manager.OnScoreReply(result, type, reply);
    manager.SubmitScore();
    manager.OnScoreReply(0, kArenaScoreRequest, reply);
    return manager.GetRank() > 7 ? 1 : 0;
}
