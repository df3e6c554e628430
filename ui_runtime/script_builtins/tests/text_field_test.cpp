// TextField, TextFormat and the text fields' methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/script/flash_geom.h"
#include "ui/script/text_field.h"
#include "ui/text/edit_text.h"

namespace swf {
namespace {

// Runs the text field methods against ui.score, the fixture's field. The tests set its C++ members
// directly and read them back through script calls, or the other way round, so both views of the
// same field must agree.
struct TextFieldTest : BuiltinsTest {
    ASValue field(const char* name, const std::vector<ASValue>& args) {
        return callMethod(8, name, ASValue::object(ui.score), args);
    }
    // The own members of an object as "name=value" in the order given.
    std::string members(const ASValue& v, const std::vector<const char*>& names) {
        std::string out;
        for (const char* name : names) {
            ASValue m;
            // Absent names are skipped rather than printed as undefined, so an expected text also
            // states which members must not exist. With font and size asked for and only size
            // present, the result is "size=12" with no gap.
            if (v.getObject()->findOwnMember(name) == nullptr) {
                continue;
            }
            v.getObject()->getMember(-1, name, m);
            out += (out.empty() ? "" : " ") + std::string(name) + "=" + describe(m);
        }
        return out;
    }
    // Complements members(), which shows just the names it is asked for: the count reveals a
    // member that was added unexpectedly.
    int32_t ownMemberCount(const ASValue& v) { return v.getObject()->memberCount(); }
};

TEST_F(TextFieldTest, TextFormatMembersByPosition) {
    const ASValue two = callGlobal("TextFormat", {str("Arial"), num(12)});
    ASSERT_TRUE(two.getObject() && two.getObject()->is(ASTextFormat::kClassId));
    EXPECT_EQ(ownMemberCount(two), 2);
    EXPECT_EQ(members(two, {"font", "size"}), "font='Arial' size=12");

    std::vector<ASValue> args;
    // Each argument equals its own position, so a member's value tells which argument filled it.
    // Fourteen are passed and thirteen members result: the last argument is ignored.
    for (int32_t i = 0; i < 14; ++i) {
        args.push_back(num(i));
    }
    const ASValue all = callGlobal("TextFormat", args);
    EXPECT_EQ(ownMemberCount(all), 13);
    EXPECT_EQ(members(all, {"font", "underline", "target", "align", "indent", "leading"}),
              "font=0 underline=5 target=7 align=8 indent=11 leading=12");
    // Values are stored unconverted.
    const ASValue text = callGlobal("TextFormat", {num(1), str("12")});
    EXPECT_EQ(members(text, {"size"}), "size='12'");
}

TEST_F(TextFieldTest, GetTextFormatDescribesTheField) {
    struct Case {
        Rgba color;
        int32_t alignment;
        const char* expected;
    };
    // The color is one signed 32-bit number with alpha in the top byte, then red, green and blue.
    // Opaque black is 0xFF000000, read as -16777216; with alpha 0, red stays positive at
    // 0x00FF0000, or 16711680. Alignment 7 has no name, so the format gets no align member at all.
    const Case cases[] = {
        {Rgba{0, 0, 0, 255}, 2, "color=-16777216 align='center'"},
        {Rgba{255, 0, 0, 0}, 0, "color=16711680 align='left'"},
        {Rgba{0x12, 0x34, 0x56, 0x80}, 3, "color=-2146290602 align='justify'"},
        {Rgba{0, 0, 0, 255}, 7, "color=-16777216"},
    };
    for (const Case& test : cases) {
        ui.score->color = test.color;
        ui.score->alignment = test.alignment;
        const ASValue format = field("getTextFormat", {});
        EXPECT_EQ(members(format, {"color", "align"}), test.expected);
    }
    ui.score->fontName = "Veld Sans";
    ui.score->bold = 1;
    ui.score->textHeight = 18;
    ui.score->leftMargin = 2;
    ui.score->letterSpacing = 0.5f;
    // Arguments build the format first; the field's settings overwrite them.
    const ASValue format =
        field("getTextFormat", {str("Other"), num(99), num(0), num(0), num(0), str("under")});
    // Font and size show the field's values in place of "Other" and 99. The underline keeps
    // 'under', the sixth argument, because the field does not write that member.
    EXPECT_EQ(members(format, {"font", "size", "bold", "italic", "underline", "leftMargin",
                               "letterSpacing"}),
              "font='Veld Sans' size=18 bold=true italic=false underline='under' leftMargin=2 "
              "letterSpacing=0.5");
    // The alignment names are the context's interned strings.
    ui.score->alignment = 2;
    ASValue a, b;
    field("getTextFormat", {}).getObject()->getMember(-1, "align", a);
    field("getTextFormat", {}).getObject()->getMember(-1, "align", b);
    // Two null pointers would compare equal, so the first must be known to be a shared string
    // before the comparison proves that both reads gave the same one.
    ASSERT_NE(a.sharedString(), nullptr);
    EXPECT_EQ(a.sharedString(), b.sharedString());
}

TEST_F(TextFieldTest, SetTextFormatAppliesOnlyAFormat) {
    const ASValue format = callGlobal("TextFormat", {str("Mono"), num(20), num(0x336699)});
    format.getObject()->setMember(-1, "align", str("right"));
    // The extra argument makes the call do nothing, even though the first is a proper format; the
    // height stays 12.
    field("setTextFormat", {format, num(1)});
    EXPECT_EQ(ui.score->textHeight, 12);
    RefPtr<ASObject> plain(new ASObject(ui.context));
    // A size member alone is not enough: an object of another class is ignored, whatever members
    // it carries.
    plain->setMember(-1, "size", num(40));
    field("setTextFormat", {ASValue::object(plain.get())});
    EXPECT_EQ(ui.score->textHeight, 12);
    field("setTextFormat", {format});
    EXPECT_EQ(ui.score->textHeight, 20);
    EXPECT_STREQ(ui.score->fontName.c_str(), "Mono");
    // 0x336699 has zero in its top byte, but the round trip below reads -13408615, which is
    // 0xFF336699. The format's number therefore sets red, green and blue, while the field ends up
    // opaque.
    EXPECT_EQ(ui.score->color.r, 0x33);
    EXPECT_EQ(ui.score->color.b, 0x99);
    EXPECT_EQ(ui.score->alignment, EditTextCharacter::kAlignRight);
    // The round trip through getTextFormat.
    EXPECT_EQ(members(field("getTextFormat", {}), {"font", "size", "color"}),
              "font='Mono' size=20 color=-13408615");
}

TEST_F(TextFieldTest, AppendTextToPlainOrHtml) {
    ui.score->setText("Score", false);
    field("appendText", {str(": 10")});
    EXPECT_STREQ(ui.score->text().c_str(), "Score: 10");
    EXPECT_TRUE(ui.score->htmlText().empty());
    // A number is not converted here: nothing is appended, unlike assigning 42 to the text member
    // in the next test.
    field("appendText", {num(5)});
    EXPECT_STREQ(ui.score->text().c_str(), "Score: 10");

    // For a field set from HTML the added string is markup as well. It is joined to the source
    // unchanged, and the shown text follows from the result: the break becomes a newline and the
    // entity becomes a less-than sign.
    ui.score->setText("<b>Hi</b>&amp;", true);
    field("appendText", {str("<br>there &lt;3")});
    EXPECT_STREQ(ui.score->htmlText().c_str(), "<b>Hi</b>&amp;<br>there &lt;3");
    EXPECT_STREQ(ui.score->text().c_str(), "Hi&\nthere <3");
}

TEST_F(TextFieldTest, TextAndHtmlTextMembers) {
    ASObject* object = ui.score;
    ui.score->localBounds = Rect{0, 400, 0, 100};
    object->setMember(-1, "htmlText", str("<p>One</p><p>Two &gt; 1</p>"));
    ASValue text, html;
    object->getMember(-1, "text", text);
    // Read under another case to show that the name still finds the same member, which returns the
    // source exactly as it was assigned.
    object->getMember(-1, "HTMLTEXT", html);
    // The second paragraph starts with a line break; a closing p adds none.
    EXPECT_EQ(describe(text), "'One\nTwo > 1'");
    EXPECT_EQ(describe(html), "'<p>One</p><p>Two &gt; 1</p>'");
    EXPECT_EQ(ui.score->lines().size(), 2);
    // Plain text drops the HTML source; htmlText then reads the text.
    object->setMember(-1, "text", num(42));
    // The member and the C++ accessor differ from here on: the member falls back to the plain text
    // '42', while htmlText() reports that no source is kept.
    object->getMember(-1, "htmlText", html);
    EXPECT_EQ(describe(html), "'42'");
    EXPECT_TRUE(ui.score->htmlText().empty());
}

TEST_F(TextFieldTest, LinesAndCharacterBoxes) {
    ui.score->localBounds = Rect{0, 400, 0, 100};
    // Character positions run across line ends. "first" and its newline take 0 to 5, so the second
    // line starts at 6 with "s", and "c" is at 8.
    ui.score->setText("first\nsecond \xC3\xA9t\xC3\xA9\nthird", false);
    struct Case {
        ASValue line;
        const char* text;
    };
    // A line holds its line end.
    const Case cases[] = {
        {num(0), "'first\n'"}, {num(1), "'second \xC3\xA9t\xC3\xA9\n'"},
        {num(2), "'third'"},    {num(-1), "''"},
        {num(3), "''"},         {str("1"), "'second \xC3\xA9t\xC3\xA9\n'"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(describe(field("getLineText", {test.line})), test.text) << describe(test.line);
    }
    // Returns the rectangle by value, so the edges stay usable after the script object in box is
    // gone.
    auto edges = [&](int32_t index) {
        const ASValue box = field("getCharBoundaries", {num(index)});
        EXPECT_TRUE(box.getObject() && box.getObject()->is(ASRectangle::kClassId));
        return static_cast<ASRectangle*>(box.getObject())->edges;
    };
    // The "c" of "second": after the "s" and the "e" on the second line.
    const Rect s = edges(6);
    const Rect c = edges(8);
    // Strictly greater, because the "e" lies between the two boxes. The equal tops show one line,
    // and the greater top than that of character 0 shows that y grows downwards from line to line.
    EXPECT_GT(c.xMin, s.xMax);
    EXPECT_EQ(c.yMin, s.yMin);
    EXPECT_GT(c.yMin, edges(0).yMin);
    const ASValue box = field("getCharBoundaries", {num(8)});
    ASValue width;
    box.getObject()->getMember(-1, "width", width);
    EXPECT_EQ(width.toNumber(), double{c.xMax} - c.xMin);
    ui.score->setText("", false);
    // An empty text has no character 0, yet the call still answers with a rectangle, whose right
    // edge is 0.
    EXPECT_EQ(edges(0).xMax, 0);
    EXPECT_EQ(describe(field("getLineText", {num(0)})), "''");
}

TEST_F(TextFieldTest, ImagesByExactName) {
    RefPtr<Character> image(new Character(ui.context, ui.score, 3, 2));
    image->setName("icon");
    ui.score->addImage(image.get());
    EXPECT_EQ(field("getImageReference", {str("icon")}).getObject(), image.get());
    // Unlike member names, image names must match in case, and a miss answers null rather than
    // undefined.
    EXPECT_TRUE(field("getImageReference", {str("ICON")}).isNull());
    EXPECT_TRUE(field("getImageReference", {str("other")}).isNull());
}

TEST_F(TextFieldTest, ConstructorMakesALooseField) {
    const ASValue made = callGlobal("TextField", {});
    // The class is confirmed before the cast below, since static_cast checks nothing at run time.
    ASSERT_TRUE(made.getObject() && made.getObject()->is(36));
    auto* made_field = static_cast<EditTextCharacter*>(made.getObject());
    EXPECT_EQ(made_field->id(), 0);
    EXPECT_EQ(made_field->parent(), nullptr);
    // Its methods come from the text fields' table.
    ASValue method;
    // A field with id 0 and no parent still finds the methods, so the lookup does not depend on
    // being placed in a movie.
    EXPECT_TRUE(made.getObject()->getMember(-1, "getLineText", method));
    EXPECT_TRUE(method.isFunction());
    // Other objects as this do nothing.
    EXPECT_TRUE(callMethod(8, "getLineText", ASValue::object(ui.hud), {num(0)}).isUndefined());
}

}  // namespace
}  // namespace swf
