/*
 * Builds PAK archives, zip archives, scrambled manifests and checksum lists as in-memory buffers
 * or strings, with two separate helpers that move whole buffers to and from disk. Both archive
 * builders append entry data to the output while collecting the directory in a second buffer,
 * which goes at the end once every offset is known. Their size checks run in 64 bits before values
 * are narrowed to 32-bit fields. A builder that fails may leave a partial archive in the output,
 * so the result counts only when it returns true.
 */
#include "kqtools/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vertix/io/archive_format.h"

namespace kqtools {

namespace fmt = vertix::io::format;

namespace {

// Least significant byte first whatever the host's byte order: 0x1234 is appended as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The error text is optional for callers, so a null pointer drops the message.
void fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

bool deflateRaw(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream stream{};
    // Negative window bits make zlib emit a bare deflate stream without its own header and
    // trailer, the form a zip entry holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return false;
    }
    // The buffer is sized for the worst case up front, so one deflate call with Z_FINISH can
    // consume all the input; anything but Z_STREAM_END counts as failure.
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())) + 16);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes produced; total_out is read before deflateEnd releases the
    // stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// A header being written: fields go in plain and are masked at the end, so
// the layout is written once for both variants.
class HeaderWriter {
public:
    explicit HeaderWriter(bool masked) : masked_(masked) {}
    // The XOR is applied as each field is appended. Bytes pushed straight into the public vector
    // bypass it, which is how the signatures get in unmasked.
    void u16(uint16_t value) { put16(bytes, masked_ ? value ^ fmt::kZipMask16 : value); }
    void u32(uint32_t value) { put32(bytes, masked_ ? value ^ fmt::kZipMask32 : value); }
    std::vector<uint8_t> bytes;

private:
    bool masked_;
};

}  // namespace

bool buildPak(const std::vector<ArchiveEntry>& entries, std::vector<uint8_t>& out,
              std::string* error) {
    out.clear();
    out.insert(out.end(), fmt::kPakTag, fmt::kPakTag + 4);
    // These eight bytes are reserved now because the entries' offsets count from the start of the
    // file, and the first data begins at 12.
    put32(out, 0);  // directory offset, filled below
    put32(out, 0);  // directory length
    std::vector<uint8_t> directory;
    for (const ArchiveEntry& entry : entries) {
        // A name of exactly the field's size is accepted and then has no terminating zero; shorter
        // names are padded with zeros.
        if (entry.name.size() > fmt::kPakNameSize) {
            fail(error, "name longer than 56 bytes: " + entry.name);
            return false;
        }
        const uint64_t offset = out.size();
        if (offset + entry.data.size() >
            static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            fail(error, "archive larger than 2 GiB");
            return false;
        }
        out.insert(out.end(), entry.data.begin(), entry.data.end());
        uint8_t name[fmt::kPakNameSize] = {};
        std::memcpy(name, entry.name.data(), entry.name.size());
        directory.insert(directory.end(), name, name + sizeof(name));
        put32(directory, static_cast<uint32_t>(offset));
        put32(directory, static_cast<uint32_t>(entry.data.size()));
    }
    // With entries of 5 and 3 bytes, the data sits at 12 and 17, the directory starts at 20 and
    // its length is 2 * (56 + 4 + 4) = 128.
    const uint64_t directoryOffset = out.size();
    if (directoryOffset + directory.size() >
        static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        fail(error, "archive larger than 2 GiB");
        return false;
    }
    out.insert(out.end(), directory.begin(), directory.end());
    // Patches the two reserved fields in place, low byte first: offset at 4 to 7, length in bytes
    // (not entries) at 8 to 11.
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(directoryOffset >> (8 * i));
        out[8 + i] = static_cast<uint8_t>(directory.size() >> (8 * i));
    }
    return true;
}

bool buildZip(const std::vector<ArchiveEntry>& entries, const ZipOptions& options,
              std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    if (entries.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
        fail(error, "more than 32767 entries");
        return false;
    }
    std::vector<uint8_t> central;
    const uint16_t flags = options.dataDescriptors ? fmt::kZipFlagDataDescriptor : 0;
    // 2026-01-01 12:00:00 in DOS form; the reader ignores it.
    const uint16_t dosTime = 12 << 11;
    // The year since 1980 starts at bit 9, the month at bit 5, and the day fills the low bits: 46
    // * 512 + 32 + 1 = 23585.
    const uint16_t dosDate = static_cast<uint16_t>(((2026 - 1980) << 9) | (1 << 5) | 1);

    for (const ArchiveEntry& entry : entries) {
        // Refusing empty names also keeps the later look at the name's last character valid.
        if (entry.name.empty() || entry.name.size() > fmt::kZipMaxNameLength) {
            fail(error, "bad entry name length: " + entry.name);
            return false;
        }
        // Taken over the original data, before deflating or masking, so a reader must undo both
        // before comparing.
        const uint32_t crc = static_cast<uint32_t>(
            ::crc32(0L, entry.data.data(), static_cast<uInt>(entry.data.size())));
        std::vector<uint8_t> data;
        uint16_t method = fmt::kZipMethodStored;
        if (entry.deflate) {
            if (!deflateRaw(entry.data, data)) {
                fail(error, "cannot deflate " + entry.name);
                return false;
            }
            method = fmt::kZipMethodDeflated;
        } else {
            data = entry.data;
        }
        const uint64_t offset = out.size();
        // The 64 spare bytes cover the 30-byte local header and the 16-byte data descriptor.
        if (offset + data.size() + entry.name.size() + 64 > 0x7FFFFFFFull) {
            fail(error, "archive larger than 2 GiB");
            return false;
        }
        const uint32_t compressed = static_cast<uint32_t>(data.size());
        const uint32_t uncompressed = static_cast<uint32_t>(entry.data.size());
        // Only this copy is masked; entry.name stays plain for the folder test below.
        std::string name = entry.name;
        if (options.masked) {
            for (char& c : name) {
                c = static_cast<char>(c ^ fmt::kZipNameMask);
            }
            // The limit applies to the size as stored, after any deflating. XOR keeps the length,
            // so the sizes already taken stay right.
            if (compressed > 0 && compressed <= fmt::kZipMaskedDataLimit) {
                for (uint8_t& b : data) {
                    b ^= fmt::kZipDataMask;
                }
            }
        }

        HeaderWriter local(options.masked);
        put32(local.bytes,
              options.masked ? fmt::kZipMaskedLocalSignature : fmt::kZipLocalSignature);
        local.u16(20);
        local.u16(flags);
        local.u16(method);
        local.u16(dosTime);
        local.u16(dosDate);
        // With descriptors the local header carries zeros; the real values follow the data and
        // also stand in the central record.
        local.u32(options.dataDescriptors ? 0 : crc);
        local.u32(options.dataDescriptors ? 0 : compressed);
        local.u32(options.dataDescriptors ? 0 : uncompressed);
        local.u16(static_cast<uint16_t>(name.size()));
        local.u16(0);
        out.insert(out.end(), local.bytes.begin(), local.bytes.end());
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        if (options.dataDescriptors) {
            // The descriptor is written with put32 directly, so it is plain in both variants.
            put32(out, fmt::kZipDescriptorSignature);
            put32(out, crc);
            put32(out, compressed);
            put32(out, uncompressed);
        }

        HeaderWriter record(options.masked);
        put32(record.bytes,
              options.masked ? fmt::kZipMaskedCentralSignature : fmt::kZipCentralSignature);
        record.u16(20);  // made by
        record.u16(20);  // needed
        record.u16(flags);
        record.u16(method);
        record.u16(dosTime);
        record.u16(dosDate);
        record.u32(crc);
        record.u32(compressed);
        record.u32(uncompressed);
        record.u16(static_cast<uint16_t>(name.size()));
        record.u16(0);  // extra
        record.u16(0);  // comment
        record.u16(0);  // disk
        record.u16(0);  // internal attributes
        // A trailing slash marks a folder, given the DOS directory attribute 0x10.
        record.u32(entry.name.back() == '/' ? 0x10 : 0);
        // The offset was taken before the local header was appended, so it points at that header's
        // signature.
        record.u32(static_cast<uint32_t>(offset));
        central.insert(central.end(), record.bytes.begin(), record.bytes.end());
        central.insert(central.end(), name.begin(), name.end());
    }

    const uint64_t centralOffset = out.size();
    if (centralOffset + central.size() > 0x7FFFFFFFull) {
        fail(error, "archive larger than 2 GiB");
        return false;
    }
    out.insert(out.end(), central.begin(), central.end());
    // The end record is plain in both variants. Its last field, a zero comment length, makes it
    // exactly 22 bytes.
    put32(out, fmt::kZipEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(entries.size()));
    put16(out, static_cast<uint16_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, static_cast<uint32_t>(centralOffset));
    put16(out, 0);
    return true;
}

int32_t fileChecksum(const void* data, size_t size) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib takes a 32-bit length, so larger input goes through in slices of 1 GiB, each
        // continuing the previous CRC.
        const uInt slice = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = ::crc32(crc, p, slice);
        p += slice;
        size -= slice;
    }
    // Keeps the bit pattern but reads it as signed: the text "123456789" has CRC 0xCBF43926,
    // returned as -873187034. Empty input gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

std::vector<uint8_t> buildManifest(const std::vector<ManifestRecord>& records, int32_t key,
                                   const std::string& tag) {
    std::string text;
    for (const ManifestRecord& record : records) {
        // Checksums are printed as signed decimals, so a line may read "crc a.txt -1". Names are
        // written without quoting or escaping.
        text += tag + " " + record.name + " " + std::to_string(record.checksum) + "\n";
    }
    text += fmt::kManifestEndMarker;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Scrambles in place after the end marker is added, so the marker is covered too.
    fmt::scrambleManifest(bytes.data(), bytes.size(), key, true);
    return bytes;
}

std::string buildCrcList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name + "\n";
    }
    return text;
}

// Plain text, with neither the tag, the end marker nor the scrambling of the manifest.
std::string buildDynamicCrcList(const std::vector<ManifestRecord>& records) {
    std::string text;
    for (const ManifestRecord& record : records) {
        text += record.name + " " + std::to_string(record.checksum) + "\n";
    }
    return text;
}

bool writeBytes(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // Size 0 skips the write, so data may be null then and an empty file results.
    const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
    // Closing comes first in the expression so that it happens even after a failed write; it also
    // reports buffered data that could not be flushed.
    return std::fclose(file) == 0 && ok;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's buffer as it was.
    out.clear();
    // On the heap, as in the libraries, whose frames the plain build keeps
    // small for the threads of 64 KiB stacks.
    std::vector<uint8_t> chunk(65536);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        out.insert(out.end(), chunk.data(), chunk.data() + got);
    }
    // A zero read means either end of file or an error, and only ferror tells them apart, so it is
    // asked before closing. After an error the buffer keeps what was read so far.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace kqtools
