/*
 * Turns a text list of ambiences and their sounds into the bytes that WriteZwa lays out. The
 * version must come first, because it decides which numbers the later lines carry, and each sound
 * joins the ambience opened last. The first bad line ends the run with its path and line number in
 * the error, and the output is set only once the whole source has been read.
 */
#include "sound_writer/zwa_compile.h"

#include <fstream>
#include <sstream>

#include "sound_writer/zwa_writer.h"

namespace sound_writer {

bool CompileZwa(const std::string& sourcePath, std::vector<uint8_t>* pack, std::string* error) {
    std::ifstream in(sourcePath);
    if (!in) {
        *error = sourcePath + ": cannot open";
        return false;
    }
    std::string version;
    std::vector<ZwaAmbience> ambiences;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = sourcePath + ":" + std::to_string(number) + ": ";
        const size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) {
            continue;
        }
        // Taken before this line's own words are read, so a version line changes the expected
        // columns from the next line on.
        const bool v2 = version == "v2.0.0";
        std::string rest;
        if (keyword == "version") {
            if (!(words >> version) || (version != "v2.0.0" && version != "v3.0.0") ||
                !ambiences.empty()) {
                *error = where + "version v2.0.0 or v3.0.0, before the ambiences";
                return false;
            }
        } else if (keyword == "ambience") {
            ZwaAmbience a;
            bool ok =
                !version.empty() && static_cast<bool>(words >> a.name >> a.loopSound >>
                                                      a.historySize >> a.minDelay >> a.maxDelay);
            if (ok && v2) {
                ok = static_cast<bool>(words >> a.defaultMinDistance >> a.defaultMaxDistance);
            }
            // A word left over is an error too: a v3.0.0 ambience that still carries the two
            // v2.0.0 distances is refused.
            if (!ok || (words >> rest)) {
                *error = where + "ambience NAME LOOP HISTORY MINDELAY MAXDELAY" +
                         (v2 ? " MINDIST MAXDIST" : "") + " (after the version)";
                return false;
            }
            // Reading by words cannot yield an empty name, so a dash stands for no loop sound.
            if (a.loopSound == "-") {
                a.loopSound.clear();
            }
            ambiences.push_back(a);
        } else if (keyword == "sound") {
            ZwaSound s;
            // An ambience is accepted only after a version, so a non-empty list also proves that
            // the version is known.
            bool ok = !ambiences.empty() && static_cast<bool>(words >> s.name >> s.extraDelay);
            if (ok && !v2) {
                ok = static_cast<bool>(words >> s.weight >> s.minDistance >> s.maxDistance);
            }
            if (!ok || (words >> rest)) {
                *error = where + "sound NAME EXTRADELAY" + (v2 ? "" : " WEIGHT MINDIST MAXDIST") +
                         " (after an ambience)";
                return false;
            }
            ambiences.back().sounds.push_back(s);
        } else {
            *error = where + "unknown statement '" + keyword + "'";
            return false;
        }
    }
    if (version.empty()) {
        *error = sourcePath + ": no version";
        return false;
    }
    *pack = WriteZwa(version, ambiences);
    return true;
}

}  // namespace sound_writer
