/*
 * Turns a city position into a district's weight and a height into a layer's volume. Load fetches
 * a whole file and passes its bytes to Read, which checks them against the header and keeps a copy
 * of the packed cells. WeightAt then finds the cell with DistrictCellOf, and Cell holds it to the
 * bitmap and unpacks it. A bitmap either has cells and a nonzero size or is empty and weighs 0
 * everywhere. The altitude curve is independent of the bitmaps and keeps no state.
 */
#include "district_zones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonmo/file_system.h"
#include "sonmo_memory.h"

DistrictBitmap::~DistrictBitmap() {
    Clear();
}

void DistrictBitmap::Clear() {
    sonmo::SonmoFree(mCells);
    mCells = nullptr;
    mWidth = 0;
    mHeight = 0;
}

bool DistrictBitmap::Read(const uint8_t* data, uint64_t size) {
    Clear();
    if (data == nullptr || size < 4) {
        return false;
    }
    const int32_t width = data[0] | data[1] << 8;
    const int32_t height = data[2] | data[3] << 8;
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Two cells share a byte, rounded up: 3 x 3 is 9 cells in 5 bytes, so the data must be exactly
    // 9 bytes long.
    const uint64_t bytes = (cells + 1) / 2;
    // A bitmap without cells would have no cell to read at any point.
    if (cells == 0 || size != 4 + bytes) {
        return false;
    }
    mCells = static_cast<uint8_t*>(
        sonmo::SonmoAlloc(bytes, 0, __FILE__, "DistrictBitmap::Read", __LINE__));
    if (mCells == nullptr) {
        return false;
    }
    std::memcpy(mCells, data + 4, bytes);
    // The size is set only once the cells exist, so a failed read never leaves dimensions without
    // cells behind them.
    mWidth = width;
    mHeight = height;
    return true;
}

bool DistrictBitmap::Load(sonmo::FileSystemInterface* fileSystem, const char* name) {
    Clear();
    if (fileSystem == nullptr || name == nullptr) {
        return false;
    }
    sonmo::FileInterface* file = fileSystem->OpenFile(name, 6);
    if (file == nullptr) {
        std::fprintf(stderr, "warning: %s: cannot open the district bitmap\n", name);
        return false;
    }
    // The largest valid bitmap, 65535 x 65535 cells, is about 2 GB: a
    // length beyond it is refused before anything is read.
    constexpr int64_t kLargest = 4 + (65535LL * 65535LL + 1) / 2;
    bool ok = false;
    // Stays -1 if the seek fails, which the range check below then refuses.
    int64_t size = -1;
    if (file->Seek(0, 2) == 0) {
        size = file->Tell();
    }
    if (size >= 4 && size <= kLargest && file->Seek(0, 0) == 0) {
        uint8_t* bytes = static_cast<uint8_t*>(sonmo::SonmoAlloc(
            static_cast<uint64_t>(size), 0, __FILE__, "DistrictBitmap::Load", __LINE__));
        if (bytes != nullptr) {
            int64_t done = 0;
            while (done < size) {
                // Read may return less than asked, so the loop goes on until the full size is in;
                // an early end leaves done short and fails the load.
                const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 20));
                const int64_t got = file->Read(bytes + done, 1, chunk);
                if (got <= 0) {
                    break;
                }
                done += got;
            }
            // Read copies the cells, so this buffer is freed whether it succeeds or not.
            ok = done == size && Read(bytes, static_cast<uint64_t>(size));
            sonmo::SonmoFree(bytes);
        }
    }
    fileSystem->CloseFile(file);
    if (!ok) {
        std::fprintf(stderr,
                     "warning: %s: not a district bitmap (%lld bytes); its district is silent\n",
                     name, static_cast<long long>(size));
    }
    return ok;
}

int32_t DistrictBitmap::Cell(int32_t column, int32_t row) const {
    if (mCells == nullptr) {
        return 0;
    }
    column = std::clamp(column, 0, mWidth - 1);
    row = std::clamp(row, 0, mHeight - 1);
    const uint64_t k =
        static_cast<uint64_t>(row) * static_cast<uint64_t>(mWidth) + static_cast<uint64_t>(column);
    // Cells run row by row, the even one in the low half of the byte. With width 3, column 1 of
    // row 2 is cell 7: byte 3, high half.
    const uint8_t byte = mCells[k / 2];
    return (k % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
}

float DistrictBitmap::WeightAt(float x, float y) const {
    if (mCells == nullptr) {
        return 0.0f;
    }
    int32_t column = 0;
    int32_t row = 0;
    DistrictCellOf(x, y, mWidth, mHeight, &column, &row);
    return static_cast<float>(Cell(column, row)) * 0.06666667f;
}

namespace {
// The float to int32 truncation, held inside int32 so that a position far
// outside the city cannot overflow it.
int32_t TruncatedCell(float value) {
    // Written as a negation so that NaN also gives 0; converting NaN to an integer is undefined.
    if (!(value > 0.0f)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31, the last one that converts without overflow.
    return value >= 2147483520.0f ? 2147483520 : static_cast<int32_t>(value);
}
}  // namespace

void DistrictCellOf(float x, float y, int32_t width, int32_t height, int32_t* column,
                    int32_t* row) {
    // The factors are one over the city's extent, about 228021 cm by 369196 cm. With a width of
    // 100, x = 0 gives 47.37, so column 47.
    const float columnScale = 4.3855612e-6f * static_cast<float>(width);
    const float rowScale = 2.7085885e-6f * static_cast<float>(height);
    *column = TruncatedCell((x + 108008.0f) * columnScale);
    *row = TruncatedCell((194546.0f - y) * rowScale);
}

float EvaluateAltitudeCurve(const AltitudeCurve& curve, EAltitudeKind kind, float h) {
    if (curve.mute) {
        return 0.0f;
    }
    constexpr float kPi = 3.14159f;
    const float d = curve.right - curve.left;
    const float mid = (curve.top + curve.bottom) / 2.0f;
    const float amp = (curve.top - curve.bottom) / 2.0f;
    // A range this narrow would divide by almost zero, so the volume is the midpoint at every
    // height.
    if (std::fabs(d) < 0.01f) {
        return mid;
    }
    if (kind == EAltitudeKind::Ground) {
        if (h < curve.left) {
            return curve.top;
        }
        if (h <= curve.right) {
            // Half a cosine wave meets both flat ends without a jump. With top 1, bottom 0, left
            // 10 and right 30, a height of 20 gives 0.5. If left exceeds right, the ramp is never
            // reached and the volume steps at left.
            return amp * std::cos(kPi * (h - curve.left) / d) + mid;
        }
        return curve.bottom;
    }
    if (h < curve.left) {
        return curve.bottom;
    }
    if (h <= curve.right) {
        // The sine runs from -1 at left to 1 at right, mirroring the ground curve; with the same
        // settings, height 15 gives about 0.15.
        return amp * std::sin(kPi * (h - curve.left - d / 2.0f) / d) + mid;
    }
    return curve.top;
}
