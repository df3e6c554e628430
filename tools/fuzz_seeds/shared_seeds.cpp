#include "shared_seeds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/abc_writer.h"
#include "swf_source.h"
#include "vertix/io/attributes_xml.h"

namespace fuzz_seeds {

void attributesXmlSeeds() {
    vertix::Ref<vertix::io::IAttributes> attributes = vertix::io::createAttributes(nullptr);
    attributes->addInt("count", -42, false);
    attributes->addFloat("scale", 1.5f, false);
    attributes->addString("name", "seed <corpus>", false);
    attributes->addStringW("wide", L"\u0100\u4e00", false);
    attributes->addBool("visible", true, false);
    const uint8_t binary[] = {0, 1, 2, 0xfe, 0xff};
    attributes->addBinary("blob", binary, sizeof binary, false);
    attributes->addColor("tint", vertix::video::SColor(0x80ff4020), false);
    attributes->addVector3d("position", {1.0f, -2.0f, 3.5f}, false);
    attributes->addRect("area", {0, 0, 640, 480}, false);
    attributes->addArray("words", {L"one", L"two"}, false);
    attributes->beginGroup("child");
    attributes->addInt("depth", 1, false);
    attributes->beginGroup("grandchild");
    attributes->addQuaternion("turn", {0.0f, 0.0f, 0.0f, 1.0f}, false);
    attributes->endGroup();
    attributes->endGroup();
    const std::string path = gOut + "/attributes";
    vertix::Ref<vertix::io::IWriteFile> file =
        vertix::io::createWriteFile(path.c_str(), false, false);
    vertix::Ref<vertix::io::CXMLWriter> writer = vertix::io::createXMLWriter(file.get());
    vertix::io::CXMLAttributesWriter(writer.get(), true).write(attributes.get());
    seed("attributes-text",
         std::string("<attributes><int name=\"a\" value=\"3\"/><string name=\"s\" value=\"x\"/>"
                     "<attributes name=\"g\"><float name=\"f\" value=\"0.5\"/></attributes>"
                     "</attributes>"));
}

// The movies under ui_runtime/script_interpreter/tests/data that broke the
// runtime (the files its replay tests run), for the readers of whole movies.
// A target that runs the scripts leaves out the string-doubling movie: its
// script builds strings up to the runtime's 256 MiB limit on every frame,
// which takes a minute and most of the fuzzer's memory limit per run.
void uiMovieReproducerSeeds(bool runsScripts) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KQ_UI_MOVIE_REPRODUCERS, error)) {
        if (!runsScripts || entry.path().filename() != "s01_double.swf") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            gOk = false;
            continue;
        }
        seed("reproducer-" + path.filename().string(), bytes.str());
    }
}

// The three ways a class library or a level object file stores its texts.
const std::pair<const char*, kqtools::ObjlibSource::Strings> kStringModes[] = {
    {"inline", kqtools::ObjlibSource::Strings::kInline},
    {"narrow", kqtools::ObjlibSource::Strings::kNarrow},
    {"wide", kqtools::ObjlibSource::Strings::kWide}};

// The demo's class-library source, parsed; false (reported) when it fails.
bool parseDemoObjlib(kqtools::ObjlibSource& source) {
    std::ifstream in(KQ_DEMO_OBJLIB, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!kqtools::ParseObjlibSource(text, source, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", KQ_DEMO_OBJLIB, error.c_str());
        gOk = false;
        return false;
    }
    return true;
}

// Tables as table_compile writes the demo's, each behind the byte that
// chooses its reader, and one whose count claims far more rows than follow.
void demoTableSeeds(const char* const* tables, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        const std::string name = tables[i];
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + name + ".table"), bytes,
                error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name.c_str(), error.c_str());
            gOk = false;
            return;
        }
        bytes.insert(bytes.begin(), i);
        seed(name, bytes);
        // A count of 0x7FFFFFFF over the same rows.
        bytes[1] = bytes[2] = bytes[3] = 0xFF;
        bytes[4] = 0x7F;
        seed(name + "_huge_count", bytes);
    }
}

// The demo table NAME as table_compile writes it, seeded as "demo" and, with
// a count of 0x7FFFFFFF, "huge_count"; its layout stays in `layout` for
// further seeds. False (and the run failed) when it cannot be compiled.
bool demoTableAndHugeCount(const char* name, kqtools::TableLayout& layout) {
    std::string error;
    Bytes bytes;
    if (!kqtools::ParseTableLayout(
            readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + name + ".layout"), layout, error) ||
        !kqtools::CompileTable(
            layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + name + ".table"), bytes,
            error)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, error.c_str());
        gOk = false;
        return false;
    }
    seed("demo", bytes);
    bytes[0] = bytes[1] = bytes[2] = 0xFF;
    bytes[3] = 0x7F;
    seed("huge_count", bytes);
    return true;
}

// Movies written by swf_compile's source compiler: a plain and a
// compressed one with sprites, placements (matrix, colour transform, name),
// a label, an export and actions.
Bytes uiMovie(const char* signature) {
    const std::string xml = std::string("<movie signature=\"") + signature + R"(" version="8">
  <frame>
    <sprite id="2"><frame><place depth="1" id="3" name="inner"><matrix rotate="0.5 -0.5"/></place></frame></sprite>
    <place depth="1" id="2" name="hud">
      <matrix scale="1.5 -2" translate="20 -280.5"/>
      <cxform mul="256 128 0 230" add="-255 0 12 255"/>
    </place>
    <label name="start"/>
    <export><asset id="2" name="Hud"/></export>
    <action>ConstantPool "a" "b"
Push "x" 1 2.5 pool:1
Trace
End</action>
  </frame>
  <frame/>
</movie>)";
    kqtools::Bytes movie;
    std::string error;
    if (!kqtools::compileSwfSource(xml, ".", movie, error)) {
        std::fprintf(stderr, "fuzz_seeds: the UI movie does not compile: %s\n", error.c_str());
        gOk = false;
    }
    return movie;
}

void uiMovieSeeds() {
    seed("movie-fws", uiMovie("FWS"));
    seed("movie-cws", uiMovie("CWS"));
}

// A movie compiled by swf_compile's reader as one seed; a source that does
// not compile fails the run.
void compiledMovieSeed(const std::string& name, const std::string& xml, const char* baseDir) {
    kqtools::Bytes movie;
    std::string error;
    if (!kqtools::compileSwfSource(xml, baseDir, movie, error)) {
        std::fprintf(stderr, "fuzz_seeds: movie %s does not compile: %s\n", name.c_str(),
                     error.c_str());
        gOk = false;
        return;
    }
    seed(name, movie);
}

// The haxe movies of the AS3 tests, each read whole.
std::vector<std::pair<std::string, std::vector<uint8_t>>> haxeMovies() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> movies;
    std::string list = KQ_HAXE_MOVIES;
    while (!list.empty()) {
        const size_t bar = list.find('|');
        const std::string path = list.substr(0, bar);
        list = bar == std::string::npos ? "" : list.substr(bar + 1);
        std::ifstream in(path, std::ios::binary);
        movies.emplace_back(path, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                                       std::istreambuf_iterator<char>()));
    }
    return movies;
}

// The blocks of the haxe test movies, each as DoABC (first byte 0) and in
// the runtime's compact form (first byte 1).
void uiAbcSeeds() {
    int index = 0;
    for (const auto& [path, movie] : haxeMovies()) {
        std::vector<kqtools::AbcBytes> blocks;
        if (!kqtools::extractAbcBlocks(movie, blocks)) {
            std::fprintf(stderr, "fuzz_seeds: cannot read the movie %s\n", path.c_str());
            gOk = false;
            continue;
        }
        for (const kqtools::AbcBytes& block : blocks) {
            std::vector<uint8_t> input = {0};
            input.insert(input.end(), block.begin(), block.end());
            seed("haxe-" + std::to_string(index) + "-doabc", input);
            kqtools::AbcBytes compact;
            if (kqtools::abcToCompact(block, compact)) {
                input = {1};
                input.insert(input.end(), compact.begin(), compact.end());
                seed("haxe-" + std::to_string(index) + "-compact", input);
            }
            ++index;
        }
    }
}

}  // namespace fuzz_seeds
