// The trophy menu's movie: the trophies of a group with their names and
// states, and the next tier's description, reward and points, handed to
// the movie's root functions when the movie asks for them. Owned by the
// trophy menu; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "swf_screen.h"

class CTrophyRecord;

// The description of a trophy as a tip or the trophy screen shows it: the
// record's description text, with the threshold's number (no decimals,
// the language's grouping) put into its one conversion when the record
// has a number; at most 1000 characters.
std::string TrophyDescription(const CTrophyRecord& record, int32_t threshold);

class CTrophyScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;

    // Loads "<device class>_Trophy.swf".
    void Load() override;
    // "SyncItemBarData" (group size, index, name, state) for the indexes
    // first to first + count - 1; past the group's end, empty texts.
    void SyncItemBarData(int32_t group, int32_t first, int32_t count);
    // "SyncRewardData" (tiers done, reward, points, description, single
    // tier) for the trophy at the index of the group.
    void SyncRewardData(int32_t group, int32_t index);
};
