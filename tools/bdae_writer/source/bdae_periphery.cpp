/*
 * Writes two flat tables of fixed-size records, coronas and commands, into the builder's record
 * stream and links each from the root. An empty list writes nothing, so its root fields keep the
 * values they had. Texts go out as 8-byte pointer fields through one shared helper.
 */
#include "kqtools/bdae_periphery.h"

namespace kqtools {

namespace {

constexpr uint32_t kCoronasRecordSize = 48;
constexpr uint32_t kCommandRecordSize = 64;

void peripheryText(BdaeBuilder& b, const std::string& text) {
    if (text.empty()) {
        // An empty text becomes eight zero bytes with no relocation, a null pointer rather than a
        // pointer to an empty string.
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        b.stringPointer(text);
    }
}

}  // namespace

void writeCoronas(BdaeSceneWriter& writer, const std::vector<BdaeCoronas>& coronas) {
    if (coronas.empty()) {
        return;
    }
    BdaeBuilder& b = writer.builder();
    b.align(8);
    BdaeBuilder::Label table = BdaeBuilder::kNoLabel;
    for (const BdaeCoronas& c : coronas) {
        const BdaeBuilder::Label record = writer.bindRecord(BdaeFamily::Other, "coronas:" + c.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        const size_t start = b.size();
        peripheryText(b, c.id);
        peripheryText(b, c.name);
        b.f32(c.width);
        b.f32(c.height);
        b.f32(c.rotationRate);
        b.f32(c.baseAngle);
        // Two pointers and four floats take 32 bytes, so 16 zeros fill the record and the next one
        // stays 8-byte aligned.
        b.zeros(kCoronasRecordSize - (b.size() - start));
    }
    writer.setTable(kBdaeRootCoronas, static_cast<uint32_t>(coronas.size()), table);
}

void writeCommands(BdaeSceneWriter& writer, const std::vector<BdaeCommand>& commands) {
    if (commands.empty()) {
        return;
    }
    BdaeBuilder& b = writer.builder();
    b.align(8);
    const BdaeBuilder::Label table = b.here();
    for (const BdaeCommand& c : commands) {
        const size_t start = b.size();
        b.zeros(16);
        peripheryText(b, c.geometry.empty() ? std::string() : "#" + c.geometry);
        // The pointer covers bytes 16 to 23, so this pads up to 48, where the two string pointers
        // go.
        b.zeros(48 - (b.size() - start));
        peripheryText(b, c.first);
        peripheryText(b, c.second);
        b.zeros(kCommandRecordSize - (b.size() - start));
    }
    writer.builder().rootRel32(kBdaeRootCommandsRel, table);
}

}  // namespace kqtools
