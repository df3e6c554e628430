// GUI files and the default element factory: every built-in type made by
// name, whole trees and subtrees written and built again, the text layout,
// the hand-written files of content/ round-tripping byte for byte, Python's
// XML reader finding the saved tree, and damaged copies refused whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "vertix/gui/gui_element_factory.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

class StringWriteFile : public io::IWriteFile {
public:
    int32_t write(const void* data, uint32_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return static_cast<int32_t>(size);
    }
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return static_cast<int64_t>(bytes.size()); }
    const char* getFileName() const override { return "saved.gui.xml"; }
    const char* getFullPath() const override { return "saved.gui.xml"; }
    void close() override {}
    std::string bytes;
};

// The saved bytes as text: the writer writes one 32-bit character each.
std::wstring wideText(const std::string& bytes) {
    std::wstring text(bytes.size() / 4, L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 4);
    return text;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// One line per written element, depth first: its depth, type and every
// attribute as "name=value", the way a file stores them.
void describe(CGUIElement* element, int depth, std::vector<std::string>& out) {
    Ref<io::IAttributes> attributes = io::createAttributes(nullptr);
    element->serializeAttributes(attributes.get(), nullptr);
    if (attributes->getAttributeCount() != 0) {
        std::string line = std::to_string(depth) + " " + element->getTypeName();
        for (uint32_t i = 0; i < attributes->getAttributeCount(); ++i) {
            line += std::string(" ") + attributes->getAttributeName(int32_t(i)) + "=" +
                    narrow(attributes->getStringW(int32_t(i)));
        }
        out.push_back(line);
        ++depth;
    }
    for (CGUIElement* child : element->getChildren()) {
        if (!child->isSubElement()) {
            describe(child, depth, out);
        }
    }
}

class GUIFilesTest : public testing::Test {
protected:
    std::string save(CGUIElement* start = nullptr, CGUIEnvironment* env = nullptr) {
        Ref<StringWriteFile> file(new StringWriteFile);
        EXPECT_TRUE((env != nullptr ? env : env_.get())->saveGUI(file.get(), start));
        return file->bytes;
    }
    bool load(const std::string& bytes, CGUIElement* parent = nullptr,
              CGUIEnvironment* env = nullptr) {
        Ref<io::IReadFile> file = io::createMemoryReadFile(
            bytes.data(), static_cast<int64_t>(bytes.size()), "copy.gui.xml", false);
        return (env != nullptr ? env : env_.get())->loadGUI(file.get(), parent);
    }
    std::vector<std::string> tree(CGUIElement* start = nullptr) {
        std::vector<std::string> lines;
        describe(start != nullptr ? start : env_.get(), 0, lines);
        return lines;
    }

    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 800, 600)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
};

TEST_F(GUIFilesTest, TheDefaultFactoryMakesEveryBuiltInTypeByNameAndNothingElse) {
    ASSERT_EQ(env_->getElementFactoryCount(), 1u);
    IGUIElementFactory* factory = env_->getDefaultElementFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getCreatableTypeCount(), 22u);
    for (uint32_t i = 0; i < 22; ++i) {
        const char* name = factory->getCreatableTypeName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(factory->getCreatableType(i), E_GUI_ELEMENT_TYPE(i));
        EXPECT_STREQ(factory->getTypeName(E_GUI_ELEMENT_TYPE(i)), name);
        Ref<CGUIElement> made = env_->createElementByName(name, nullptr);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getType(), E_GUI_ELEMENT_TYPE(i)) << name;
        EXPECT_STREQ(made->getTypeName(), name);
        EXPECT_EQ(made->getId(), -1) << name;
        // The dialogs come modal; everything else lands right under the root.
        const bool dialog = i == EGUIET_FILE_OPEN_DIALOG || i == EGUIET_COLOR_SELECT_DIALOG;
        ASSERT_NE(made->getParent(), nullptr);
        EXPECT_EQ(made->getParent()->getType(), dialog ? EGUIET_MODAL_SCREEN : EGUIET_ELEMENT)
            << name;
    }
    Ref<CGUIElement> button = factory->createElement(EGUIET_BUTTON, nullptr);
    EXPECT_EQ(button->getRelativePosition(), core::rect<int32_t>(0, 0, 100, 100));
    EXPECT_FALSE(env_->createElementByName("unknown", nullptr));
    EXPECT_FALSE(env_->createElementByName("", nullptr));
    EXPECT_FALSE(env_->createElementByName("Button", nullptr));
    EXPECT_FALSE(factory->createElement(EGUIET_ELEMENT, nullptr));
    EXPECT_EQ(factory->getCreatableType(22), EGUIET_ELEMENT);
    EXPECT_EQ(factory->getCreatableType(30), EGUIET_ELEMENT);
    EXPECT_EQ(factory->getCreatableTypeName(22), nullptr);
    EXPECT_EQ(factory->getTypeName(EGUIET_ELEMENT), nullptr);
}

TEST_F(GUIFilesTest, ARootSavedAndLoadedGivesTheSameTreeWithoutSubElementsTwice) {
    Ref<CGUIWindow> window = env_->addWindow({20, 30, 300, 200}, false, L"Tools", nullptr, 7);
    window->setName("tools");
    window->setMinSize({50, 40});
    window->setMaxSize({600, 500});
    Ref<CGUIButton> button = env_->addButton({10, 30, 90, 50}, window.get(), 8, L"Go", L"Starts");
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_SCALE);
    button->setEnabled(false);
    button->setTabStop(true);
    const size_t windowChildren = window->getChildren().size();
    const std::vector<std::string> before = tree();
    const std::string bytes = save();

    Ref<CGUIEnvironment> other(new CGUIEnvironment(nullptr, driver_.get(), nullptr));
    ASSERT_TRUE(load(bytes, nullptr, other.get()));
    std::vector<std::string> after;
    describe(other.get(), 0, after);
    EXPECT_EQ(after, before);
    Ref<CGUIElement> loaded = other->findElementById(7);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getChildren().size(), windowChildren);
    // The pairs are read back, although engine/io's reader skips them.
    EXPECT_EQ(loaded->getMinSize(), core::dimension2d<int32_t>(50, 40));
    EXPECT_EQ(loaded->getMaxSize(), core::dimension2d<int32_t>(600, 500));
    Ref<CGUIElement> go = other->findElementById(8);
    ASSERT_TRUE(go);
    EXPECT_STREQ(go->getText(), L"Go");
    EXPECT_EQ(go->getAlignRight(), EGUIA_LOWERRIGHT);
    EXPECT_EQ(go->getAlignBottom(), EGUIA_SCALE);
    EXPECT_FALSE(go->isEnabled());
    EXPECT_EQ(go->getAbsolutePosition(), button->getAbsolutePosition());
}

TEST_F(GUIFilesTest, TheTextHasItsLineBreaksAndElementsWithoutAttributesNoTags) {
    Ref<CGUIModalScreen> screen = env_->addModalScreen(nullptr);
    env_->addButton({0, 0, 10, 10}, screen.get(), 3);
    const std::wstring text = wideText(save());
    // The header, the root and its attributes, the button straight inside
    // the root where the modal screen had no tags of its own.
    EXPECT_EQ(text.find(L"modalScreen"), std::wstring::npos);
    EXPECT_NE(text.find(L"<vertix_gui>\r\r"), std::wstring::npos);
    EXPECT_NE(text.find(L"</attributes>\r\r"), std::wstring::npos);
    EXPECT_NE(text.find(L"<element type=\"button\">\r\r"), std::wstring::npos);
    EXPECT_NE(text.find(L"</element>\r\r"), std::wstring::npos);
    EXPECT_EQ(text.substr(text.size() - 15), L"</vertix_gui>\r\r");
    EXPECT_NE(text.find(L"<int name=\"Id\" value=\"3\" />"), std::wstring::npos);
}

TEST_F(GUIFilesTest, ASubtreeLoadsUnderTheGivenParent) {
    Ref<CGUIWindow> window = env_->addWindow({0, 0, 200, 100}, false, L"Sub", nullptr, 5);
    env_->addCheckBox(true, {5, 25, 90, 45}, window.get(), 6, L"On");
    const std::string bytes = save(window.get());
    const std::wstring text = wideText(bytes);
    EXPECT_EQ(text.find(L"vertix_gui"), std::wstring::npos);
    EXPECT_NE(text.find(L"<element type=\"window\">"), std::wstring::npos);

    Ref<CGUITab> host = env_->addTab({300, 300, 500, 500}, nullptr, 40);
    ASSERT_TRUE(load(bytes, host.get()));
    std::vector<std::string> original, copy;
    describe(window.get(), 0, original);
    ASSERT_EQ(host->getChildren().size(), 1u);
    describe(host->getChildren().front(), 0, copy);
    EXPECT_EQ(copy, original);
}

TEST_F(GUIFilesTest, AGUIFileWithAParentGoesUnderTheRootAndLeavesTheSkin) {
    env_->addButton({0, 0, 10, 10}, nullptr, 3);
    env_->setSkin(env_->createSkin(EGST_BURNING_SKIN).get());
    const std::string bytes = save();
    env_->clear();
    env_->setSkin(env_->createSkin(EGST_WINDOWS_METALLIC).get());
    Ref<IGUISkin> skin = env_->getSkin();
    Ref<CGUITab> host = env_->addTab({300, 300, 500, 500}, nullptr, 40);
    ASSERT_TRUE(load(bytes, host.get()));
    EXPECT_TRUE(host->getChildren().empty());
    Ref<CGUIElement> button = env_->findElementById(3);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getParent(), env_.get());
    EXPECT_EQ(env_->getSkin(), skin);
}

TEST_F(GUIFilesTest, AnotherSkinTypeInstallsANewSkinAndTheSameTypeOnlyReads) {
    env_->getSkin()->setSize(EGDS_SCROLLBAR_SIZE, 21);
    env_->setSkin(env_->createSkin(EGST_BURNING_SKIN).get());
    env_->getSkin()->setSize(EGDS_SCROLLBAR_SIZE, 23);
    const std::string ember = save();

    env_->setSkin(env_->createSkin(EGST_WINDOWS_METALLIC).get());
    Ref<IGUISkin> metallic = env_->getSkin();
    ASSERT_TRUE(load(ember));
    EXPECT_NE(env_->getSkin(), metallic);
    EXPECT_EQ(env_->getSkin()->getType(), EGST_BURNING_SKIN);
    EXPECT_EQ(env_->getSkin()->getSize(EGDS_SCROLLBAR_SIZE), 23);

    Ref<IGUISkin> same = env_->getSkin();
    same->setSize(EGDS_SCROLLBAR_SIZE, 5);
    ASSERT_TRUE(load(ember));
    EXPECT_EQ(env_->getSkin(), same);
    EXPECT_EQ(same->getSize(EGDS_SCROLLBAR_SIZE), 23);
}

TEST_F(GUIFilesTest, UnknownTypesAndElementsAreLoggedAndPassedOver) {
    test::ScopedCapture log;
    const std::string file =
        "<?xml version=\"1.0\"?>\n"
        "<element type=\"gadget\"><attributes><int name=\"Id\" value=\"1\"/></attributes>\n"
        "  <element type=\"button\"><attributes><int name=\"Id\" value=\"2\"/></attributes>"
        "</element>\n"
        "</element>\n"
        "<element type=\"staticText\"><attributes><int name=\"Id\" value=\"3\"/>"
        "</attributes><widget/></element>\n";
    ASSERT_TRUE(load(file));
    EXPECT_TRUE(log->sawLine("Could not create GUI element of unknown type gadget")) << log->all();
    EXPECT_TRUE(log->sawLine("Found unknown element in vertix GUI file widget")) << log->all();
    Ref<CGUIElement> button = env_->findElementById(2);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getParent(), env_.get());
    EXPECT_TRUE(env_->findElementById(3));
}

TEST_F(GUIFilesTest, DamagedCopiesAreRefusedWithTreeAndSkinUnchanged) {
    env_->addButton({0, 0, 10, 10}, nullptr, 3, L"Keep");
    Ref<CGUIWindow> window = env_->addWindow({0, 20, 300, 200}, false, L"W", nullptr, 4);
    env_->addListBox({5, 25, 100, 100}, window.get(), 5);
    env_->setSkin(env_->createSkin(EGST_BURNING_SKIN).get());
    const std::string good = save();
    const std::wstring text = wideText(good);
    env_->setSkin(env_->createSkin(EGST_WINDOWS_CLASSIC).get());
    Ref<IGUISkin> skin = env_->getSkin();
    const std::vector<std::string> before = tree();

    auto cutAt = [&](const wchar_t* marker) {
        const size_t at = text.find(marker);
        return good.substr(0, at == std::wstring::npos ? 0 : at * 4 + 8);
    };
    auto without = [&](const wchar_t* marker) {
        const size_t at = text.find(marker);
        std::string copy = good;
        if (at != std::wstring::npos) {
            copy.erase(at * 4, std::wcslen(marker) * 4);
        }
        return copy;
    };
    const struct {
        const char* what;
        std::string bytes;
    } copies[] = {
        {"cut inside the list box", cutAt(L"listBox")},
        {"cut inside an attribute entry", cutAt(L"\"Caption\"")},
        {"the window's closing tag dropped", without(L"</element>\r\r</vertix_gui>")},
        {"the root's closing tag dropped", without(L"</vertix_gui>")},
        {"no GUI element", "<?xml version=\"1.0\"?>\n<attributes></attributes>\n"},
        {"empty", ""},
    };
    for (const auto& copy : copies) {
        test::ScopedCapture log;
        EXPECT_FALSE(load(copy.bytes)) << copy.what;
        EXPECT_TRUE(log->sawLine("GUI is not a valid XML file copy.gui.xml")) << copy.what << "\n"
                                                                              << log->all();
        EXPECT_EQ(tree(), before) << copy.what;
        EXPECT_EQ(env_->getSkin(), skin) << copy.what;
    }
    test::ScopedCapture log;
    EXPECT_FALSE(env_->loadGUI(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_TRUE(log->sawLine("Unable to open GUI file"));
    EXPECT_FALSE(env_->loadGUI("missing.gui.xml"));
    EXPECT_TRUE(log->sawLine("Unable to open gui file missing.gui.xml"));
    EXPECT_FALSE(env_->saveGUI("saved.gui.xml"));
    EXPECT_FALSE(env_->saveGUI(static_cast<io::IWriteFile*>(nullptr)));
    // The whole file still loads.
    EXPECT_TRUE(load(good));
}

// A copy of a hand-written file with one stored value replaced: the first
// entry of that name after the element with the id.
std::string withValue(std::string text, int32_t id, const std::string& name,
                      const std::string& value) {
    const size_t element = text.find("<int name=\"Id\" value=\"" + std::to_string(id) + "\"/>");
    const size_t entry = text.find("name=\"" + name + "\" value=\"", element);
    if (element == std::string::npos || entry == std::string::npos) {
        return "";
    }
    const size_t begin = entry + name.size() + 15;
    text.replace(begin, text.find('"', begin) - begin, value);
    return text;
}

// Every element's rectangles after a load stay where widths and offsets
// cannot overflow: edges within +-2^30, never inside out.
void expectHeldGeometry(CGUIElement* element, const std::string& what) {
    for (const core::rect<int32_t>* r :
         {&element->getAbsolutePosition(), &element->getAbsoluteClippingRect()}) {
        for (int32_t edge : {r->upperLeftCorner.x, r->upperLeftCorner.y, r->lowerRightCorner.x,
                             r->lowerRightCorner.y}) {
            EXPECT_LE(std::abs(int64_t(edge)), int64_t(1) << 30) << what;
        }
        EXPECT_GE(int64_t(r->lowerRightCorner.x) - r->upperLeftCorner.x, 0) << what;
    }
    for (CGUIElement* child : element->getChildren()) {
        expectHeldGeometry(child, what);
    }
}

// Numbers at the ends of int32 in geometry, skin sizes and paddings: each
// file loads, is held with a log line where a size was out of range, and
// lays out and draws without overflow (the sanitizers would stop the test).
TEST_F(GUIFilesTest, HostileNumbersAreHeldAndDrawWithoutOverflow) {
    const struct {
        const char* file;
        const char* logged;  // null: geometry is held without a word
    } cases[] = {
        {"wide_rect.gui.xml", nullptr},
        {"scale_edge.gui.xml", nullptr},
        {"min_size.gui.xml", nullptr},
        {"table_padding.gui.xml", "Table padding out of range, held to -65535..65535 CellHeightPadding"},
        {"skin_sizes.gui.xml", "Skin size out of range, held to 0..65535 WindowButtonWidth"},
    };
    for (const auto& c : cases) {
        env_->clear();
        const std::string bytes =
            readWholeFile(std::string(VERTIX_GUI_TEST_DATA) + "/hostile/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        test::ScopedCapture log;
        ASSERT_TRUE(load(bytes)) << c.file;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log->sawLine(c.logged)) << c.file << "\n" << log->all();
        }
        env_->drawAll();
        expectHeldGeometry(env_.get(), c.file);
    }
    // The skin block's sizes are held to 0..65535, its wide tab height too.
    Ref<IGUISkin> skin = env_->getSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->getSize(EGDS_SCROLLBAR_SIZE), 65535);
    EXPECT_EQ(skin->getSize(EGDS_WINDOW_BUTTON_WIDTH), 0);
    EXPECT_EQ(skin->getSize(EGDS_MESSAGE_BOX_HEIGHT), 0);
    EXPECT_EQ(skin->getSize(EGDS_CHECK_BOX_WIDTH), 65535);
    // The wide rectangle keeps its sense: as wide as it can be, on the left.
    env_->clear();
    ASSERT_TRUE(load(readWholeFile(std::string(VERTIX_GUI_TEST_DATA) + "/hostile/wide_rect.gui.xml")));
    ASSERT_EQ(env_->getChildren().size(), 1u);
    const core::rect<int32_t>& wide = env_->getChildren().front()->getRelativePosition();
    EXPECT_EQ(wide.upperLeftCorner.x, -(1 << 30) + 1);
    EXPECT_EQ(wide.lowerRightCorner.x, (1 << 30) - 1);
}

// 20,000 nested elements would take the recursive reader past the stack:
// a file deeper than 64 levels (what the update thread draws) is refused
// whole, as a cut one is, and one of 64 levels loads.
TEST_F(GUIFilesTest, DeeplyNestedFilesAreRefusedWhole) {
    const auto nested = [](int depth, const char* open) {
        std::string text = "<?xml version=\"1.0\"?>\n<vertix_gui>";
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        for (int i = 0; i < depth; ++i) {
            text += "</element>";
        }
        return text + "</vertix_gui>\n";
    };
    const std::vector<std::string> before = tree();
    for (int depth : {20000, 64}) {
        test::ScopedCapture log;
        EXPECT_FALSE(load(nested(depth, "<element>"))) << depth;
        EXPECT_TRUE(log->sawLine("GUI file nests its elements deeper than 64 levels copy.gui.xml"))
            << log->all();
        EXPECT_TRUE(log->sawLine("GUI is not a valid XML file copy.gui.xml"));
        EXPECT_EQ(tree(), before);
    }
    // The root counts as a level: 63 elements under it are the deepest file.
    EXPECT_TRUE(load(nested(63, "<element type=\"staticText\">")));
    CGUIElement* e = env_.get();
    int depth = 0;
    while (!e->getChildren().empty()) {
        e = e->getChildren().front();
        ++depth;
    }
    EXPECT_EQ(depth, 63);
}

// A list at the item bound (8,192) asks the attribute container for five
// names an item: looked up by name, the file loads in well under a second
// (linear look-ups took minutes). Sibling buttons at the element bound each
// searched their tab scope for its highest order; while a file is read that
// search waits for the file's end, where an order read from the file has
// replaced it.
TEST_F(GUIFilesTest, LargeFilesLoadInLinearTime) {
    std::string list =
        "<?xml version=\"1.0\"?>\n<vertix_gui>\n<element type=\"listBox\"><attributes>"
        "<int name=\"Id\" value=\"7\"/><int name=\"ItemCount\" value=\"8192\"/>\n";
    for (int i = 0; i < 8192; ++i) {
        list += "<string name=\"text" + std::to_string(i) + "\" value=\"item " +
                std::to_string(i) + "\"/>\n";
    }
    list +=
        "<bool name=\"UseColText8191\" value=\"true\"/>"
        "<color name=\"ColText8191\" value=\"ff102030\"/>"
        "</attributes></element>\n</vertix_gui>\n";
    std::string buttons = "<?xml version=\"1.0\"?>\n<vertix_gui>\n";
    for (int i = 0; i < 2047; ++i) {
        buttons += "<element type=\"button\"></element>\n";
    }
    buttons += "<element type=\"button\"><attributes><bool name=\"TabStop\" value=\"true\"/>"
               "<int name=\"TabOrder\" value=\"12\"/><int name=\"Id\" value=\"9\"/>"
               "</attributes></element></vertix_gui>\n";
    for (const std::string* file : {&list, &buttons}) {
        env_->clear();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(load(*file));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Well under a second on a quiet machine; the bound leaves room for a
        // loaded two-core runner and still catches the minute a quadratic
        // load takes.
        EXPECT_LT(seconds, 15.0) << (file == &list ? "list" : "buttons");
    }
    EXPECT_EQ(env_->getChildren().size(), 2048u);
    Ref<CGUIElement> stored = env_->findElementById(9);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getTabOrder(), 12);
    EXPECT_FALSE(stored->isTabOrderPending());

    env_->clear();
    ASSERT_TRUE(load(list));
    Ref<CGUIElement> loaded = env_->findElementById(7);
    ASSERT_TRUE(loaded);
    auto* box = static_cast<CGUIListBox*>(loaded.get());
    ASSERT_EQ(box->getItemCount(), 8192u);
    EXPECT_EQ(std::wstring(box->getItemText(5678)), L"item 5678");
    EXPECT_TRUE(box->hasItemColor(8191, ELIC_TEXT));
    EXPECT_FALSE(box->hasItemColor(8190, ELIC_TEXT));
}

// Past the bounds a file is not built: one element too many refuses the
// whole file with a line naming it, one item too many reads the list as
// empty; at the bounds both load.
TEST_F(GUIFilesTest, FilesPastTheElementAndItemBoundsAreRefused) {
    const auto buttons = [](int count) {
        std::string text = "<?xml version=\"1.0\"?>\n<vertix_gui>\n";
        for (int i = 0; i < count; ++i) {
            text += "<element type=\"button\"></element>\n";
        }
        return text + "</vertix_gui>\n";
    };
    const auto nested = [](int count) {
        std::string text = "<?xml version=\"1.0\"?>\n<vertix_gui>\n";
        for (int i = 0; i < count / 2; ++i) {
            text += "<element type=\"window\"><element type=\"button\"></element></element>\n";
        }
        return text + "</vertix_gui>\n";
    };
    const auto list = [](int items) {
        std::string text =
            "<?xml version=\"1.0\"?>\n<vertix_gui>\n<element type=\"listBox\"><attributes>"
            "<int name=\"Id\" value=\"7\"/><int name=\"ItemCount\" value=\"" +
            std::to_string(items) + "\"/>\n";
        for (int i = 0; i < items; ++i) {
            text += "<string name=\"text" + std::to_string(i) + "\" value=\"x\"/>\n";
        }
        return text + "</attributes></element>\n</vertix_gui>\n";
    };
    const struct {
        const char* what;
        std::string file;
        bool loads;
        const char* line;  // a line the load logs, or null for none
        size_t children;
        uint32_t items;
    } cases[] = {
        {"sibling buttons at the bound", buttons(2048), true, nullptr, 2048, 0},
        {"one button past it", buttons(2049), false,
         "GUI file holds more than 2048 elements copy.gui.xml", 0, 0},
        {"nested elements past it", nested(2050), false,
         "GUI file holds more than 2048 elements copy.gui.xml", 0, 0},
        {"a list at the item bound", list(8192), true, nullptr, 1, 8192},
        {"one item past it", list(8193), true, nullptr, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear();
        test::ScopedCapture log;
        EXPECT_EQ(load(c.file), c.loads);
        if (c.line != nullptr) {
            EXPECT_TRUE(log->sawLine(c.line)) << log->all();
        }
        EXPECT_EQ(env_->getChildren().size(), c.children);
        if (Ref<CGUIElement> box = env_->findElementById(7)) {
            EXPECT_EQ(static_cast<CGUIListBox*>(box.get())->getItemCount(), c.items);
            EXPECT_EQ(log->saw("count out of range, read as 0"), c.items == 0);
        }
    }
}

TEST_F(GUIFilesTest, AbsurdCountsInAFileLoadAsNone) {
    const std::string source =
        readWholeFile(std::string(VERTIX_GUI_CONTENT_DIR) + "/engine/gui/every_widget.gui.xml");
    ASSERT_FALSE(source.empty());
    const struct {
        int32_t id;
        const char* name;
        int64_t (*count)(CGUIElement*);
    } counts[] = {
        {18, "ItemCount",
         [](CGUIElement* e) { return int64_t(static_cast<CGUIListBox*>(e)->getItemCount()); }},
        {19, "ItemCount",
         [](CGUIElement* e) { return int64_t(static_cast<CGUIComboBox*>(e)->getItemCount()); }},
        {20, "ItemCount",
         [](CGUIElement* e) { return int64_t(static_cast<CGUIContextMenu*>(e)->getItemCount()); }},
        {41, "RowCount",
         [](CGUIElement* e) { return int64_t(static_cast<CGUITable*>(e)->getRowCount()); }},
        {41, "ColumnCount",
         [](CGUIElement* e) { return int64_t(static_cast<CGUITable*>(e)->getColumnCount()); }},
    };
    for (const auto& c : counts) {
        for (const char* value : {"2147483647", "-2147483648", "-1", "70000"}) {
            const std::string copy = withValue(source, c.id, c.name, value);
            ASSERT_FALSE(copy.empty()) << c.name;
            env_->clear();
            test::ScopedCapture log;
            ASSERT_TRUE(load(copy)) << c.name << " " << value;
            EXPECT_TRUE(log->saw("count out of range, read as 0")) << c.name << " " << value;
            Ref<CGUIElement> element = env_->findElementById(c.id);
            ASSERT_TRUE(element) << c.name;
            EXPECT_EQ(c.count(element.get()), 0) << c.id << " " << c.name << " " << value;
        }
    }
    // Tab numbers outside -1..1023 count as none; decimal places are held to
    // -1..30; a sub menu naming an item far away is still read.
    env_->clear();
    ASSERT_TRUE(load(withValue(
        withValue(withValue(source, 34, "TabNumber", "2000000000"), 23, "DecimalPlaces", "99"), 103,
        "ParentItem", "-2147483648")));
    // The tab stored as number "none" is still placed by its control.
    Ref<CGUIElement> tabs = env_->findElementById(33);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(static_cast<CGUITabControl*>(tabs.get())->getTabCount(), 2);
    Ref<CGUIElement> spin = env_->findElementById(23);
    ASSERT_TRUE(spin);
    EXPECT_EQ(static_cast<CGUISpinBox*>(spin.get())->getDecimalPlaces(), 30);
}

TEST_F(GUIFilesTest, FilesAreSavedAndLoadedByNameThroughTheFileSystem) {
    // The file system writes only inside the process's folder (the sandbox
    // of a process without the framework's).
    const std::string path = "gui_files_by_name.gui.xml";
    std::remove(path.c_str());
    Ref<io::CFileSystem> files(new io::CFileSystem(nullptr));
    Ref<CGUIEnvironment> env(new CGUIEnvironment(files.get(), driver_.get(), nullptr));
    Ref<CGUIWindow> window = env->addWindow({10, 10, 200, 120}, false, L"Named", nullptr, 2);
    env->addEditBox(L"text", {5, 25, 150, 45}, true, window.get(), 3);
    ASSERT_TRUE(env->saveGUI(path.c_str()));
    EXPECT_FALSE(env->saveGUI("gui_files_missing_folder/inside.gui.xml"));
    std::vector<std::string> before;
    describe(env.get(), 0, before);

    Ref<CGUIEnvironment> other(new CGUIEnvironment(files.get(), driver_.get(), nullptr));
    ASSERT_TRUE(other->loadGUI(path.c_str()));
    std::vector<std::string> after;
    describe(other.get(), 0, after);
    EXPECT_EQ(after, before);
    test::ScopedCapture log;
    EXPECT_FALSE(other->loadGUI((path + ".missing").c_str()));
    EXPECT_TRUE(log->sawLine("Unable to open gui file " + path + ".missing")) << log->all();
    std::remove(path.c_str());
}

// The game's demo GUI, as the game's own receiver and macro expect it.
TEST_F(GUIFilesTest, TheDemoGuiLoadsWithItsIdsPagesAndModalDialog) {
    const std::string source =
        readWholeFile(std::string(VERTIX_GUI_CONTENT_DIR) + "/demo/gui/demo.gui.xml");
    ASSERT_TRUE(load(source));
    const struct {
        int32_t id;
        E_GUI_ELEMENT_TYPE type;
        const wchar_t* text;
        int32_t parentId;
    } widgets[] = {{1, EGUIET_WINDOW, L"Engine GUI", 0},
                   {2, EGUIET_TOOL_BAR, L"", 1},
                   {12, EGUIET_BUTTON, L"New", 2},
                   {13, EGUIET_BUTTON, L"Save", 2},
                   {3, EGUIET_BUTTON, L"Press me", 1},
                   {4, EGUIET_BUTTON, L"Reset", 1},
                   {7, EGUIET_LIST_BOX, L"", 1},
                   {5, EGUIET_TAB_CONTROL, L"", 1},
                   {20, EGUIET_TAB, L"Table", 5},
                   {21, EGUIET_TABLE, L"", 20},
                   {22, EGUIET_TAB, L"Spin box", 5},
                   {23, EGUIET_SPIN_BOX, L"1.50", 22},
                   {9, EGUIET_MESH_VIEWER, L"crate", 1},
                   {30, EGUIET_MESSAGE_BOX, L"Crate", 0},
                   {31, EGUIET_COLOR_SELECT_DIALOG, L"Pick a colour", -1}};
    for (const auto& w : widgets) {
        Ref<CGUIElement> e = env_->findElementById(w.id);
        ASSERT_TRUE(e) << w.id;
        EXPECT_EQ(e->getType(), w.type) << w.id;
        EXPECT_STREQ(e->getText(), w.text) << w.id;
        ASSERT_NE(e->getParent(), nullptr) << w.id;
        if (w.parentId > 0) {
            EXPECT_EQ(e->getParent()->getId(), w.parentId) << w.id;
        } else if (w.parentId == 0) {
            EXPECT_EQ(e->getParent(), env_.get()) << w.id;
        } else {
            // The factory puts the dialog on a modal screen of its own, the
            // last of the root's children, so it takes the input first.
            EXPECT_EQ(e->getParent()->getType(), EGUIET_MODAL_SCREEN) << w.id;
            EXPECT_EQ(env_->getChildren().back(), e->getParent()) << w.id;
        }
    }
    EXPECT_EQ(env_->findElementById(1)->getRelativePosition(),
              core::rect<int32_t>(40, 40, 520, 420));
    EXPECT_EQ(static_cast<CGUIListBox*>(env_->findElementById(7).get())->getItemCount(), 6u);
    // The table's page is the one stored visible, and the table is unsorted.
    IGUITabControl* tabs = static_cast<IGUITabControl*>(env_->findElementById(5).get());
    EXPECT_EQ(tabs->getActiveTab(), 0);
    IGUITable* table = static_cast<IGUITable*>(env_->findElementById(21).get());
    ASSERT_EQ(table->getColumnCount(), 2);
    ASSERT_EQ(table->getRowCount(), 4);
    EXPECT_STREQ(table->getCellText(0, 0), L"crate");
    EXPECT_EQ(table->getCurrentOrdering(), EGOD_NONE);
    EXPECT_FLOAT_EQ(static_cast<CGUISpinBox*>(env_->findElementById(23).get())->getNumber(), 1.5f);
    // No mesh comes from the file: the game sets it.
    EXPECT_FALSE(static_cast<CGUIMeshViewer*>(env_->findElementById(9).get())->getMesh());
    // Opaque colours, so that the scene never shows through a widget.
    for (uint32_t kind = 0; kind < EGDC_COUNT; ++kind) {
        EXPECT_EQ(env_->getSkin()->getColor(kind).getAlpha(), 255u) << kind;
    }
}

// The element lines Python should find: depth, type ("vertix_gui" for the
// root) and the attribute names in order.
void names(CGUIElement* element, CGUIEnvironment* env, int depth, std::string& out) {
    Ref<io::IAttributes> attributes = io::createAttributes(nullptr);
    element->serializeAttributes(attributes.get(), nullptr);
    if (attributes->getAttributeCount() != 0) {
        out += std::to_string(depth) + " " +
               (element == env ? std::string("vertix_gui") : element->getTypeName());
        for (uint32_t i = 0; i < attributes->getAttributeCount(); ++i) {
            out += std::string(" ") + attributes->getAttributeName(int32_t(i));
        }
        out += "\n";
        ++depth;
    }
    for (CGUIElement* child : element->getChildren()) {
        if (!child->isSubElement()) {
            names(child, env, depth, out);
        }
    }
}

TEST_F(GUIFilesTest, PythonsXmlReaderFindsTheSavedTree) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string source =
        readWholeFile(std::string(VERTIX_GUI_CONTENT_DIR) + "/engine/gui/every_widget.gui.xml");
    ASSERT_TRUE(load(source));
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/gui_files_python";
    { std::ofstream(base + ".gui.xml", std::ios::binary) << save(); }
    // expat takes no UTF-32: the text is decoded first. Each "element" (and
    // the root) gives its depth, its type and its attribute names; an
    // "attributes" entry must come first in every element.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "text = open(sys.argv[1], 'rb').read().decode('utf-32')\n"
        "root = ET.fromstring(text.split('?>', 1)[1])\n"
        "out = []\n"
        "def walk(e, depth):\n"
        "    assert e[0].tag == 'attributes', e.tag\n"
        "    kind = 'vertix_gui' if e.tag == 'vertix_gui' else e.get('type')\n"
        "    out.append(' '.join([str(depth), kind] + [a.get('name') for a in e[0]]))\n"
        "    for c in e[1:]:\n"
        "        assert c.tag == 'element', c.tag\n"
        "        walk(c, depth + 1)\n"
        "walk(root, 0)\n"
        "open(sys.argv[2], 'w').write('\\n'.join(out) + '\\n')\n";
    { std::ofstream(base + ".py") << script; }
    const std::string command = "python3 " + base + ".py " + base + ".gui.xml " + base + ".txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected;
    names(env_.get(), env_.get(), 0, expected);
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(readWholeFile(base + ".txt"), expected);
}

// The hand-written files of content/: each loads, saves, clears, loads its
// own saved copy and saves again; both saves are byte-identical and the two
// trees equal field by field.
class GUIHandWrittenFiles : public GUIFilesTest, public testing::WithParamInterface<const char*> {};

TEST_P(GUIHandWrittenFiles, LoadSaveLoadSaveIsByteIdentical) {
    const std::string source =
        readWholeFile(std::string(VERTIX_GUI_CONTENT_DIR) + "/" + GetParam());
    ASSERT_FALSE(source.empty()) << GetParam();
    test::ScopedCapture log;
    ASSERT_TRUE(load(source)) << log->all();
    EXPECT_FALSE(log->saw("unknown")) << log->all();
    const std::vector<std::string> first = tree();
    EXPECT_GT(first.size(), 2u);
    if (std::string(GetParam()) == "engine/gui/every_widget.gui.xml") {
        // Every type a file can hold: all but the modal screen.
        std::set<std::string> types;
        for (const std::string& line : first) {
            std::istringstream words(line);
            std::string depth, type;
            words >> depth >> type;
            types.insert(type);
        }
        EXPECT_EQ(types.size(), 22u) << "the root and 21 element types";
    }
    const std::string saved = save();
    env_->clear();
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(tree(), first);
    EXPECT_EQ(save(), saved);
}

INSTANTIATE_TEST_SUITE_P(Content, GUIHandWrittenFiles,
                         testing::Values("engine/gui/every_widget.gui.xml",
                                         "engine/gui/context_menu.gui.xml",
                                         "demo/gui/demo.gui.xml"));

}  // namespace
}  // namespace vertix
