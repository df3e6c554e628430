#include "game_save_sections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "raw_section.h"
#include "started_game.h"

namespace {

namespace fs = std::filesystem;

class GameSectionsTest : public SaveSectionTest {
protected:
    GameSectionsTest() : SaveSectionTest("game_sections_unused") {}
};

CProfileSaveSection::CollectionLists sampleLists() {
    CProfileSaveSection::CollectionLists lists;
    for (int32_t i = 0; i < CProfileSaveSection::kListCount; ++i) {
        lists[static_cast<size_t>(i)].firstFlag = (i % 2) == 0;
        lists[static_cast<size_t>(i)].secondFlag = i >= 3;
        lists[static_cast<size_t>(i)].values.assign(static_cast<size_t>(i), 100 + i);
    }
    return lists;
}

void fillProfile(CProfileSaveSection& p) {
    p.socialStampA = 41;
    p.socialStampB = 42;
    p.socialNetworkValue = 43;
    p.languageIndex = 2;
    p.progressValue = 44;
    p.runTimeValue = 9;
    p.dailyStamp = 0x123456789LL;
    p.spareValue = 45;
    p.reviewAsked = true;
    p.collectionLists = sampleLists();
    p.arenaScreenFlag = true;
    p.arenaModeFlag = true;
    p.dailyGoalsFlag = true;
    p.dailyQuestFlag = true;
    for (size_t i = 0; i < p.dailyQuestValues.size(); ++i) {
        p.dailyQuestValues[i] = 500 + static_cast<int32_t>(i);
    }
}

TEST_F(GameSectionsTest, ProfileFieldsFollowTheirVersionGates) {
    for (int32_t version = 0; version <= CProfileSaveSection::kVersion; ++version) {
        auto& writer = install<CProfileSaveSection>();
        fillProfile(writer);
        writer.ForceWriteVersion(version);
        writer.Save();
        ASSERT_EQ(manager.Slot(SAVE_PROFILE).version, version);

        auto& p = install<CProfileSaveSection>();
        p.Load();
        const std::string at = "version " + std::to_string(version);
        EXPECT_EQ(p.socialStampA, version >= 4 ? 41 : 0) << at;
        EXPECT_EQ(p.socialStampB, version >= 3 ? 42 : 0) << at;
        EXPECT_EQ(p.socialNetworkValue, version >= 2 ? 43 : 0) << at;
        EXPECT_EQ(p.languageIndex, 2) << at;
        EXPECT_EQ(p.progressValue, 44) << at;
        EXPECT_EQ(p.runTimeValue, 1) << at;
        EXPECT_EQ(p.dailyStamp, 0x123456789LL) << at;
        EXPECT_EQ(p.spareValue, 45) << at;
        EXPECT_EQ(p.reviewAsked, version >= 1) << at;
        EXPECT_EQ(p.collectionLists, sampleLists()) << at;
        EXPECT_EQ(p.arenaScreenFlag, version >= 5) << at;
        EXPECT_EQ(p.dailyGoalsFlag, version >= 5) << at;
        EXPECT_EQ(p.arenaModeFlag, version >= 6) << at;
        EXPECT_EQ(p.dailyQuestFlag, version >= 7) << at;
        EXPECT_EQ(p.dailyQuestValues[0], version >= 7 ? 500 : 0) << at;
        EXPECT_EQ(p.dailyQuestValues[1], version >= 7 ? 501 : -1) << at;
        EXPECT_EQ(p.dailyQuestValues[28], version >= 7 ? 528 : 0) << at;
    }
}

TEST_F(GameSectionsTest, ProfileOfVersionThreeStartsWithStampB) {
    // Written field by field as a version-3 build stored it.
    StoreRawStream(manager, SAVE_PROFILE, 3, [](MemStream& s) {
        s.WriteInt32(77);  // social stamp B
        s.WriteInt32(78);  // social-network value
        s.WriteInt32(-1);  // language: not chosen
        s.WriteInt32(79);
        s.WriteInt64(-5);
        s.WriteInt32(80);
        s.WriteBool(true);  // review asked
        for (int i = 0; i < 5; ++i) {
            s.WriteBool(i == 0);  // second flag
            s.WriteBool(false);
            s.WriteInt32(i == 4 ? 2 : 0);
        }
        s.WriteInt32(7);
        s.WriteInt32(-8);
    });
    auto& p = install<CProfileSaveSection>();
    p.SetDeviceLanguage([] { return 4; });
    p.Load();
    EXPECT_EQ(p.socialStampA, 0);
    EXPECT_EQ(p.socialStampB, 77);
    EXPECT_EQ(p.socialNetworkValue, 78);
    EXPECT_EQ(p.languageIndex, 4);
    EXPECT_EQ(p.progressValue, 79);
    EXPECT_EQ(p.dailyStamp, -5);
    EXPECT_EQ(p.spareValue, 80);
    EXPECT_TRUE(p.reviewAsked);
    EXPECT_TRUE(p.collectionLists[0].secondFlag);
    EXPECT_FALSE(p.collectionLists[0].firstFlag);
    EXPECT_EQ(p.collectionLists[4].values, (std::vector<int32_t>{7, -8}));
}

TEST_F(GameSectionsTest, ProfileTellsTheCollectionAndDailyQuestManagers) {
    auto& writer = install<CProfileSaveSection>();
    fillProfile(writer);
    writer.Save();

    auto& p = install<CProfileSaveSection>();
    std::vector<CProfileSaveSection::CollectionLists> handed;
    int dailyRefreshes = 0;
    int collectionRefreshes = 0;
    p.SetCollectionListener(
        [&](const CProfileSaveSection::CollectionLists& lists) { handed.push_back(lists); });
    p.SetDailyQuestRefreshListener([&] { ++dailyRefreshes; });
    p.SetCollectionRefreshListener([&] { ++collectionRefreshes; });
    p.arenaScreenFlag = true;
    p.Clear();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], CProfileSaveSection::CollectionLists{});
    EXPECT_EQ(dailyRefreshes, 1);
    EXPECT_EQ(collectionRefreshes, 1);
    EXPECT_TRUE(p.arenaScreenFlag);

    // A load resets (empty lists, refreshes), then hands the stored lists
    // and asks the daily quests to read their values again.
    p.Load();
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[2], sampleLists());
    EXPECT_EQ(dailyRefreshes, 3);
    EXPECT_EQ(collectionRefreshes, 2);
}

TEST_F(GameSectionsTest, ProfileLanguageMinusOneBecomesTheDeviceLanguage) {
    struct Case {
        int32_t stored;
        int32_t device;
        int32_t loaded;
    };
    for (const Case& c : {Case{-1, 3, 3}, Case{-1, -1, -1}, Case{5, 3, 5}, Case{0, 3, 0}}) {
        auto& writer = install<CProfileSaveSection>();
        writer.languageIndex = c.stored;
        writer.Save();
        auto& p = install<CProfileSaveSection>();
        p.SetDeviceLanguage([&c] { return c.device; });
        p.Load();
        EXPECT_EQ(p.languageIndex, c.loaded) << c.stored << " on device " << c.device;
    }
}

TEST_F(GameSectionsTest, ProfileListCountsAreCheckedAgainstTheBytesLeft) {
    for (int32_t count : {-1, 1000000, 0x7fffffff}) {
        StoreRawStream(manager, SAVE_PROFILE, 0, [count](MemStream& s) {
            s.WriteInt32(6);  // language
            s.WriteInt32(1);
            s.WriteInt64(2);
            s.WriteInt32(3);
            s.WriteBool(true);
            s.WriteBool(true);
            s.WriteInt32(count);
            s.WriteInt32(9);
        });
        auto& p = install<CProfileSaveSection>();
        p.arenaModeFlag = true;
        p.Load();
        EXPECT_EQ(p.languageIndex, -1) << count;
        EXPECT_EQ(p.collectionLists, CProfileSaveSection::CollectionLists{}) << count;
        EXPECT_TRUE(p.arenaModeFlag) << "kept across the reset";
    }
}

// Every section, loaded from each cut-short form of a full stream, ends up
// as a fresh section: the stored state is taken whole or not at all.
TEST_F(GameSectionsTest, CutStreamsLeaveEverySectionAtItsDefaults) {
    struct Case {
        int32_t index;
        std::function<void(CSaveManager&)> fill;
        std::function<CSaveSection&(CSaveManager&)> fresh;
    };
    auto fresh = [](auto* tag) {
        return [](CSaveManager& m) -> CSaveSection& {
            using Section = std::remove_pointer_t<decltype(tag)>;
            auto section = std::make_unique<Section>(m);
            Section& installed = *section;
            m.InstallSection(std::move(section));
            return installed;
        };
    };
    const std::vector<Case> cases = {
        {SAVE_PROFILE,
         [](CSaveManager& m) {
             auto s = std::make_unique<CProfileSaveSection>(m);
             fillProfile(*s);
             s->Save();
         },
         fresh(static_cast<CProfileSaveSection*>(nullptr))},
        {SAVE_SKY,
         [](CSaveManager& m) {
             auto s = std::make_unique<CSkySaveSection>(m);
             s->skyTextureName = "sky_night";
             s->startFlag = false;
             s->Save();
         },
         fresh(static_cast<CSkySaveSection*>(nullptr))},
        {SAVE_SKILLS,
         [](CSaveManager& m) {
             auto s = std::make_unique<CSkillsSaveSection>(m);
             s->skills.counter = 5;
             s->heroStat = 321;
             s->Save();
         },
         fresh(static_cast<CSkillsSaveSection*>(nullptr))},
        {SAVE_TROPHY,
         [](CSaveManager& m) {
             auto s = std::make_unique<CTrophySaveSection>(m);
             s->trophies.points = 70;
             s->trophies.trophies[83].progress = 9;
             s->trophies.trophies[83].tiers[2] = true;
             s->Save();
         },
         fresh(static_cast<CTrophySaveSection*>(nullptr))},
        {SAVE_PLAYTIME,
         [](CSaveManager& m) {
             auto s = std::make_unique<CPlayTimeSaveSection>(m);
             s->playTimeSeconds = 3600;
             s->text = "note";
             s->volumes.volumes = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
             s->Save();
         },
         fresh(static_cast<CPlayTimeSaveSection*>(nullptr))},
        {SAVE_QUEST,
         [](CSaveManager& m) {
             auto s = std::make_unique<CQuestSaveSection>(m);
             s->quests.chapter = 3;
             s->quests.storyFinished = 1;
             s->Save();
         },
         fresh(static_cast<CQuestSaveSection*>(nullptr))},
        {SAVE_OPTIONS,
         [](CSaveManager& m) {
             auto s = std::make_unique<COptionsSaveSection>(m);
             s->optionB = false;
             s->cameraSensitivity = 0.75f;
             s->layouts[4].currentY = 33;
             s->Save();
         },
         fresh(static_cast<COptionsSaveSection*>(nullptr))},
        {SAVE_TUTORIAL,
         [](CSaveManager& m) {
             auto s = std::make_unique<CTutorialSaveSection>(m);
             s->tutorial.bits = 0x0f0f;
             s->Save();
         },
         [](CSaveManager& m) -> CSaveSection& {
             auto section = std::make_unique<CTutorialSaveSection>(m);
             section->SetChapterSource([] { return true; });
             CSaveSection& installed = *section;
             m.InstallSection(std::move(section));
             return installed;
         }},
        {SAVE_FOGMAP,
         [](CSaveManager& m) {
             auto s = std::make_unique<CFogMapSaveSection>(m);
             s->fogMap.cells = {1, 2, 3};
             s->Save();
         },
         fresh(static_cast<CFogMapSaveSection*>(nullptr))},
    };
    for (const Case& c : cases) {
        const char* name = SaveIndexName(c.index);
        c.fill(manager);
        const std::vector<uint8_t> full = SlotBytes(manager, c.index);
        const int32_t version = manager.Slot(c.index).version;
        ASSERT_FALSE(full.empty()) << name;

        // The full stream loads; what it saves again is the same stream.
        StoreRawBytes(manager, c.index, version, full);
        CSaveSection& whole = c.fresh(manager);
        whole.Load();
        whole.Save();
        EXPECT_EQ(SlotBytes(manager, c.index), full) << name;

        CSaveSection& blank = c.fresh(manager);
        blank.Save();
        const std::vector<uint8_t> defaults = SlotBytes(manager, c.index);
        for (size_t length = 0; length < full.size(); ++length) {
            StoreRawBytes(manager, c.index, version,
                          std::vector<uint8_t>(full.begin(), full.begin() + length));
            CSaveSection& section = c.fresh(manager);
            section.Load();
            section.Save();
            ASSERT_EQ(SlotBytes(manager, c.index), defaults) << name << " cut to " << length;
        }
    }
}

TEST_F(GameSectionsTest, SectionsThatOnlyReadVersionZeroIgnoreOtherVersions) {
    struct Case {
        int32_t index;
        std::function<void(CSaveManager&)> writeAndLoad;
        std::function<bool(CSaveManager&)> hasDefaults;
    };
    // Each stored version is written with the current form, relabelled.
    const std::vector<Case> cases = {
        {SAVE_SKY,
         [](CSaveManager& m) {
             auto& s = static_cast<CSkySaveSection&>(m.Section(SAVE_SKY));
             s.skyTextureName = "dusk";
             s.startFlag = false;
             s.Save();
             s.skyTextureName = "kept";
             s.Load();
         },
         [](CSaveManager& m) {
             auto& s = static_cast<CSkySaveSection&>(m.Section(SAVE_SKY));
             return s.startFlag && s.skyTextureName == "kept";
         }},
        {SAVE_OPTIONS,
         [](CSaveManager& m) {
             auto& s = static_cast<COptionsSaveSection&>(m.Section(SAVE_OPTIONS));
             s.optionA = false;
             s.layouts[0].currentX = 5;
             s.Save();
             s.Load();
         },
         [](CSaveManager& m) {
             auto& s = static_cast<COptionsSaveSection&>(m.Section(SAVE_OPTIONS));
             return s.optionA && s.layouts[0].currentX == 0;
         }},
        {SAVE_FOGMAP,
         [](CSaveManager& m) {
             auto& s = static_cast<CFogMapSaveSection&>(m.Section(SAVE_FOGMAP));
             s.fogMap.cells = {4, 5};
             s.Save();
             s.Load();
         },
         [](CSaveManager& m) {
             return static_cast<CFogMapSaveSection&>(m.Section(SAVE_FOGMAP)).fogMap.cells.empty();
         }},
        {SAVE_TROPHY,
         [](CSaveManager& m) {
             auto& s = static_cast<CTrophySaveSection&>(m.Section(SAVE_TROPHY));
             s.trophies.points = 12;
             s.Save();
             s.trophies.points = 1;
             s.Load();
         },
         [](CSaveManager& m) {
             auto& s = static_cast<CTrophySaveSection&>(m.Section(SAVE_TROPHY));
             return !s.loaded && s.trophies.points == 1;
         }},
    };
    InstallGameSections(manager);
    for (const Case& c : cases) {
        for (int32_t version : {0, 1, -1}) {
            manager.Section(c.index).ForceWriteVersion(version);
            c.writeAndLoad(manager);
            EXPECT_EQ(c.hasDefaults(manager), version != 0)
                << SaveIndexName(c.index) << " stored as version " << version;
        }
    }
}

TEST_F(GameSectionsTest, SkyNamesAreCutToTheirField) {
    struct Case {
        std::string name;
        std::string loaded;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"sky_day", "sky_day"},
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(200, 'b'), std::string(127, 'b')},
        {std::string("in\0side", 7), "in"},
    };
    for (const Case& c : cases) {
        auto& writer = install<CSkySaveSection>();
        writer.skyTextureName = c.name;
        writer.Save();
        EXPECT_EQ(SlotBytes(manager, SAVE_SKY).size(), 4u + 128u + 1u);
        auto& sky = install<CSkySaveSection>();
        sky.skyTextureName = "before";
        sky.Load();
        EXPECT_EQ(sky.skyTextureName, c.loaded) << c.name.size();
    }
}

TEST_F(GameSectionsTest, SkillsCounterOutsideItsStepsComesBackAsZero) {
    struct Case {
        int32_t stored;
        int32_t loaded;
    };
    for (int32_t version : {0, 1}) {
        for (const Case& c : {Case{7, 7}, Case{8, 0}, Case{0, 0}, Case{-3, 0}, Case{3, 3}}) {
            StoreRawStream(manager, SAVE_SKILLS, version, [&c](MemStream& s) {
                s.WriteInt32(1);  // the skill manager's own record
                s.WriteInt32(c.stored);
                s.WriteInt32(250);
            });
            auto& skills = install<CSkillsSaveSection>();
            skills.Load();
            EXPECT_EQ(skills.skills.counter, c.loaded) << c.stored << " v" << version;
            EXPECT_EQ(skills.heroStat, 250);
        }
    }
}

class FakeHero : public IHeroStat {
public:
    float stat = 0.0f;
    std::vector<float> given;
    float GetStat() const override { return stat; }
    void SetStat(float value) override { given.push_back(value); }
};

TEST_F(GameSectionsTest, SkillsSaveTheHeroStatAsAWholeNumberOfAtLeastOne) {
    struct Case {
        float hero;
        int32_t stored;
    };
    const Case cases[] = {{350.7f, 350},
                          {1.0f, 1},
                          {0.5f, 1},
                          {-20.0f, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 1},
                          {1e20f, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        FakeHero hero;
        hero.stat = c.hero;
        auto& skills = install<CSkillsSaveSection>();
        skills.SetHero(&hero);
        skills.Save();
        EXPECT_EQ(skills.heroStat, c.stored) << c.hero;
        skills.heroStat = 0;
        skills.Load();
        ASSERT_EQ(hero.given.size(), 1u);
        EXPECT_EQ(hero.given[0], static_cast<float>(c.stored));
    }
    // Without a hero the stored value stays as it was.
    auto& skills = install<CSkillsSaveSection>();
    skills.heroStat = 90;
    skills.Save();
    skills.Load();
    EXPECT_EQ(skills.heroStat, 90);
    skills.Clear();
    EXPECT_EQ(skills.heroStat, CSkillsSaveSection::kDefaultHeroStat);
}

TEST_F(GameSectionsTest, TrophyTableRoundTripsAndItsCountIsChecked) {
    auto& trophy = install<CTrophySaveSection>();
    trophy.trophies.points = 880;
    trophy.trophies.trophies[0].progress = 4;
    trophy.trophies.trophies[0].tiers[0] = true;
    trophy.trophies.trophies[83].tiers[2] = true;
    trophy.Save();
    EXPECT_EQ(SlotBytes(manager, SAVE_TROPHY).size(), 8u + 84u * 11u);
    const TrophyRecord stored = trophy.trophies;
    trophy.Clear();
    EXPECT_EQ(trophy.trophies.points, 0);
    trophy.Load();
    EXPECT_TRUE(trophy.loaded);
    EXPECT_EQ(trophy.trophies.points, 880);
    EXPECT_EQ(trophy.trophies.trophies[0].progress, 4);
    EXPECT_TRUE(trophy.trophies.trophies[0].tiers[0]);
    EXPECT_TRUE(trophy.trophies.trophies[83].tiers[2]);

    // A count of zero or less zeroes the points and keeps the table.
    for (int32_t count : {0, -4}) {
        StoreRawStream(manager, SAVE_TROPHY, 0, [count](MemStream& s) {
            s.WriteInt32(55);
            s.WriteInt32(count);
        });
        auto& zero = install<CTrophySaveSection>();
        zero.trophies = stored;
        zero.Load();
        EXPECT_TRUE(zero.loaded);
        EXPECT_EQ(zero.trophies.points, 0);
        EXPECT_EQ(zero.trophies.trophies[0].progress, 4);
    }
    // Stored entries fill the table in order; a table longer than this
    // build's is read to its end and its extra trophies are dropped.
    StoreRawStream(manager, SAVE_TROPHY, 0, [](MemStream& s) {
        s.WriteInt32(9);
        s.WriteInt32(86);
        for (int32_t i = 0; i < 86; ++i) {
            s.WriteInt32(1000);
            s.WriteInt32(i);
            s.WriteBool(false);
            s.WriteBool(i == 85);
            s.WriteBool(false);
        }
    });
    auto& longer = install<CTrophySaveSection>();
    longer.Load();
    EXPECT_TRUE(longer.loaded);
    EXPECT_EQ(longer.trophies.points, 9);
    EXPECT_EQ(longer.trophies.trophies[83].progress, 83);
    // A count beyond the bytes left loads nothing.
    StoreRawStream(manager, SAVE_TROPHY, 0, [](MemStream& s) {
        s.WriteInt32(9);
        s.WriteInt32(0x7fffffff);
        s.WriteInt32(0);
    });
    auto& damaged = install<CTrophySaveSection>();
    damaged.Load();
    EXPECT_FALSE(damaged.loaded);
    EXPECT_EQ(damaged.trophies.points, 0);
    // Nothing stored yet (a new game) is loaded: the trophies count.
    manager.Slot(SAVE_TROPHY).text.clear();
    auto& fresh = install<CTrophySaveSection>();
    fresh.Load();
    EXPECT_TRUE(fresh.loaded);
}

TEST_F(GameSectionsTest, PlayTimeFieldsFollowTheirVersionGates) {
    for (int32_t version = 0; version <= CPlayTimeSaveSection::kVersion; ++version) {
        auto& writer = install<CPlayTimeSaveSection>();
        writer.ForceWriteVersion(version);
        writer.playTimeSeconds = 95;
        writer.text = "unsent";
        writer.volumes.volumes = {0.25f, 0.5f, 0.0f, 1.0f, 0.75f};
        writer.Save();
        auto& playTime = install<CPlayTimeSaveSection>();
        playTime.Load();
        EXPECT_EQ(playTime.playTimeSeconds, version >= 1 ? 95 : 0) << version;
        EXPECT_EQ(playTime.text, version >= 2 ? "unsent" : "") << version;
        EXPECT_EQ(playTime.volumes.volumes[3], 1.0f) << version;
        EXPECT_EQ(playTime.volumes.volumes[4], 0.75f) << version;
        EXPECT_EQ(playTime.volumes.volumes[0], 0.25f) << version;
    }
}

TEST_F(GameSectionsTest, PlayTimeSavesWhenTheSoundManagerSetsAGroupVolume) {
    auto& playTime = install<CPlayTimeSaveSection>();
    EXPECT_TRUE(playTime.SetGroupVolume("MUSIC", 0.3f, false));
    EXPECT_FALSE(manager.Slot(SAVE_PLAYTIME).dirty);
    EXPECT_TRUE(playTime.SetGroupVolume("master", 0.6f, true));
    EXPECT_TRUE(manager.Slot(SAVE_PLAYTIME).dirty);
    EXPECT_FALSE(playTime.SetGroupVolume("AMB", 0.1f, true));
    EXPECT_FALSE(playTime.SetGroupVolume(nullptr, 0.1f, true));
    playTime.volumes = SoundVolumes{};
    playTime.playTimeSeconds = 12;
    playTime.text = "x";
    playTime.Load();
    EXPECT_EQ(playTime.volumes.volumes[1], 0.3f);
    EXPECT_EQ(playTime.volumes.volumes[3], 0.6f);
    EXPECT_EQ(playTime.playTimeSeconds, 0);

    // A new game starts without unreported time; the volumes stay the
    // player's.
    playTime.playTimeSeconds = 30;
    playTime.text = "x";
    playTime.Clear();
    EXPECT_EQ(playTime.playTimeSeconds, 0);
    EXPECT_EQ(playTime.text, "");
    EXPECT_EQ(playTime.volumes.volumes[3], 0.6f);
}

TEST_F(GameSectionsTest, QuestRecordReadsItsOlderForms) {
    struct Case {
        int32_t version;
        int32_t values;
        bool taken;
    };
    // Versions 0 and 1: eight values (nine for 1); version 2: five.
    const Case cases[] = {{0, 8, true}, {1, 9, true}, {2, 5, true}, {1, 8, false}, {4, 8, false}};
    for (const Case& c : cases) {
        StoreRawStream(manager, SAVE_QUEST, c.version, [&c](MemStream& s) {
            for (int32_t i = 0; i < c.values; ++i) {
                s.WriteInt32(10 + i);
            }
        });
        auto& quest = install<CQuestSaveSection>();
        quest.quests.chapter = 6;
        quest.Load();
        const std::string at = "version " + std::to_string(c.version);
        if (c.taken) {
            EXPECT_EQ(quest.quests.olderForm.size(), static_cast<size_t>(c.values)) << at;
            EXPECT_EQ(quest.quests.olderForm.back(), 10 + c.values - 1) << at;
            EXPECT_EQ(quest.quests.chapter, 0) << at;
        } else {
            EXPECT_TRUE(quest.quests.olderForm.empty()) << at;
            EXPECT_EQ(quest.quests.chapter, 6) << "a load keeps the quest manager's values";
        }
    }
    auto& quest = install<CQuestSaveSection>();
    quest.quests.chapter = 2;
    quest.quests.storyFinished = 5;
    quest.Save();
    quest.Clear();
    EXPECT_FALSE(quest.quests.HasChapter());
    quest.Load();
    EXPECT_EQ(quest.quests.chapter, 2);
    EXPECT_EQ(quest.quests.storyFinished, 5);
}

TEST_F(GameSectionsTest, OptionsMapTheirFiveLayoutsToFixedButtons) {
    StoreRawStream(manager, SAVE_OPTIONS, 0, [](MemStream& s) {
        s.WriteBool(false);
        s.WriteBool(true);
        s.WriteFloat(0.125f);
        for (int32_t i = 0; i < 5; ++i) {
            s.WriteInt32(i * 10 + 1);  // initial x
            s.WriteInt32(i * 10 + 2);  // initial y
            s.WriteInt32(i * 10 + 3);  // current x
            s.WriteInt32(i * 10 + 4);  // current y
        }
    });
    auto& options = install<COptionsSaveSection>();
    options.Load();
    EXPECT_FALSE(options.optionA);
    EXPECT_TRUE(options.optionB);
    EXPECT_EQ(options.cameraSensitivity, 0.125f);
    const int32_t ids[] = {16, 11, 10, 12, 13};
    for (int32_t i = 0; i < 5; ++i) {
        const COptionsSaveSection::ButtonLayout expected{i * 10 + 3, i * 10 + 4, i * 10 + 1,
                                                         i * 10 + 2, ids[i]};
        EXPECT_TRUE(options.HasButtonLayout(ids[i]));
        EXPECT_EQ(options.FindButtonLayout(ids[i]), expected) << ids[i];
    }
    EXPECT_FALSE(options.HasButtonLayout(14));
    EXPECT_EQ(&options.FindButtonLayout(14), &options.layouts[0]);
    options.Clear();
    EXPECT_TRUE(options.optionA);
    EXPECT_EQ(options.cameraSensitivity, 0.5f);
    EXPECT_EQ(options.FindButtonLayout(13), (COptionsSaveSection::ButtonLayout{0, 0, 0, 0, 13}));
}

TEST_F(GameSectionsTest, TutorialBitsCountOnlyOnceTheQuestsHaveAChapter) {
    GameSaveSections sections = InstallGameSections(manager);
    sections.tutorial->tutorial.bits = 0x2a;
    sections.tutorial->Save();
    for (int32_t chapter : {0, 4}) {
        sections.quest->quests.chapter = chapter;
        sections.quest->Save();
        sections.quest->quests.chapter = -9;
        sections.tutorial->tutorial.bits = 1;
        // In the manager's order: the quests load before the tutorial.
        sections.quest->Load();
        sections.tutorial->Load();
        EXPECT_EQ(sections.tutorial->tutorial.bits, chapter != 0 ? 0x2a : 0) << chapter;
    }
}

TEST_F(GameSectionsTest, FogMapCellCountsAreCheckedAgainstTheBytesLeft) {
    auto& fog = install<CFogMapSaveSection>();
    fog.fogMap.cells = {0, -1, 7, 1 << 30};
    fog.Save();
    fog.Clear();
    EXPECT_TRUE(fog.fogMap.cells.empty());
    fog.Load();
    EXPECT_EQ(fog.fogMap.cells, (std::vector<int32_t>{0, -1, 7, 1 << 30}));

    for (int32_t count : {-1, 3, 0x40000000}) {
        StoreRawStream(manager, SAVE_FOGMAP, 0, [count](MemStream& s) {
            s.WriteInt32(count);
            s.WriteInt32(1);
            s.WriteInt32(2);
        });
        auto& damaged = install<CFogMapSaveSection>();
        damaged.Load();
        EXPECT_TRUE(damaged.fogMap.cells.empty()) << count;
    }
}

TEST_F(GameSectionsTest, TheLiveFogMapWritesAndReadsTheFogSectionItself) {
    auto& fog = install<CFogMapSaveSection>();
    std::vector<int32_t> words = {3, 0x11, 0x22, 0x33};
    std::vector<int32_t> loaded;
    int loadsWithoutData = 0;
    int resets = 0;
    fog.SetFogMap({[&](MemStream& s) {
                       for (int32_t w : words) {
                           s.WriteInt32(w);
                       }
                   },
                   [&](MemStream* s) {
                       if (s == nullptr) {
                           ++loadsWithoutData;
                           return;
                       }
                       while (s->Remaining() >= 4) {
                           loaded.push_back(s->ReadInt32());
                       }
                   },
                   [&] { ++resets; }});
    fog.Load();  // nothing stored yet
    EXPECT_EQ(loadsWithoutData, 1);
    fog.Save();
    fog.Load();
    EXPECT_EQ(loaded, words);
    resets = 0;
    fog.Reset();
    fog.Clear();
    EXPECT_EQ(resets, 2);
    // The record's reader agrees with the map's layout: a count, then words.
    auto& plain = install<CFogMapSaveSection>();
    plain.Load();
    EXPECT_EQ(plain.fogMap.cells, (std::vector<int32_t>{0x11, 0x22, 0x33}));
}

TEST_F(GameSectionsTest, EmptySectionsStoreABodyAndEconomyClearResetsTheEconomy) {
    auto& item = install<CItemSaveSection>();
    auto& economy = install<CEconomySaveSection>();
    int economyResets = 0;
    economy.SetClearListener([&] { ++economyResets; });
    item.Save();
    economy.Save();
    for (int32_t index : {SAVE_ITEM, SAVE_ECONOMY}) {
        EXPECT_TRUE(manager.Slot(index).dirty) << index;
        EXPECT_GT(manager.Slot(index).text.size(), 12u) << "a document would take it";
        EXPECT_TRUE(SlotBytes(manager, index).empty());
    }
    item.Load();
    economy.Load();
    EXPECT_EQ(economyResets, 0);
    economy.Clear();
    EXPECT_EQ(economyResets, 1);
}

}  // namespace

// Older builds' files: sections stored at older versions go through their
// documents and files (the key-value file for embedded ones) and come back
// with the fields of later versions at their defaults.
TEST(GameSectionFilesTest, OlderVersionsComeBackThroughTheSaveFiles) {
    const uint8_t device[16] = {7, 1, 7, 1, 7, 1, 7, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    SetSaveDeviceIdentity(device);
    const fs::path folder = fs::current_path() / "game_section_files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = [&folder](GameSaveSections& sections) {
        auto manager = std::make_unique<CSaveManager>(folder.string());
        manager->SetClock([] { return int64_t{1700000000}; });
        manager->SetDecisionTaken(true);
        sections = StartGameSections(*manager);
        return manager;
    };
    {
        GameSaveSections s;
        auto manager = start(s);
        fillProfile(*s.profile);
        s.profile->ForceWriteVersion(3);
        s.playTime->playTimeSeconds = 61;
        s.playTime->text = "later";
        s.playTime->volumes.volumes[2] = 0.5f;
        s.playTime->ForceWriteVersion(1);
        s.flags->flags = {true, true, true, true};
        s.flags->ForceWriteVersion(0);
        s.social->listA = {"a"};
        s.social->listB = {"b"};
        s.social->ForceWriteVersion(0);
        for (CSaveSection* section :
             {static_cast<CSaveSection*>(s.profile), static_cast<CSaveSection*>(s.playTime),
              static_cast<CSaveSection*>(s.flags), static_cast<CSaveSection*>(s.social)}) {
            section->Save();
        }
        manager->Update(16);
        for (int32_t i = 0; i < SAVE_COUNT; ++i) {
            ASSERT_FALSE(manager->Slot(i).dirty) << SaveIndexName(i);
        }
    }
    GameSaveSections s;
    auto manager = start(s);
    EXPECT_EQ(manager->Slot(SAVE_PROFILE).version, 3);
    EXPECT_EQ(s.profile->socialStampA, 0);
    EXPECT_EQ(s.profile->socialStampB, 42);
    EXPECT_EQ(s.profile->spareValue, 45);
    EXPECT_TRUE(s.profile->reviewAsked);
    EXPECT_EQ(s.profile->collectionLists, sampleLists());
    EXPECT_FALSE(s.profile->arenaScreenFlag);
    EXPECT_FALSE(s.profile->dailyQuestFlag);
    EXPECT_EQ(s.profile->dailyQuestValues[1], -1);
    EXPECT_EQ(manager->Slot(SAVE_PLAYTIME).version, 1);
    EXPECT_EQ(s.playTime->playTimeSeconds, 61);
    EXPECT_EQ(s.playTime->text, "");
    EXPECT_EQ(s.playTime->volumes.volumes[2], 0.5f);
    EXPECT_EQ(s.flags->flags, (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(s.social->listA, std::vector<std::string>{"a"});
    EXPECT_TRUE(s.social->listB.empty());
    manager.reset();
    fs::remove_all(folder);
    ClearSaveDeviceIdentity();
}
