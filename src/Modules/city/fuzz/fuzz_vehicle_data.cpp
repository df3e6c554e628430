// Feeds the reader of "VehicleData.bin" any bytes, huge row counts and text
// lengths included, then picks variants and parses every colour it kept as
// a car would.
#include <cstddef>
#include <cstdint>

#include "mem_stream.h"
#include "vehicle.h"
#include "vehicle_data_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    VehicleDataTable table;
    table.Read(stream);
    const int32_t sum = table.WeightSum();
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t row = table.ChooseRow(sum > 0 ? (i * 7919) % sum : 0);
        if (const VehicleDataEntry* entry = table.Row(row)) {
            for (const std::string& text : entry->colours) {
                Vec3 colour;
                CVehicle::ParseColour(text, colour);
            }
            CVehicle::AnimationFileOf(entry->model);
        }
    }
    return 0;
}
