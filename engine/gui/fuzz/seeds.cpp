// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "seed_output.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/video/null_driver.h"

namespace fuzz_seeds {

namespace {

// Bitmap font descriptions: characters, a texture slot, the rectangle
// quirks, a slot index far out of range and a cut-off document.
void guiFontSeeds() {
    seed("font-chars", std::string("<font type=\"bitmap\"><c c=\" \" r=\"0,0,4,8\"/>"
                                   "<c c=\"A\" r=\"4, 0 ,10,9\" u=\"-1\" o=\"2\" i=\"0\"/>"
                                   "<c c=\"A\" r=\"x1,2\"/><c/></font>"));
    seed("font-texture", std::string("<font type=\"bitmap\"><Texture filename=\"f.png\" "
                                     "index=\"0\" hasAlpha=\"false\"/><c c=\"B\" "
                                     "r=\"99999999999,0,1,1\" i=\"7\"/></font>"));
    seed("font-wide-slot",
         std::string("<font><Texture filename=\"f.png\" index=\"2147483647\"/></font>"));
    seed("font-cut", std::string("<font type=\"bitmap\"><c c=\"A\" r=\"1,2"));
    // A glyph wider than the texture the harness gives slot 0, an image
    // with more lower-right markers than upper-left ones (read twice into one
    // bank by the harness) and a bitmap of no width and 1.5 billion rows.
    for (const char* name :
         {"font_huge_glyph.xml", "font_more_lower_right.bmp", "font_no_width.bmp"}) {
        std::ifstream in(std::string(KQ_GUI_REPRODUCERS) + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        gOk = gOk && !bytes.empty();
        seed(std::string("reproducer-") + name, bytes);
    }
}

// The corner scan: a format index, width and height bytes, then pixels. The
// seeds mark cells in 32-bit and 16-bit images and leave one unbalanced.
void fontScanSeeds() {
    const auto image = [](uint8_t format, uint8_t width, uint8_t height, const Bytes& pixels) {
        Bytes bytes = {format, uint8_t(width - 1), uint8_t(height - 1)};
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
        return bytes;
    };
    // R8G8B8A8, 4 x 2: upper-left red, lower-right blue, background green.
    const Bytes red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 255};
    Bytes rgba;
    for (const Bytes* p : {&red, &blue, &green, &green, &green, &green, &green, &blue}) {
        rgba.insert(rgba.end(), p->begin(), p->end());
    }
    seed("scan-rgba-cell", image(6, 4, 2, rgba));
    seed("scan-rgba-unbalanced", image(6, 4, 2, Bytes(rgba.begin(), rgba.end() - 4)));
    seed("scan-16bit", image(2, 3, 3,
                             Bytes{0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0xE0, 0x07, 0xE0, 0x07, 0xE0,
                                   0x07, 0xE0, 0x07, 0xE0, 0x07, 0x1F, 0x00}));
}

// Event scripts over the all-widget window: five bytes a step (operation,
// x as (x + 100) / 2, y + 8, two arguments), as fuzz_gui_events reads them.
// Every operation has its high bit set: a frame is drawn after each step.
void guiEventSeeds() {
    const auto at = [](uint8_t op, int x, int y, uint8_t a = 0, uint8_t b = 0) {
        return Bytes{uint8_t(op | 0x80), uint8_t((x + 100) / 2), uint8_t(y + 8), a, b};
    };
    const auto join = [](std::initializer_list<Bytes> steps) {
        Bytes out;
        for (const Bytes& s : steps) {
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    };
    const auto click = [&](int x, int y) { return join({at(0, x, y), at(1, x, y)}); };
    seed("events-edit",
         join({click(30, 73), at(4, 0, 0, 10, 1), at(4, 0, 0, 12, 1), at(4, 0, 0, 90, 1),
               at(4, 0, 0, 31, 1), at(4, 14, 0, 0, 0x40), at(4, 0, 0, 39, 4), at(4, 0, 0, 54),
               click(20, 100), at(4, 0, 0, 55), at(4, 0, 0, 36), at(4, 0, 0, 38),
               at(6, 0, 0, 87, 2), click(20, 139), at(4, 0, 0, 31, 1), click(100, 139),
               at(4, 20, 0, 0, 0x40), at(4, 22, 0, 0, 0x40)}));
    seed("events-list",
         join({click(200, 70), at(6, 0, 0, 124, 3), click(200, 70), at(3, 200, 100, 0xE0),
               at(4, 0, 0, 90), at(4, 0, 0, 92), at(4, 46, 0, 0, 0x40), at(4, 0, 0, 73, 0x80)}));
    seed("events-combo-menu",
         join({click(140, 161), at(6, 0, 0, 1), click(40, 195), click(10, 5), at(2, 60, 5),
               at(2, 20, 45), at(2, 120, 52), at(1, 120, 52), click(10, 5), click(10, 5)}));
    seed("events-popup", join({at(7, 150, 100, 0), at(2, 160, 140), at(2, 260, 141),
                               at(1, 160, 105), at(5, 20, 20, 0), at(5, 20, 20, 2)}));
    // A button release over a focused table's scroll bar, which hands it back
    // to the table: the two passed it to each other until the stack ran out.
    seed("events-table-bar-release",
         Bytes{0x80, 0x78, 0xa9, 0x00, 0x00, 0x78, 0xa9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
               0xff, 0x51, 0x00, 0x00, 0x81, 0x86, 0x31, 0x01, 0x08, 0x00, 0x80, 0x46, 0xcb,
               0x00, 0x00, 0x81, 0x46, 0x80, 0x78, 0xa9, 0x00, 0x00, 0x81, 0x91, 0xa9, 0x00,
               0x00, 0x86, 0x32, 0x08, 0x01, 0x00, 0x80, 0x46, 0xcb, 0x00, 0x00, 0x81, 0x46,
               0xcb, 0x00, 0x00, 0xd6, 0x08, 0x00, 0x00, 0xd4, 0x80, 0x02, 0x00, 0x00});
}

// GUI files: the hand-written ones of content/, one as saveGUI writes it
// (UTF-32), and copies whose counts, tab number, decimal places and parent
// item are huge or negative.
void guiFileSeeds() {
    const std::string content = KQ_GUI_CONTENT;
    const struct {
        const char* name;
        const char* path;
    } files[] = {{"gui-every-widget", "/engine/gui/every_widget.gui.xml"},
                 {"gui-context-menu", "/engine/gui/context_menu.gui.xml"},
                 {"gui-demo", "/demo/gui/demo.gui.xml"}};
    std::string everyWidget;
    for (const auto& f : files) {
        std::ifstream in(content + f.path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        gOk = gOk && !text.empty();
        seed(f.name, text);
        if (everyWidget.empty()) {
            everyWidget = text;
        }
    }
    {
        using namespace vertix;
        Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 320, 240));
        Ref<CGUIEnvironment> env(new CGUIEnvironment(nullptr, driver.get(), nullptr));
        Ref<io::IReadFile> in = io::createMemoryReadFile(
            everyWidget.data(), int64_t(everyWidget.size()), "every_widget.gui.xml", false);
        gOk = gOk && env->loadGUI(in.get());
        const std::string saved = gOut + "/gui-saved-every-widget";
        gOk = gOk && env->saveGUI(io::createWriteFile(saved.c_str(), false, false).get());
    }
    for (const char* value : {"2147483647", "-2147483648", "65537", "-2"}) {
        std::string text = everyWidget;
        for (const char* name : {"ItemCount", "RowCount", "ColumnCount", "TabNumber",
                                 "DecimalPlaces", "ParentItem", "ActiveTab", "Selected"}) {
            const std::string key = std::string("name=\"") + name + "\" value=\"";
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                const size_t begin = at + key.size();
                text.replace(begin, text.find('"', begin) - begin, value);
            }
        }
        seed(std::string("gui-counts-") + value, text);
    }
    // The hostile files of the GUI tests: geometry, skin sizes and paddings
    // at the ends of int32.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KQ_GUI_REPRODUCERS), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".gui.xml") == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            seed("reproducer-" + name, std::string((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>()));
        }
    }
    gOk = gOk && !error;
    // Every skin size as a boundary number through the harness's "#d"
    // stand-ins; a file nested past the reader's depth; a list of 500 items
    // (the look-ups by name: a walk per item still shows in its time, where
    // the mutants of a list of 2,000 took most of the target's time and held
    // it at half its speed).
    {
        std::string text = everyWidget;
        const char* sizes[] = {"ScrollBarSize", "MenuHeight",       "WindowButtonWidth",
                               "CheckBoxWidth", "MessageBoxWidth",  "MessageBoxHeight",
                               "ButtonWidth",   "ButtonHeight",     "TextDistanceX",
                               "TextDistanceY", "CellWidthPadding", "CellHeightPadding",
                               "TabHeight"};
        int n = 0;
        for (const char* name : sizes) {
            const std::string key = std::string("name=\"") + name + "\" value=\"";
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                const size_t begin = at + key.size();
                text.replace(begin, text.find('"', begin) - begin, "#" + std::to_string(n++ % 10));
            }
        }
        seed("gui-skin-sizes-boundaries", text);
    }
    {
        std::string deep = "<?xml version=\"1.0\"?>\n<vertix_gui>";
        for (int i = 0; i < 300; ++i) {
            deep += "<element type=\"staticText\">";
        }
        for (int i = 0; i < 300; ++i) {
            deep += "</element>";
        }
        seed("gui-nested-300", deep + "</vertix_gui>\n");
    }
    {
        std::string list =
            "<?xml version=\"1.0\"?>\n<vertix_gui>\n<element type=\"listBox\">"
            "<attributes><int name=\"ItemCount\" value=\"500\"/>\n";
        for (int i = 0; i < 500; ++i) {
            list += "<string name=\"text" + std::to_string(i) + "\" value=\"x\"/>\n";
        }
        seed("gui-list-500", list + "</attributes></element>\n</vertix_gui>\n");
    }
}

// TrueType faces from memory: a pixel size, a UTF-8 text and its zero, then
// the face. The seeds are a DejaVu face with texts of every sequence length,
// and cut and garbage faces.
void ttFontSeeds() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    const std::string face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto input = [](uint8_t size, const std::string& text, const std::string& bytes) {
        return std::string(1, char(size)) + text + std::string(1, '\0') + bytes;
    };
    seed("ttf-dejavu", input(16, "Hello, \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 A\nB", face));
    seed("ttf-cut-text", input(9, "x\xE4\xB8", face));
    seed("ttf-cut-face", input(12, "abc", face.substr(0, face.size() / 3)));
    seed("ttf-garbage", input(20, "\x80\xFF", std::string("\0\1\0\0\0\x10\x01\0", 8)));
}

}  // namespace

std::span<const Target> engineGuiSeeds() {
    static const Target targets[] = {
        {"fuzz_gui_font", guiFontSeeds},       {"fuzz_gui_ttfont", ttFontSeeds},
        {"fuzz_gui_font_scan", fontScanSeeds}, {"fuzz_gui_events", guiEventSeeds},
        {"fuzz_gui_load", guiFileSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
