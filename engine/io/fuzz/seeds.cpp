// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "deflated_zeros.h"
#include "kqtools/archive_writer.h"
#include "seed_output.h"
#include "shared_seeds.h"
#include "vertix/io/xml_writer.h"

namespace fuzz_seeds {

namespace {

std::vector<kqtools::ArchiveEntry> sampleEntries(bool deflate) {
    std::vector<kqtools::ArchiveEntry> entries;
    auto add = [&](const char* name, Bytes data) {
        kqtools::ArchiveEntry entry;
        entry.name = name;
        entry.data = std::move(data);
        entry.deflate = deflate;
        entries.push_back(std::move(entry));
    };
    add("hello.txt", bytesOf("Hello from the seed corpus.\n"));
    add("data/levels/city.xml", bytesOf("<level name=\"city\"><block x=\"1\" y=\"2\"/></level>\n"));
    add("data/empty.bin", {});
    add("textures/noise.pvr", pattern(300, 7));
    return entries;
}

// A zip of one deflated entry of `size` zeros, written by hand: zeros
// deflate a thousandfold, within the reader's ratio check, so a few hundred
// kilobytes claim more than an entry may inflate to.
Bytes zipZeroSeed(const std::string& name, uint32_t size) {
    const Bytes data = vertix::test::deflatedZeros(size, -MAX_WBITS);
    const Bytes zeros(1 << 20, 0);
    uLong crc = ::crc32(0, nullptr, 0);
    for (uint32_t left = size; left > 0;) {
        const uint32_t step = std::min<uint32_t>(left, uint32_t(zeros.size()));
        crc = ::crc32(crc, zeros.data(), step);
        left -= step;
    }
    Bytes out;
    auto put = [&out](uint64_t value, int bytes) {
        out.resize(out.size() + size_t(bytes));
        putLittle(out, out.size() - size_t(bytes), value, bytes);
    };
    // Method, time and date, CRC-32, both sizes and the name's length: the
    // fields the local header and the central record share, in that order.
    auto shared = [&] {
        put(8, 2);
        put(0, 4);
        put(crc, 4);
        put(data.size(), 4);
        put(size, 4);
        put(name.size(), 2);
    };
    put(0x04034B50, 4);
    put(20, 2);  // version needed
    put(0, 2);   // flags
    shared();
    put(0, 2);  // extra
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    const size_t central = out.size();
    put(0x02014B50, 4);
    put(20, 2);  // made by
    put(20, 2);  // needed
    put(0, 2);   // flags
    shared();
    put(0, 8);  // extra, comment, disk, internal attributes
    put(0, 4);  // external attributes
    put(0, 4);  // the local header's offset
    out.insert(out.end(), name.begin(), name.end());
    const size_t directory = out.size() - central;
    put(0x06054B50, 4);
    put(0, 4);  // disks
    put(1, 2);
    put(1, 2);
    put(directory, 4);
    put(central, 4);
    put(0, 2);  // comment
    return out;
}

void zipSeeds() {
    int index = 0;
    for (bool deflate : {false, true}) {
        for (bool masked : {false, true}) {
            for (bool descriptors : {false, true}) {
                kqtools::ZipOptions options;
                options.masked = masked;
                options.dataDescriptors = descriptors;
                Bytes zip;
                if (!kqtools::buildZip(sampleEntries(deflate), options, zip)) {
                    gOk = false;
                    continue;
                }
                // The fuzzer takes its reader options from the last byte: a
                // copy with each option byte appended reaches the other modes.
                seed("zip-" + std::to_string(index++), zip);
                zip.push_back(static_cast<uint8_t>(index * 37));
                seed("zip-" + std::to_string(index++), zip);
            }
        }
    }
    std::vector<kqtools::ArchiveEntry> folder(1);
    folder[0].name = "empty/";
    Bytes zip;
    if (kqtools::buildZip(folder, {}, zip)) {
        seed("zip-folder", zip);
    }
    seed("zip-zeros-past-the-bound", zipZeroSeed("level_area.bullet", (uint32_t{300} << 20)));
}

void pakSeeds() {
    Bytes pak;
    if (!kqtools::buildPak(sampleEntries(false), pak)) {
        gOk = false;
        return;
    }
    seed("pak-0", pak);
    pak.push_back(1);  // the fuzzer's "ignore paths" option
    seed("pak-1", pak);
    std::vector<kqtools::ArchiveEntry> one(1);
    one[0].name = "only.txt";
    one[0].data = bytesOf("one entry");
    if (kqtools::buildPak(one, pak)) {
        seed("pak-single", pak);
    }
}

// The fuzzer reads a 4-byte key, then the manifest (scrambled with the key),
// and also scrambles the plain text itself.
void manifestSeeds() {
    const std::vector<kqtools::ManifestRecord> records = {
        {"data/levels/city.xml", 0x1234abcd},
        {"hello.txt", -5},
        {"textures/noise.pvr", 0},
    };
    int index = 0;
    for (int32_t key : {0x1234567, -1, 42}) {
        Bytes withKey(4);
        putLittle(withKey, 0, static_cast<uint32_t>(key), 4);
        Bytes scrambled = withKey;
        const Bytes manifest = kqtools::buildManifest(records, key);
        scrambled.insert(scrambled.end(), manifest.begin(), manifest.end());
        seed("manifest-" + std::to_string(index), scrambled);
        Bytes plain = withKey;
        const std::string text =
            "crc data/levels/city.xml 305441741\ncrc hello.txt -5\ndyn saves/a.sav 17\n";
        plain.insert(plain.end(), text.begin(), text.end());
        seed("manifest-plain-" + std::to_string(index), plain);
        ++index;
    }
}

const char* const kXmlTexts[] = {
    "<?xml version=\"1.0\"?>\n<root a=\"1\" b='two'><child>text &amp; more</child><e/></root>\n",
    "<!DOCTYPE r [<!ELEMENT r ANY>]><r><!-- a < b > c --><y/><?pi x=\"a>b\"?></r>",
    "<r><![CDATA[<not> & a tag]]><a / ><b x=\"&lt;&gt;&quot;&apos;&#65;&#x42;\"/></r>",
    "<level name=\"city\">\n\t<block x=\"-1\" y=\"2.5e3\"/>\n\t<block x=\"7\"/>\n</level>\n",
    "<a><b><c><d><e>deep</e></d></c></b></a>",
};

Bytes encodeWide(const std::u32string& text, int unitBytes, bool bigEndian) {
    Bytes out;
    auto unit = [&](uint32_t value) {
        for (int i = 0; i < unitBytes; ++i) {
            const int shift = bigEndian ? 8 * (unitBytes - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    unit(0xfeff);
    for (char32_t c : text) {
        if (unitBytes == 2 && c > 0xffff) {
            unit(0xd800 + ((c - 0x10000) >> 10));
            unit(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            unit(c);
        }
    }
    return out;
}

void xmlSeeds() {
    int index = 0;
    for (const char* text : kXmlTexts) {
        seed("xml-" + std::to_string(index++), std::string(text));
    }
    // UTF-8 with a byte-order mark and characters beyond ASCII.
    seed("xml-utf8-bom",
         std::string("\xef\xbb\xbf<r n=\"\xc4\x80\xe4\xb8\x80\">\xf0\x9f\x99\x82</r>"));
    const std::u32string wide = U"<r n=\"\u0100\u4e00\">\U0001F642 text</r>";
    seed("xml-utf16le", encodeWide(wide, 2, false));
    seed("xml-utf16be", encodeWide(wide, 2, true));
    seed("xml-utf32le", encodeWide(wide, 4, false));
    seed("xml-utf32be", encodeWide(wide, 4, true));
    // And the engine's own writer's output.
    const std::string path = gOut + "/xml-writer";
    vertix::Ref<vertix::io::IWriteFile> file =
        vertix::io::createWriteFile(path.c_str(), false, false);
    vertix::Ref<vertix::io::CXMLWriter> writer = vertix::io::createXMLWriter(file.get());
    writer->writeDocumentHeader();
    writer->writeComment(L"written by the engine");
    writer->writeStartTag(L"scene", false, L"name", L"a \"quoted\" <name>");
    writer->writeLineBreak();
    writer->writeStartTag(L"node", true, L"id", L"1", L"pos", L"0, 1.5, -2");
    writer->writeText(L"text & more\r\n");
    writer->writeEndTag(L"scene");
}

}  // namespace

std::span<const Target> engineIoSeeds() {
    static const Target targets[] = {
        {"fuzz_attributes_xml", attributesXmlSeeds},
        {"fuzz_xml_reader", xmlSeeds},
        {"fuzz_zip_reader", zipSeeds},
        {"fuzz_pak_reader", pakSeeds},
        {"fuzz_manifest", manifestSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
