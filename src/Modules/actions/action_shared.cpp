// What the graph actions of combat, media, quests and the HUD share: their
// services beside the object services.
#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"
#include "text_manager.h"

ActionServices* GetActionServices() {
    return CGameObject::Services().actions;
}

IMenuService* ActionMenus() {
    return CGameObject::Services().menus;
}

IHudTipLines* ActionTips() {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetTipsWidgetByIndex(18) : nullptr;
}

std::string ActionText(const std::string& section, const std::string& key) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? std::string(texts->GetString(section.c_str(), key.c_str())) : key;
}
