/*
 * Serves the runtime's host calls from a font map, registered bytes and a folder, and records what
 * was asked for so that a test can look at it afterwards. Registered bytes win over the folder.
 * The records grow until clearRecords empties them; font mappings, registered files and the root
 * survive that.
 */
#include "kqtools/test_host.h"

#include <utility>

namespace kqtools {

TestHost::TestHost(std::string root) : root_(std::move(root)) {
    // Arabic text is shaped with Amiri (Debian's fonts-hosny-amiri); every
    // other name falls back to DejaVu Sans of the asked style.
    fonts_["Arabic"] = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";
}

std::string TestHost::dejaVuPath(bool bold, bool italic) {
    static const char* const kFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                          "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};
    // Bold adds 1 and italic adds 2, so bold italic gives index 3, DejaVuSans-BoldOblique.ttf;
    // kFiles must keep that order.
    return std::string("/usr/share/fonts/truetype/dejavu/") +
           kFiles[(bold ? 1 : 0) + (italic ? 2 : 0)];
}

bool TestHost::findFontFile(const swf::FontFileRequest& request, swf::FontFileResult& result) {
    const auto mapped = fonts_.find(request.name ? request.name : "");
    // A mapped file is used whatever style was asked for.
    result.path = mapped != fonts_.end() ? mapped->second
                                         : dejaVuPath(request.bold != 0, request.italic != 0);
    return true;
}

int32_t TestHost::openCount(const std::string& path) const {
    const auto found = opens_.find(path);
    return found == opens_.end() ? 0 : found->second;
}

void TestHost::clearRecords() {
    lines.clear();
    openedUrls.clear();
    textInputChanges.clear();
    lastTextField = nullptr;
    opens_.clear();
}

swf::HostFile* TestHost::openFile(const char* path, const char* mode) {
    const std::string name = path ? path : "";
    // Counted before the lookup, so an open that fails counts too; a null path counts under the
    // empty name.
    ++opens_[name];
    const auto served = files_.find(name);
    if (served != files_.end()) {
        return swf::openMemoryFile(served->second);
    }
    const std::string full = root_.empty() ? name : root_ + "/" + name;
    return swf::openStdioFile(full.c_str(), mode);
}

void TestHost::logLine(int32_t level, const char* line) {
    lines.push_back(std::to_string(level) + ":" + (line ? line : ""));
}

void TestHost::openUrl(const char* target, void* textField) {
    openedUrls.push_back(target ? target : "");
    lastTextField = textField;
}

void TestHost::setTextInputActive(int32_t active, void* textField) {
    textInputChanges.push_back(active);
    lastTextField = textField;
}

}  // namespace kqtools
