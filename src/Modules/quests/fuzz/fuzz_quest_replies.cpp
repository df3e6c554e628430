// Outside JSON for the quest manager's reply decoders: the progress sync,
// a mission's start or finish, the rating, the daily reward and the save's
// key-value document. The first byte picks the decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "economy.h"
#include "online_json.h"
#include "quest.h"
#include "quest_manager.h"
#include "settings_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CSettingsManager settings;
    static CEconomy economy;
    // Replies reach the decoders through the online session's parser, which
    // caps the nesting.
    Json::Value reply;
    if (!ParseOnlineJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1), reply,
                         false)) {
        return 0;
    }
    CQuestManager manager;
    switch (data[0] % 6) {
        case 0:
            manager.OnProgressReply(reply);
            break;
        case 1:
        case 2: {
            CQuest* quest = manager.GetQuest(FixedString("FuzzQuest"));
            (data[0] % 6 == 1 ? quest->SetFinished(true) : quest->SetFailed(true));
            manager.OnMissionReply(reply, quest);
            quest->Update(2000);
            break;
        }
        case 3:
            manager.OnRatingReply(reply);
            (void)manager.GetApprovalPercent();
            break;
        case 4:
            manager.OnDailyRewardReply(reply);
            break;
        default:
            manager.OnUserData(reply);
            break;
    }
    return 0;
}
