/*
 * Turns the text of a screen into the XML movie source and hands that to compileSwfSource. An
 * Expander reads the text line by line: Tokenize splits a line, and Apply files it into a tree of
 * clips or into the lists of functions, bitmaps, handlers, drags and sends. Once the whole text is
 * read, Retarget stretches the tree if another device class is asked for, and Emit writes the
 * definitions, the first frame's places and its script. A statement that leans on another, as a
 * face on its bitmap, needs that one above it. The first failure ends the run, with its reason in
 * `error`.
 */
#include "screen_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/xml_text.h"
#include "swf_source.h"

namespace kqtools {
namespace {

// Goes into the movie's one font tag together with a single space as its characters; the name in
// that tag is the screen line's font, not this file's.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Places and sizes are whole pixels in the clip's own coordinates. The frame counts from 0, while
// the source counts from 1: frame=3 is kept as 2. With both a colour and a bitmap given, FillXml
// takes the bitmap.
struct Face {
    int32_t frame = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::string color;
    // An exported bitmap stretched over the face instead of the colour.
    std::string bitmap;
};

struct Bitmap {
    // The name that face lines refer to and that the movie exports the picture under.
    std::string name;
    // The picture as the movie source names it: beside the source, or an
    // absolute path into a picture folder.
    std::string file;
    // The picture's own size in pixels, read from its header.
    int32_t w = 0, h = 0;
};

// The largest side a picture may have; the movie's bitmap tags hold 16 bits.
constexpr int64_t kMaxPictureSide = 16384;

// Reads a PNG's size from its signature and first chunk, which must be its
// header. The pixels are decoded by swf_compile; a picture whose size cannot
// be read is refused here, naming the file, before any face is stretched by it.
bool ReadPngSize(const std::filesystem::path& path, int32_t& w, int32_t& h, std::string& error) {
    // The 24 bytes are the signature (0 to 7), the first chunk's length and type (8 to 15), the
    // width (16 to 19) and the height (20 to 23). A file that cannot be opened fails the same read
    // as a short one.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        error = path.string() + " is not a PNG picture (too short)";
        return false;
    }
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The first chunk's length, 13, and its type. The loop below compares both arrays in one pass,
    // this one eight bytes further on.
    static const unsigned char kHeader[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int i = 0; i < 8; ++i) {
        if (head[i] != kSignature[i] || head[8 + i] != kHeader[i]) {
            error = path.string() + " is not a PNG picture";
            return false;
        }
    }
    // PNG numbers have their highest byte first: 0, 0, 4, 112 is 4 * 256 + 112 = 1136. Each byte
    // is widened before the shift, so a first byte of 128 or more stays positive and fails the
    // upper limit instead of turning negative.
    const auto big = [&](int at) {
        return (int64_t(head[at]) << 24) | (int64_t(head[at + 1]) << 16) |
               (int64_t(head[at + 2]) << 8) | int64_t(head[at + 3]);
    };
    const int64_t width = big(16), height = big(20);
    // Checked while still 64 bits wide, before the narrowing below. Zero must not pass, because
    // FillXml divides by these sizes.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        error = path.string() + " is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels (each side 1 to " + std::to_string(kMaxPictureSide) + ")";
        return false;
    }
    w = int32_t(width);
    h = int32_t(height);
    return true;
}

// A clip or, when `text` is set, a text field. The root is a Node too, but Define writes only its
// children, as the movie's own first frame. The children's order is the order in which they were
// first named, and it decides their depth.
struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
    bool text = false;
    bool hidden = false;
    // Its labels only mark frames: playing runs through them.
    bool marks = false;
    int32_t frames = 1;
    double x = 0, y = 0;
    // Both maps are keyed by frames counted from 0, one less than in the source. An action is
    // assembly text without its closing End, which Define adds, so several statements can append
    // to one frame.
    std::map<int32_t, std::string> labels;
    std::map<int32_t, std::string> actions;
    std::vector<Face> faces;
    // Text fields.
    int32_t width = 100, height = 20;
    double size = 16;
    std::string color = "FFFFFF";
    int32_t align = 0;
    bool wrap = false;
    bool html = false;
    std::string value;

    // Finds the child or makes it, so naming a clip twice adds to the same one. Children are held
    // by pointer, so a Node stays where it is when the list grows.
    Node* Child(const std::string& part) {
        for (auto& child : children) {
            if (child->name == part) {
                return child.get();
            }
        }
        children.push_back(std::make_unique<Node>());
        children.back()->name = part;
        return children.back().get();
    }

    // The lookup that makes nothing, for callers that must tell whether a clip was named before.
    const Node* Find(const std::string& part) const {
        for (const auto& child : children) {
            if (child->name == part) {
                return child.get();
            }
        }
        return nullptr;
    }
};

struct Function {
    std::string name;
    // In order: the first is passed in register 1, the second in register 2 and so on.
    std::vector<std::string> args;
    bool record = false;
    std::string body;
};

// An assembly string literal.
std::string Literal(const std::string& text) {
    // Tokenize has taken the escapes out of a value, so they must be put back here: a"b becomes
    // "a\"b". Without this a quote in a text would end the literal early.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// One line split into a keyword, bare words and key=value pairs; values may
// be double-quoted (with \" inside).
struct Line {
    int32_t number = 0;
    std::string keyword;
    std::vector<std::string> words;
    // A key given twice on a line keeps its last value.
    std::map<std::string, std::string> values;
};

// Splits at blanks and at the first '=' of a token. The line: text path=a.b value="Hi there" wrap
// gives the keyword text, the values path and value, and the word wrap. Keys are not checked
// against the keyword here. An empty line gives an empty keyword, but Feed skips such lines before
// calling.
bool Tokenize(const std::string& text, Line& line, std::string& error) {
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::string key;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '=') {
            key += text[i++];
        }
        if (i < text.size() && text[i] == '=') {
            ++i;
            std::string value;
            // A quote opens a quoted value only right after the '='; further on in a bare value it
            // is an ordinary character.
            if (i < text.size() && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '\\' && i + 1 < text.size()) {
                        value += text[i + 1];
                        i += 2;
                        continue;
                    }
                    if (text[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    value += text[i++];
                }
                if (!closed) {
                    error = "unterminated quoted value of " + key;
                    return false;
                }
            } else {
                while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
                    value += text[i++];
                }
            }
            // Catches a line that begins with key=value, which would otherwise leave the keyword
            // empty.
            if (first) {
                error = "a line starts with a keyword";
                return false;
            }
            line.values[key] = value;
        } else if (first) {
            line.keyword = key;
        } else {
            line.words.push_back(key);
        }
        first = false;
    }
    return true;
}

// A missing key is no error and leaves `out` as it was, so the caller's starting value is the
// default. Callers that need the key must look for it themselves, as hide does by starting from 0,
// a value its range does not allow.
bool Integer(const Line& line, const char* key, int64_t low, int64_t high, int32_t& out,
             std::string& error) {
    auto it = line.values.find(key);
    if (it == line.values.end()) {
        return true;
    }
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    // The whole value must be a number: "12px" stops at the p and is refused. A number too long
    // for strtoll comes back as the nearest limit of its type, which lies outside the ranges used
    // here, so it is refused as well.
    if (it->second.empty() || *end != '\0' || v < low || v > high) {
        error = std::string(key) + "= must be an integer from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// As Integer, but for fractions and with one fixed range; a missing key again leaves `out` alone.
// Places go through here, so a clip may stand at x=10.5, while a face's place is whole.
bool Number(const Line& line, const char* key, double& out, std::string& error) {
    auto it = line.values.find(key);
    if (it == line.values.end()) {
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (it->second.empty() || *end != '\0' || v < -100000 || v > 100000) {
        error = std::string(key) + "= must be a number";
        return false;
    }
    out = v;
    return true;
}

// Answers eight digits whichever form was given: "FF0000" becomes "FF0000FF", fully opaque. A
// missing key leaves `out` as it was, which the clip statement uses to tell "no face" from a
// coloured one.
bool Color(const Line& line, const char* key, std::string& out, std::string& error) {
    auto it = line.values.find(key);
    if (it == line.values.end()) {
        return true;
    }
    const std::string& hex = it->second;
    if (hex.size() != 6 && hex.size() != 8) {
        error = std::string(key) + "= must be RRGGBB or RRGGBBAA";
        return false;
    }
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            error = std::string(key) + "= must be hexadecimal";
            return false;
        }
    }
    out = hex.size() == 6 ? hex + "FF" : hex;
    return true;
}

// An exported picture's name may carry its file's extension, as the game
// looks pictures up by the file they came from ("NA_Map.png").
bool ValidExportName(const std::string& name) {
    // Dots are allowed inside but not in front or doubled. The characters let through need no
    // escaping, as Emit writes the name into the XML as it is.
    if (name.empty() || name.front() == '.' || name.find("..") != std::string::npos) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

// Letters, digits and underscores, at least one. Clip and label names are written into XML
// attributes unescaped, and clip names are joined with dots and slashes into paths, so neither
// quotes nor separators may get in.
bool ValidName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

// Serves one run: the tree, the lists and the next free id build up in the object and are not
// reset.
class Expander {
public:
    Expander(std::string baseDir, std::vector<std::string> pictureDirs, std::string deviceClass)
        : mBaseDir(std::move(baseDir)),
          mPictureDirs(std::move(pictureDirs)),
          mTargetClass(std::move(deviceClass)) {}

    // The order matters: Retarget needs the class and stage from the screen line, and Emit writes
    // the sizes that Retarget leaves. `out` is written only when all has succeeded.
    bool Run(const std::string& text, ScreenMovie& out, std::string& error) {
        Function* open = nullptr;
        if (!Feed(text, std::string(), open, error)) {
            return false;
        }
        if (open != nullptr) {
            error = "function " + open->name + " has no end";
            return false;
        }
        if (mName.empty()) {
            error = "no screen line";
            return false;
        }
        if (!Retarget(error)) {
            return false;
        }
        out.name = mName;
        out.movieSource = Emit();
        return true;
    }

private:
    // The statements of one text: the source's own, or an included file's
    // (`from` names it, for the errors). An included file includes no other.
    bool Feed(const std::string& text, const std::string& from, Function*& open,
              std::string& error) {
        std::istringstream in(text);
        std::string raw;
        int32_t number = 0;
        while (std::getline(in, raw)) {
            ++number;
            // getline leaves the carriage return of a CR LF line in place; kept, it would become
            // part of the last word, or hide an "end".
            if (!raw.empty() && raw.back() == '\r') {
                raw.pop_back();
            }
            if (open != nullptr) {
                // Inside a function body lines are kept as they are, comments and blank ones
                // included, and are not tokenized. The body closes at a line that holds "end"
                // after its indentation and nothing more, not even a trailing blank.
                size_t start = raw.find_first_not_of(" \t");
                if (start != std::string::npos &&
                    raw.compare(start, std::string::npos, "end") == 0) {
                    open = nullptr;
                } else {
                    open->body += raw + "\n";
                }
                continue;
            }
            const size_t start = raw.find_first_not_of(" \t");
            if (start == std::string::npos || raw[start] == '#') {
                continue;
            }
            Line line;
            line.number = number;
            std::string problem;
            const std::string where =
                (from.empty() ? std::string() : from + ": ") + "line " + std::to_string(number);
            if (!Tokenize(raw, line, problem)) {
                error = where + ": " + problem;
                return false;
            }
            // Handled here and not in Apply because it feeds a whole further text through this
            // method. A non-empty `from` marks the inner call, which is what keeps includes one
            // level deep.
            if (line.keyword == "include") {
                std::string included;
                std::string name;
                if (!from.empty()) {
                    problem = "an included file includes no other";
                } else if (line.values.count("file") == 0 || line.values.size() != 1 ||
                           !line.words.empty()) {
                    problem = "include needs file= alone";
                } else {
                    name = line.values["file"];
                    ReadIncluded(name, included, problem);
                }
                if (!problem.empty()) {
                    error = where + ": " + problem;
                    return false;
                }
                if (!Feed(included, name, open, error)) {
                    return false;
                }
                // A body must end in the file that began it; otherwise the outer file's next
                // statements would be swallowed as assembly.
                if (open != nullptr) {
                    error = name + ": function " + open->name + " has no end";
                    return false;
                }
                continue;
            }
            if (!Apply(line, open, problem)) {
                error = where + ": " + problem;
                return false;
            }
        }
        return true;
    }

    // An included file is found as a picture is: beside the source, or in
    // the first picture folder that has it (a part the build writes).
    bool ReadIncluded(const std::string& name, std::string& text, std::string& error) const {
        // Only names that stay below the searched folders pass: neither an absolute path nor one
        // with ".." in it.
        if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) {
            error = "include file= is a name beside the source or in a picture folder";
            return false;
        }
        std::error_code failed;
        std::filesystem::path found = std::filesystem::path(mBaseDir) / name;
        // The error_code form of exists reports a failed lookup as false and does not throw. An
        // empty `found` afterwards means that no folder had the file.
        if (!std::filesystem::exists(found, failed)) {
            found.clear();
            for (const std::string& dir : mPictureDirs) {
                const std::filesystem::path candidate = std::filesystem::path(dir) / name;
                if (std::filesystem::exists(candidate, failed)) {
                    found = candidate;
                    break;
                }
            }
        }
        std::ifstream in(found, std::ios::binary);
        if (found.empty() || !in) {
            error = "no file " + name + " to include beside the source or in the picture folders";
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    }

    // Also serves as the check of a class name: an unknown one answers false and leaves the sizes
    // untouched.
    static bool StageOf(const std::string& deviceClass, int32_t& width, int32_t& height) {
        if (deviceClass == "Iphone5") {
            width = 1136, height = 640;
        } else if (deviceClass == "Iphone4") {
            width = 960, height = 640;
        } else if (deviceClass == "Ipad") {
            width = 1024, height = 768;
        } else {
            return false;
        }
        return true;
    }

    // A screen written for one device class, compiled for another: the
    // movie takes the other class's stage and name ("Iphone5_Shop" becomes
    // "Ipad_Shop"), and every place and size in it is stretched by the two
    // stages' ratios, so that what sat at a stage's edge or middle sits at
    // the other's. Font sizes stay: text keeps its size in pixels.
    bool Retarget(std::string& error) {
        if (mTargetClass.empty() || mTargetClass == mSourceClass) {
            return true;
        }
        int32_t width = 0;
        int32_t height = 0;
        if (!StageOf(mTargetClass, width, height)) {
            error = "the device class must be Iphone5, Iphone4 or Ipad";
            return false;
        }
        const std::string prefix = mSourceClass + "_";
        // The source's class must stand in front of the name, because that part is exchanged for
        // the new class; compare is false for a shorter name too.
        if (mName.compare(0, prefix.size(), prefix) != 0) {
            error = "a screen compiled for another class needs a name beginning " + prefix;
            return false;
        }
        mName = mTargetClass + "_" + mName.substr(prefix.size());
        // Uses mWidth and mHeight while they are still the source's stage, so they are replaced
        // only afterwards. From Iphone5 to Ipad the ratios are 1024 / 1136 = 0.901 and 768 / 640 =
        // 1.2: a clip at (568, 320), the middle, goes to (512, 384), again the middle.
        Stretch(mRoot, static_cast<double>(width) / mWidth, static_cast<double>(height) / mHeight);
        mWidth = width;
        mHeight = height;
        return true;
    }

    static int32_t Scaled(int32_t value, double by) {
        return static_cast<int32_t>(std::lround(value * by));
    }

    // Each node is multiplied once by the same ratios. That is enough for nested clips, since they
    // are placed by translation alone and take no scale from their parents. Clip places stay
    // fractional, while face places and sizes are rounded to whole pixels. A text field keeps at
    // least one pixel each way.
    static void Stretch(Node& node, double sx, double sy) {
        node.x *= sx;
        node.y *= sy;
        node.width = std::max(1, Scaled(node.width, sx));
        node.height = std::max(1, Scaled(node.height, sy));
        for (Face& face : node.faces) {
            face.x = Scaled(face.x, sx);
            face.y = Scaled(face.y, sy);
            face.w = Scaled(face.w, sx);
            face.h = Scaled(face.h, sy);
        }
        for (auto& child : node.children) {
            Stretch(*child, sx, sy);
        }
    }

    // Walks the path from the root and makes each part that is missing. "ConfirmBoxYNL.bar.btn0"
    // takes three turns and returns btn0, with the two above it made on the way if need be. A
    // doubled dot gives an empty part, which ValidName refuses.
    Node* At(const std::string& path, std::string& error) {
        if (path.empty() || path.front() == '.' || path.back() == '.') {
            error = "bad path \"" + path + "\"";
            return nullptr;
        }
        Node* node = &mRoot;
        size_t begin = 0;
        while (true) {
            const size_t dot = path.find('.', begin);
            const std::string part =
                path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
            if (!ValidName(part)) {
                error = "bad path \"" + path + "\"";
                return nullptr;
            }
            // The counterpart of the check in the text statement, which refuses a clip that has
            // children: between them a text field stays a leaf, as Define needs, since it does not
            // descend into one.
            if (node->text) {
                error = "a text field has no children: \"" + path + "\"";
                return nullptr;
            }
            node = node->Child(part);
            if (dot == std::string::npos) {
                return node;
            }
            begin = dot + 1;
        }
    }

    // The clip of a dotted path already named, or null.
    const Node* Existing(const std::string& path) const {
        // Unlike At this adds nothing to the tree, so asking for a clip cannot bring it into
        // being. A part that is not found sets node to null and ends the loop.
        const Node* node = &mRoot;
        size_t begin = 0;
        while (node != nullptr) {
            const size_t dot = path.find('.', begin);
            node = node->Find(
                path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
            if (dot == std::string::npos) {
                return node;
            }
            begin = dot + 1;
        }
        return nullptr;
    }

    Node* PathOf(const Line& line, std::string& error) {
        auto it = line.values.find("path");
        if (it == line.values.end()) {
            error = line.keyword + " needs path=";
            return nullptr;
        }
        return At(it->second, error);
    }

    // A native call of the screen's native with these argument expressions
    // (assembly that leaves one value each), the call's result dropped.
    std::string NativeCall(const std::vector<std::string>& args) const {
        // The arguments are pushed last first, so that the first lies on top of them, then their
        // number and the function's name. For "FadeIn" with "Shop" that is Push "Shop", Push
        // "FadeIn", Push 2 "FScommand". The closing Pop keeps the unused result from staying on
        // the stack. The native's name is written in at once, so a call uses the one set by a
        // screen line above it.
        std::string out;
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            out += *it;
        }
        out += "Push " + std::to_string(args.size()) + " " + Literal(mNative) +
               "\nCallFunction\nPop\n";
        return out;
    }

    // Carries out one statement. It sets `open` when the line begins a function body, which makes
    // Feed collect the lines that follow. On failure it gives only the reason; Feed puts the file
    // and line in front.
    bool Apply(const Line& line, Function*& open, std::string& error) {
        const std::string& k = line.keyword;
        const auto value = [&](const char* key) {
            auto it = line.values.find(key);
            return it == line.values.end() ? std::string() : it->second;
        };
        if (k == "screen") {
            mName = value("name");
            const std::string stage = value("class");
            if (!ValidName(mName)) {
                error = "screen needs name=";
                return false;
            }
            mSourceClass = stage.empty() ? "Iphone5" : stage;
            if (!StageOf(mSourceClass, mWidth, mHeight)) {
                error = "class= must be Iphone5, Iphone4 or Ipad";
                return false;
            }
            if (!value("native").empty()) {
                mNative = value("native");
            }
            if (!value("font").empty()) {
                mFont = value("font");
            }
            return true;
        }
        if (k == "clip" || k == "hitzone" || k == "panel") {
            Node* node = PathOf(line, error);
            if (node == nullptr) {
                return false;
            }
            // From here on the statement works on the child, so x, y, w and h are the hitzone's
            // own, measured in the clip that path= names.
            if (k == "hitzone") {
                node = node->Child("hitzone");
            }
            if (!Integer(line, "frames", 1, 4000, node->frames, error) ||
                !Number(line, "x", node->x, error) || !Number(line, "y", node->y, error)) {
                return false;
            }
            for (const std::string& word : line.words) {
                if (word == "hidden") {
                    node->hidden = true;
                } else if (word == "marks") {
                    node->marks = true;
                } else {
                    error = "unknown word " + word;
                    return false;
                }
            }
            Face face;
            // The fully transparent default gives a hitzone its face without a color=. A clip or
            // panel starts with no colour and so gets a face only when w, h and color are all
            // given.
            face.color = k == "hitzone" ? "00000000" : "";
            if (!Integer(line, "w", 0, 10000, face.w, error) ||
                !Integer(line, "h", 0, 10000, face.h, error) ||
                !Color(line, "color", face.color, error)) {
                return false;
            }
            if (face.w > 0 && face.h > 0 && !face.color.empty()) {
                node->faces.push_back(face);
            }
            if (k == "panel") {
                // idle, show (two frames, then FadeIn), hide (two frames,
                // then the panel hides itself and sends FadeOut).
                node->frames = 5;
                // Counted from 0, so "show" is the second frame and "hide" the fourth. The first
                // frame stays the idle one, where Define puts a Stop. The frame count set above
                // replaces any frames= on the line.
                node->labels[1] = "show";
                node->labels[3] = "hide";
                // With arg= the two commands carry it, so that a menu can
                // tell its panels apart.
                const std::string arg = value("arg");
                const auto call = [&](const char* command) {
                    std::vector<std::string> args{std::string("Push \"") + command + "\"\n"};
                    if (!arg.empty()) {
                        args.push_back("Push " + Literal(arg) + "\n");
                    }
                    return NativeCall(args);
                };
                // The commands go out on the last frame of each part, the third and the fifth.
                // Because these frames have an action of their own, Define adds no further Stop to
                // them.
                node->actions[2] += "Stop\n" + call("FadeIn");
                node->actions[4] += "Push \"\" 7 false\nSetProperty\nStop\n" + call("FadeOut");
            }
            return true;
        }
        if (k == "face") {
            Node* node = PathOf(line, error);
            Face face;
            if (node == nullptr || !Integer(line, "frame", 1, 1000, face.frame, error) ||
                !Integer(line, "x", -10000, 10000, face.x, error) ||
                !Integer(line, "y", -10000, 10000, face.y, error) ||
                !Integer(line, "w", 1, 10000, face.w, error) ||
                !Integer(line, "h", 1, 10000, face.h, error) ||
                !Color(line, "color", face.color, error)) {
                return false;
            }
            // To the count from 0 that Define uses: frame=1 becomes 0, the face that lies there
            // from the start.
            face.frame -= 1;
            face.bitmap = value("bitmap");
            if (!face.bitmap.empty()) {
                // The bitmap has to be known already, since FillXml later looks it up without
                // checking for a miss.
                const Bitmap* bitmap = FindBitmap(face.bitmap);
                if (bitmap == nullptr) {
                    error = "face bitmap= names no bitmap above";
                    return false;
                }
            } else if (face.color.empty()) {
                error = "face needs color= or bitmap=";
                return false;
            }
            node->faces.push_back(face);
            return true;
        }
        if (k == "label") {
            Node* node = PathOf(line, error);
            int32_t frame = 0;
            if (node == nullptr || !Integer(line, "frame", 1, 1000, frame, error)) {
                return false;
            }
            if (!ValidName(value("name"))) {
                error = "label needs name=";
                return false;
            }
            // One label a frame: a second one on the same frame replaces the first.
            node->labels[frame - 1] = value("name");
            return true;
        }
        if (k == "stop") {
            Node* node = PathOf(line, error);
            int32_t frame = 0;
            if (node == nullptr || !Integer(line, "frame", 1, 1000, frame, error)) {
                return false;
            }
            // Appended, so it adds to what a panel or another statement has put on that frame.
            node->actions[frame - 1] += "Stop\n";
            return true;
        }
        if (k == "hide") {
            Node* node = PathOf(line, error);
            int32_t frame = 0;
            if (node == nullptr || !Integer(line, "frame", 1, 1000, frame, error)) {
                return false;
            }
            // Integer accepts nothing below 1, so 0 can only mean that frame= was not given.
            if (frame == 0) {
                error = "hide needs frame=";
                return false;
            }
            // The empty target is the clip that runs the action, so it hides itself. The Stop
            // keeps its timeline from running on while it cannot be seen.
            node->actions[frame - 1] += "Push \"\" 7 false\nSetProperty\nStop\n";
            return true;
        }
        if (k == "text") {
            Node* node = PathOf(line, error);
            if (node == nullptr) {
                return false;
            }
            // At keeps children from being added to a text field; this keeps a clip that has some
            // from becoming one.
            if (!node->children.empty()) {
                error = "a clip with children cannot be a text field";
                return false;
            }
            node->text = true;
            if (!Integer(line, "w", 1, 10000, node->width, error) ||
                !Integer(line, "h", 1, 10000, node->height, error) ||
                !Integer(line, "align", 0, 3, node->align, error) ||
                !Number(line, "size", node->size, error) || !Number(line, "x", node->x, error) ||
                !Number(line, "y", node->y, error)) {
                return false;
            }
            if (line.values.count("color") != 0) {
                std::string rgba;
                if (!Color(line, "color", rgba, error)) {
                    return false;
                }
                // Color always answers eight digits, while a field's colour has six here, so the
                // last two are dropped.
                node->color = rgba.substr(0, 6);
            }
            node->value = value("value");
            for (const std::string& word : line.words) {
                if (word == "wrap") {
                    node->wrap = true;
                } else if (word == "html") {
                    node->html = true;
                } else {
                    error = "unknown word " + word;
                    return false;
                }
            }
            return true;
        }
        if (k == "button") {
            const std::string path = value("path");
            Node* node = PathOf(line, error);
            const std::string command = value("command");
            if (node == nullptr) {
                return false;
            }
            if (!ValidName(command)) {
                error = "button needs command=";
                return false;
            }
            // The argument: a member of the button read as text when it is
            // pressed, a fixed text, or none.
            std::vector<std::string> args;
            const std::string member = value("member");
            if (!member.empty()) {
                if (!ValidName(member)) {
                    error = "bad member= name";
                    return false;
                }
                // Adding the member to an empty string turns it into text, whatever its type. The
                // code stands inside the handler, so the member is read at each press or release
                // and not when the screen is set up. A member= wins over arg=, and arg= over at=.
                args.push_back("Push \"\" " + Literal(path + "." + member) +
                               "\nGetVariable\nAdd2\n");
            } else if (line.values.count("arg") != 0) {
                // Asked by the key's presence, so arg="" sends an empty text as its argument; a
                // panel treats the same as no argument.
                args.push_back("Push " + Literal(value("arg")) + "\n");
            } else if (line.values.count("at") != 0) {
                // Where the finger is, in the clip's own pixels: "x|y", as a
                // map takes a tap on it.
                // A clip named here first would be an empty one at the
                // root's corner, measuring the finger from the wrong place.
                const std::string at = value("at");
                const Node* clip = Existing(at);
                if (clip == nullptr || clip->text) {
                    error = "at= names no clip above";
                    return false;
                }
                // Joins the pieces from left to right onto an empty string: a finger at (120, 45)
                // gives "120|45". Starting from the string keeps the first Add2 from being a sum
                // of numbers.
                args.push_back("Push \"\" " + Literal(at + "._xmouse") +
                               "\nGetVariable\nAdd2\nPush \"|\"\nAdd2\nPush " +
                               Literal(at + "._ymouse") + "\nGetVariable\nAdd2\n");
            }
            // The command comes first and the argument, if any, second, which is the order
            // NativeCall expects. With command=Yes the press sends "_Yes" and the release "Yes".
            std::vector<std::string> press = {"Push " + Literal("_" + command) + "\n"};
            std::vector<std::string> release = {"Push " + Literal(command) + "\n"};
            press.insert(press.end(), args.begin(), args.end());
            release.insert(release.end(), args.begin(), args.end());
            // The stack holds the clip, the member's name and then the function that
            // DefineFunction leaves there, which are the three things SetMember takes. The path is
            // looked up from the root, where this script runs.
            mHandlers += "Push " + Literal(path) +
                         "\nGetVariable\nPush \"onPress\"\nDefineFunction \"\" {\n" +
                         NativeCall(press) + "}\nSetMember\n";
            mHandlers += "Push " + Literal(path) +
                         "\nGetVariable\nPush \"onRelease\"\nDefineFunction \"\" {\n" +
                         NativeCall(release) + "}\nSetMember\n";
            return true;
        }
        if (k == "drag") {
            if (PathOf(line, error) == nullptr) {
                return false;
            }
            // Only noted here: the handler contains the stage's size, which is not settled until
            // Retarget has run.
            mDrags.push_back(value("path"));
            return true;
        }
        if (k == "send") {
            const std::string command = value("command");
            if (!ValidName(command)) {
                error = "send needs command=";
                return false;
            }
            std::vector<std::string> args = {"Push " + Literal(command) + "\n"};
            if (line.values.count("arg") != 0) {
                args.push_back("Push " + Literal(value("arg")) + "\n");
            }
            // Collected apart from the handlers, so that Emit can put the sends after everything
            // else, wherever they stand in the source.
            mSends += NativeCall(args);
            return true;
        }
        if (k == "bitmap") {
            const std::string name = value("name");
            const std::string file = value("file");
            // An empty file= must be refused before FindPicture, which looks at the name's first
            // character.
            if (!ValidExportName(name) || file.empty() || file.find("..") != std::string::npos) {
                error = "bitmap needs name= and file= (a file beside the source)";
                return false;
            }
            // Faces are stretched by the picture's own size, so a size
            // written beside it could only disagree with it.
            if (line.values.count("w") != 0 || line.values.count("h") != 0) {
                error = "bitmap takes its size from its picture: no w= or h=";
                return false;
            }
            Bitmap bitmap{name, file};
            // May change bitmap.file to an absolute path, so the bitmap is stored only after this.
            if (!FindPicture(bitmap, error)) {
                error = "bitmap " + name + ": " + error;
                return false;
            }
            mBitmaps.push_back(std::move(bitmap));
            return true;
        }
        if (k == "function") {
            Function function;
            function.name = value("name");
            if (!ValidName(function.name)) {
                error = "function needs name=";
                return false;
            }
            const std::string args = value("args");
            // Splits at the commas: "a,b" gives a and b, and no args= gives none. An empty name
            // between two commas is refused by ValidName, as is a blank.
            size_t begin = 0;
            while (begin < args.size()) {
                size_t comma = args.find(',', begin);
                if (comma == std::string::npos) {
                    comma = args.size();
                }
                const std::string arg = args.substr(begin, comma - begin);
                if (!ValidName(arg)) {
                    error = "bad argument name in args=";
                    return false;
                }
                function.args.push_back(arg);
                begin = comma + 1;
            }
            // Each argument takes a register, and DefineFunction2 holds its register count in one
            // byte; 200 arguments make 201.
            if (function.args.size() > 200) {
                error = "too many arguments";
                return false;
            }
            bool body = false;
            for (const std::string& word : line.words) {
                if (word == "record") {
                    function.record = true;
                } else if (word == "begin") {
                    body = true;
                } else {
                    error = "unknown word " + word;
                    return false;
                }
            }
            if (!function.record && !body) {
                error = "function needs record, begin or both";
                return false;
            }
            mFunctions.push_back(std::move(function));
            if (body) {
                // The address is taken after the push, as a push may move the list's elements. It
                // stays good while the body is open, because Feed then passes no line to Apply and
                // no further function can be added.
                open = &mFunctions.back();
            }
            return true;
        }
        error = "unknown keyword " + k;
        return false;
    }

    // A picture beside the source keeps its relative name (swf_compile reads
    // it from there); one missing there is taken from the first picture
    // folder that has it, by its absolute path. Either way its size is read.
    bool FindPicture(Bitmap& bitmap, std::string& error) const {
        std::error_code failed;
        std::filesystem::path found;
        // An absolute path is taken without a lookup; if nothing is there, reading its size below
        // fails.
        if (bitmap.file[0] == '/' ||
            std::filesystem::exists(std::filesystem::path(mBaseDir) / bitmap.file, failed)) {
            found = bitmap.file[0] == '/' ? std::filesystem::path(bitmap.file)
                                          : std::filesystem::path(mBaseDir) / bitmap.file;
        } else {
            for (const std::string& dir : mPictureDirs) {
                // Made absolute because the folder is given relative to the working directory,
                // while a relative name in the movie source is looked up from the source's folder.
                const std::filesystem::path candidate =
                    std::filesystem::absolute(dir, failed) / bitmap.file;
                if (!failed && std::filesystem::exists(candidate, failed)) {
                    found = candidate;
                    bitmap.file = candidate.string();
                    break;
                }
            }
        }
        if (found.empty()) {
            error = "no picture " + bitmap.file + " beside the source or in the picture folders";
            return false;
        }
        return ReadPngSize(found, bitmap.w, bitmap.h, error);
    }

    // The pointer leads into the list, so it is good only until the next bitmap is added.
    const Bitmap* FindBitmap(const std::string& name) const {
        for (const Bitmap& bitmap : mBitmaps) {
            if (bitmap.name == name) {
                return &bitmap;
            }
        }
        return nullptr;
    }

    std::string FillXml(const Face& face) const {
        if (face.bitmap.empty()) {
            return "<fill type=\"solid\" color=\"" + face.color + "\"/>";
        }
        // The bitmap matrix maps texels to twips: the picture stretched over
        // the face.
        const Bitmap* bitmap = FindBitmap(face.bitmap);
        // Emit fills mBitmapIds from the whole list before any shape is written, and the face
        // statement has checked the name, so both lookups find their entry.
        const auto at = mBitmapIds.find(face.bitmap);
        std::ostringstream out;
        // A pixel is 20 twips: a picture 50 wide on a face 100 wide is scaled by 20 * 100 / 50 =
        // 40, and one of the face's own size by 20.
        out << "<fill type=\"bitmap\" kind=\"0x41\" bitmap=\"" << at->second << "\" scale=\""
            << 20.0 * face.w / bitmap->w << " " << 20.0 * face.h / bitmap->h << "\"/>";
        return out.str();
    }

    std::string ShapeXml(int32_t id, const Face& face) const {
        // The edges are in twips and the bounds in pixels. A face of 100 x 50 runs 2000 right,
        // 1000 down, 2000 left and 1000 up, back to its start, which closes the outline.
        const int32_t w = face.w * 20, h = face.h * 20;
        return "<shape id=\"" + std::to_string(id) + "\" form=\"3\" bounds=\"0 0 " +
               std::to_string(face.w) + " " + std::to_string(face.h) + "\">" + FillXml(face) +
               "<edges><move x=\"0\" y=\"0\" fill0=\"1\"/><to dx=\"" + std::to_string(w) +
               "\" dy=\"0\"/><to dx=\"0\" dy=\"" + std::to_string(h) + "\"/><to dx=\"" +
               std::to_string(-w) + "\" dy=\"0\"/><to dx=\"0\" dy=\"" + std::to_string(-h) +
               "\"/></edges></shape>";
    }

    static std::string Translate(double x, double y) {
        std::ostringstream out;
        out << "<matrix translate=\"" << x << " " << y << "\"/>";
        return out.str();
    }

    // Writes the definitions of the node's children (children first) and
    // answers the places of the node's first frame; for a sprite node also
    // its own definition, whose id goes to `id`.
    std::string Define(Node& node, std::string& tags, bool root, int32_t& id) {
        std::string places;
        // Depth 1 is kept for the node's own face, so the children start at 2 and lie over it; one
        // named later lies above one named earlier.
        int32_t depth = 2;
        for (auto& child : node.children) {
            int32_t childId = 0;
            if (child->text) {
                childId = mNextId++;
                tags += "<edit_text id=\"" + std::to_string(childId) + "\" bounds=\"0 0 " +
                        std::to_string(child->width) + " " + std::to_string(child->height) +
                        "\" font=\"1\" height=\"" + std::to_string(child->size) + "\" color=\"" +
                        child->color + "\" align=\"" + std::to_string(child->align) +
                        "\" no_select=\"1\"" +
                        (child->wrap ? " word_wrap=\"1\" multiline=\"1\"" : "") +
                        (child->html ? " html=\"1\"" : "") + " text=\"" +
                        kqtools::XmlEscaped(child->value) + "\"/>";
            } else {
                // The places it returns are not needed: the child has already written them into
                // its own first frame. Only its id is used here.
                Define(*child, tags, false, childId);
            }
            places += "<place depth=\"" + std::to_string(depth++) + "\" id=\"" +
                      std::to_string(childId) + "\" name=\"" + child->name + "\">" +
                      Translate(child->x, child->y) + "</place>";
        }
        // The root gets no sprite and leaves `id` alone; Emit puts its places into the movie's
        // frame.
        if (root) {
            return places;
        }
        // The faces' shapes, then the sprite: a face of frame 0 lies under
        // the children; a later one replaces it from its frame on.
        std::map<int32_t, std::string> facePlaces;
        for (const Face& face : node.faces) {
            const int32_t shapeId = mNextId++;
            tags += ShapeXml(shapeId, face);
            // Depth 1 holds one face at a time, so a later face first removes the one before it.
            // Of two faces on the same frame the last one given is placed.
            facePlaces[face.frame] = (face.frame > 0 ? "<remove depth=\"1\"/>" : std::string()) +
                                     "<place depth=\"1\" id=\"" + std::to_string(shapeId) + "\">" +
                                     Translate(face.x, face.y) + "</place>";
        }
        id = mNextId++;
        tags += "<sprite id=\"" + std::to_string(id) + "\" frames=\"" +
                std::to_string(node.frames) + "\">";
        for (int32_t f = 0; f < node.frames; ++f) {
            tags += "<frame>";
            if (auto it = node.labels.find(f); it != node.labels.end()) {
                tags += "<label name=\"" + it->second + "\"/>";
            }
            if (auto it = facePlaces.find(f); it != facePlaces.end()) {
                tags += it->second;
            }
            // The children are placed once, on the first frame, and are not removed later, so they
            // stay through the whole timeline.
            if (f == 0) {
                tags += places;
            }
            std::string action;
            // Keeps a clip still until a script plays it. The frame's own actions follow this
            // Stop.
            if (f == 0) {
                action = "Stop\n";
            }
            if (auto it = node.actions.find(f); it != node.actions.end()) {
                action += it->second;
            }
            // A clip that runs into a labelled frame stops before it.
            if (f + 1 < node.frames && node.labels.count(f + 1) != 0 && f != 0 &&
                node.actions.count(f) == 0 && !node.marks) {
                // With 20 frames and labels on frames 2 and 11, playing from 2 stops on 10. A
                // frame with its own action is left to that action, and the first frame has its
                // Stop already.
                action += "Stop\n";
            }
            if (!action.empty()) {
                // The assembly is full of quotes, which must be escaped to stand inside the XML.
                // End closes each block of actions.
                tags += "<action>" + kqtools::XmlEscaped(action + "End\n") + "</action>";
            }
            tags += "</frame>";
        }
        tags += "</sprite>";
        return places;
    }

    // Adds one SetProperty for each hidden clip, by its slash path from the root, as "/Shop/bar".
    // It also goes on below a hidden clip, so that a hidden child stays hidden when its parent is
    // shown.
    void Hidden(const Node& node, const std::string& path, std::string& out) const {
        for (const auto& child : node.children) {
            const std::string childPath = path + "/" + child->name;
            if (child->hidden) {
                out += "Push " + Literal(childPath) + " 7 false\nSetProperty\n";
            }
            Hidden(*child, childPath, out);
        }
    }

    std::string FunctionAssembly(const Function& f) const {
        // One register more than there are arguments, because they are numbered from 1: a and b
        // take r:1 and r:2, out of a count of 3.
        std::string out = "DefineFunction2 " + Literal(f.name) + " " +
                          std::to_string(f.args.size() + 1) + " 0x2A";
        for (size_t i = 0; i < f.args.size(); ++i) {
            out += " r:" + std::to_string(i + 1) + " " + Literal(f.args[i]);
        }
        out += " {\n";
        if (f.record) {
            // Traces "name(a, b)" with the arguments as the script sees them.
            out += "Push " + Literal(f.name + "(") + "\n";
            // Builds one string piece by piece: Show with the values 1 and 2 gives "Show(",
            // "Show(1", "Show(1, ", "Show(1, 2" and at last "Show(1, 2)".
            for (size_t i = 0; i < f.args.size(); ++i) {
                if (i > 0) {
                    out += "Push \", \"\nAdd2\n";
                }
                out += "Push r:" + std::to_string(i + 1) + "\nAdd2\n";
            }
            out += "Push \")\"\nAdd2\nTrace\n";
        }
        // Placed after the trace, so the values traced are those passed in, even when the body
        // writes to the registers.
        out += f.body;
        out += "}\n";
        return out;
    }

    std::string Emit() {
        // The font takes id 1, which each text field refers to; the ids after it are handed out
        // from mNextId.
        std::string tags = "<font id=\"1\" form=\"2\" name=\"" + kqtools::XmlEscaped(mFont) +
                           "\" chars=\" \" file=\"" + kFontFile + "\"/>";
        // Before the clips, because the fills of their shapes name the ids given here.
        for (const Bitmap& bitmap : mBitmaps) {
            const int32_t id = mNextId++;
            mBitmapIds[bitmap.name] = id;
            tags += "<bitmap id=\"" + std::to_string(id) + "\" tag=\"lossless2\" png=\"" +
                    kqtools::XmlEscaped(bitmap.file) + "\"/><export><asset id=\"" +
                    std::to_string(id) + "\" name=\"" + bitmap.name + "\"/></export>";
        }
        int32_t unused = 0;
        // Adds the clips' definitions to `tags`, so it must come before the string is put together
        // below.
        const std::string places = Define(mRoot, tags, true, unused);
        std::string action;
        // Functions come first and the sends last, so by the time a send goes out the functions,
        // handlers and hidden clips are in place.
        for (const Function& f : mFunctions) {
            action += FunctionAssembly(f);
        }
        action += mHandlers;
        // A dragged clip follows the finger from where it was taken, kept
        // within the stage's size in its parent's pixels (the stage's own
        // once the screen is compiled for its class).
        for (const std::string& path : mDrags) {
            const std::string self = "Push \"this\"\nGetVariable\n";
            // Pushed last first again, then their number, 5: on an Iphone5 stage this calls
            // startDrag(false, 0, 0, 1136, 640). False keeps the clip's distance from the finger
            // instead of jumping its centre to it.
            action += "Push " + Literal(path) +
                      "\nGetVariable\nPush \"onPress\"\nDefineFunction \"\" {\n" + "Push " +
                      std::to_string(mHeight) + " " + std::to_string(mWidth) + " 0 0 false 5\n" +
                      self + "Push \"startDrag\"\nCallMethod\nPop\n}\nSetMember\n";
            // Both are needed: a finger lifted off the clip, as can happen at the edge of the
            // bounds, sends onReleaseOutside, and without that handler the drag would go on. The 0
            // pushed is stopDrag's number of arguments.
            for (const char* release : {"onRelease", "onReleaseOutside"}) {
                action += "Push " + Literal(path) + "\nGetVariable\nPush \"" + release +
                          "\"\nDefineFunction \"\" {\nPush 0\n" + self +
                          "Push \"stopDrag\"\nCallMethod\nPop\n}\nSetMember\n";
            }
        }
        // Runs in the script of the first frame, where the clips are placed, so the paths it names
        // exist.
        Hidden(mRoot, "", action);
        // Sent once the first frame has set every clip up.
        action += mSends;
        action += "Stop\nEnd\n";
        return "<movie version=\"8\" width=\"" + std::to_string(mWidth) + "\" height=\"" +
               std::to_string(mHeight) + "\" rate=\"30\">" + tags + "<frame>" + places +
               "<action>" + kqtools::XmlEscaped(action) + "</action></frame></movie>";
    }

    std::string mBaseDir;
    std::vector<std::string> mPictureDirs;
    Node mRoot;
    std::string mName;
    std::string mSourceClass = "Iphone5";
    std::string mTargetClass;
    // The source's stage until Retarget puts the target's in its place.
    int32_t mWidth = 1136, mHeight = 640;
    std::string mNative = "FScommand";
    std::string mFont = "Arial";
    std::string mHandlers;
    // The clips the finger drags.
    std::vector<std::string> mDrags;
    std::string mSends;
    std::vector<Function> mFunctions;
    std::vector<Bitmap> mBitmaps;
    std::map<std::string, int32_t> mBitmapIds;
    // The next free id for bitmaps, text fields, shapes and sprites alike; 1 is the font's.
    int32_t mNextId = 2;
};

}  // namespace

// Makes a new Expander for each call, so nothing carries over from one screen to the next.
bool expandScreenSource(const std::string& text, ScreenMovie& out, std::string& error,
                        const std::string& baseDir, const std::vector<std::string>& pictureDirs,
                        const std::string& deviceClass) {
    Expander expander(baseDir, pictureDirs, deviceClass);
    return expander.Run(text, out, error);
}

bool compileScreenSource(const std::string& text, const std::string& baseDir, ScreenMovie& screen,
                         Bytes& movie, std::string& error,
                         const std::vector<std::string>& pictureDirs,
                         const std::string& deviceClass) {
    if (!expandScreenSource(text, screen, error, baseDir, pictureDirs, deviceClass)) {
        return false;
    }
    // Takes the same baseDir, since bitmaps found beside the source are still named relative to
    // it. If this step fails, `screen` already holds the expanded source.
    return compileSwfSource(screen.movieSource, baseDir, movie, error);
}

}  // namespace kqtools
