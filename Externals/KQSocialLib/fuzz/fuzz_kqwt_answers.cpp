// The KQWT answers as every component reads them, and the lines of
// "oconf.bar" and "serverConfig.sav": any bytes are parsed without a crash
// or an overrun, and no list grows past what the answer holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KQSocialLib/KQWTComponents.h"

using namespace sociallib;

namespace {

void Feed(KQWTWebComponent& component, const std::string& text) {
    std::string answer = text;
    component.OnUpdateResponse(-1, answer, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KQWTLogin login;
    KQWTUser user;
    KQWTUserFriend friends;
    KQWTLeaderboard board;
    KQWTMessage message;
    Feed(login, text);
    Feed(user, text);
    Feed(friends, text);
    Feed(board, text);
    Feed(message, text);
    if (friends.GetFriendCount() > static_cast<int32_t>(size) + 1 ||
        board.GetRowCount() > static_cast<int32_t>(size) + 1 ||
        message.GetListCount() > static_cast<int32_t>(size) + 1 || message.GetListCount() > 4096)
        std::abort();
    // The in-place field reader agrees with the split, field by field.
    const std::vector<std::string> split = SplitKQWTFields(text, '|');
    KQWTFieldReader reader(text, '|');
    if (reader.Count() != split.size())
        std::abort();
    for (size_t i = 0; i < split.size() && i < 64; i += 1 + i / 8)
        if (reader.Field(i, 63) != KQWTField(split, i, 63))
            std::abort();
    if (split.size() > 1 && !reader.Field(0, 63).empty())
        std::abort();  // an index below one already read gives nothing
    for (const auto& [key, value] : ReadKQWTKeyValueLines(text))
        if (key.size() > 31 || value.size() > 255)
            std::abort();
    KQWTServerConfig::IsGameVersionValid(text);
    return 0;
}
