/*
 * Answers the trophy movie's requests by looking trophies up in the trophy manager and passing
 * positional values to the movie's root functions. Both sync methods turn a group and an index
 * into a trophy id, then the id into a record and its tier flags. Nothing is cached between calls,
 * so each one reflects the manager's state at that moment. Without a trophy manager or a movie,
 * nothing is sent.
 */
#include "trophy_screen.h"

#include "swf_movie.h"
#include "text_format.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "ui/player/player.h"

namespace {

// Counted in chars without the terminator, which is why the buffer below is one larger.
constexpr size_t kDescriptionLimit = 1000;

const char* TextByIndex(int32_t index) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetStringByIndex(index) : "";
}

swf::ASValue Bool(bool value) {
    swf::ASValue out;
    out.setBool(value);
    return out;
}

}  // namespace

std::string TrophyDescription(const CTrophyRecord& record, int32_t threshold) {
    const char* text = TextByIndex(record.descriptionText);
    // A text without a number skips the formatter, so a percent sign in it stays as it is.
    if (record.hasNumber == 0) {
        return text;
    }
    // Zero-filled, so an empty string is inserted when no text manager is there to write the
    // digits.
    char number[32] = {0};
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(number, sizeof(number), 0, static_cast<float>(threshold));
    }
    // A translated text is outside input: only its one text conversion is
    // honoured, anything else shows the text as it is.
    char out[kDescriptionLimit + 1];
    FormatLocalisedText(out, sizeof(out), text, "s", number);
    return out;
}

void CTrophyScreen::Load() {
    LoadMovie("%s_Trophy.swf");
}

void CTrophyScreen::SyncItemBarData(int32_t group, int32_t first, int32_t count) {
    const CTrophyManager* trophies = CTrophyManager::GetInstance();
    if (trophies == nullptr || count <= 0) {
        return;
    }
    const int32_t size = trophies->GetGroupSize(group);
    // The counter is 64 bits wide because first + count may not fit in 32: first 2147483647 with
    // count 2 ends at 2147483649.
    for (int64_t i = first; i < int64_t{first} + count; ++i) {
        swf::ASValue args[4] = {swf::ASValue::number(size),
                                swf::ASValue::number(static_cast<double>(i)),
                                swf::ASValue::string(""), swf::ASValue::string("")};
        // With a size of 5, first 3 and count 4, indexes 3 and 4 are looked up, while 5 and 6 go
        // out with the empty name and state set above. A negative index is treated the same way.
        if (i >= 0 && i < size) {
            const int32_t id = trophies->GetTrophyInGroup(group, static_cast<int32_t>(i));
            const CTrophyRecord* record = trophies->FindRecord(id);
            args[2] = swf::ASValue::string(record != nullptr ? TextByIndex(record->nameText) : "");
            int32_t state = 0;
            // Tier 3 is tested before the group, so a complete trophy sends 3 in group 4 too. With
            // only tier 1 done, group 4 sends 0 and the other groups send 1.
            if (trophies->IsTier3Done(id)) {
                state = 3;
            } else if (group != 4) {
                // Group 4's trophies show only whether they are complete.
                state = trophies->IsTier2Done(id) ? 2 : (trophies->IsTier1Done(id) ? 1 : 0);
            }
            args[3] = swf::ASValue::number(state);
        }
        if (CSwfMovie* movie = GetMovie())
            movie->CallRoot("SyncItemBarData", args, 4);
    }
}

void CTrophyScreen::SyncRewardData(int32_t group, int32_t index) {
    const CTrophyManager* trophies = CTrophyManager::GetInstance();
    if (trophies == nullptr) {
        return;
    }
    const int32_t id = trophies->GetTrophyInGroup(group, index);
    const CTrophyRecord* record = trophies->FindRecord(id);
    if (record == nullptr) {
        return;
    }
    const bool tier1 = trophies->IsTier1Done(id);
    const bool tier2 = trophies->IsTier2Done(id);
    const bool tier3 = trophies->IsTier3Done(id);
    // Tier 3 is the starting choice and also stays when every tier is done. Otherwise the lowest
    // unfinished tier wins: with tier 1 done and tier 2 open, tier 2's threshold and reward go out
    // with 20 points.
    int32_t threshold = record->tier3Threshold;
    int32_t reward = record->tier3Reward;
    int32_t points = 50;
    if (!tier1) {
        threshold = record->tier1Threshold;
        reward = record->tier1Reward;
        points = 10;
    } else if (!tier2) {
        threshold = record->tier2Threshold;
        reward = record->tier2Reward;
        points = 20;
    }
    const std::string description = TrophyDescription(*record, threshold);
    // The movie receives these by position, so their order is part of the contract. The
    // description is a named local so that its characters outlive the call.
    const swf::ASValue args[7] = {Bool(tier1),
                                  Bool(tier2),
                                  Bool(tier3),
                                  swf::ASValue::number(reward),
                                  swf::ASValue::number(points),
                                  swf::ASValue::string(description.c_str()),
                                  Bool(trophies->IsSingleTier(id))};
    if (CSwfMovie* movie = GetMovie())
        movie->CallRoot("SyncRewardData", args, 7);
}
