/*
 * Connects the world collection manager to the running game. The host looks up the manager or
 * object it needs at the moment of each call, so an absent one turns the call into a no-op or a
 * fallback value. Progress moves both ways through the profile section: SaveSlot writes one slot
 * and saves, while the listener set by InstallCollectionSave rebuilds the whole slot array and
 * passes it to LoadSlots. That listener drops the lists when no collection manager exists, so
 * CreateWorldCollections has to run before a load that should reach it.
 */
#include "worlds/game_collection_world.h"

#include <map>
#include <string>

#include "collectable_object.h"
#include "collection_manager.h"
#include "game_action_hud.h"
#include "game_object.h"
#include "game_save_sections.h"
#include "game_trace.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_tutorials.h"
#include "kqf/console.h"
#include "main_character.h"
#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "save_game.h"
#include "settings_manager.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "world_collection_manager.h"

namespace {

// Both ids must name widgets of the classes cast to below, CHudMissionText and
// CHudTutorialPhotoWidget; with another class the cast gives null and nothing is displayed.
constexpr int32_t kMissionTextWidget = 4;
constexpr int32_t kPhotoPopupWidget = 54;
// The sense effect that "Sense_Amplifier" gives the hero.
constexpr int32_t kSenseEffect = 3;
// Shown when "QuestConfig"/"BriefingShowTime" is missing from "QuestArg".
constexpr int32_t kDefaultBriefingMs = 3000;

// Null until the save manager exists. The cast is unchecked and relies on SAVE_PROFILE naming a
// CProfileSaveSection.
CProfileSaveSection* ProfileSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CProfileSaveSection&>(save->Section(SAVE_PROFILE))
                           : nullptr;
}

// Looks the object up anew for each call instead of keeping pointers, since objects can be
// destroyed between calls. Callers must test for null.
CGameObject* WorldObject(int32_t id) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    return objects != nullptr ? objects->GetObject(id) : nullptr;
}

// Its one piece of state is the tags map, keyed by object id; an entry leaves the map only through
// DestroyObject.
class CGameCollectionHost final : public IWorldCollectionHost {
public:
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, value, add);
        }
    }
    std::string GetText(const std::string& section, const std::string& id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text =
            texts != nullptr ? texts->GetString(section.c_str(), id.c_str()) : nullptr;
        // A missing text comes back as its own id, so the caller still has something to show.
        return text != nullptr ? text : id;
    }
    int32_t GetBriefingShowTime() override {
        int32_t value = kDefaultBriefingMs;
        if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
            settings->GetInt("QuestConfig", FixedString128("BriefingShowTime"), value,
                             FixedString128("QuestArg"));
        }
        return value;
    }
    void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) override {
        GameTrace("collection text \"%s\" %d", text.c_str(), durationMs);
        kqf::Console::Println("[collection] text \"%s\" for %d ms", text.c_str(), durationMs);
        CHudManager* hud = CHudManager::GetInstance();
        // A null widget and a widget of another class both end as null here, so the text is
        // skipped, though the trace and console lines above are already written.
        if (auto* line = hud != nullptr
                             ? dynamic_cast<CHudMissionText*>(hud->GetWidget(kMissionTextWidget))
                             : nullptr) {
            line->Show(text, durationMs, style);
        }
    }
    void ShowPhotoPopup(int32_t picture, const std::string& text) override {
        GameTrace("collection popup %d \"%s\"", picture, text.c_str());
        kqf::Console::Println("[collection] photo popup %d \"%s\"", picture, text.c_str());
        CHudManager* hud = CHudManager::GetInstance();
        if (auto* popup = hud != nullptr ? dynamic_cast<CHudTutorialPhotoWidget*>(
                                               hud->GetWidget(kPhotoPopupWidget))
                                         : nullptr) {
            popup->ShowPhoto(picture, text);
        }
    }
    void AddObjectiveProgress(const std::string& quest, const std::string& task,
                              int32_t amount) override {
        // Quest, then task, then progress: if either lookup gives null, the amount is dropped
        // without a report.
        CQuestManager* quests = CQuestManager::GetInstance();
        CQuest* entry = quests != nullptr ? quests->GetQuest(FixedString(quest)) : nullptr;
        CQuestObjective* objective =
            entry != nullptr ? entry->GetObjective(FixedString(task)) : nullptr;
        if (objective != nullptr) {
            objective->AddProgress(amount);
        }
    }
    void AddCollected(int32_t amount) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->AddCollected(amount);
        }
    }
    void SetMiniMapTarget(int32_t objectId, int32_t type) override {
        CGameActionHud::Get().SetMiniMapTarget(objectId, type);
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t type) override {
        CGameActionHud::Get().RemoveMiniMapTarget(objectId, type);
    }
    void SaveSlot(int32_t index, const CollectionSlot& slot) override {
        CProfileSaveSection* profile = ProfileSection();
        // An index outside 0 to kListCount - 1 is ignored, which keeps the array access below in
        // bounds.
        if (profile == nullptr || index < 0 || index >= CProfileSaveSection::kListCount) {
            return;
        }
        CProfileSaveSection::CollectionList& list = profile->collectionLists[index];
        // The flag pairing, firstFlag for completed and secondFlag for active, is read back the
        // same way in InstallCollectionSave, so both places must change together. slot.count is
        // not stored; a count that differs from the length of found is lost on the next load.
        list.firstFlag = slot.completed;
        list.secondFlag = slot.active;
        // The stored list's length is the count of finds.
        list.values = slot.found;
        profile->Save();
    }
    bool ObjectExists(int32_t id) override { return WorldObject(id) != nullptr; }
    int32_t ObjectClass(int32_t id) override {
        const CGameObject* object = WorldObject(id);
        return object != nullptr ? object->typeId : -1;
    }
    // Gives -1 both for an absent object and for one that is not a CCollectableObject.
    int32_t CollectibleKind(int32_t id) override {
        const auto* item = dynamic_cast<const CCollectableObject*>(WorldObject(id));
        return item != nullptr ? item->kind : -1;
    }
    // On false, out keeps whatever the caller had in it.
    bool ObjectPosition(int32_t id, CollectionPosition& out) override {
        const CGameObject* object = WorldObject(id);
        if (object == nullptr) {
            return false;
        }
        out = {object->position.x, object->position.y, object->position.z};
        return true;
    }
    void SetCollectionTag(int32_t id, const std::string& name) override {
        // The lookup creates an empty entry for a new id. Comparing before assigning means a
        // repeated call with the same name leaves no further trace line.
        std::string& tag = tags[id];
        if (tag != name) {
            GameTrace("collection tag %d %s", id, name.c_str());
            tag = name;
        }
    }
    void ShowObject(int32_t id) override {
        if (CGameObject* object = WorldObject(id)) {
            object->SetVisible(true);
            object->active = 1;
            kqf::Console::Println("[collection] %d shown at (%.0f, %.0f)", id, object->position.x,
                                  object->position.y);
        }
    }
    void PlayLoopSound(int32_t id, const char* event, float parameter) override {
        if (CGameObject* object = WorldObject(id)) {
            object->PlaySoundEvent(event, std::string(), 0, std::string(), parameter);
        }
    }
    bool LinkedObject(int32_t id, int32_t& linked) override {
        const CGameObject* object = WorldObject(id);
        // Unlike ObjectPosition, this writes the output on failure too: -1 stands for an absent
        // object as well as for an object without a link.
        linked = object != nullptr ? object->GetLinkedObjectRef() : -1;
        return linked != -1;
    }
    void DestroyObject(int32_t id) override {
        // The tag goes first and even without an object manager, so a later object with the same
        // id does not start with the old name.
        tags.erase(id);
        if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
            objects->DestroyObject(id);
        }
    }
    bool HeroPosition(CollectionPosition& out) override {
        const CGameObject* hero = CGameObject::Player();
        if (hero == nullptr) {
            return false;
        }
        out = {hero->position.x, hero->position.y, hero->position.z};
        return true;
    }
    bool SenseEffect(float& amount) override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        // Without a hero or with the effect inactive, amount stays untouched and only the return
        // value tells.
        if (hero == nullptr || !hero->IsItemEffectActive(kSenseEffect)) {
            return false;
        }
        amount = static_cast<float>(hero->GetItemEffectValue(kSenseEffect));
        return true;
    }

private:
    // The collection names stored on the objects linked to a collection.
    std::map<int32_t, std::string> tags;
};

// Static storage keeps the host alive for the manager that is constructed with a reference to it.
CGameCollectionHost gCollectionHost;

}  // namespace

IWorldCollectionHost& GameCollectionHost() {
    return gCollectionHost;
}

void CreateWorldCollections() {
    // The pointer is not kept here; the listener below reaches the manager through GetInstance().
    new CWorldCollectionManager(gCollectionHost);
}

void InstallCollectionSave(CSaveManager& save) {
    auto& profile = static_cast<CProfileSaveSection&>(save.Section(SAVE_PROFILE));
    // Captures nothing and looks the manager up on each call, so it may be installed before the
    // manager is made.
    profile.SetCollectionListener([](const CProfileSaveSection::CollectionLists& lists) {
        CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
        if (collections == nullptr) {
            return;
        }
        std::array<CollectionSlot, kCollectionSlotCount> slots{};
        // Stops at the shorter of the two arrays. Slots without a stored list keep their
        // value-initialised state.
        for (size_t i = 0; i < slots.size() && i < lists.size(); ++i) {
            slots[i].completed = lists[i].firstFlag;
            slots[i].active = lists[i].secondFlag;
            // The count is derived from the list: three stored finds give a count of 3.
            slots[i].count = static_cast<int32_t>(lists[i].values.size());
            slots[i].found = lists[i].values;
        }
        collections->LoadSlots(slots);
    });
    profile.SetCollectionRefreshListener([] { CCollectionManager::GetInstance()->ResetCounts(); });
}
