// Style sheets: the CSS reader's maps for a table of texts, and the
// StyleSheet class's load and parseCSS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/script/style_sheet.h"
#include "ui/script/text_field.h"

namespace swf {
namespace {

// The map as text: classes sorted, each "name{prop=[value];...}" with its
// properties sorted, so a value's spaces show.
std::string render(ASStyleSheet& sheet) {
    std::vector<std::string> classes;
    sheet.forEachStyle([&](const SwfString& name, CssPropertyTable& table) {
        std::vector<std::string> props;
        table.forEach([&](const SwfString& key, SwfString& value) {
            props.push_back(std::string(key.c_str()) + "=[" + value.c_str() + "]");
        });
        std::sort(props.begin(), props.end());
        std::string text = std::string(name.c_str()) + "{";
        for (const std::string& p : props) {
            text += p + ";";
        }
        classes.push_back(text + "}");
    });
    std::sort(classes.begin(), classes.end());
    std::string out;
    for (const std::string& c : classes) {
        out += c;
    }
    return out;
}

TEST(StyleSheetParser, Texts) {
    struct Case {
        const char* css;
        const char* map;
    };
    const Case cases[] = {
        {".title { color: #FFFFFF; font-size: 20 }", "title{color=[#FFFFFF];font-size=[20 ];}"},
        // A later rule of a class, in any case, replaces the whole table
        // under the first name.
        {".A {color:red} .a {size:3}", "A{size=[3];}"},
        {"p { margin: 1.5em }", ""},
        {"p { margin: 1.5em } .x { color: red }", "5em } .x{color=[red ];}"},
        {".e {color:;}", "e{color=[];}"},
        {".e {color: red; }", "e{color=[red];}"},
        {".u {background: url(a:b)}", "u{background=[url(a:b)];}"},
        {".n {}", "n{}"},
        {".n", ""},
        {".n {color: red", ""},
        {"", ""},
        // Trailing space, tabs and line ends leave the class name.
        {".big \t\r\n{ SIZE : 9 ;Color:blue}", "big{Color=[blue];SIZE=[9 ];}"},
        // A name met again, in another case, takes the later value.
        {".d {color: red; COLOR: blue}", "d{color=[blue];}"},
        // Names start after blanks, ",", ";" or "{"; CR only trims.
        {".s {a,b:1;\rc:2}", "s{\rc=[2];b=[1];}"},
        {".two {a:1} junk .three{b:2}", "three{b=[2];}two{a=[1];}"},
        {":::", ""},
        {".c{:x}", "c{=[x];}"},
    };
    UiFixture ui;
    for (const Case& test : cases) {
        RefPtr<ASStyleSheet> sheet(new ASStyleSheet(ui.context));
        parseStyleSheetText(sheet.get(), test.css, static_cast<int32_t>(std::strlen(test.css)));
        EXPECT_EQ(render(*sheet), test.map) << test.css;
    }
}

TEST(StyleSheetParser, InlineDeclarations) {
    const char* style = "color: #FF0000; font-weight:bold";
    CssPropertyTable table;
    parseCssDeclarations(style, static_cast<int32_t>(std::strlen(style)), table);
    ASSERT_NE(table.find("Color"), nullptr);
    EXPECT_STREQ(table.find("COLOR")->c_str(), "#FF0000");
    EXPECT_STREQ(table.find("font-weight")->c_str(), "bold");
    // Bytes past the given length are never read.
    const char cut[] = {'a', ':', 'b', 'c'};
    CssPropertyTable partial;
    parseCssDeclarations(cut, 3, partial);
    EXPECT_STREQ(partial.find("a")->c_str(), "b");
}

// Serves files from a folder of the test's own.
struct FolderHost : LogHost {
    HostFile* openFile(const char* path, const char*) override {
        return openStdioFile((folder + "/" + path).c_str(), "rb");
    }
    std::string folder;
};

struct StyleSheetTest : BuiltinsTest {
    StyleSheetTest() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/stylesheetXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        EXPECT_NE(mkdtemp(name.data()), nullptr);
        folder = name.data();
        host.folder = folder;
        setHostInterface(&host);
    }
    ~StyleSheetTest() override {
        setHostInterface(&ui.host);
        std::remove((folder + "/styles.css").c_str());
        std::remove(folder.c_str());
    }
    ASValue newSheet() {
        ASValue textField = globalMember("TextField");
        ASValue constructor;
        textField.getObject()->getMember(-1, "StyleSheet", constructor);
        return call(constructor, ASValue(), {});
    }
    std::string folder;
    FolderHost host;
};

TEST_F(StyleSheetTest, ParseCssEmptiesTheMapAndAnswersTrue) {
    const ASValue sheet = newSheet();
    ASSERT_TRUE(sheet.getObject() && sheet.getObject()->is(ASStyleSheet::kClassId));
    EXPECT_STREQ(sheet.toString().c_str(), "[object StyleSheet]");
    auto* object = static_cast<ASStyleSheet*>(sheet.getObject());
    EXPECT_TRUE(callMember(sheet, "parseCSS", {str(".a{b:c}")}).getBool());
    EXPECT_EQ(render(*object), "a{b=[c];}");
    // Two arguments parse nothing, and still answer true.
    EXPECT_TRUE(callMember(sheet, "parseCSS", {str(".x{y:z}"), num(1)}).getBool());
    EXPECT_EQ(render(*object), "a{b=[c];}");
    // One argument without a rule empties the map.
    EXPECT_TRUE(callMember(sheet, "parseCSS", {num(5)}).getBool());
    EXPECT_EQ(object->styleCount(), 0);
    // Another object as this parses nothing.
    RefPtr<ASObject> plain(new ASObject(ui.context));
    ASValue parse;
    object->getMember(-1, "parseCSS", parse);
    EXPECT_TRUE(call(parse, ASValue::object(plain.get()), {str(".q{r:s}")}).getBool());
    EXPECT_EQ(object->styleCount(), 0);
}

TEST_F(StyleSheetTest, LoadReadsThroughTheHostsOpener) {
    const ASValue sheet = newSheet();
    auto* object = static_cast<ASStyleSheet*>(sheet.getObject());
    callMember(sheet, "parseCSS", {str(".kept{a:1}")});
    EXPECT_FALSE(callMember(sheet, "load", {str("missing.css")}).getBool());
    EXPECT_EQ(render(*object), "kept{a=[1];}");
    // Paths that leave the movie's files are refused by the opener.
    EXPECT_FALSE(callMember(sheet, "load", {str("../styles.css")}).getBool());
    EXPECT_FALSE(callMember(sheet, "load", {str("/etc/passwd")}).getBool());
    EXPECT_FALSE(callMember(sheet, "load", {}).getBool());

    FILE* f = std::fopen((folder + "/styles.css").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(".hud { color: #00FF00; size: 14 }\n.warn{color:red}\n", f);
    std::fclose(f);
    EXPECT_FALSE(callMember(sheet, "load", {str("styles.css"), num(1)}).getBool());
    EXPECT_TRUE(callMember(sheet, "load", {str("styles.css")}).getBool());
    EXPECT_EQ(render(*object), "hud{color=[#00FF00];size=[14 ];}warn{color=[red];}");
    // Only the opener speaks, of the paths it refused.
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{
                  "1:error: refused to open '../styles.css': not a path inside the movie's "
                  "folders\n",
                  "1:error: refused to open '/etc/passwd': not a path inside the movie's "
                  "folders\n"}));
}

// A style sheet written by another CSS library (Python's tinycss2, from
// token objects through its serializer), loaded as a movie would.
TEST_F(StyleSheetTest, LoadsASheetWrittenByAnotherLibrary) {
    const std::string script = folder + "/writer.py";
    FILE* f = std::fopen(script.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "import sys\n"
        "from tinycss2 import ast, serialize\n"
        "def rule(name, declarations):\n"
        "    prelude = [ast.LiteralToken(1, 1, '.'), ast.IdentToken(1, 2, name), "
        "ast.WhitespaceToken(1, 3, ' ')]\n"
        "    content = [ast.WhitespaceToken(1, 1, '\\n  ')]\n"
        "    for prop, value in declarations:\n"
        "        content += [ast.IdentToken(1, 1, prop), ast.LiteralToken(1, 1, ':'), "
        "ast.WhitespaceToken(1, 1, ' ')]\n"
        "        content += value\n"
        "        content += [ast.LiteralToken(1, 1, ';'), ast.WhitespaceToken(1, 1, '\\n  ')]\n"
        "    return ast.QualifiedRule(1, 1, prelude, content)\n"
        "rules = [\n"
        "    rule('title', [('color', [ast.HashToken(1, 1, 'FFFFFF', False)]),\n"
        "                   ('font-size', [ast.DimensionToken(1, 1, 20, 20, '20', 'px')])]),\n"
        "    ast.WhitespaceToken(1, 1, '\\n'),\n"
        "    rule('warn', [('color', [ast.IdentToken(1, 1, 'red')]),\n"
        "                  ('background', [ast.URLToken(1, 1, 'a:b', 'url(a:b)')])]),\n"
        "]\n"
        "open(sys.argv[1], 'w').write(serialize(rules))\n",
        f);
    std::fclose(f);
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + folder + "/styles.css' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3-tinycss2 writes the sheet";
    std::remove(script.c_str());
    const ASValue sheet = newSheet();
    EXPECT_TRUE(callMember(sheet, "load", {str("styles.css")}).getBool());
    EXPECT_EQ(render(*static_cast<ASStyleSheet*>(sheet.getObject())),
              "title{color=[#FFFFFF];font-size=[20px];}"
              "warn{background=[url(a:b)];color=[red];}");
}

}  // namespace
}  // namespace swf
