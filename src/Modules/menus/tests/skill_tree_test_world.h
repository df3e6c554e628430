// A skill-tree world over a small table of skill levels and store entries
// that records what the skill tree asks of it, for the skill tree's tests
// and its fuzz target.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skill_tree_menu.h"

namespace skilltest {

// Stands in for the game behind the menu. Tests set its plain fields directly, and calls with an
// effect leave a line in log; most of the questions are answered without one, so an empty log
// means nothing was done, not that nothing was asked.
struct SkillWorld final : ISkillTreeWorld {
    std::vector<std::string> log;
    // The world owns the items. Each lives in its own allocation, so the reference from Add and
    // the pointers from GetSkillEntries stay good when the vector grows.
    std::vector<std::unique_ptr<CShopItem>> entries;
    // Levels per skill, and the state of (skill, level) as skill * 10 + level.
    std::map<int32_t, int32_t> levels;
    // The key holds one digit for the level: 13 at level 2 is 132. Levels above 9 would run into
    // the next skill's keys.
    std::map<int64_t, int32_t> states;
    std::set<std::string> files;
    int32_t coins = 500;
    bool arena = false;
    bool promotion = false;
    bool tutorial = false;
    uint32_t tutorialFlags = 0;
    int32_t step = 0;
    int32_t code = -1;
    int32_t previous = -1;
    std::string device = "Iphone5";
    // When true, the refresh arrives inside the request itself, so the menu has its entries by the
    // time the request returns. When false, the test must call OnStoreRefreshed.
    bool catalogueAtOnce = true;

    CShopItem& Add(const std::string& name, double price, double salePrice = 0.0,
                   bool onSale = false) {
        auto e = std::make_unique<CShopItem>();
        e->m_name = name;
        e->m_kind = 4;
        e->m_currency = 1;
        e->m_price = price;
        e->m_salePrice = salePrice;
        e->m_onSale = onSale;
        entries.push_back(std::move(e));
        return *entries.back();
    }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    void RequestSkillCatalogue(CSkillTreeMenu& menu) override {
        log.push_back("catalogue");
        if (catalogueAtOnce) {
            menu.OnStoreRefreshed();
        }
    }
    std::vector<CShopItem*> GetSkillEntries() override {
        std::vector<CShopItem*> out;
        for (auto& e : entries) {
            out.push_back(e.get());
        }
        return out;
    }
    void SetCatalogueMissing() override { log.push_back("catalogue missing"); }
    // Records the name and nothing more: coins and level states stay as they were, so a test that
    // needs an outcome reports it itself.
    int32_t Buy(const std::string& name) override {
        log.push_back("buy " + name);
        return 0;
    }
    bool IsPromotionActive(int32_t row) override { return promotion && row == 3; }
    // Hands out the field itself, so the menu's writes show up directly in code, and in previous
    // for the method below.
    int32_t& TrackingCode() override { return code; }
    int32_t& PreviousTrackingCode() override { return previous; }
    void OnStoreStateChange(int32_t from, int32_t to) override {
        log.push_back("state " + std::to_string(from) + " -> " + std::to_string(to));
    }
    void SetNotEnoughCoins() override { log.push_back("not enough coins"); }
    int32_t GetCoins() override { return coins; }
    bool IsArenaActive() override { return arena; }
    bool TutorialActive() override { return tutorial; }
    // True when at least one of the asked bits is set.
    bool TutorialFlag(uint32_t flag) override { return (tutorialFlags & flag) != 0; }
    int32_t TutorialStep() override { return step; }
    void TutorialUpdate(int32_t s) override {
        log.push_back("step " + std::to_string(s));
        step = s;
    }
    int32_t GetMaxLevel(int32_t skill) override {
        auto it = levels.find(skill);
        return it != levels.end() ? it->second : 0;
    }
    int32_t GetLevelState(int32_t skill, int32_t level) override {
        // Widened before multiplying, since a skill number near the 32-bit limit would overflow
        // when multiplied by 10.
        auto it = states.find(int64_t{skill} * 10 + level);
        return it != states.end() ? it->second : 0;
    }
    std::string GetLevelItemName(int32_t skill, int32_t level) override {
        // Levels count from 1. Level 0, a level past the last and an unlisted skill all give an
        // empty name.
        if (level < 1 || level > GetMaxLevel(skill)) {
            return "";
        }
        return "Skill_" + std::to_string(skill) + "_" + std::to_string(level);
    }
    int32_t GetTitleTextId(int32_t skill, int32_t level) override {
        (void)level;
        // Only skill 13 has texts. The -1 for the others is what makes their title and description
        // come out empty.
        return skill == 13 ? 200 : -1;
    }
    int32_t GetDescTextId(int32_t skill, int32_t level) override {
        (void)level;
        return skill == 13 ? 201 : -1;
    }
    bool HasFile(const char* name) override { return files.count(name) != 0; }
    std::string DeviceClass() override { return device; }
};

}  // namespace skilltest
