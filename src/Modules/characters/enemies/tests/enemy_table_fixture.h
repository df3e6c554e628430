// The enemy tests' support: the seven demo tables written by table_compile's
// writer from the demo's sources, served from memory, with the "EnemyForm"
// settings and a logger that keeps what was said.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "enemy_tables.h"
#include "fixed_string128.h"
#include "game_object.h"
#include "kqtools/table_compile.h"
#include "mem_stream.h"
#include "param_group_set.h"
#include "scene_file_fixture.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"

inline const char* const kEnemyTableNames[] = {"EnemyData",        "HurtData", "EnemyBossSkill",
                                               "EnemySkillData",   "BossData", "DropItemRule",
                                               "BossPreLoadEffect"};

inline std::string ReadEnemySource(const std::string& path) {
    std::ifstream in(std::string(KQ_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

// The table `name` written from its layout and the demo's source (or `rows`).
inline std::vector<uint8_t> WriteEnemyTable(const std::string& name, const char* rows = nullptr) {
    kqtools::TableLayout layout;
    std::string error;
    EXPECT_TRUE(kqtools::ParseTableLayout(
        ReadEnemySource("tools/table_compile/layouts/" + name + ".layout"), layout, error))
        << error;
    std::vector<uint8_t> bytes;
    const std::string source = rows != nullptr
                                   ? std::string(rows)
                                   : ReadEnemySource("content/demo/tables/" + name + ".table");
    EXPECT_TRUE(kqtools::CompileTable(layout, source, bytes, error)) << name << ": " << error;
    return bytes;
}

// The records of a demo table source: its lines that are neither empty nor
// comments. Several bosses add rows there, so tests count them instead of
// pinning a number.
inline size_t DemoRowCount(const std::string& name) {
    std::istringstream lines(ReadEnemySource("content/demo/tables/" + name + ".table"));
    size_t rows = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        rows += first != std::string::npos && line[first] != '#' ? 1 : 0;
    }
    return rows;
}

// Reads the seven demo tables into `tables` the way the load does, without
// a file system; the factors are left as they are.
inline void FillDemoEnemyTables(EnemyDataTables& tables) {
    std::string error;
    auto read = [&](const char* name, auto reader, auto& out) {
        MemStream stream(WriteEnemyTable(name));
        EXPECT_TRUE(reader(stream, name, out, error)) << error;
    };
    read("EnemyData", ReadEnemyDataRecords, tables.enemies);
    read("HurtData", ReadHurtDataRecords, tables.hurts);
    read("EnemyBossSkill", ReadBossSkillRecords, tables.bossSkills);
    read("EnemySkillData", ReadBossStepRecords, tables.steps);
    read("BossData", ReadBossDataRecords, tables.bosses);
    read("DropItemRule", ReadDropItemRuleRecords, tables.dropRules);
    read("BossPreLoadEffect", ReadBossPreloadRecords, tables.preloads);
    tables.SortSteps();
}

// "EnemyForm" with the four chapter factors and the move cones.
inline std::unique_ptr<CParamGroupSet> EnemyFormTable(float chapterParam, float hpParam,
                                                      float apParam, float defParam) {
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& attInc = table->GetOrCreateGroup("AttInc");
    attInc.SetFloat(FixedString128("ChapterParam"), chapterParam);
    attInc.SetFloat(FixedString128("HpParam"), hpParam);
    attInc.SetFloat(FixedString128("ApParam"), apParam);
    attInc.SetFloat(FixedString128("DefParam"), defParam);
    CParamBlock& form = table->GetOrCreateGroup("BattleForm");
    form.SetFloat(FixedString128("MoveDeg1"), 0.8f);
    form.SetFloat(FixedString128("MoveDeg2"), 0.3f);
    return table;
}

// The demo tables as files of a memory file system that MemStream reads, the
// settings manager, and a capturing logger.
class EnemyTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        previousLogger_ = vertix::getLogger();
        logger_ = vertix::Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        logger_->setLogLevel(0);
        vertix::setLogger(logger_.get());
        files_ = vertix::Ref<vertix::collada::test::CMemoryFileSystem>(
            new vertix::collada::test::CMemoryFileSystem());
        MemStream::SetFileSystem(files_.get());
    }
    void TearDown() override {
        MemStream::SetFileSystem(nullptr);
        files_.reset();
        vertix::setLogger(previousLogger_);
    }
    // Every demo table as "NAME.bin" but the one named `except`.
    void AddDemoTables(const std::string& except = std::string()) {
        for (const char* name : kEnemyTableNames) {
            if (except != name) {
                files_->add(std::string(name) + ".bin", WriteEnemyTable(name));
            }
        }
    }
    void UseFactors(float chapterParam, float hpParam, float apParam, float defParam) {
        settings_.AdoptTable("EnemyForm", EnemyFormTable(chapterParam, hpParam, apParam, defParam));
    }
    bool Logged(const std::string& text) {
        for (const std::string& line : logger_->lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    CSettingsManager settings_;
    vertix::Ref<vertix::test::CapturingLogger> logger_;
    vertix::ILogger* previousLogger_ = nullptr;
    vertix::Ref<vertix::collada::test::CMemoryFileSystem> files_;
};

// Whether an effect of that name is on the object's second (model) list.
inline bool HasModelEffect(const CGameObject& object, const std::string& name) {
    for (const auto& [handle, entry] : object.modelEffects) {
        if (entry.effectName == name) {
            return true;
        }
    }
    return false;
}

// The demo's seven enemy tables read into a live EnemyDataTables, beside the
// demo's "EnemyForm" settings read from content/demo/settings.
class DemoEnemyTables : public EnemyTableFiles {
protected:
    void SetUp() override {
        EnemyTableFiles::SetUp();
        demoSettings_ = vertix::Ref<vertix::io::CFileSystem>(new vertix::io::CFileSystem(nullptr));
        ASSERT_TRUE(
            demoSettings_->addFolderArchive(KQ_SOURCE_DIR "/content/demo/settings", false, true));
        settings_.SetFileSystem(demoSettings_.get());
        settings_.LoadTable("EnemyForm", false);
        tables_ = std::make_unique<EnemyDataTables>();
        FillDemoEnemyTables(*tables_);
    }
    void TearDown() override {
        tables_.reset();
        settings_.SetFileSystem(nullptr);
        EnemyTableFiles::TearDown();
    }
    // The first row of the type, null when there is none.
    EnemyDataRecord* Row(int32_t typeId) {
        for (EnemyDataRecord& row : tables_->enemies) {
            if (row.TypeId() == typeId) {
                return &row;
            }
        }
        return nullptr;
    }

    vertix::Ref<vertix::io::CFileSystem> demoSettings_;
    std::unique_ptr<EnemyDataTables> tables_;
};
