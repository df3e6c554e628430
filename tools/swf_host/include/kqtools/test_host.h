// A host for tests and tools that run movies outside the game: fonts come
// from Debian's DejaVu files, log lines are kept, files open over stdio
// below one folder (or from bytes the test registers by name), and link and
// text-input requests are recorded instead of acted on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/script/host.h"

namespace kqtools {

class TestHost : public swf::HostInterface {
public:
    // Files are looked up below `root` (the current folder when empty).
    explicit TestHost(std::string root = std::string());

    // Regular, bold, italic and bold italic DejaVu Sans for any name the
    // test did not map ("Times New Roman", "Arial", the demo's names); a
    // mapped name gives its file, and "Arabic" is mapped to Amiri.
    bool findFontFile(const swf::FontFileRequest& request, swf::FontFileResult& result) override;
    void mapFont(const std::string& name, const std::string& path) { fonts_[name] = path; }
    // Bytes served for a path before the folder is looked at; every open of
    // a path is counted.
    void addFile(const std::string& path, std::vector<uint8_t> bytes) { files_[path] = bytes; }
    int32_t openCount(const std::string& path) const;
    // Forgets the log lines, opened URLs, text input changes and open
    // counts: what a run of many cases over one host calls between them.
    void clearRecords();
    swf::HostFile* openFile(const char* path, const char* mode) override;
    // "level:line" for every line.
    void logLine(int32_t level, const char* line) override;
    void log(int32_t level, const char* text) override { logLine(level, text); }
    void openUrl(const char* target, void* textField) override;
    void setTextInputActive(int32_t active, void* textField) override;

    std::vector<std::string> lines;
    std::vector<std::string> openedUrls;
    // One entry per call: the active flag.
    std::vector<int32_t> textInputChanges;
    void* lastTextField = nullptr;

    // The DejaVu Sans file of a style (Debian's fonts-dejavu-core).
    static std::string dejaVuPath(bool bold, bool italic);

private:
    std::string root_;
    std::map<std::string, std::string> fonts_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<std::string, int32_t> opens_;
};

}  // namespace kqtools
