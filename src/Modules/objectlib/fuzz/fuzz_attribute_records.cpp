// The attribute records' readers: the first byte picks one of the 86 record
// types, the rest is the stream, which may begin with a string dictionary.
// A record that reads without failing must clone equal and survive being
// written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "attribute_record_factory.h"
#include "kqtools/record_writer.h"
#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto& ids = AttributeRecordTypeIds();
    const int32_t typeId = ids[data[0] % ids.size()];
    // Borrowed streams are never written.
    MemStream stream(const_cast<uint8_t*>(data + 1), size - 1, false);
    stream.ReadDictionary();
    std::unique_ptr<CAttributeRecord> record = CreateAttributeRecord(typeId, stream);
    if (stream.Position() > stream.Size()) {
        std::abort();
    }
    if (record == nullptr) {
        return 0;
    }
    if (!record->Clone()->Equals(*record)) {
        std::abort();
    }
    const std::vector<uint8_t> bytes = kqtools::AttributeRecordBytes(*record);
    MemStream again(bytes);
    std::unique_ptr<CAttributeRecord> back = CreateAttributeRecord(typeId, again);
    if (back == nullptr || !back->Equals(*record) || again.Remaining() != 0) {
        std::abort();
    }
    return 0;
}
