// The in-game HUD's controls as the hero and the base's condition values
// read them, the answers hero state classes give for their own node types,
// and the traversal and counter checks the hero's condition values call
// (their owners fill them in; until then they answer 0).
#pragma once

#include <cstdint>

class CControlBtn;
class CGameObject;
class CMainCharacter;

// An object's hit points: the combat component's, else its integer view;
// 0 without a combat component.
float CombatHitPoints(const CGameObject& object);

// The int value of the game-object attribute number with that key (the
// first entry when none has it); 0 without a table.
int32_t GameObjectNumber(int32_t key);

// The move pad (control 8) while the in-game HUD is the top game state,
// else null.
CControlBtn* GetHudMovePad();
// Where the pad steers the hero, as the HUD's stick reads it: x right, y
// up, each axis -1..1; (0, 0) while nothing holds it and for a control that
// is no stick.
void ReadHudMovePad(const CControlBtn& pad, float& x, float& y);
// Whether the top game state is the in-game HUD.
bool IsIngameHudOnTop();
// A control of the in-game HUD (whether on top or not); null without the
// HUD or the control.
CControlBtn* GetIngameHudControlBtn(int32_t index);
// The in-game HUD's control layout (0 or 1); 0 without the HUD.
int32_t GetIngameHudControlLayout();

// The HUD control queries of the base's condition values; 0 when the
// in-game HUD or the control does not exist.
int32_t IsHudControlTapped(int32_t index);
int32_t IsHudControlLongHeld(int32_t index);
int32_t IsHudControlReleased(int32_t index);
int32_t GetHudControlLastHoldMs(int32_t index);
int32_t IsHudControlDragging(int32_t index);
int32_t GetHudControlHoldMs(int32_t index);

// A hero state class whose node type has condition values of its own
// (swing 19, grapple flight 23, crouch 24, wall transition 28, parkour 33,
// catapult ready 37) answers them here.
class IHeroStateValues {
public:
    virtual ~IHeroStateValues() = default;
    virtual int32_t HeroStateValue(int32_t conditionId) const = 0;
};

// The traversal start checks and the counter and finisher checks. They may
// move the hero or change its fields when they succeed. The hero holds one
// set (null: every check answers 0).
class IHeroChecks {
public:
    virtual ~IHeroChecks() = default;
    virtual bool CanStartSwing(CMainCharacter& hero) = 0;
    virtual bool CanDockNow(CMainCharacter& hero) = 0;
    virtual bool TryStartWallRun(CMainCharacter& hero) = 0;
    virtual bool TryAirWallAttach(CMainCharacter& hero) = 0;
    virtual bool TryEdgeJump(CMainCharacter& hero) = 0;
    virtual bool CheckParkourObstacle(CMainCharacter& hero) = 0;
    virtual bool CanSwingFromJump(CMainCharacter& hero) = 0;
    virtual int32_t CheckCounter(CMainCharacter& hero) = 0;
    virtual int32_t ChooseEnvironmentFinisher(CMainCharacter& hero) = 0;
};
void SetHeroChecks(IHeroChecks* checks);
// The hero's own traversal checks (the counter and finisher checks answer
// 0 until the fights exist); every new hero installs them when no set is.
IHeroChecks& HeroTraversalChecks();
IHeroChecks* GetHeroChecks();
