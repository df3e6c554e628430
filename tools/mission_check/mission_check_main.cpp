// mission_check ITEMDATA.xml SOURCE_FOLDER OUT_FOLDER
//
// Checks "ch0.json" to "ch8.json" and "mission_controlling_file.json" of
// SOURCE_FOLDER against the item catalogue (see mission_check.h) and copies
// them to OUT_FOLDER for the packer. Any error is printed with its file and
// nothing is copied; the exit status is then 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mission_check.h"

namespace {

// An empty file counts as read, with empty text; false means that the file could not be opened or
// that reading broke off. Binary mode keeps the line endings as they are, so the copy written
// later matches its source byte for byte.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& text) {
    // The text goes to a ".part" file first and takes its real name only once it is complete, so a
    // failed write leaves no cut-off file under the final name.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing by hand flushes the last buffered bytes before the state is tested; left to the
        // destructor, a disk that fills up at that point would go unnoticed.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mission_check ITEMDATA.xml SOURCE_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const std::string source = argv[2];
    const std::string out = argv[3];
    std::string xml;
    if (!ReadFile(argv[1], xml)) {
        std::fprintf(stderr, "mission_check: cannot read %s\n", argv[1]);
        return 1;
    }
    std::set<int64_t> items;
    std::string error;
    if (!mission_check::ReadItemIds(xml, items, error)) {
        std::fprintf(stderr, "mission_check: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<mission_check::MissionFile> chapters;
    mission_check::MissionFile control{"mission_controlling_file.json", {}};
    // A file that cannot be read is only noted here, so that one run names all of them before it
    // stops.
    bool read = true;
    for (int chapter = 0; chapter < 9; ++chapter) {
        mission_check::MissionFile file{"ch" + std::to_string(chapter) + ".json", {}};
        if (!ReadFile(source + "/" + file.name, file.text)) {
            std::fprintf(stderr, "mission_check: cannot read %s/%s\n", source.c_str(),
                         file.name.c_str());
            read = false;
        }
        chapters.push_back(std::move(file));
    }
    if (!ReadFile(source + "/" + control.name, control.text)) {
        std::fprintf(stderr, "mission_check: cannot read %s/%s\n", source.c_str(),
                     control.name.c_str());
        read = false;
    }
    if (!read)
        return 1;
    const std::vector<std::string> errors =
        mission_check::CheckMissionFiles(chapters, control, items);
    for (const std::string& line : errors)
        std::fprintf(stderr, "mission_check: %s\n", line.c_str());
    if (!errors.empty())
        return 1;
    // The control file joins the list only after the check, which takes each entry of the list as
    // a chapter; from here one loop writes all ten files.
    chapters.push_back(control);
    for (const mission_check::MissionFile& file : chapters) {
        if (!WriteFile(out + "/" + file.name, file.text)) {
            std::fprintf(stderr, "mission_check: cannot write %s/%s\n", out.c_str(),
                         file.name.c_str());
            return 1;
        }
    }
    return 0;
}
