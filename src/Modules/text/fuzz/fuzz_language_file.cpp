// Language and subtitle files from arbitrary bytes: both readers run on the
// input, and every text and identifier read is walked to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text_manager.h"

namespace {

size_t walk(const CTextSection& section) {
    size_t total = std::strlen(section.GetName());
    for (int32_t i = 0; i < section.GetStringCount(); ++i) {
        const char* identifier = section.GetIdentifier(i);
        total += std::strlen(section.GetText(i)) + std::strlen(identifier);
        total += section.Find(identifier) != nullptr ? 1 : 0;
        total += static_cast<size_t>(section.FindPosition(identifier) + 1);
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t total = 0;
    std::vector<std::unique_ptr<CTextSection>> sections;
    if (CTextFileReader::ReadLanguageFile(data, size, sections)) {
        for (const auto& section : sections) {
            total += walk(*section);
        }
    }
    if (std::unique_ptr<CTextSection> subtitles = CTextFileReader::ReadSubtitleFile(data, size)) {
        total += walk(*subtitles);
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
