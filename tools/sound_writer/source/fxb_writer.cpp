/*
 * Turns a text list of reverb presets into the bytes of an effect bank. CompileFxb reads the
 * source, ParsePresetText builds the presets line by line, ProgramOfPreset maps each one to
 * fifteen stored values, and WriteFxb lays out a bank header followed by one fixed-size program
 * per preset. The first bad line stops the work, and the caller's bank is assigned only when
 * everything has succeeded.
 */
#include "sound_writer/fxb_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sound_writer {

namespace {

// Going from shift 24 down to 0 puts the most significant byte first whatever the host's byte
// order: 1 becomes 00 00 00 01.
void PutBigEndianU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<uint8_t>(value >> shift));
    }
}
void PutMagic(std::vector<uint8_t>* out, const char* magic) {
    out->insert(out->end(), magic, magic + 4);
}
void PutFloat(std::vector<uint8_t>* out, float value) {
    uint32_t bits = 0;
    // Copying the bytes keeps the exact bit pattern without breaking aliasing rules; 1.0f is
    // stored as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    PutBigEndianU32(out, bits);
}

}  // namespace

FxbProgram ProgramOfPreset(const sonmo::HqReverbPreset& preset) {
    FxbProgram program;
    program.name = preset.name;
    for (int32_t p = 0; p < 15; ++p) {
        // Slot 6 holds the on/off flag, which is not among the preset's 14 indexed values, so
        // later slots read one index lower: slot 5 takes Value(5), slot 7 takes Value(6), slot 14
        // takes Value(13).
        if (p == 6) {
            program.values[p] = preset.decayHfLimit ? 1.0f : 0.0f;
        } else {
            program.values[p] = sonmo::fxb::ToBankValue(p, preset.Value(p < 6 ? p : p - 1));
        }
    }
    return program;
}

std::vector<uint8_t> WriteFxb(const std::vector<FxbProgram>& programs, const FxbOptions& options) {
    namespace fxb = sonmo::fxb;
    std::vector<uint8_t> out;
    // A claimedCount of zero or more changes only the count in the header; the chunk size and the
    // programs written still follow the vector.
    const uint32_t count = options.claimedCount >= 0 ? static_cast<uint32_t>(options.claimedCount)
                                                     : static_cast<uint32_t>(programs.size());
    PutMagic(&out, fxb::kChunkMagic);
    // The stored size leaves out the magic and the size field itself, hence the 8 taken off here
    // and for each program below.
    PutBigEndianU32(&out, static_cast<uint32_t>(fxb::kHeaderBytes + fxb::kReservedBytes - 8 +
                                                programs.size() * fxb::kProgramBytes));
    PutMagic(&out, fxb::kBankMagic);
    PutBigEndianU32(&out, options.version);
    PutMagic(&out, fxb::kPluginId);
    PutBigEndianU32(&out, 1);
    PutBigEndianU32(&out, count);
    out.resize(out.size() + fxb::kReservedBytes, 0);
    for (const FxbProgram& program : programs) {
        PutMagic(&out, fxb::kChunkMagic);
        PutBigEndianU32(&out, fxb::kProgramBytes - 8);
        PutMagic(&out, fxb::kProgramMagic);
        PutBigEndianU32(&out, 1);
        PutMagic(&out, fxb::kPluginId);
        PutBigEndianU32(&out, options.pluginVersion);
        PutBigEndianU32(&out, options.parameterCount);
        char name[fxb::kNameBytes] = {};
        // strncpy fills the rest of the field with zeros. A name that takes up the whole field
        // gets no NUL, which is harmless here because the insert copies by size.
        std::strncpy(name, program.name.c_str(), sizeof name);
        out.insert(out.end(), name, name + sizeof name);
        for (float value : program.values) {
            PutFloat(&out, value);
        }
    }
    return out;
}

bool ParsePresetText(const std::string& text, std::vector<sonmo::HqReverbPreset>* presets,
                     std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. A line that is only a
        // comment ends up without a key and is skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        std::string value;
        if (!(words >> key)) {
            continue;
        }
        std::string extra;
        // Exactly two words are accepted, so a preset name cannot contain a space.
        if (!(words >> value) || (words >> extra)) {
            *error = "line " + std::to_string(number) + ": expected KEY VALUE";
            return false;
        }
        if (key == "preset") {
            if (value.size() > static_cast<size_t>(sonmo::fxb::kNameBytes)) {
                *error = "line " + std::to_string(number) + ": a name has at most 28 characters";
                return false;
            }
            presets->emplace_back();
            std::memcpy(presets->back().name, value.c_str(), value.size());
            continue;
        }
        if (presets->empty()) {
            *error = "line " + std::to_string(number) + ": a value before any preset";
            return false;
        }
        char* end = nullptr;
        const float number_value = std::strtof(value.c_str(), &end);
        // strtof stops at the first character it cannot use, so the end must be the NUL: "1.5x" is
        // refused, not read as 1.5.
        if (end == value.c_str() || *end != '\0') {
            *error = "line " + std::to_string(number) + ": " + value + " is not a number";
            return false;
        }
        sonmo::HqReverbPreset& preset = presets->back();
        if (key == "decay_hf_limit") {
            preset.decayHfLimit = number_value >= 0.5f;
            continue;
        }
        int32_t index = -1;
        for (int32_t k = 0; k < 14; ++k) {
            if (key == sonmo::kHqReverbParameterNames[k]) {
                index = k;
            }
        }
        if (index < 0) {
            *error = "line " + std::to_string(number) + ": no value is called " + key;
            return false;
        }
        preset.SetValue(index, number_value);
    }
    return true;
}

}  // namespace sound_writer

#include "sound_writer/archive_writer.h"
#include "sound_writer/fxb_compile.h"

namespace sound_writer {

// The parser's message goes to a separate string so that the path can be put in front of it.
bool CompileFxb(const std::string& sourcePath, std::vector<uint8_t>* bank, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(sourcePath, &bytes)) {
        *error = "cannot read " + sourcePath;
        return false;
    }
    std::vector<sonmo::HqReverbPreset> presets;
    std::string why;
    if (!ParsePresetText(std::string(bytes.begin(), bytes.end()), &presets, &why)) {
        *error = sourcePath + ": " + why;
        return false;
    }
    std::vector<FxbProgram> programs;
    for (const sonmo::HqReverbPreset& preset : presets) {
        programs.push_back(ProgramOfPreset(preset));
    }
    *bank = WriteFxb(programs);
    return true;
}

}  // namespace sound_writer
