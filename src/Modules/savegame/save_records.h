#pragma once

// The save records of the game's managers that a save section carries: the
// skill counter, the trophy table, the sound volumes, the quest counters,
// the tutorial bits and the fog-of-war cells. Each record is a plain holder
// with its own stream form; the section that carries it owns it until the
// manager that keeps those values in play takes the record over.
//
// Every Load reads from a stream that may be cut short or damaged: it reads
// into a scratch copy and takes the values only when the stream held all of
// them, so a bad stream leaves the record as it was and answers false.

#include <array>
#include <cstdint>
#include <vector>

#include "mem_stream.h"

// The skill manager's record: one stored counter (0 to 7).
struct SkillRecord {
    int32_t counter = 0;

    void Save(MemStream& out) const;
    bool Load(MemStream& in);
};

// The trophy table: points and, per trophy, its progress and three tiers.
struct TrophyRecord {
    static constexpr int32_t kTrophyCount = 84;
    struct Trophy {
        int32_t progress = 0;
        bool tiers[3] = {false, false, false};
    };

    int32_t points = 0;
    std::array<Trophy, kTrophyCount> trophies{};

    void Reset() { *this = TrophyRecord{}; }
    // Points, the count (84), then per trophy its index, progress and tiers.
    void Save(MemStream& out) const;
    // Version 0 only. Stored entries fill the trophies in order (the stored
    // index is not used); a count of 0 or less zeroes the points and reads
    // nothing more.
    bool Load(MemStream& in, int32_t version);
};

// The sound manager's group volumes: "SFX", "MUSIC", "VO", "master" and the
// wind layer.
struct SoundVolumes {
    static constexpr int32_t kGroupCount = 5;
    std::array<float, kGroupCount> volumes{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    // Index of a group name among the first four ("SFX", "MUSIC", "VO",
    // "master"), -1 for any other name.
    static int32_t GroupIndex(const char* group);
    void Save(MemStream& out) const;
    // The version is not used: every form holds the same five floats.
    bool Load(MemStream& in);
};

// The quest manager's saved counters.
struct QuestRecord {
    static constexpr int32_t kVersion = 3;

    int32_t chapter = 0;
    int32_t storyFinished = 0;
    // The values of a record stored by versions 0 to 2, kept as read for
    // the quest code that knows their meaning; empty after a version-3 load.
    std::vector<int32_t> olderForm;

    void Reset() { *this = QuestRecord{}; }
    bool HasChapter() const { return chapter != 0; }
    // The version-3 form: the two counters.
    void Save(MemStream& out) const;
    // Version 3 reads the two counters; versions 0 and 1 hold eight values
    // (one more for version 1), version 2 four values and one more.
    bool Load(MemStream& in, int32_t version);
};

// The tutorial manager's flag bits.
struct TutorialRecord {
    int32_t bits = 0;

    void Save(MemStream& out) const;
    // Reads the bits for version 0 when the quest system has a chapter;
    // otherwise the bits become 0.
    bool Load(MemStream& in, int32_t version, bool hasChapter);
};

// The fog-of-war map's cells.
struct FogMapRecord {
    std::vector<int32_t> cells;

    void Reset() { cells.clear(); }
    void Save(MemStream& out) const;
    // Version 0 only: a count, then that many cells (the list is resized).
    bool Load(MemStream& in, int32_t version);
};
