// The mission props' own class records from outside bytes: the first byte
// picks one of the nine records (ring motion, limit zone visual, action
// list, damage amount, focus trigger, prop target, second object, marker
// kind, linked ids), the rest is the stream. A record that reads is applied
// to a fresh object of the class that consumes it, which must take it
// (whatever its counts, sizes and ids) and be destroyed cleanly.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "attribute_application.h"
#include "attribute_record_factory.h"
#include "game_object.h"
#include "mem_stream.h"
#include "object_manager.h"

namespace {

struct PropRecordOwner {
    int32_t recordId;
    int32_t classTypeId;
};

constexpr PropRecordOwner kPropRecords[] = {
    {1071800164, 140008},  // RingMotion: a ring
    {919886107, 40014},    // LimitZoneVisual: a limit zone
    {208394006, 20008},    // ActionList: an action box
    {1475461489, 140023},  // DamageAmount: a damage volume
    {831242931, 170002},   // FocusTrigger: a camera focus trigger
    {1512623900, 65008},   // PropTarget: the mission prop
    {822547109, 65008},    // PropSecondObject
    {1865131964, 65008},   // PropMarkerKind
    {1101809546, 140000},  // PropLinkedIds: the gang-fight controller
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const PropRecordOwner& owner = kPropRecords[data[0] % std::size(kPropRecords)];
    // Borrowed streams are never written.
    MemStream stream(const_cast<uint8_t*>(data + 1), size - 1, false);
    stream.ReadDictionary();
    std::unique_ptr<CAttributeRecord> record = CreateAttributeRecord(owner.recordId, stream);
    if (stream.Position() > stream.Size()) {
        std::abort();
    }
    if (record == nullptr) {
        return 0;
    }
    std::unique_ptr<CGameObjectRoot> object = CreateGameObject(owner.classTypeId);
    if (object == nullptr) {
        std::abort();
    }
    if (ApplyAttributeRecord(*object, *record) == RecordUse::kNoConsumer) {
        // Each of the nine has its consumer in the class above.
        std::abort();
    }
    return 0;
}
