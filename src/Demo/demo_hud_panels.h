// The HUD panels run of the level demo (--hud-panels): the hero stands at
// the spawn point while an invisible board object beside him runs
// hud_panels.graphml, whose states bring up the HUD's interactive panels one
// after another, each answered by the run's macro (hud_panels.macro): a
// mission line, the arrow quick-time event, the rapid-tap panel, the mail
// notifier and its mail, the tutorial photo, the revive offer, the slot,
// circle and catapult quick-time events, and the potion vials of a fight,
// whose empty vial offers the potion for coins and drinks it once bought.
// The graph uses the game's own actions and conditions where the game has
// them (a widget shown by index, a panel's outcome) and the board's
// requests for what only the quest flow or a boss would start. Each panel
// shown and each outcome is printed as a "[hud]" line. Owned by the demo
// level; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game_object.h"

// The board the run's graph drives the panels from, an object of the main
// mission. Its own actions: 9001 the arrow quick-time event (time limit,
// direction), 9002 a mail (sender; text "name|title|body"), 9004 the revive
// offer, 9005 the circle group (kind, seed of the C library's numbers that
// place the circles), 9006 a hurt hero's fight, where the gene vial offers
// the catalogue's potion for coins; the mission line and the tutorial
// picture are the graphs' own actions 375, 382 and 521, reported as they
// run. Its own conditions, below the graph's constant values (489 on): 486
// the level frame being played, 487 whether the mail was answered, 488
// whether the revive offer is up.
// The collections run's board (collections_board.graphml) asks for what a
// menu or the quest flow does in the game: 9010 a consumable used as the
// HUD's vial uses it (count; item name), 9011 the day's check of the events
// screen, 9012 the day's goal accepted as the daily goals screen accepts it,
// 9013 the end of a quest reported to the mission server (finish; text
// "list|quest": the mission list, "rm" for a street mission, and the quest's
// name); condition 485 whether the day's goal has arrived.
class CDemoPanelBoard final : public CGameObject {
public:
    static constexpr int32_t kTypeId = 70087;

    explicit CDemoPanelBoard(int32_t typeId) : CGameObject(typeId) {}
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;

    // The level frame being played, set by the run before the objects move.
    int32_t frame = 0;
    // The frame the day's start was seen on: the first from frame 20 on
    // with the day's goal held; -1 until then.
    int32_t goalFrame = -1;
};

class CDemoHudPanels {
public:
    // The board runs `graph` (the HUD panels' graph by default).
    explicit CDemoHudPanels(const char* graph = "hud_panels.graphml") : mGraph(graph) {}

    // Called once a level frame, after the HUD's update; `frame` counts the
    // level's frames from 1.
    void Update(int32_t frame);

private:
    void StartBoard();
    void Watch();

    const char* mGraph;
    int32_t mBoardId = -1;
    bool mBoardTried = false;
    int32_t mGoalFrame = -1;
    bool mTapShown = false;
    bool mArrowShown = false;
    bool mSlotShown = false;
    bool mCatapultShown = false;
    bool mArrowReported = false;
    bool mTapReported = false;
    bool mMailReported = false;
    bool mSlotReported = false;
    bool mCirclesReported = false;
    bool mCatapultReported = false;
    bool mPhotoShown = false;
    bool mVialShown = false;
    bool mPurchaseShown = false;
    float mHitPoints = 0.0f;
};
