#include "swf_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>
#include <pugixml.hpp>

#include "kqtools/abc_writer.h"
#include "kqtools/as2_assembler.h"
#include "kqtools/filter_writer.h"
#include "kqtools/font_writer.h"
#include "kqtools/shape_writer.h"
#include "platform/image.h"
#include "ttf_glyphs.h"

namespace kqtools {

namespace {

class Compiler {
public:
    Compiler(const std::string& baseDir, std::string& error) : baseDir_(baseDir), error_(error) {}

    bool movie(const pugi::xml_node& node, Bytes& out) {
        SwfMovieHeader header;
        const std::string signature = node.attribute("signature").as_string("FWS");
        if (signature != "FWS" && signature != "CWS") {
            return fail("signature must be FWS or CWS");
        }
        header.compressed = signature == "CWS";
        int64_t v;
        if (!integer(node, "version", 0, 255, 8, v)) {
            return false;
        }
        header.version = static_cast<uint8_t>(v);
        version_ = header.version;
        double width, height, rate;
        if (!number(node, "width", 550, width) || !number(node, "height", 400, height) ||
            !number(node, "rate", 30, rate)) {
            return false;
        }
        header.frameSize.xMax = static_cast<int32_t>(std::lround(width * 20));
        header.frameSize.yMax = static_cast<int32_t>(std::lround(height * 20));
        if (rate < 0 || rate >= 256) {
            return fail("rate out of range");
        }
        header.frameRate = static_cast<uint16_t>(std::lround(rate * 256));
        Bytes tags;
        int frames = 0;
        if (!timeline(node, tags, frames)) {
            return false;
        }
        frames += copiedFrames_;
        if (!integer(node, "frames", 0, 65535, frames, v)) {
            return false;
        }
        header.frameCount = static_cast<uint16_t>(v);
        if (!integer(node, "length", 0, 0xFFFFFFFFll, -1, v)) {
            return false;
        }
        header.lengthOverride = v;
        if (node.attribute("magic")) {
            header.signatureOverride = node.attribute("magic").as_string();
            if (header.signatureOverride.size() != 3) {
                return fail("magic must be three characters");
            }
        }
        out = writeMovie(header, tags);
        if (!integer(node, "cut", 0, static_cast<int64_t>(out.size()), 0, v)) {
            return false;
        }
        out.resize(out.size() - static_cast<size_t>(v));
        return true;
    }

private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }
    bool fail(const pugi::xml_node& node, const std::string& message) {
        error_ = std::string("<") + node.name() + ">: " + message;
        return false;
    }

    bool integer(const pugi::xml_node& node, const char* name, int64_t min, int64_t max,
                 int64_t fallback, int64_t& out) {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            out = fallback;
            return true;
        }
        char* end = nullptr;
        const long long v = std::strtoll(a.value(), &end, 0);
        if (*a.value() == '\0' || *end != '\0' || v < min || v > max) {
            return fail(node, std::string("bad ") + name + "=\"" + a.value() + "\"");
        }
        out = v;
        return true;
    }
    bool required(const pugi::xml_node& node, const char* name, int64_t min, int64_t max,
                  int64_t& out) {
        if (!node.attribute(name)) {
            return fail(node, std::string("needs ") + name + "=");
        }
        return integer(node, name, min, max, 0, out);
    }
    bool number(const pugi::xml_node& node, const char* name, double fallback, double& out) {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) {
            out = fallback;
            return true;
        }
        char* end = nullptr;
        out = std::strtod(a.value(), &end);
        if (*a.value() == '\0' || *end != '\0' || !std::isfinite(out)) {
            return fail(node, std::string("bad ") + name + "=");
        }
        return true;
    }
    bool numbers(const pugi::xml_node& node, const char* name, std::vector<double>& out) {
        out.clear();
        std::istringstream in(node.attribute(name).as_string());
        std::string word;
        while (in >> word) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (*end != '\0' || !std::isfinite(v)) {
                return fail(node, std::string("bad number in ") + name + "=");
            }
            out.push_back(v);
        }
        return true;
    }

    // The tags of a movie or sprite: <frame> children end with ShowFrame;
    // other tags stand where they are. Ends with End unless end="0".
    bool timeline(const pugi::xml_node& node, Bytes& out, int& frames) {
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (std::string(child.name()) == "frame") {
                for (const pugi::xml_node& tag : child.children()) {
                    if (tag.type() == pugi::node_element && !this->tag(tag, out)) {
                        return false;
                    }
                }
                writeTag(out, 1, {});
                ++frames;
            } else if (!tag(child, out)) {
                return false;
            }
        }
        if (node.attribute("end").as_string("1") != std::string("0")) {
            writeTag(out, 0, {});
        }
        return true;
    }

    bool actions(const pugi::xml_node& node, Bytes& out) {
        std::string source;
        if (node.attribute("file")) {
            const std::string path = baseDir_ + "/" + node.attribute("file").as_string();
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                return fail(node, "cannot read " + path);
            }
            std::ostringstream text;
            text << in.rdbuf();
            source = text.str();
        } else {
            source = node.text().get();
        }
        const As2Result result = assembleAs2(source);
        if (!result.ok()) {
            return fail(node, result.error);
        }
        out.insert(out.end(), result.bytes.begin(), result.bytes.end());
        return true;
    }

    // Hexadecimal byte pairs, white space between them ignored.
    bool hexBytes(const pugi::xml_node& node, const std::string& hex, Bytes& out) {
        std::string digits;
        for (char c : hex) {
            if (!std::isspace(static_cast<unsigned char>(c))) {
                digits.push_back(c);
            }
        }
        if (digits.size() % 2) {
            return fail(node, "odd number of hexadecimal digits");
        }
        for (size_t i = 0; i < digits.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = digits.substr(i, 2);
            const long b = std::strtol(pair.c_str(), &end, 16);
            if (*end != '\0') {
                return fail(node, "bad byte " + pair);
            }
            out.push_back(static_cast<uint8_t>(b));
        }
        return true;
    }

    bool tag(const pugi::xml_node& node, Bytes& out) {
        const std::string name = node.name();
        SwfBitWriter w;
        int64_t v;
        if (name == "sprite") {
            if (!required(node, "id", 0, 65535, v)) {
                return false;
            }
            w.u16(static_cast<uint16_t>(v));
            Bytes body;
            int frames = 0;
            if (!timeline(node, body, frames)) {
                return false;
            }
            if (!integer(node, "frames", 0, 65535, frames, v)) {
                return false;
            }
            w.u16(static_cast<uint16_t>(v));
            w.bytes(body);
            writeTag(out, 39, w.out());
        } else if (name == "place") {
            return place(node, out);
        } else if (name == "remove") {
            int64_t id;
            if (!required(node, "depth", 0, 65535, v) || !integer(node, "id", 0, 65535, -1, id)) {
                return false;
            }
            if (id >= 0) {
                w.u16(static_cast<uint16_t>(id));
            }
            w.u16(static_cast<uint16_t>(v));
            writeTag(out, id >= 0 ? 5 : 28, w.out());
        } else if (name == "import") {
            return importAssets(node, out);
        } else if (name == "symbol_class") {
            return namedIds(node, "symbol", 76, out);
        } else if (name == "file_attributes") {
            if (!required(node, "flags", 0, 0xFFFFFFFFll, v)) {
                return false;
            }
            w.u32(static_cast<uint32_t>(v));
            writeTag(out, 69, w.out());
        } else if (name == "scene_labels") {
            return sceneLabels(node, out);
        } else if (name == "start_sound") {
            if (!required(node, "id", 0, 65535, v)) {
                return false;
            }
            w.u16(static_cast<uint16_t>(v));
            w.u8(0);  // SOUNDINFO without any of its optional parts
            writeTag(out, 15, w.out());
        } else if (name == "sound_stream_head") {
            int64_t form, samples;
            if (!integer(node, "form", 1, 2, 1, form) ||
                !integer(node, "samples", 0, 65535, 0, samples)) {
                return false;
            }
            // 5.5 kHz 16-bit mono uncompressed, for playback and stream.
            w.u8(0x02);
            w.u8(0x02);
            w.u16(static_cast<uint16_t>(samples));
            writeTag(out, form == 2 ? 45 : 18, w.out());
        } else if (name == "sound_stream_block") {
            Bytes body;
            if (!hexBytes(node, body)) {
                return false;
            }
            writeTag(out, 19, body);
        } else if (name == "protect") {
            writeTag(out, 24, w.out());
        } else if (name == "metadata") {
            w.string(node.text().get());
            writeTag(out, 77, w.out());
        } else if (name == "label") {
            if (!node.attribute("name")) {
                return fail(node, "needs name=");
            }
            w.string(node.attribute("name").as_string());
            writeTag(out, 43, w.out());
        } else if (name == "export") {
            return namedIds(node, "asset", 56, out);
        } else if (name == "action") {
            Bytes body;
            if (!actions(node, body)) {
                return false;
            }
            writeTag(out, 12, body);
        } else if (name == "init_action") {
            if (!required(node, "sprite", 0, 65535, v)) {
                return false;
            }
            w.u16(static_cast<uint16_t>(v));
            Bytes body;
            if (!actions(node, body)) {
                return false;
            }
            w.bytes(body);
            writeTag(out, 59, w.out());
        } else if (name == "abc") {
            return abc(node, out);
        } else if (name == "shape") {
            return shape(node, out);
        } else if (name == "font") {
            return font(node, out);
        } else if (name == "text") {
            return text(node, out);
        } else if (name == "edit_text") {
            return editText(node, out);
        } else if (name == "morph") {
            return morph(node, out);
        } else if (name == "button") {
            return button(node, out);
        } else if (name == "button_sound") {
            return buttonSound(node, out);
        } else if (name == "sound") {
            return sound(node, out);
        } else if (name == "bitmap") {
            return bitmap(node, out);
        } else if (name == "copy") {
            Bytes movie;
            if (!node.attribute("movie")) {
                return fail(node, "needs movie=");
            }
            if (!readFile(node, node.attribute("movie").as_string(), movie)) {
                return false;
            }
            const std::string form = node.attribute("abc").as_string("doabc");
            if (form != "doabc" && form != "compact") {
                return fail(node, "abc must be doabc or compact");
            }
            int frames = 0;
            std::string problem;
            if (!copyMovieTags(movie, form == "compact", out, frames, &problem)) {
                return fail(node, problem);
            }
            copiedFrames_ += frames;
        } else if (name == "background") {
            const uint32_t rgb = static_cast<uint32_t>(
                std::strtoul(node.attribute("color").as_string("0"), nullptr, 16));
            writeRgb(w, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                     static_cast<uint8_t>(rgb));
            writeTag(out, 9, w.out());
        } else if (name == "end") {
            writeTag(out, 0, {});
        } else if (name == "show_frame") {
            writeTag(out, 1, {});
        } else if (name == "debug_id") {
            Bytes id;
            if (!hexBytes(node, node.attribute("bytes").as_string(), id)) {
                return false;
            }
            if (id.size() != 16) {
                return fail(node, "a DebugID holds 16 bytes");
            }
            writeTag(out, 63, id);
        } else if (name == "video") {
            return videoStream(node, out);
        } else if (name == "video_frame") {
            return videoFrame(node, out);
        } else if (name == "raw") {
            if (!required(node, "code", 0, 1023, v)) {
                return false;
            }
            const int code = static_cast<int>(v);
            Bytes body;
            if (!hexBytes(node, body)) {
                return false;
            }
            if (!integer(node, "length", 0, 0xFFFFFFFFll, -1, v)) {
                return false;
            }
            writeTag(out, code, body, node.attribute("long").as_bool(false), v);
        } else {
            return fail(node, "unknown tag element");
        }
        return true;
    }

    // DefineVideoStream (60): the frame count, the size, one byte of flags
    // (5 reserved bits, 2 of deblocking, 1 of smoothing) and the codec id.
    // damage="cut" ends the body inside the height.
    bool videoStream(const pugi::xml_node& node, Bytes& out) {
        int64_t id, frames, width, height, deblocking, smoothing, reserved, codec;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "frames", 0, 65535, 0, frames) ||
            !integer(node, "width", 0, 65535, 0, width) ||
            !integer(node, "height", 0, 65535, 0, height) ||
            !integer(node, "deblocking", 0, 3, 0, deblocking) ||
            !integer(node, "smoothing", 0, 1, 0, smoothing) ||
            !integer(node, "reserved", 0, 31, 0, reserved) ||
            !integer(node, "codec", 0, 255, 2, codec)) {
            return false;
        }
        const std::string damage = node.attribute("damage").as_string("");
        if (!damage.empty() && damage != "cut") {
            return fail(node, "damage must be cut");
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(id));
        w.u16(static_cast<uint16_t>(frames));
        w.u16(static_cast<uint16_t>(width));
        w.u16(static_cast<uint16_t>(height));
        w.u8(static_cast<uint8_t>((reserved << 3) | (deblocking << 1) | smoothing));
        w.u8(static_cast<uint8_t>(codec));
        Bytes body = w.out();
        if (damage == "cut") {
            body.resize(7);
        }
        writeTag(out, 60, body);
        return true;
    }

    // VideoFrame (61): the stream id, the frame number, then the frame's
    // data as hex bytes. damage="cut" leaves one byte of the frame number.
    bool videoFrame(const pugi::xml_node& node, Bytes& out) {
        int64_t stream, frame;
        if (!required(node, "stream", 0, 65535, stream) ||
            !integer(node, "frame", 0, 65535, 0, frame)) {
            return false;
        }
        const std::string damage = node.attribute("damage").as_string("");
        if (!damage.empty() && damage != "cut") {
            return fail(node, "damage must be cut");
        }
        Bytes data;
        if (!hexBytes(node, data)) {
            return false;
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(stream));
        w.u16(static_cast<uint16_t>(frame));
        Bytes body = w.out();
        if (damage == "cut") {
            body.resize(3);
        } else {
            body.insert(body.end(), data.begin(), data.end());
        }
        writeTag(out, 61, body);
        return true;
    }

    bool readFile(const pugi::xml_node& node, const std::string& name, Bytes& out) {
        const std::string path = baseDir_ + "/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return fail(node, "cannot read " + path);
        }
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    // A block of AS3 byte code: from another movie's DoABC tags or from a
    // raw .abc file, written as DoABC or in the runtime's compact form,
    // whole or damaged on purpose.
    bool abc(const pugi::xml_node& node, Bytes& out) {
        Bytes block;
        int64_t index, flags;
        if (!integer(node, "block", 0, 1 << 20, 0, index) ||
            !integer(node, "flags", 0, 0xFFFFFFFFll, 1, flags)) {
            return false;
        }
        if (node.attribute("movie")) {
            Bytes movie;
            std::vector<AbcBytes> blocks;
            if (!readFile(node, node.attribute("movie").as_string(), movie)) {
                return false;
            }
            if (!extractAbcBlocks(movie, blocks)) {
                return fail(node, "the movie cannot be read");
            }
            if (index >= static_cast<int64_t>(blocks.size())) {
                return fail(node, "the movie has " + std::to_string(blocks.size()) + " ABC blocks");
            }
            block = blocks[static_cast<size_t>(index)];
        } else if (node.attribute("file")) {
            if (!readFile(node, node.attribute("file").as_string(), block)) {
                return false;
            }
        } else {
            return fail(node, "needs movie= or file=");
        }
        std::string problem;
        const std::string damage = node.attribute("damage").as_string("");
        if (!damage.empty()) {
            AbcDamage kind;
            if (damage == "count") {
                kind = AbcDamage::kCountBeyondData;
            } else if (damage == "index") {
                kind = AbcDamage::kIndexPastTable;
            } else if (damage == "branch") {
                kind = AbcDamage::kBranchOutOfBody;
            } else if (damage == "truncate") {
                kind = AbcDamage::kTruncatedBody;
            } else {
                return fail(node, "damage must be count, index, branch or truncate");
            }
            Bytes damaged;
            if (!damageAbc(block, kind, damaged, &problem)) {
                return fail(node, "cannot damage the block: " + problem);
            }
            block = damaged;
        }
        const std::string form = node.attribute("form").as_string("doabc");
        int code = kTagDoAbc;
        if (form == "compact") {
            code = kTagCompactAbc;
            Bytes compact;
            if (!abcToCompact(block, compact, &problem)) {
                return fail(node, "the block is not well formed: " + problem);
            }
            block = compact;
        } else if (form != "doabc") {
            return fail(node, "form must be doabc or compact");
        }
        SwfBitWriter w;
        w.u32(static_cast<uint32_t>(flags));
        w.string(node.attribute("name").as_string(""));
        w.bytes(block);
        writeTag(out, code, w.out(), true);
        return true;
    }

    // <matrix scale= rotate= translate=>: MATRIX.
    bool writeMatrixElement(const pugi::xml_node& matrix, SwfBitWriter& w) {
        SwfMatrixBits m;
        std::vector<double> values;
        if (!numbers(matrix, "scale", values)) {
            return false;
        }
        if (!values.empty()) {
            if (values.size() != 2) {
                return fail(matrix, "scale takes two factors");
            }
            m.hasScale = true;
            m.scaleX = static_cast<int32_t>(std::lround(values[0] * 65536));
            m.scaleY = static_cast<int32_t>(std::lround(values[1] * 65536));
        }
        if (!numbers(matrix, "rotate", values)) {
            return false;
        }
        if (!values.empty()) {
            if (values.size() != 2) {
                return fail(matrix, "rotate takes two terms");
            }
            m.hasRotate = true;
            m.rotate0 = static_cast<int32_t>(std::lround(values[0] * 65536));
            m.rotate1 = static_cast<int32_t>(std::lround(values[1] * 65536));
        }
        if (!numbers(matrix, "translate", values)) {
            return false;
        }
        if (!values.empty()) {
            if (values.size() != 2) {
                return fail(matrix, "translate takes x and y");
            }
            m.translateX = static_cast<int32_t>(std::lround(values[0] * 20));
            m.translateY = static_cast<int32_t>(std::lround(values[1] * 20));
        }
        writeMatrix(w, m);
        return true;
    }

    // <cxform mul= add=>: CXFORM or CXFORMWITHALPHA.
    bool writeCxformElement(const pugi::xml_node& cxform, SwfBitWriter& w, bool withAlpha) {
        SwfCxformBits c;
        std::vector<double> values;
        if (!numbers(cxform, "mul", values)) {
            return false;
        }
        if (!values.empty()) {
            if (values.size() != 3 && values.size() != 4) {
                return fail(cxform, "mul takes 3 or 4 terms");
            }
            c.hasMul = true;
            for (size_t i = 0; i < values.size(); ++i) {
                c.mul[i] = static_cast<int32_t>(std::lround(values[i]));
            }
        }
        if (!numbers(cxform, "add", values)) {
            return false;
        }
        if (!values.empty()) {
            if (values.size() != 3 && values.size() != 4) {
                return fail(cxform, "add takes 3 or 4 terms");
            }
            c.hasAdd = true;
            for (size_t i = 0; i < values.size(); ++i) {
                c.add[i] = static_cast<int32_t>(std::lround(values[i]));
            }
        }
        writeCxform(w, c, withAlpha);
        return true;
    }

    // <filter id= color= highlight= blur="X Y" angle= distance= strength=
    // inner= knockout= composite= passes= matrix="..." size="COLUMNS ROWS"
    // divisor= bias= ratios="..."> children of <filters>: a FILTERLIST.
    bool writeFilterElements(const pugi::xml_node& filters, SwfBitWriter& w) {
        std::vector<SwfFilter> list;
        for (pugi::xml_node node : filters.children("filter")) {
            SwfFilter f;
            double id = 1, passes = 1, strength = 1, angle = 0, distance = 0;
            if (!number(node, "id", 1, id) || id < 0 || id > 255 ||
                !number(node, "passes", 1, passes) || passes < 0 || passes > 255 ||
                !number(node, "strength", 1, strength) || !number(node, "angle", 0, angle) ||
                !number(node, "distance", 0, distance) || !hexColor(node, "color", f.rgba) ||
                !hexColor(node, "highlight", f.highlight)) {
                return fail(node, "bad filter");
            }
            f.id = static_cast<int>(id);
            f.passes = static_cast<uint8_t>(passes);
            f.strength = strength;
            f.angle = angle;
            f.distance = distance;
            f.inner = node.attribute("inner").as_bool();
            f.knockout = node.attribute("knockout").as_bool();
            f.composite = node.attribute("composite").as_bool();
            std::vector<double> values;
            if (!numbers(node, "blur", values)) {
                return false;
            }
            if (values.size() == 2) {
                f.blurX = values[0];
                f.blurY = values[1];
            }
            if (!numbers(node, "matrix", values)) {
                return false;
            }
            if (f.id == 6 && !values.empty()) {
                if (values.size() != 20) {
                    return fail(node, "a colour matrix takes 20 values");
                }
                for (size_t i = 0; i < 20; ++i) {
                    f.colorMatrix[i] = static_cast<float>(values[i]);
                }
            } else if (f.id == 5) {
                std::vector<double> size;
                double divisor = 1, bias = 0;
                if (!numbers(node, "size", size) || size.size() != 2 || size[0] < 0 ||
                    size[0] > 255 || size[1] < 0 || size[1] > 255 ||
                    !number(node, "divisor", 1, divisor) || !number(node, "bias", 0, bias)) {
                    return fail(node, "a convolution takes size=\"COLUMNS ROWS\"");
                }
                f.matrixX = static_cast<uint8_t>(size[0]);
                f.matrixY = static_cast<uint8_t>(size[1]);
                f.divisor = static_cast<float>(divisor);
                f.bias = static_cast<float>(bias);
                for (double v : values) {
                    f.matrix.push_back(static_cast<float>(v));
                }
            }
            if (!numbers(node, "ratios", values)) {
                return false;
            }
            for (double v : values) {
                f.gradientRatios.push_back(static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v));
                f.gradientRgba.insert(f.gradientRgba.end(), f.rgba, f.rgba + 4);
            }
            list.push_back(std::move(f));
        }
        if (list.size() > 255) {
            return fail(filters, "more than 255 filters");
        }
        writeFilterList(w, list);
        return true;
    }

    // Four colour bytes from "RRGGBB" or "RRGGBBAA" (hex); alpha 255 when
    // left out.
    bool hexColor(const pugi::xml_node& node, const char* name, uint8_t rgba[4]) {
        const std::string text = node.attribute(name).as_string("FFFFFF");
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str(), &end, 16);
        if ((text.size() != 6 && text.size() != 8) || *end != '\0') {
            return fail(node, std::string("bad ") + name + "=");
        }
        const bool alpha = text.size() == 8;
        rgba[0] = static_cast<uint8_t>(v >> (alpha ? 24 : 16));
        rgba[1] = static_cast<uint8_t>(v >> (alpha ? 16 : 8));
        rgba[2] = static_cast<uint8_t>(v >> (alpha ? 8 : 0));
        rgba[3] = alpha ? static_cast<uint8_t>(v) : 255;
        return true;
    }

    // <fill type="solid|linear|radial|focal|bitmap" color= kind=0x40..0x43
    // bitmap= scale="SX SY" translate="TX TY" (twips)> with <stop ratio=
    // color=/> children for gradients (none: a gradient without stops).
    bool fillStyle(const pugi::xml_node& node, SwfFillStyleBits& fill) {
        const std::string type = node.attribute("type").as_string("solid");
        std::vector<double> scale;
        std::vector<double> translate;
        if (!numbers(node, "scale", scale) || !numbers(node, "translate", translate) ||
            !hexColor(node, "color", fill.rgba)) {
            return false;
        }
        if (scale.size() == 2) {
            fill.matrix.hasScale = true;
            fill.matrix.scaleX = static_cast<int32_t>(std::lround(scale[0] * 65536));
            fill.matrix.scaleY = static_cast<int32_t>(std::lround(scale[1] * 65536));
        }
        if (translate.size() == 2) {
            fill.matrix.translateX = static_cast<int32_t>(std::lround(translate[0]));
            fill.matrix.translateY = static_cast<int32_t>(std::lround(translate[1]));
        }
        if (type == "solid") {
            fill.type = 0x00;
            return true;
        }
        if (type == "bitmap") {
            int64_t kind;
            int64_t id;
            if (!integer(node, "kind", 0x40, 0x43, 0x41, kind) ||
                !required(node, "bitmap", 0, 65535, id)) {
                return false;
            }
            fill.type = static_cast<uint8_t>(kind);
            fill.bitmapId = static_cast<uint16_t>(id);
            return true;
        }
        if (type != "linear" && type != "radial" && type != "focal") {
            return fail(node, "fill type= is solid, linear, radial, focal or bitmap");
        }
        fill.type = type == "linear" ? 0x10 : type == "radial" ? 0x12 : 0x13;
        for (const pugi::xml_node& stop : node.children("stop")) {
            SwfGradientStopBits s;
            int64_t ratio;
            if (!required(stop, "ratio", 0, 255, ratio) || !hexColor(stop, "color", s.rgba)) {
                return false;
            }
            s.ratio = static_cast<uint8_t>(ratio);
            fill.stops.push_back(s);
        }
        if (fill.stops.size() > 15) {
            return fail(node, "a gradient holds at most 15 stops");
        }
        return true;
    }

    // <line width= (twips) color= join= start_cap= end_cap= miter=> with an
    // optional <fill> child (form 4 only).
    bool lineStyle(const pugi::xml_node& node, SwfLineStyleBits& line) {
        int64_t width, join, startCap, endCap, miter;
        if (!integer(node, "width", 0, 65535, 20, width) || !hexColor(node, "color", line.rgba) ||
            !integer(node, "join", 0, 3, 0, join) ||
            !integer(node, "start_cap", 0, 3, 0, startCap) ||
            !integer(node, "end_cap", 0, 3, 0, endCap) ||
            !integer(node, "miter", 0, 65535, 0x300, miter)) {
            return false;
        }
        line.width = static_cast<uint16_t>(width);
        line.join = static_cast<uint8_t>(join);
        line.startCap = static_cast<uint8_t>(startCap);
        line.endCap = static_cast<uint8_t>(endCap);
        line.miterLimit = static_cast<uint16_t>(miter);
        if (const pugi::xml_node fill = node.child("fill")) {
            line.hasFill = true;
            return fillStyle(fill, line.fill);
        }
        return true;
    }

    bool styleArrays(const pugi::xml_node& node, std::vector<SwfFillStyleBits>& fills,
                     std::vector<SwfLineStyleBits>& lines) {
        for (const pugi::xml_node& child : node.children()) {
            const std::string name = child.name();
            if (name == "fill") {
                fills.emplace_back();
                if (!fillStyle(child, fills.back())) {
                    return false;
                }
            } else if (name == "line") {
                lines.emplace_back();
                if (!lineStyle(child, lines.back())) {
                    return false;
                }
            }
        }
        return true;
    }

    // The records of <edges>, <start> or <end>: <move x= y=/> (twips),
    // <style fill0= fill1= line=/>, <to dx= dy=/>, <curve cx= cy= ax= ay=/>,
    // <new_styles> with <fill>/<line> children.
    bool shapeRecords(const pugi::xml_node& edges, std::vector<SwfShapeRecordBits>& records) {
        for (const pugi::xml_node& e : edges.children()) {
            const std::string name = e.name();
            SwfShapeRecordBits rec;
            if (name == "to") {
                rec.dx = e.attribute("dx").as_int();
                rec.dy = e.attribute("dy").as_int();
            } else if (name == "curve") {
                rec.kind = SwfShapeRecordBits::kCurve;
                rec.dx = e.attribute("cx").as_int();
                rec.dy = e.attribute("cy").as_int();
                rec.anchorDx = e.attribute("ax").as_int();
                rec.anchorDy = e.attribute("ay").as_int();
            } else if (name == "move" || name == "style" || name == "new_styles") {
                rec.kind = SwfShapeRecordBits::kStyleChange;
                rec.moveTo = name == "move";
                rec.moveX = e.attribute("x").as_int();
                rec.moveY = e.attribute("y").as_int();
                rec.fill0 = e.attribute("fill0").as_int(-1);
                rec.fill1 = e.attribute("fill1").as_int(-1);
                rec.line = e.attribute("line").as_int(-1);
                rec.newStyles = name == "new_styles";
                if (rec.newStyles && !styleArrays(e, rec.fills, rec.lines)) {
                    return false;
                }
            } else {
                return fail(e, "unknown shape record <" + name + ">");
            }
            records.push_back(rec);
        }
        return true;
    }

    // A pixel rectangle "X0 Y0 X1 Y1" in twips.
    bool pixelRect(const pugi::xml_node& node, const char* name, SwfRectBits& r) {
        std::vector<double> v;
        if (!numbers(node, name, v)) {
            return false;
        }
        if (v.size() != 4) {
            return fail(node, std::string(name) + " takes x0 y0 x1 y1");
        }
        r.xMin = static_cast<int32_t>(std::lround(v[0] * 20));
        r.yMin = static_cast<int32_t>(std::lround(v[1] * 20));
        r.xMax = static_cast<int32_t>(std::lround(v[2] * 20));
        r.yMax = static_cast<int32_t>(std::lround(v[3] * 20));
        return true;
    }

    // <fill type="solid|linear|radial|bitmap" color= end_color= bitmap=
    // kind=0x40|0x41 translate= end_translate=> with <stop ratio= color=
    // end_ratio= end_color=/> children: one morph fill, start and end.
    bool morphFill(const pugi::xml_node& node, SwfMorphFillBits& fill) {
        const std::string type = node.attribute("type").as_string("solid");
        std::vector<double> t0, t1;
        if (!hexColor(node, "color", fill.startRgba) ||
            !hexColor(node, "end_color", fill.endRgba) || !numbers(node, "translate", t0) ||
            !numbers(node, "end_translate", t1)) {
            return false;
        }
        if (t0.size() == 2) {
            fill.startMatrix.translateX = static_cast<int32_t>(std::lround(t0[0]));
            fill.startMatrix.translateY = static_cast<int32_t>(std::lround(t0[1]));
        }
        if (t1.size() == 2) {
            fill.endMatrix.translateX = static_cast<int32_t>(std::lround(t1[0]));
            fill.endMatrix.translateY = static_cast<int32_t>(std::lround(t1[1]));
        }
        if (type == "solid") {
            fill.type = 0x00;
            return true;
        }
        if (type == "bitmap") {
            int64_t kind, id;
            if (!integer(node, "kind", 0x40, 0x41, 0x41, kind) ||
                !required(node, "bitmap", 0, 65535, id)) {
                return false;
            }
            fill.type = static_cast<uint8_t>(kind);
            fill.bitmapId = static_cast<uint16_t>(id);
            return true;
        }
        if (type != "linear" && type != "radial") {
            return fail(node, "morph fill type= is solid, linear, radial or bitmap");
        }
        fill.type = type == "linear" ? 0x10 : 0x12;
        for (const pugi::xml_node& stop : node.children("stop")) {
            SwfGradientStopBits a, b;
            int64_t r0, r1;
            if (!required(stop, "ratio", 0, 255, r0) ||
                !integer(stop, "end_ratio", 0, 255, r0, r1) || !hexColor(stop, "color", a.rgba) ||
                !hexColor(stop, "end_color", b.rgba)) {
                return false;
            }
            a.ratio = static_cast<uint8_t>(r0);
            b.ratio = static_cast<uint8_t>(r1);
            fill.startStops.push_back(a);
            fill.endStops.push_back(b);
        }
        return true;
    }

    // DefineMorphShape (form="1", tag 46) or DefineMorphShape2 (form="2",
    // tag 84): <morph id= bounds="X0 Y0 X1 Y1" end_bounds=> with morph
    // <fill>s, <line width= end_width= color= end_color= join=> (an inner
    // <fill> in form 2), and <start>/<end> records as in <edges>. The end
    // records are written as given: fewer edges than the start make the
    // malformed "end shape shorter than its start".
    bool morph(const pugi::xml_node& node, Bytes& out) {
        int64_t id, form;
        SwfMorphShapeBits bits;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "form", 1, 2, 1, form) ||
            !pixelRect(node, "bounds", bits.startBounds) ||
            !pixelRect(node, "end_bounds", bits.endBounds)) {
            return false;
        }
        bits.startEdgeBounds = bits.startBounds;
        bits.endEdgeBounds = bits.endBounds;
        for (const pugi::xml_node& child : node.children()) {
            const std::string name = child.name();
            if (name == "fill") {
                bits.fills.emplace_back();
                if (!morphFill(child, bits.fills.back())) {
                    return false;
                }
            } else if (name == "line") {
                SwfMorphLineBits line;
                int64_t w0, w1, join;
                if (!integer(child, "width", 0, 65535, 20, w0) ||
                    !integer(child, "end_width", 0, 65535, w0, w1) ||
                    !integer(child, "join", 0, 3, 0, join) ||
                    !hexColor(child, "color", line.startRgba) ||
                    !hexColor(child, "end_color", line.endRgba)) {
                    return false;
                }
                line.startWidth = static_cast<uint16_t>(w0);
                line.endWidth = static_cast<uint16_t>(w1);
                line.join = static_cast<uint8_t>(join);
                if (const pugi::xml_node fill = child.child("fill")) {
                    if (form != 2) {
                        return fail(child, "a filled morph line needs form=\"2\"");
                    }
                    line.hasFill = true;
                    if (!morphFill(fill, line.fill)) {
                        return false;
                    }
                }
                bits.lines.push_back(line);
            } else if (name == "start") {
                if (!shapeRecords(child, bits.startRecords)) {
                    return false;
                }
            } else if (name == "end") {
                if (!shapeRecords(child, bits.endRecords)) {
                    return false;
                }
            } else {
                return fail(child, "unknown morph element <" + name + ">");
            }
        }
        const int code = form == 1 ? 46 : 84;
        writeTag(out, code, writeMorphShapeBody(code, static_cast<uint16_t>(id), bits), true);
        return true;
    }

    // DefineShape 1-4: <shape id= bounds="X0 Y0 X1 Y1" form="1|2|3|4">.
    // Without <edges> the shape is its bounds filled in white (buttons
    // hit-test by it). Otherwise <fill>/<line> children give the styles and
    // <edges> the records: <move x= y=/> (twips), <style fill0= fill1=
    // line=/>, <to dx= dy=/>, <curve cx= cy= ax= ay=/>, <new_styles> with
    // <fill>/<line> children; end="0" on <edges> leaves out the end record.
    bool shape(const pugi::xml_node& node, Bytes& out) {
        int64_t id;
        int64_t form;
        SwfRectBits r;
        if (!required(node, "id", 0, 65535, id) || !pixelRect(node, "bounds", r) ||
            !integer(node, "form", 1, 4, 1, form)) {
            return false;
        }
        static constexpr int kCodes[] = {2, 22, 32, 83};
        const int code = kCodes[form - 1];
        const pugi::xml_node edges = node.child("edges");
        static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
        SwfShapeBits bits = filledRectangle(r, kWhite);
        if (edges) {
            bits = SwfShapeBits();
            bits.bounds = r;
            bits.edgeBounds = r;
            bits.endRecord = edges.attribute("end").as_int(1) != 0;
            if (!styleArrays(node, bits.fills, bits.lines)) {
                return false;
            }
            if (!shapeRecords(edges, bits.records)) {
                return false;
            }
        }
        writeTag(out, code, writeShapeBody(code, static_cast<uint16_t>(id), bits), true);
        return true;
    }

    // The state flags of a button record from its states= words.
    bool recordFlags(const pugi::xml_node& record, uint8_t& flags) {
        flags = 0;
        std::istringstream in(record.attribute("states").as_string());
        std::string word;
        while (in >> word) {
            if (word == "up") {
                flags |= 0x01;
            } else if (word == "over") {
                flags |= 0x02;
            } else if (word == "down") {
                flags |= 0x04;
            } else if (word == "hit") {
                flags |= 0x08;
            } else {
                return fail(record, "states are up, over, down and hit");
            }
        }
        if (flags == 0) {
            return fail(record, "needs states=");
        }
        return true;
    }

    // DefineButton (form="1") or DefineButton2 (form="2", the default).
    bool button(const pugi::xml_node& node, Bytes& out) {
        int64_t id, form, offset;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "form", 1, 2, 2, form) ||
            !integer(node, "offset", 0, 65535, -1, offset)) {
            return false;
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(id));
        Bytes records;
        for (const pugi::xml_node& record : node.children("record")) {
            uint8_t flags;
            int64_t character, depth;
            if (!recordFlags(record, flags) || !required(record, "id", 0, 65535, character) ||
                !integer(record, "depth", 0, 65535, 1, depth)) {
                return false;
            }
            SwfBitWriter r;
            r.u8(flags);
            r.u16(static_cast<uint16_t>(character));
            r.u16(static_cast<uint16_t>(depth));
            const pugi::xml_node matrix = record.child("matrix");
            if (matrix) {
                if (!writeMatrixElement(matrix, r)) {
                    return false;
                }
            } else {
                writeMatrix(r, SwfMatrixBits());
            }
            if (form == 2) {
                const pugi::xml_node cxform = record.child("cxform");
                if (cxform) {
                    if (!writeCxformElement(cxform, r, true)) {
                        return false;
                    }
                } else {
                    writeCxform(r, SwfCxformBits(), true);
                }
            }
            const Bytes& bytes = r.out();
            records.insert(records.end(), bytes.begin(), bytes.end());
        }
        records.push_back(0);
        std::vector<Bytes> conditions;
        for (const pugi::xml_node& actions : node.children("actions")) {
            int64_t bits, key;
            if (!integer(actions, "conditions", 0, 0x1FF, 0, bits) ||
                !integer(actions, "key", 0, 127, 0, key)) {
                return false;
            }
            Bytes body;
            if (!this->actions(actions, body)) {
                return false;
            }
            body.push_back(0);  // ActionEndFlag
            SwfBitWriter c;
            c.u16(static_cast<uint16_t>(bits | (key << 9)));
            c.bytes(body);
            conditions.push_back(c.out());
        }
        if (form == 1) {
            if (conditions.size() > 1) {
                return fail(node, "a form 1 button has one block of actions");
            }
            w.bytes(records);
            if (conditions.empty()) {
                w.u8(0);  // an empty block: End
            } else {
                // Form 1 has no conditions word.
                w.bytes(conditions[0].data() + 2, conditions[0].size() - 2);
            }
            writeTag(out, 7, w.out());
            return true;
        }
        w.u8(node.attribute("menu").as_bool(false) ? 1 : 0);
        // The offset counts from its own field: 2 bytes, then the records.
        const int64_t realOffset =
            conditions.empty() ? 0 : 2 + static_cast<int64_t>(records.size());
        w.u16(static_cast<uint16_t>(offset >= 0 ? offset : realOffset));
        w.bytes(records);
        for (size_t i = 0; i < conditions.size(); ++i) {
            const bool last = i + 1 == conditions.size();
            w.u16(last ? 0 : static_cast<uint16_t>(conditions[i].size() + 2));
            w.bytes(conditions[i]);
        }
        writeTag(out, 34, w.out());
        return true;
    }

    // DefineButtonSound: four <entry> children in the order OverUpToIdle,
    // IdleToOverUp, OverUpToOverDown, OverDownToOverUp; sound="0" (or a
    // missing entry) has none.
    bool buttonSound(const pugi::xml_node& node, Bytes& out) {
        int64_t id;
        if (!required(node, "id", 0, 65535, id)) {
            return false;
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(id));
        int entries = 0;
        for (const pugi::xml_node& entry : node.children("entry")) {
            int64_t sound, loops, in, outPoint;
            if (++entries > 4) {
                return fail(node, "has four entries at most");
            }
            if (!integer(entry, "sound", 0, 65535, 0, sound) ||
                !integer(entry, "loops", 0, 65535, -1, loops) ||
                !integer(entry, "in", 0, 0xFFFFFFFFll, -1, in) ||
                !integer(entry, "out", 0, 0xFFFFFFFFll, -1, outPoint)) {
                return false;
            }
            w.u16(static_cast<uint16_t>(sound));
            if (sound == 0) {
                continue;
            }
            uint8_t flags = 0;
            flags |= entry.attribute("stop").as_bool(false) ? 0x20 : 0;
            flags |= loops >= 0 ? 0x04 : 0;
            flags |= outPoint >= 0 ? 0x02 : 0;
            flags |= in >= 0 ? 0x01 : 0;
            w.u8(flags);
            if (in >= 0) {
                w.u32(static_cast<uint32_t>(in));
            }
            if (outPoint >= 0) {
                w.u32(static_cast<uint32_t>(outPoint));
            }
            if (loops >= 0) {
                w.u16(static_cast<uint16_t>(loops));
            }
        }
        for (; entries < 4; ++entries) {
            w.u16(0);
        }
        writeTag(out, 17, w.out());
        return true;
    }

    // DefineSound: the id, the format byte, the sample count and the data.
    bool sound(const pugi::xml_node& node, Bytes& out) {
        int64_t id, format, samples;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "format", 0, 255, 0, format) ||
            !integer(node, "samples", 0, 0xFFFFFFFFll, 0, samples)) {
            return false;
        }
        Bytes data;
        if (!hexBytes(node, data)) {
            return false;
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(id));
        w.u8(static_cast<uint8_t>(format));
        w.u32(static_cast<uint32_t>(samples));
        w.bytes(data);
        writeTag(out, 14, w.out(), true);
        return true;
    }

    // zlib's deflate of `data`, less its last `cut` bytes (a damaged stream).
    static Bytes deflated(const Bytes& data, int64_t cut) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        Bytes packed(size);
        compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
        packed.resize(cut < static_cast<int64_t>(size) ? size - static_cast<uLongf>(cut) : 0);
        return packed;
    }

    // A bitmap tag. tag="lossless" (20) and "lossless2" (36): format,
    // width and height as written (sizes past what a reader accepts too), a
    // colour table in colors= for format 3 and the pixel rows, padding
    // included, as the element's hex text, deflated together. tag="native"
    // (200): the image file of file= (or the hex text), deflated when
    // compressed="1", with its length (length= overrides it, past the tag
    // when damaged). tag="jpeg", "jpeg2", "jpeg3": the hex text as the JPEG
    // data. cut= drops bytes from the end of a deflated stream.
    bool bitmap(const pugi::xml_node& node, Bytes& out) {
        int64_t id, format, width, height, cut, compressed, length;
        const std::string tag = node.attribute("tag").as_string("lossless");
        if (!required(node, "id", 0, 65535, id) || !integer(node, "format", 0, 255, 5, format) ||
            !integer(node, "width", 0, 65535, 1, width) ||
            !integer(node, "height", 0, 65535, 1, height) ||
            !integer(node, "cut", 0, 1 << 20, 0, cut) ||
            !integer(node, "compressed", 0, 1, 0, compressed) ||
            !integer(node, "length", 0, 0xFFFFFFFFll, -1, length)) {
            return false;
        }
        Bytes data;
        if (node.attribute("png")) {
            // A picture as 32-bit rows (format 5): alpha, red, green, blue, the
            // colour premultiplied by alpha as the format stores it.
            platform::Image image;
            const std::string png = node.attribute("png").as_string();
            const std::string path = !png.empty() && png[0] == '/' ? png : baseDir_ + "/" + png;
            if (tag != "lossless" && tag != "lossless2") {
                return fail(node, "png= is for the lossless tags");
            }
            if (!platform::ReadPng(path, image) || image.Empty() || image.width > 65535 ||
                image.height > 65535) {
                return fail(node, "cannot read the picture " + path);
            }
            format = 5;
            width = image.width;
            height = image.height;
            for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
                const unsigned a = image.rgba[i + 3];
                data.push_back(static_cast<uint8_t>(a));
                for (int k = 0; k < 3; ++k) {
                    data.push_back(static_cast<uint8_t>(image.rgba[i + k] * a / 255));
                }
            }
        } else if (node.attribute("file")) {
            if (!readFile(node, node.attribute("file").as_string(), data)) {
                return false;
            }
        } else if (!hexBytes(node, data)) {
            return false;
        }
        SwfBitWriter w;
        w.u16(static_cast<uint16_t>(id));
        if (tag == "lossless" || tag == "lossless2") {
            Bytes table;
            if (!hexBytes(node, node.attribute("colors").as_string(""), table)) {
                return false;
            }
            const size_t entry = tag == "lossless2" ? 4 : 3;
            if (format == 3 &&
                (table.empty() || table.size() % entry || table.size() > 256 * entry)) {
                return fail(
                    node, "colors= takes 1 to 256 entries of " + std::to_string(entry) + " bytes");
            }
            w.u8(static_cast<uint8_t>(format));
            w.u16(static_cast<uint16_t>(width));
            w.u16(static_cast<uint16_t>(height));
            if (format == 3) {
                w.u8(static_cast<uint8_t>(table.size() / entry - 1));
            }
            if (!data.empty() || !table.empty()) {
                table.insert(table.end(), data.begin(), data.end());
                w.bytes(deflated(table, cut));
            }
            writeTag(out, tag == "lossless" ? 20 : 36, w.out(), true);
        } else if (tag == "native") {
            w.u16(static_cast<uint16_t>(width));
            w.u16(static_cast<uint16_t>(height));
            w.u8(static_cast<uint8_t>(compressed));
            w.u32(static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(data.size())));
            w.bytes(compressed ? deflated(data, cut) : data);
            writeTag(out, 200, w.out(), true);
        } else if (tag == "jpeg" || tag == "jpeg2" || tag == "jpeg3") {
            if (tag == "jpeg3") {
                w.u32(static_cast<uint32_t>(data.size()));
            }
            w.bytes(data);
            writeTag(out, tag == "jpeg" ? 6 : tag == "jpeg2" ? 21 : 35, w.out(), true);
        } else {
            return fail(node, "bad tag=\"" + tag + "\"");
        }
        return true;
    }

    bool hexBytes(const pugi::xml_node& node, Bytes& body) {
        return hexBytes(node, node.text().get(), body);
    }

    bool place(const pugi::xml_node& node, Bytes& out) {
        int64_t depth, id = -1, ratio = -1, clip = -1, form, blend = -1;
        if (!required(node, "depth", 0, 65535, depth) || !integer(node, "id", 0, 65535, -1, id) ||
            !integer(node, "ratio", 0, 65535, -1, ratio) ||
            !integer(node, "clip_depth", 0, 65535, -1, clip) ||
            !integer(node, "form", 1, 3, 2, form) || !integer(node, "blend", 0, 255, -1, blend)) {
            return false;
        }
        const pugi::xml_node matrix = node.child("matrix");
        const pugi::xml_node cxform = node.child("cxform");
        const pugi::xml_node filters = node.child("filters");
        const bool hasName = node.attribute("name");
        const bool hasClass = node.attribute("class");
        const bool cache = node.attribute("cache").as_bool(false);
        SwfBitWriter w;
        if (form == 1) {
            // PlaceObject: id, depth, a matrix (empty when not given), and a
            // colour transform without alpha only when given.
            if (id < 0) {
                return fail(node, "form=\"1\" needs id=");
            }
            if (hasName || hasClass || cache || blend >= 0 || ratio >= 0 || clip >= 0 || filters ||
                node.child("event") || node.attribute("move")) {
                return fail(node, "form=\"1\" takes only depth=, id=, <matrix> and <cxform>");
            }
            w.u16(static_cast<uint16_t>(id));
            w.u16(static_cast<uint16_t>(depth));
            if (matrix) {
                if (!writeMatrixElement(matrix, w)) {
                    return false;
                }
            } else {
                writeMatrix(w, SwfMatrixBits());
            }
            if (cxform && !writeCxformElement(cxform, w, false)) {
                return false;
            }
            writeTag(out, 4, w.out());
            return true;
        }
        if (form == 2 && (hasClass || cache || blend >= 0 || filters)) {
            return fail(node, "class=, cache=, blend= and <filters> need form=\"3\"");
        }
        uint8_t flags = 0;
        flags |= node.attribute("move").as_bool(false) ? 0x01 : 0;
        flags |= id >= 0 ? 0x02 : 0;
        flags |= matrix ? 0x04 : 0;
        flags |= cxform ? 0x08 : 0;
        flags |= ratio >= 0 ? 0x10 : 0;
        flags |= hasName ? 0x20 : 0;
        flags |= clip >= 0 ? 0x40 : 0;
        flags |= node.child("event") ? 0x80 : 0;
        w.u8(flags);
        if (form == 3) {
            uint8_t more = 0;
            more |= hasClass ? 0x08 : 0;
            more |= cache ? 0x04 : 0;
            more |= blend >= 0 ? 0x02 : 0;
            more |= filters ? 0x01 : 0;
            w.u8(more);
        }
        w.u16(static_cast<uint16_t>(depth));
        if (hasClass) {
            w.string(node.attribute("class").as_string());
        }
        if (id >= 0) {
            w.u16(static_cast<uint16_t>(id));
        }
        if (matrix && !writeMatrixElement(matrix, w)) {
            return false;
        }
        if (cxform && !writeCxformElement(cxform, w, true)) {
            return false;
        }
        if (ratio >= 0) {
            w.u16(static_cast<uint16_t>(ratio));
        }
        if (hasName) {
            w.string(node.attribute("name").as_string());
        }
        if (clip >= 0) {
            w.u16(static_cast<uint16_t>(clip));
        }
        if (filters && filters.child("filter")) {
            if (!writeFilterElements(filters, w)) {
                return false;
            }
        } else if (filters) {
            // The FILTERLIST as hexadecimal bytes, its count byte first.
            Bytes list;
            if (!hexBytes(filters, list)) {
                return false;
            }
            w.bytes(list);
        }
        if (blend >= 0) {
            w.u8(static_cast<uint8_t>(blend));
        }
        // cache="1" is the flag alone: no value byte is written.
        if (node.child("event") && !clipActions(node, w)) {
            return false;
        }
        writeTag(out, form == 3 ? 70 : 26, w.out());
        return true;
    }

    // ImportAssets (57) or ImportAssets2 (71, version="2"): the url, then
    // the (id, name) pairs.
    bool importAssets(const pugi::xml_node& node, Bytes& out) {
        int64_t form;
        if (!node.attribute("url") || !integer(node, "version", 1, 2, 1, form)) {
            return fail(node, "needs url= (and version=\"1|2\")");
        }
        SwfBitWriter w;
        w.string(node.attribute("url").as_string());
        if (form == 2) {
            w.u8(1);  // reserved, always 1
            w.u8(0);  // reserved, always 0
        }
        if (!idNamePairs(node, "asset", w)) {
            return false;
        }
        writeTag(out, form == 2 ? 71 : 57, w.out());
        return true;
    }

    // A count, then (id, name) pairs from the children of that element name
    // (a name left out is written empty).
    bool idNamePairs(const pugi::xml_node& node, const char* child, SwfBitWriter& w) {
        std::vector<std::pair<int64_t, std::string>> pairs;
        for (const pugi::xml_node& entry : node.children(child)) {
            int64_t id;
            if (!required(entry, "id", 0, 65535, id)) {
                return false;
            }
            pairs.emplace_back(id, entry.attribute("name").as_string());
        }
        w.u16(static_cast<uint16_t>(pairs.size()));
        for (const auto& [id, text] : pairs) {
            w.u16(static_cast<uint16_t>(id));
            w.string(text);
        }
        return true;
    }

    bool namedIds(const pugi::xml_node& node, const char* child, int code, Bytes& out) {
        SwfBitWriter w;
        if (!idNamePairs(node, child, w)) {
            return false;
        }
        writeTag(out, code, w.out());
        return true;
    }

    // DefineSceneAndFrameLabelData: the scenes (frame offset, name), then
    // the frame labels (frame, name), counts and numbers as EncodedU32.
    bool sceneLabels(const pugi::xml_node& node, Bytes& out) {
        SwfBitWriter w;
        for (const char* kind : {"scene", "frame_label"}) {
            const char* number = std::string(kind) == "scene" ? "offset" : "frame";
            std::vector<std::pair<int64_t, std::string>> entries;
            for (const pugi::xml_node& entry : node.children(kind)) {
                int64_t v;
                if (!required(entry, number, 0, 0xFFFFFFFFll, v) || !entry.attribute("name")) {
                    return fail(entry, std::string("needs ") + number + "= and name=");
                }
                entries.emplace_back(v, entry.attribute("name").as_string());
            }
            w.encodedU32(static_cast<uint32_t>(entries.size()));
            for (const auto& [v, text] : entries) {
                w.encodedU32(static_cast<uint32_t>(v));
                w.string(text);
            }
        }
        writeTag(out, 86, w.out());
        return true;
    }

    // Clip actions: event flags are 16 bits wide before version 6, 32 from
    // it; a key-press record carries its key code before its actions.
    bool clipActions(const pugi::xml_node& place, SwfBitWriter& w) {
        const bool wide = version_ >= 6;
        const int64_t maxFlags = wide ? 0xFFFFFFFFll : 0xFFFF;
        std::vector<std::pair<uint32_t, Bytes>> records;
        uint32_t all = 0;
        for (const pugi::xml_node& event : place.children("event")) {
            int64_t flags, key;
            if (!required(event, "flags", 1, maxFlags, flags) ||
                !integer(event, "key", 0, 255, -1, key)) {
                return false;
            }
            Bytes body;
            if (!actions(event, body)) {
                return false;
            }
            Bytes record;
            if (key >= 0) {
                record.push_back(static_cast<uint8_t>(key));
            }
            record.insert(record.end(), body.begin(), body.end());
            records.emplace_back(static_cast<uint32_t>(flags), record);
            all |= static_cast<uint32_t>(flags);
        }
        const auto writeFlags = [&](uint32_t v) {
            if (wide) {
                w.u32(v);
            } else {
                w.u16(static_cast<uint16_t>(v));
            }
        };
        w.u16(0);
        writeFlags(all);
        for (const auto& [flags, record] : records) {
            writeFlags(flags);
            w.u32(static_cast<uint32_t>(record.size()));
            w.bytes(record);
        }
        writeFlags(0);
        return true;
    }

    // A movie font from a TrueType file: its glyphs' outlines, code table and
    // layout, written as DefineFont, DefineFont2 or DefineFont3.
    bool font(const pugi::xml_node& node, Bytes& out) {
        int64_t id, form, bold, italic, layout;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "form", 1, 3, 2, form) ||
            !integer(node, "bold", 0, 1, 0, bold) || !integer(node, "italic", 0, 1, 0, italic) ||
            !integer(node, "layout", 0, 1, 1, layout)) {
            return false;
        }
        const std::string file = node.attribute("file").as_string();
        if (file.empty()) {
            return fail(node, "needs file=");
        }
        const std::string path = file[0] == '/' ? file : baseDir_ + "/" + file;
        const std::string table = node.attribute("code_table").as_string("meet");
        if (table != "meet" && table != "short") {
            return fail(node, "code_table must be meet or short");
        }
        SwfFontBits bits;
        bits.name = node.attribute("name").as_string("Times New Roman");
        bits.bold = bold != 0;
        bits.italic = italic != 0;
        bits.hasLayout = layout != 0;
        bits.codeTableShift = table == "short" ? -1 : 0;
        FontChars chars;
        chars.characters = utf32(node.attribute("chars").as_string());
        chars.em = form == 3 ? 20480 : 1024;
        std::string problem;
        if (!ttfGlyphs(path, chars.characters, form == 3, bits, problem)) {
            return fail(node, problem);
        }
        chars.advances = bits.advances;
        fonts_[static_cast<int>(id)] = chars;
        if (form == 1) {
            writeTag(out, 10, writeDefineFontBody(static_cast<uint16_t>(id), bits), true);
            writeTag(out, 13, writeDefineFontInfoBody(13, static_cast<uint16_t>(id), bits), true);
        } else {
            writeTag(out, form == 3 ? 75 : 48,
                     writeDefineFont2Body(form == 3 ? 75 : 48, static_cast<uint16_t>(id), bits),
                     true);
        }
        return true;
    }

    // Static text: runs of characters of a font defined earlier, each run
    // one style part and one glyph part.
    bool text(const pugi::xml_node& node, Bytes& out) {
        int64_t id, form;
        SwfRectBits r;
        if (!required(node, "id", 0, 65535, id) || !integer(node, "form", 1, 2, 1, form) ||
            !pixelRect(node, "bounds", r)) {
            return false;
        }
        std::vector<SwfTextRecordBits> records;
        for (const pugi::xml_node& run : node.children("run")) {
            int64_t fontId;
            double height, x, y;
            if (!required(run, "font", 0, 65535, fontId) || !number(run, "height", 12, height) ||
                !number(run, "x", 0, x) || !number(run, "y", 0, y)) {
                return false;
            }
            const auto found = fonts_.find(static_cast<int>(fontId));
            if (found == fonts_.end()) {
                return fail(run, "font " + std::to_string(fontId) + " is not defined above");
            }
            SwfTextRecordBits record;
            record.hasFont = true;
            record.fontId = static_cast<uint16_t>(fontId);
            record.height = static_cast<uint16_t>(std::lround(height * 20));
            record.hasX = run.attribute("x") != nullptr;
            record.hasY = run.attribute("y") != nullptr;
            record.x = static_cast<int16_t>(std::lround(x * 20));
            record.y = static_cast<int16_t>(std::lround(y * 20));
            if (run.attribute("color")) {
                const std::string hex = run.attribute("color").as_string();
                const uint32_t v = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
                record.hasColor = true;
                if (hex.size() == 8) {
                    record.rgba[0] = static_cast<uint8_t>(v >> 24);
                    record.rgba[1] = static_cast<uint8_t>(v >> 16);
                    record.rgba[2] = static_cast<uint8_t>(v >> 8);
                    record.rgba[3] = static_cast<uint8_t>(v);
                } else {
                    record.rgba[0] = static_cast<uint8_t>(v >> 16);
                    record.rgba[1] = static_cast<uint8_t>(v >> 8);
                    record.rgba[2] = static_cast<uint8_t>(v);
                }
            }
            const FontChars& chars = found->second;
            for (char32_t c : utf32(run.text().get())) {
                const size_t index = chars.characters.find(c);
                if (index == std::u32string::npos) {
                    return fail(run, "the font lacks a character of the run");
                }
                SwfTextGlyphBits glyph;
                glyph.index = static_cast<uint32_t>(index);
                glyph.advance = static_cast<int32_t>(std::lround(
                    chars.advances[index] * static_cast<double>(record.height) / chars.em));
                record.glyphs.push_back(glyph);
            }
            if (record.glyphs.empty() || record.glyphs.size() > 255) {
                return fail(run, "a run holds 1 to 255 characters");
            }
            records.push_back(record);
        }
        writeTag(out, form == 2 ? 33 : 11,
                 writeDefineTextBody(form == 2 ? 33 : 11, static_cast<uint16_t>(id), r,
                                     SwfMatrixBits(), records),
                 true);
        return true;
    }

    // A text field; the element's text is the initial text (none when the
    // element is empty and has no text= attribute).
    bool editText(const pugi::xml_node& node, Bytes& out) {
        int64_t id, font, maxLength, align;
        double height, left, right, indent, leading;
        SwfEditTextBits f;
        if (!required(node, "id", 0, 65535, id) || !pixelRect(node, "bounds", f.bounds) ||
            !integer(node, "font", 0, 65535, -1, font) || !number(node, "height", 12, height) ||
            !integer(node, "max_length", 0, 65535, -1, maxLength) ||
            !integer(node, "align", 0, 3, -1, align) || !number(node, "left_margin", 0, left) ||
            !number(node, "right_margin", 0, right) || !number(node, "indent", 0, indent) ||
            !number(node, "leading", 0, leading)) {
            return false;
        }
        auto flag = [&](const char* name, bool fallback) {
            return node.attribute(name).as_bool(fallback);
        };
        f.wordWrap = flag("word_wrap", false);
        f.multiline = flag("multiline", false);
        f.password = flag("password", false);
        f.readOnly = !flag("input", false);
        f.autoSize = flag("auto_size", false);
        f.noSelect = flag("no_select", false);
        f.border = flag("border", false);
        f.html = flag("html", false);
        f.useOutlines = flag("outlines", false);
        f.hasFont = font >= 0;
        f.fontId = static_cast<uint16_t>(font < 0 ? 0 : font);
        f.fontHeight = static_cast<uint16_t>(std::clamp(std::lround(height * 20), 0L, 65535L));
        if (node.attribute("color")) {
            const std::string hex = node.attribute("color").as_string();
            const uint32_t v = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
            f.hasColor = true;
            const bool alpha = hex.size() == 8;
            f.rgba[0] = static_cast<uint8_t>(alpha ? v >> 24 : v >> 16);
            f.rgba[1] = static_cast<uint8_t>(alpha ? v >> 16 : v >> 8);
            f.rgba[2] = static_cast<uint8_t>(alpha ? v >> 8 : v);
            f.rgba[3] = static_cast<uint8_t>(alpha ? v : 255);
        }
        f.hasMaxLength = maxLength >= 0;
        f.maxLength = static_cast<uint16_t>(maxLength < 0 ? 0 : maxLength);
        f.hasLayout = align >= 0 || node.attribute("left_margin") ||
                      node.attribute("right_margin") || node.attribute("indent") ||
                      node.attribute("leading");
        f.align = static_cast<uint8_t>(align < 0 ? 0 : align);
        auto twips = [](double pixels, long low, long high) {
            return std::clamp(std::lround(pixels * 20), low, high);
        };
        f.leftMargin = static_cast<uint16_t>(twips(left, 0, 65535));
        f.rightMargin = static_cast<uint16_t>(twips(right, 0, 65535));
        f.indent = static_cast<int16_t>(twips(indent, -32768, 32767));
        f.leading = static_cast<int16_t>(twips(leading, -32768, 32767));
        f.variableName = node.attribute("variable").as_string();
        f.hasText = node.attribute("text") || node.text().get()[0] != '\0';
        f.initialText =
            node.attribute("text") ? node.attribute("text").as_string() : node.text().get();
        const std::string damage = node.attribute("damage").as_string();
        if (damage == "long_text") {
            // Malformed: markup around content longer than the reader's
            // 1,024-byte clean-up buffer.
            f.hasText = true;
            f.initialText = "<p>" + std::string(1100, 'W') + "</p>";
        } else if (damage == "long_tag") {
            // Malformed: an HTML tag longer than the HTML reader's 512-byte
            // tag buffer.
            f.hasText = true;
            f.html = true;
            f.initialText = "A<font face=\"" + std::string(600, 'W') + "\">B";
        } else if (!damage.empty()) {
            return fail(node, "damage must be long_text or long_tag");
        }
        writeTag(out, 37, writeDefineEditTextBody(static_cast<uint16_t>(id), f), true);
        return true;
    }

    static std::u32string utf32(const std::string& text) {
        std::u32string out;
        for (size_t i = 0; i < text.size();) {
            const auto b = static_cast<uint8_t>(text[i]);
            const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
            for (int k = 1; k <= extra && i + k < text.size(); ++k) {
                c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
            }
            out.push_back(c);
            i += static_cast<size_t>(extra) + 1;
        }
        return out;
    }

    struct FontChars {
        std::u32string characters;
        std::vector<int16_t> advances;
        int em = 1024;
    };
    std::map<int, FontChars> fonts_;
    int version_ = 8;
    int copiedFrames_ = 0;  // ShowFrame tags that <copy> brought in
    std::string baseDir_;
    std::string& error_;
};

}  // namespace

bool compileSwfSource(const std::string& xml, const std::string& baseDir, Bytes& out,
                      std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        error = std::string("XML: ") + parsed.description() + " at byte " +
                std::to_string(parsed.offset);
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "movie") {
        error = "the root element must be <movie>";
        return false;
    }
    return Compiler(baseDir, error).movie(root, out);
}

}  // namespace kqtools
