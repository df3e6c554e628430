// "WorldCollection.bin" from arbitrary bytes, then every find, slot and
// placement step over what was read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mem_stream.h"
#include "world_collection_manager.h"

namespace {

// A game that answers every question and keeps nothing.
class QuietWorld final : public IWorldCollectionHost {
public:
    void AddTrophyProgress(int32_t, int32_t, bool) override {}
    std::string GetText(const std::string&, const std::string& id) override { return id; }
    int32_t GetBriefingShowTime() override { return 1000; }
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    void ShowPhotoPopup(int32_t, const std::string&) override {}
    void AddObjectiveProgress(const std::string&, const std::string&, int32_t) override {}
    void AddCollected(int32_t) override {}
    void SetMiniMapTarget(int32_t, int32_t) override {}
    void RemoveMiniMapMarker(int32_t, int32_t) override {}
    void SaveSlot(int32_t, const CollectionSlot&) override {}
    bool ObjectExists(int32_t id) override { return id % 3 != 0; }
    int32_t ObjectClass(int32_t) override { return 65014; }
    int32_t CollectibleKind(int32_t id) override { return id % 5; }
    bool ObjectPosition(int32_t id, CollectionPosition& out) override {
        out.x = static_cast<float>(id);
        return true;
    }
    void SetCollectionTag(int32_t, const std::string&) override {}
    void ShowObject(int32_t) override {}
    void PlayLoopSound(int32_t, const char*, float) override {}
    bool LinkedObject(int32_t id, int32_t& linked) override {
        // The table's ids reach here whole: the next id wraps rather than
        // overflowing at the largest one.
        linked = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
        return true;
    }
    void DestroyObject(int32_t) override {}
    bool HeroPosition(CollectionPosition& out) override {
        out = {};
        return true;
    }
    bool SenseEffect(float& amount) override {
        amount = 100.0f;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    MemStream table(bytes);
    QuietWorld world;
    CWorldCollectionManager manager(world, table);
    for (int32_t id = 1; id < 40; ++id) {
        manager.AddCandidate(id);
    }
    for (WorldCollectionEntry* entry : manager.Missions()) {
        entry->SetActive(true);
    }
    manager.Update();
    for (const CollectionProgressRow& row : manager.RefreshProgressRows()) {
        manager.OnItemCollected(row.name, 0, row.index, "q", "t");
        manager.OnItemCollectedForObjective("q", "t", row.name);
        manager.ShowFirstFindPopup(row.name);
    }
    for (int32_t position = -1; position < 7; ++position) {
        manager.GetRewardBox(position);
    }
    // Totals come from the file and may be anything; the ratio must still
    // be a number the menu can show.
    if (!std::isfinite(manager.GetCompletionRatio())) {
        __builtin_trap();
    }
    manager.Reset();
    manager.Update();
    return 0;
}
