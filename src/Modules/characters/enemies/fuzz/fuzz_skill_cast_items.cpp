// Feeds "SkillCastItems.bin" any bytes. The reader must stay inside them,
// keep no more records than the bytes could carry and name the file in every
// error; then every kept record's option text, box text and flight numbers
// go through what a launch does with them, with the probe grid bounded and
// the flight time finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bosses/skill_cast_item.h"
#include "mem_stream.h"
#include "param_group_set.h"

namespace {

void CheckCastItems(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    std::vector<CSkillCastItemRecord> records;
    std::string error;
    const bool ok = ReadSkillCastItems(stream, records, error);
    CheckCastItems(stream.Position() <= stream.Size());
    CheckCastItems(ok || error.find("SkillCastItems.bin") != std::string::npos);
    CheckCastItems(static_cast<uint64_t>(records.size()) * CSkillCastItemRecord::MinBytes() <=
                   size);
    for (const CSkillCastItemRecord& record : records) {
        CastItemOptions options;
        ParseCastItemOptions(record.options, options);
        for (const std::string& event : CastItemDieEvents(record.options)) {
            CheckCastItems(event.size() + 9 <= record.options.size());
        }
        const std::vector<std::string> parts = SplitKeepingEmpty(record.box, ',');
        float box[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
            box[i] = static_cast<float>(std::atof(parts[i].c_str()));
        }
        CheckCastItems(CastItemBoxPoints(box[0], box[1], box[2]).size() <= 1 + 64 * 64);
        const float seconds = CastItemFlightTime(static_cast<float>(record.speed),
                                                 static_cast<float>(record.acceleration),
                                                 static_cast<float>(record.reach));
        CheckCastItems(std::isfinite(seconds) && seconds >= 0.0f);
    }
    return 0;
}
