// The GameKit world fixture reader: any bytes give a world or a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/social/game_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::social::GameKitWorld world;
    std::string error;
    const bool ok = platform::social::ParseGameKitWorld(
        std::string_view(reinterpret_cast<const char*>(data), size), world, error);
    // A refusal must come with a message; silence counts as a failure.
    if (!ok && error.empty())
        std::abort();
    // Photos must hold four bytes a pixel: 2 by 3 pixels need 24. The check runs after a refusal
    // too, when the parser has left the world untouched.
    for (const auto& [id, player] : world.players)
        if (id.empty() || player.normalPhoto.rgba.size() !=
                              static_cast<size_t>(player.normalPhoto.width) *
                                  static_cast<size_t>(player.normalPhoto.height) * 4)
            std::abort();
    return 0;
}
