// Feeds the enemy's class attribute payloads any bytes and applies what
// reads to a fresh enemy, as the object manager does for a new object: the
// first byte chooses the record (range overrides, combat overrides, carrier,
// weapons, graph, model variant, the value override, or a boss's phase list
// on a boss), the rest is the stream, which may begin with a string
// dictionary. The reader must stay inside the bytes; an applied record must
// leave the enemy's weapon pairs empty wherever the name is empty or the
// value is not positive, and a faction other than 0 must give the enemy its
// own formation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "attribute_application.h"
#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "enemy_objects.h"
#include "mem_stream.h"

namespace {

constexpr int32_t kRecords[] = {
    CAttributeRecord2060237304::kTypeId, CAttributeRecord380238348::kTypeId,
    CAttributeRecord1218277555::kTypeId, CAttributeRecord1727764585::kTypeId,
    CEnemyGraphRecord::kTypeId,          CAttributeRecord831843957::kTypeId,
    CAttributeRecord1671943686::kTypeId, CBossTemplateRecord::kTypeId,
};

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int32_t typeId = kRecords[data[0] % std::size(kRecords)];
    // Borrowed streams are never written.
    MemStream stream(const_cast<uint8_t*>(data + 1), size - 1, false);
    stream.ReadDictionary();
    std::unique_ptr<CAttributeRecord> record = CreateAttributeRecord(typeId, stream);
    Require(stream.Position() <= stream.Size());
    if (record == nullptr) {
        return 0;
    }
    // A street enemy, or a boss for the phase list that only bosses take.
    std::unique_ptr<CEnemy> enemy;
    if (typeId == CBossTemplateRecord::kTypeId) {
        enemy = std::make_unique<CBoss>(40013);
    } else {
        enemy = std::make_unique<CEnemy>(40000);
    }
    Require(ApplyAttributeRecord(*enemy, *record) != RecordUse::kNoConsumer);
    for (const CEnemy::Attachment& slot : enemy->attachments) {
        Require(slot.nodeName.empty() == (slot.value == 0));
        Require(slot.value >= 0);
    }
    if (typeId == CAttributeRecord380238348::kTypeId) {
        Require((enemy->faction != 0) == (enemy->formation != nullptr));
    }
    return 0;
}
