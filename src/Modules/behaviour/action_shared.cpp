// What the graph actions of combat, media, quests and the HUD share: their
// services, object references, quest-local references and text lists.
#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"
#include "object_manager.h"

ActionServices* GetActionServices() {
    return CGameObject::Services().actions;
}

CGameObject* ActionRef(CGameObject& self, int32_t reference) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return reference == object_ref::kSelf || reference == object_ref::kSelfAlias ? &self
                                                                                     : nullptr;
    }
    return manager->ResolveObjectRef(&self, reference);
}

CGameObject* ActionObject(int32_t id) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

CGameObject* ActionHero() {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetPlayer() : nullptr;
}

std::string ActionQuestName(const CGameObject& self) {
    return self.names[2].IsEmpty() ? std::string() : self.names[2].c_str();
}

namespace {

ActionQuest* RandomQuestOf(const CGameObject& self) {
    ActionServices* services = GetActionServices();
    if (services == nullptr || services->quests == nullptr || self.names[2].IsEmpty()) {
        return nullptr;
    }
    ActionQuest* quest = services->quests->FindQuest(ActionQuestName(self));
    return quest != nullptr && quest->random ? quest : nullptr;
}

}  // namespace

bool InRandomQuest(const CGameObject& self) {
    return RandomQuestOf(self) != nullptr;
}

int32_t QuestLocalRef(const CGameObject& self, int32_t value) {
    const ActionQuest* quest = RandomQuestOf(self);
    if (quest == nullptr) {
        return value;
    }
    const auto found = quest->localObjects.find(value);
    return found != quest->localObjects.end() ? found->second : -1;
}

int32_t QuestTargetRef(const CGameObject& self, int32_t value) {
    const ActionQuest* quest = RandomQuestOf(self);
    return quest != nullptr ? quest->targetId : value;
}

std::vector<std::string> SplitActionText(const std::string& text, char delimiter) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            break;
        }
        // A leading delimiter gives an empty first field; later runs collapse.
        if (at > start || fields.empty()) {
            fields.push_back(text.substr(start, at - start));
        }
        start = at + 1;
    }
    if (start < text.size() || fields.empty()) {
        fields.push_back(text.substr(start));
    }
    return fields;
}

bool RunEffectActions(CGameObject& self, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                      const std::string& text) {
    return RunCombatAction(self, id, p1, p2, p3, text) ||
           RunMediaAction(self, id, p1, p2, p3, text) ||
           RunQuestAction(self, id, p1, p2, p3, text) || RunHudAction(self, id, p1, p2, p3, text);
}
