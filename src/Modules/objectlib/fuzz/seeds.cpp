// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attribute_record_factory.h"
#include "kqtools/record_writer.h"
#include "kqtools/soc_writer.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// Sun-occlusion grids as the level writer makes them: one layer and two, with
// and without a dictionary header, a volume of zero cell size, and a volume
// whose bits claim far more than the file holds.
void sunOcclusionSeeds() {
    for (int form = 0; form < 3; ++form) {
        kqtools::SocGrid grid;
        grid.dictionaryHeader = form == 1;
        grid.layerCount = form == 2 ? 2 : 1;
        grid.defaultFactor = 0.9f;
        grid.entries = {1, 2, 3};
        kqtools::SocVolume v;
        v.id = 7;
        v.max[0] = v.max[1] = 400.0f;
        v.max[2] = 100.0f;
        v.horizontalCellSize = 100.0f;
        v.verticalCellSize = 50.0f;
        v.bitsPerCell = grid.layerCount;
        kqtools::SetSocBit(v, 0, 1, 1, 0, true);
        kqtools::SetSocBit(v, grid.layerCount - 1, 2, 3, 1, true);
        grid.volumes.push_back(v);
        kqtools::SocVolume flat = v;
        flat.id = 8;
        flat.bits.clear();
        flat.horizontalCellSize = 0.0f;
        kqtools::SetSocBit(flat, 0, 0, 0, 0, true);
        grid.volumes.push_back(flat);
        std::vector<uint8_t> bytes;
        kqtools::WriteSoc(grid, bytes);
        seed("grid" + std::to_string(form), bytes);
        if (form == 0) {
            // The first volume's bits per cell (after the header, the one
            // entry and the volume's id, corners and cell sizes) set to
            // 0x7FFFFFFF: the count must be refused, not wrapped.
            const size_t bitsPerCell = 4 * 4 + 12 + 4 + 4 + 24 + 8;
            const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
            std::copy(huge, huge + 4, bytes.begin() + static_cast<std::ptrdiff_t>(bitsPerCell));
            seed("huge_bits", bytes);
        }
    }
}

// The binary stream: tables with narrow and wide dictionaries and without one.
void memStreamSeeds() {
    for (int form = 0; form < 3; ++form) {
        kqtools::BinaryWriter out;
        if (form < 2) {
            out.BeginDictionary(form == 1);
        }
        for (const char* text : {"Object_01", "walk", "", "Object_01"}) {
            out.U8(0);  // the harness reads a dictionary string next
            out.String(text);
        }
        out.U8(4);
        out.Int64(0x0102030405060708ull);
        out.U8(2);
        out.LengthString("inline");
        out.EndDictionary();
        seed("table" + std::to_string(form), out.Data());
    }
}

// The demo's class library in each way of storing texts, and its tables.
void classLibrarySeeds(bool tables) {
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    if (tables) {
        seed("numbers", kqtools::WriteObjectNumbers(source));
        seed("damage", kqtools::WriteDamageInfos(source));
        return;
    }
    for (const auto& [name, strings] : kStringModes) {
        source.strings = strings;
        seed(std::string("gol_") + name, kqtools::WriteClassLibrary(source));
    }
}

// Every record type with every field used (the first byte picks the type),
// texts inline and through a dictionary, and a list-heavy record cut short.
void attributeRecordSeeds() {
    const auto& ids = AttributeRecordTypeIds();
    for (size_t index = 0; index < ids.size(); ++index) {
        std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(ids[index]);
        kqtools::FillAttributeRecord(*record, static_cast<uint32_t>(index) * 100, 2);
        for (int form = 0; form < 2; ++form) {
            kqtools::BinaryWriter out;
            out.U8(static_cast<uint8_t>(index));
            Bytes body;
            {
                kqtools::BinaryWriter inner;
                if (form == 1) {
                    inner.BeginDictionary(false);
                }
                kqtools::WriteAttributeRecord(inner, *record);
                inner.EndDictionary();
                body = inner.Take();
            }
            out.Bytes(body.data(), body.size());
            seed(std::string(AttributeRecordTypeName(ids[index])) + (form == 1 ? "-dict" : ""),
                 out.Data());
        }
    }
}

}  // namespace

std::span<const Target> gameObjectlibSeeds() {
    static const Target targets[] = {
        {"fuzz_mem_stream", memStreamSeeds},
        {"fuzz_sun_occlusion", sunOcclusionSeeds},
        {"fuzz_class_library", [] { classLibrarySeeds(false); }},
        {"fuzz_object_tables", [] { classLibrarySeeds(true); }},
        {"fuzz_attribute_records", attributeRecordSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
