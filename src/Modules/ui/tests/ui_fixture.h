// What the UI tests share: movies compiled from readable sources and served
// to the runtime from memory, a text manager over language files written in
// a temporary folder, and a screen of a chosen size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiled_once.h"
#include "kqtools/lang_writer.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/script/host.h"
#include "vertix/io/file_system.h"

namespace uitest {

inline std::vector<uint8_t> CompileMovie(const std::string& xml) {
    static std::map<std::string, Compiled> compiled;
    const Compiled& movie = CompiledOnce(compiled, xml, [&xml](Compiled& entry) {
        kqtools::Bytes bytes;
        entry.ok = kqtools::compileSwfSource(xml, ".", bytes, entry.error);
        entry.bytes.assign(bytes.begin(), bytes.end());
    });
    EXPECT_TRUE(movie.ok) << movie.error;
    return movie.bytes;
}

struct MovieFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> opened;
};

inline swf::HostFile* OpenFromMemory(const char* path, const char*, void* user) {
    auto* files = static_cast<MovieFiles*>(user);
    files->opened.push_back(path != nullptr ? path : "");
    auto found = files->files.find(path != nullptr ? path : "");
    return found != files->files.end() ? swf::openMemoryFile(found->second) : nullptr;
}

inline int32_t gScreenWidth = 1136;
inline int32_t gScreenHeight = 640;
inline int32_t gFrameMs = 33;

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CSwfHost::SetFileOpener(OpenFromMemory, &files);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = gScreenWidth;
            h = gScreenHeight;
        };
        environment.frameTimeMs = [] { return gFrameMs; };
        CSwfMovie::SetEnvironment(environment);
        const char* tmp = std::getenv("TMPDIR");
        dir =
            std::filesystem::path(tmp != nullptr ? tmp : ".") /
            ("ui_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        fileSystem = vertix::io::createFileSystem(nullptr);
        ASSERT_TRUE(fileSystem->addFolderArchive(dir.string().c_str(), false, false));
    }
    void TearDown() override {
        // The first menu of a test made the popups; the game never deletes
        // them, each test does.
        delete CSystemPopupManager::GetInstance();
        texts.reset();
        fileSystem = nullptr;
        std::filesystem::remove_all(dir);
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gScreenWidth = 1136;
        gScreenHeight = 640;
    }
    // Every language gets the same sections; `language` is chosen.
    void UseTexts(const std::vector<kqtools::TextSection>& sections, int32_t language) {
        const std::vector<uint8_t>& bytes = LanguageFile(sections);
        for (int32_t i = 0; i < kLanguageCount; ++i) {
            std::ofstream(dir / (std::string("text.") + GetLanguageCode(i) + ".lang"),
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        texts = std::make_unique<CTextManager>(fileSystem.get());
        texts->SetLanguage(language);
    }
    // The language file of `sections`. Most tests of a program hand in the
    // same sections, so the last file built is kept and built again only
    // when the sections differ.
    static const std::vector<uint8_t>& LanguageFile(
        const std::vector<kqtools::TextSection>& sections) {
        static std::vector<kqtools::TextSection> lastSections;
        static std::vector<uint8_t> lastBytes;
        static bool built = false;
        const auto same = [&sections] {
            if (sections.size() != lastSections.size()) {
                return false;
            }
            for (size_t i = 0; i < sections.size(); ++i) {
                if (sections[i].name != lastSections[i].name ||
                    sections[i].strings != lastSections[i].strings) {
                    return false;
                }
            }
            return true;
        };
        if (!built || !same()) {
            lastBytes = kqtools::buildLanguageFile(sections);
            lastSections = sections;
            built = true;
        }
        return lastBytes;
    }
    void AddMovie(const std::string& name, const std::string& xml) {
        files.files[name] = CompileMovie(xml);
    }

    MovieFiles files;
    std::filesystem::path dir;
    vertix::Ref<vertix::io::CFileSystem> fileSystem;
    std::unique_ptr<CTextManager> texts;
};

}  // namespace uitest
