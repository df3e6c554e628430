// Section streams and section documents from arbitrary bytes: the input is
// loaded as the key-value section's stream, read as a section document and
// as a key-value document handed to the embedded sections, and read value
// by value as a raw stream. Its first byte picks a stored version (-1 to 8)
// and the bytes after it are loaded as the stream of every game section at
// that version, then saved again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game_save_sections.h"
#include "save_game.h"
#include "section_packing.h"

namespace {

CSaveManager& fuzzManager() {
    static CSaveManager* manager = [] {
        const uint8_t device[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        SetSaveDeviceIdentity(device);
        // A folder that does not exist: nothing is read, copied or written.
        auto* created = new CSaveManager("/nonexistent/fuzz-save");
        InstallGameSections(*created);
        return created;
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    CSaveManager& manager = fuzzManager();
    const std::string text(reinterpret_cast<const char*>(data), size);

    SaveSlot& slot = manager.Slot(SAVE_JSON);
    slot.text.clear();
    slot.version = static_cast<int32_t>(size % 3);
    if (PackSectionBytes(data, static_cast<int32_t>(size), true, slot.text, 0)) {
        manager.JsonSection().Load();
    }

    Json::Value document;
    ParseSaveJson(text, document, true);
    PruneNullMembers(document);
    for (int32_t i = 0; i < SAVE_COUNT; ++i) {
        if (manager.Section(i).IsEmbedded()) {
            manager.Section(i).RestartDocument(false);
        }
    }
    manager.ApplyUserData(document);
    manager.Section(SAVE_SKY).DeliverDocument(Json::Value(text));
    for (int32_t i = 0; i < SAVE_COUNT; ++i) {
        manager.Section(i).StepDocument();
    }

    if (size > 0) {
        const int32_t version = static_cast<int32_t>(data[0] % 10) - 1;
        for (int32_t i = 0; i < SAVE_JSON; ++i) {
            SaveSlot& sectionSlot = manager.Slot(i);
            sectionSlot.text.clear();
            sectionSlot.version = version;
            if (PackSectionBytes(data + 1, static_cast<int32_t>(size - 1), false, sectionSlot.text,
                                 0)) {
                manager.Section(i).Load();
                manager.Section(i).Save();
            }
        }
    }

    MemStream stream(const_cast<uint8_t*>(data), size, false);
    while (!stream.Failed()) {
        switch (stream.ReadS8() & 3) {
            case 0:
                stream.ReadInt32();
                break;
            case 1:
                stream.ReadLengthString();
                break;
            case 2:
                stream.ReadInt64();
                break;
            default:
                stream.ReadFloat();
                break;
        }
    }
    return 0;
}
