// Feeds the boss phase list (the class attribute: chase-graph text, then a
// count of rows of seven int32 and a float32) any bytes, as the class
// library would hand them to a boss, and runs the phase operations over
// what was read: the break test, the phase value, engagement, the insertion
// of a linked boss's entry at any index, and the next phase until no entry
// is left. The reader must stay inside the bytes and refuse counts the
// bytes cannot hold before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "attribute_application.h"
#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "bosses/boss.h"
#include "mem_stream.h"

namespace {

void RequirePhases(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Borrowed streams are never written.
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    stream.ReadDictionary();
    std::unique_ptr<CAttributeRecord> record =
        CreateAttributeRecord(CBossTemplateRecord::kTypeId, stream);
    RequirePhases(stream.Position() <= stream.Size());
    if (record == nullptr) {
        return 0;
    }
    const auto& phases = static_cast<const CBossTemplateRecord&>(*record);
    // Every row takes 32 bytes of the stream.
    RequirePhases(static_cast<uint64_t>(phases.rows.size()) * 32u <= static_cast<uint64_t>(size));

    CBoss boss(40013);
    RequirePhases(ApplyAttributeRecord(boss, *record) != RecordUse::kNoConsumer);
    RequirePhases(boss.phaseList != nullptr);
    RequirePhases(boss.phaseList->entries.size() == phases.rows.size());
    const size_t rows = boss.phaseList->entries.size();
    boss.IsPhaseBreakDue();
    boss.ApplyPhaseValue();
    boss.Disengage();
    // A linked boss's first entry copied into the list at an index taken
    // from the data, which may lie outside the list.
    const int32_t at = size >= 1 ? static_cast<int32_t>(data[size - 1]) - 128 : 0;
    CBoss::InsertPhaseEntry(*boss.phaseList, PhaseEntry{}, at);
    RequirePhases(boss.phaseList->entries.size() == rows + 1);
    for (size_t step = 0; step <= rows + 1; ++step) {
        boss.IsPhaseBreakDue();
        boss.StartNextPhase();
    }
    RequirePhases(boss.phaseList->entries.empty());
    RequirePhases(boss.engagement == 1);
    return 0;
}
