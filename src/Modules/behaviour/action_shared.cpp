// What the graph actions of combat, media, quests and the HUD share: their
// services beside the object services.
#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"

ActionServices* GetActionServices() {
    return CGameObject::Services().actions;
}

IMenuService* ActionMenus() {
    return CGameObject::Services().menus;
}

CHudTipsWidget* ActionTips() {
    IObjectHud* hud = CGameObject::Services().hud;
    return hud != nullptr ? hud->GetTipsWidgetByIndex(18) : nullptr;
}
