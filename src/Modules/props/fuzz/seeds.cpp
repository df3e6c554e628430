// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "attribute_record_factory.h"
#include "kqtools/record_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The mission prop's camera framing texts: the forms a graph writes.
void framingTextSeeds() {
    seed("empty", "");
    seed("value", "250");
    seed("value-and-object", "250|9001");
    seed("fraction", "30.5|7");
}

// A spawner's wave file of two waves (five entry texts, the kill threshold
// and the second value each), one with a three-number entry, and a file
// whose wave count lies.
void waveFileSeeds() {
    auto text = [](std::string& out, const std::string& value) {
        const uint32_t n = static_cast<uint32_t>(value.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += value;
    };
    auto integer = [](std::string& out, int32_t value) {
        out.append(reinterpret_cast<const char*>(&value), 4);
    };
    std::string file;
    integer(file, 2);
    for (const char* entry : {"40000, 3", "40001,2", "", "None", "1,2,3"}) {
        text(file, entry);
    }
    integer(file, 2);
    integer(file, 0);
    for (const char* entry : {"150002, 1", "", "", "", ""}) {
        text(file, entry);
    }
    integer(file, 0);
    integer(file, 7);
    seed("two_waves.bin", file);
    std::string lying = file;
    lying[3] = '\x40';
    seed("lying_count.bin", lying);
}

// The props' nine class records, each behind the selector byte
// fuzz_prop_records gives it, filled with small and with large values (the
// ring's negative range, counts of linked ids).
void propRecordSeeds() {
    const int32_t types[] = {1071800164, 919886107, 208394006,  1475461489, 831242931,
                             1512623900, 822547109, 1865131964, 1101809546};
    for (uint8_t index = 0; index < std::size(types); ++index) {
        for (uint32_t fill : {1u, 70000u}) {
            std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(types[index]);
            kqtools::FillAttributeRecord(*record, fill, 3);
            kqtools::BinaryWriter out;
            out.U8(index);
            kqtools::BinaryWriter inner;
            kqtools::WriteAttributeRecord(inner, *record);
            inner.EndDictionary();
            const Bytes body = inner.Take();
            out.Bytes(body.data(), body.size());
            seed(std::string(AttributeRecordTypeName(types[index])) + "-" + std::to_string(fill),
                 out.Data());
        }
    }
}

}  // namespace

std::span<const Target> gamePropsSeeds() {
    static const Target targets[] = {
        {"fuzz_framing_text", framingTextSeeds},
        {"fuzz_prop_records", propRecordSeeds},
        {"fuzz_wave_file", waveFileSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
