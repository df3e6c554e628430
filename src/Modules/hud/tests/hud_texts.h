// A text manager over language files written for one test in its own
// temporary folder: every language gets the same sections, one of them is
// chosen. The manager is the game's instance while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/lang_writer.h"
#include "text_manager.h"
#include "vertix/io/file_system.h"

namespace hudtexts {

class HudTexts {
public:
    HudTexts(const std::vector<kqtools::TextSection>& sections, int32_t language) {
        const char* tmp = std::getenv("TMPDIR");
        mDir =
            std::filesystem::path(tmp != nullptr ? tmp : ".") /
            ("hud_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        const std::vector<uint8_t> bytes = kqtools::buildLanguageFile(sections);
        for (int32_t i = 0; i < kLanguageCount; ++i) {
            std::ofstream(mDir / (std::string("text.") + GetLanguageCode(i) + ".lang"),
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        mFileSystem = vertix::io::createFileSystem(nullptr);
        EXPECT_TRUE(mFileSystem->addFolderArchive(mDir.string().c_str(), false, false));
        texts = std::make_unique<CTextManager>(mFileSystem.get());
        texts->SetLanguage(language);
    }
    ~HudTexts() {
        texts.reset();
        mFileSystem = nullptr;
        std::filesystem::remove_all(mDir);
    }

    std::unique_ptr<CTextManager> texts;

private:
    std::filesystem::path mDir;
    vertix::Ref<vertix::io::CFileSystem> mFileSystem;
};

}  // namespace hudtexts
