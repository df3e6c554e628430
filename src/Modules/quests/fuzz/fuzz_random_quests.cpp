// The random-quest pool from outside bytes: the first byte picks the
// definition file ("RandomQuestConStructConfig.bin"), the settings' id lists
// ("," places and "|" way points) or a "strID" dialogue line id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "quest_manager.h"
#include "quest_routes.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "settings_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CSettingsManager settings;
    const uint8_t selector = data[0] % 3;
    if (selector == 0) {
        // A manager per input: a record replacing another frees the earlier.
        CQuestManager manager;
        std::vector<uint8_t> bytes(data + 1, data + size);
        MemStream in(bytes);
        manager.RandomQuests().LoadRandomQuests(in, "fuzz");
        for (const std::string& name : manager.RandomQuests().pool) {
            if (CRandomQuest* quest = manager.RandomQuests().FindRandomQuest(name)) {
                (void)quest->candidatePlaces.size();
            }
        }
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector == 1) {
        (void)ParseIdList(text).size();
        (void)ParseWayPointIds(text).size();
        return 0;
    }
    DialogueLine line;
    ParseDialogueLineId(text, data[0] % 24, line);
    return 0;
}
