#pragma once

// The save sections that carry their own small fields (no other manager
// behind them): menu flags, a counter, the hero's position and the social
// account lists.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "save_game.h"

// Section 12: four flags kept for the main menu and the leaderboard screen.
class CFlagsSaveSection : public CSaveSection {
public:
    explicit CFlagsSaveSection(CSaveManager& manager);
    void Reset() override { flags = {}; }
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    std::array<bool, 4> flags{};
};

// Section 13: a flag and a number carried unchanged for whoever sets them.
// A load without a stream keeps them.
class CCounterSaveSection : public CSaveSection {
public:
    explicit CCounterSaveSection(CSaveManager& manager);
    void Reset() override {}
    void Save() override;
    void Load() override;
    void Clear() override {
        flag = false;
        value = 0;
    }

    bool flag = false;
    int32_t value = 0;
};

// Section 14: the hero's saved world position.
class CPositionSaveSection : public CSaveSection {
public:
    static constexpr float kDefaultX = -9543.0f;
    static constexpr float kDefaultY = -46060.0f;
    static constexpr float kDefaultZ = 11205.0f;

    explicit CPositionSaveSection(CSaveManager& manager);
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    float x = kDefaultX;
    float y = kDefaultY;
    float z = kDefaultZ;
};

// Section 15: account names of the social screen and of the requests, and a
// counter (version 1 added list B and the counter).
class CSocialSaveSection : public CSaveSection {
public:
    explicit CSocialSaveSection(CSaveManager& manager);
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    std::vector<std::string> listA;
    std::vector<std::string> listB;
    int32_t counter = 0;
};
