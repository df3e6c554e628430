// Outside bytes for the two records a quest reads: its per-quest save
// record (`CQuest::Load`) and the manager's save section of every version.
// The first byte picks the reader and the version.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "quest.h"
#include "quest_manager.h"
#include "settings_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CSettingsManager settings;
    CQuestManager manager;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    MemStream in(bytes);
    if ((data[0] & 0x80) != 0) {
        manager.LoadQuestState(in, data[0] & 0x07);
        return 0;
    }
    CLevelQuestRecord record;
    record.name = "FuzzQuest";
    record.kind = 1;
    record.objectiveLinking = 1;
    for (int i = 0; i < (data[0] & 0x0F); ++i) {
        CLevelQuestEntry entry;
        entry.objectiveName = "O" + std::to_string(i);
        entry.targetCount = 1;
        record.objectives.push_back(entry);
    }
    manager.AddQuest(record);
    CQuest* quest = manager.FindQuest(FixedString("FuzzQuest"));
    quest->Load(in, 0);
    // What was read is saved again without trouble.
    MemStream out(1024);
    quest->Save(out);
    return 0;
}
