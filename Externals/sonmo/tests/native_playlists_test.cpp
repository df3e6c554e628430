#include "sonmo/native_playlists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sonmo/random.h"

namespace {

using sonmo::NativeElementRecord;
using sonmo::NativeGroupRecord;
using sonmo::NativePlaylist;
using sonmo::NativePlaylistRecord;
using sonmo::NativePlaylistsManager;

// A template playlist of groups, each with `elements[g]` elements (segments
// numbered from 100 by element index), and the cursor's copy of it.
struct Playlists {
    NativePlaylistsManager templates;
    NativePlaylistsManager* copy = nullptr;

    Playlists(NativePlaylistRecord record, const std::vector<NativeGroupRecord>& groups,
              const std::vector<std::vector<int32_t>>& weights) {
        NativePlaylist* playlist = templates.AddPlaylist(record);
        for (const NativeGroupRecord& group : groups) {
            playlist->AddGroup(group);
        }
        int32_t index = 0;
        for (size_t g = 0; g < weights.size(); ++g) {
            for (const int32_t weight : weights[g]) {
                NativeElementRecord element;
                element.segment = 100 + index;
                element.group = static_cast<int32_t>(g);
                element.weight = weight;
                playlist->AddPlaylistElement(element, index++);
            }
        }
        copy = new NativePlaylistsManager(templates);
    }
    ~Playlists() { delete copy; }
    NativePlaylist& Play() { return *copy->Get(0); }
    // The segments of up to `count` picks; -1 for a null pick (then stops).
    std::vector<int32_t> Picks(int count) {
        std::vector<int32_t> picks;
        for (int i = 0; i < count; ++i) {
            const sonmo::NativePlaylistElement* element = Play().GetNext();
            picks.push_back(element != nullptr ? element->segment : -1);
            if (element == nullptr) {
                break;
            }
        }
        return picks;
    }
};

NativeGroupRecord Group(int32_t kind, int32_t passes, int32_t plays, int32_t noRepeat = -1) {
    NativeGroupRecord record;
    record.kind = kind;
    record.passes = passes;
    record.plays = plays;
    record.noRepeat = noRepeat;
    return record;
}

TEST(SonmoNativePlaylists, SequentialGroupsCountPassesAndPlays) {
    // Passes 2 over A, B: A, B, A, B, then the playlist (loops 1) ends.
    Playlists twice({0, 1}, {Group(0, 2, -1)}, {{1, 1}});
    EXPECT_EQ(twice.Picks(6), (std::vector<int32_t>{100, 101, 100, 101, -1}));
    // Plays 3: three items even though passes remain.
    Playlists three({0, 1}, {Group(0, -1, 3)}, {{1, 1}});
    EXPECT_EQ(three.Picks(5), (std::vector<int32_t>{100, 101, 100, -1}));
    // Loops 2: the groups start over (plays kept) after the first pass.
    Playlists looped({0, 2}, {Group(0, 1, -1)}, {{1, 1}});
    EXPECT_EQ(looped.Picks(6), (std::vector<int32_t>{100, 101, 100, 101, -1}));
}

TEST(SonmoNativePlaylists, ModeOneAlternatesBetweenGroups) {
    Playlists alternate({1, 1}, {Group(0, -1, -1), Group(0, -1, -1)}, {{1, 1}, {1}});
    EXPECT_EQ(alternate.Picks(6), (std::vector<int32_t>{100, 102, 101, 102, 100, 102}));
}

TEST(SonmoNativePlaylists, RandomGroupsNeverRepeatTheLastPicks) {
    sonmo::SeedRandom(7);
    Playlists random({0, 1}, {Group(1, -1, -1)}, {{1, 3, 2}});
    const std::vector<int32_t> picks = random.Picks(300);
    ASSERT_EQ(picks.size(), 300u);
    for (size_t i = 2; i < picks.size(); ++i) {
        EXPECT_NE(picks[i], picks[i - 1]) << i;
        EXPECT_NE(picks[i], picks[i - 2]) << i;
    }
    // A group of one: no history; passes -1 forever, passes 1 once.
    Playlists forever({0, 1}, {Group(1, -1, -1)}, {{5}});
    EXPECT_EQ(forever.Picks(4), (std::vector<int32_t>{100, 100, 100, 100}));
    Playlists once({0, 1}, {Group(1, 1, -1)}, {{5}});
    EXPECT_EQ(once.Picks(3), (std::vector<int32_t>{100, -1}));
}

TEST(SonmoNativePlaylists, ZeroWeightsPickUniformly) {
    sonmo::SeedRandom(3);
    Playlists zero({0, 1}, {Group(1, -1, -1, 0)}, {{0, 0, 0}});
    std::vector<int> seen(3, 0);
    for (const int32_t pick : zero.Picks(300)) {
        ASSERT_GE(pick, 100);
        ASSERT_LE(pick, 102);
        ++seen[static_cast<size_t>(pick - 100)];
    }
    for (const int count : seen) {
        EXPECT_GT(count, 50);
    }
}

TEST(SonmoNativePlaylists, PeekChangesNothingAndRollbackUndoesAPick) {
    sonmo::SeedRandom(11);
    Playlists mixed({0, 2}, {Group(1, 2, -1), Group(0, 1, -1)}, {{1, 2, 3}, {1, 1}});
    NativePlaylist& playlist = mixed.Play();
    for (int i = 0; i < 10; ++i) {
        const int32_t peeked = playlist.Peek();
        NativePlaylistsManager before(*mixed.copy);
        before = *mixed.copy;
        EXPECT_EQ(playlist.Peek(), peeked);
        const sonmo::NativePlaylistElement* element = playlist.GetNext();
        if (element == nullptr) {
            break;
        }
        // The peeked element is the one picked within the group's pass.
        if (peeked >= 0) {
            EXPECT_EQ(element->segment, 100 + peeked) << i;
        }
        const int32_t current = playlist.currentElement;
        const bool sequential =
            playlist.groups[static_cast<size_t>(playlist.rollbackGroup)]->kind == 0;
        playlist.Rollback();
        EXPECT_EQ(playlist.currentElement, before.Get(0)->currentElement);
        EXPECT_EQ(playlist.loopsLeft, before.Get(0)->loopsLeft);
        EXPECT_EQ(playlist.groups[static_cast<size_t>(playlist.searchGroup)]->playsLeft,
                  before.Get(0)->groups[static_cast<size_t>(playlist.searchGroup)]->playsLeft);
        // Picking again after the rollback gives the same element from a
        // sequential group (a random group draws again).
        const sonmo::NativePlaylistElement* again = playlist.GetNext();
        ASSERT_NE(again, nullptr);
        if (sequential) {
            EXPECT_EQ(again, element);
            EXPECT_EQ(playlist.currentElement, current);
        }
    }
    // A snapshot restored by assignment plays on like the original.
    NativePlaylistsManager snapshot(*mixed.copy);
    snapshot = *mixed.copy;
    sonmo::SeedRandom(5);
    const std::vector<int32_t> original = mixed.Picks(4);
    *mixed.copy = snapshot;
    sonmo::SeedRandom(5);
    EXPECT_EQ(mixed.Picks(4), original);
}

}  // namespace
