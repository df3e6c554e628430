// Text fields read from DefineEditText records written by the project's
// writer and by swf_compile: the record, the instance made from it, the
// properties scripts reach by number, the bound variable and the drawing of
// the border and caret.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "kqtools/font_writer.h"
#include "kqtools/swf_writer.h"
#include "kqtools/test_host.h"
#include "recording_render_handler.h"
#include "swf_source.h"
#include "ui/display/generic_character.h"
#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/random_clock.h"
#include "ui/script/swf_file.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

namespace swf {
namespace {

using kqtools::Bytes;

// Time handed out by testClock. It lives at namespace scope because the clock hook takes a plain
// function, which has no object to read its value from.
int64_t gClock = 0;

// Googletest builds a new fixture for each test, so the host's log lines, the context and the clip
// start fresh. The host interface, tag loaders, glyph provider, clock and render handler are set
// through free functions instead, so TearDown has to undo them by hand. Tests load a movie, take
// the definition out with fieldOf and turn it into an instance with make.
class EditText : public ::testing::Test {
protected:
    // The order matters. The loader table is emptied before the loaders go in, so it does not
    // depend on what ran earlier. The definition is built on the context, and the clip on both of
    // them.
    void SetUp() override {
        setHostInterface(&host);
        clearTagLoaders();
        installDisplayTagLoaders();
        installTextTagLoaders();
        registerTagLoaders();
        const GlyphProvider::PageSize page{64, 64};
        initGlyphProvider(&page, 1, 1.0f);
        context = new PlayerContext(nullptr);
        holder = new EditTextDefinition(context.get(), 0, 0);
        // A clip for the fields to live in and bind their variables on.
        parent = createGenericCharacter(context.get(), holder.get(), nullptr, 1);
    }
    // Runs roughly in the reverse of SetUp. The clock and render handler go first, because a test
    // may have registered a handler that lives on its own stack. The clip and its definition are
    // let go before the context they were built with.
    void TearDown() override {
        setClockFunction(nullptr);
        setRenderHandler(nullptr);
        parent = nullptr;
        holder = nullptr;
        context->releaseScriptObjects();
        context.reset();
        shutdownGlyphProvider();
        clearTagLoaders();
        setHostInterface(nullptr);
    }
    // Wraps loose definition tags into a complete one-frame movie and reads it back through the
    // registered loaders. The caller's bytes are copied, since two more tags are appended.
    RefPtr<MovieDefImpl> loadTags(const Bytes& tags) {
        kqtools::SwfMovieHeader header;
        Bytes all = tags;
        // Tag 1 shows the frame and tag 0 ends the file, so callers pass definitions alone.
        kqtools::writeTag(all, 1, Bytes());
        kqtools::writeTag(all, 0, Bytes());
        const Bytes bytes = kqtools::writeMovie(header, all);
        RefPtr<MovieDefImpl> movie(new MovieDefImpl(context.get(), nullptr, false, false, "t.swf"));
        movie->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return movie;
    }
    // The field gets character id 2, the same id that fieldOf looks up by default. Change both
    // together.
    RefPtr<MovieDefImpl> loadField(const kqtools::SwfEditTextBits& bits) {
        Bytes tags;
        kqtools::writeTag(tags, 37, kqtools::writeDefineEditTextBody(2, bits), true);
        return loadTags(tags);
    }
    // Same reading path as loadTags, but the bytes come from XML source. The check has to be an
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value; a failed
    // compile therefore prints its error and the code goes on to read whatever bytes there are.
    RefPtr<MovieDefImpl> compile(const std::string& body) {
        kqtools::Bytes bytes;
        std::string error;
        EXPECT_TRUE(kqtools::compileSwfSource("<movie version=\"8\">" + body + "</movie>", ".",
                                              bytes, error))
            << error;
        RefPtr<MovieDefImpl> movie(new MovieDefImpl(context.get(), nullptr, false, false, "t.swf"));
        movie->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return movie;
    }
    // The cast gives null for a definition of another kind and passes on a null from the lookup,
    // so check the result before using it.
    static EditTextDefinition* fieldOf(MovieDefImpl* movie, int32_t id = 2) {
        return dynamic_cast<EditTextDefinition*>(movie->getDefinition(id));
    }
    // The downcast is unchecked and relies on an edit text definition creating an
    // EditTextCharacter. The returned reference is what the test holds the instance by.
    RefPtr<EditTextCharacter> make(EditTextDefinition* definition, Character* under) {
        // Each instance gets id 3, so two fields made in one test can be told apart by pointer but
        // not by id.
        Character* c = definition->createInstance(under, 3);
        EXPECT_NE(c, nullptr);
        return RefPtr<EditTextCharacter>(static_cast<EditTextCharacter*>(c));
    }
    // Counts lines that contain the text, not occurrences: a line holding it twice adds one.
    int logCount(const std::string& text) const {
        int n = 0;
        for (const std::string& line : host.lines) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // An unanswered member fails the test but still returns a value, that of a default ASValue, so
    // a second mismatch may be reported after the first.
    static double number(ASObject* o, int32_t member) {
        ASValue v;
        EXPECT_TRUE(o->getStandardMember(member, v));
        return v.toNumber();
    }

    // Members are destroyed in reverse order, so the host outlives the references declared below
    // it.
    kqtools::TestHost host;
    RefPtr<PlayerContext> context;
    RefPtr<EditTextDefinition> holder;
    RefPtr<GenericCharacter> parent;
};

// The record stores lengths in twips, 20 to the pixel, and the definition holds pixels. Values
// differ from field to field where possible, so a field read from the wrong place shows up as a
// wrong number.
TEST_F(EditText, RecordFieldsInFileOrder) {
    kqtools::SwfEditTextBits bits;
    // The order is xMin, xMax, yMin, yMax. Divided by 20 this gives -2, 100, 1 and 20 pixels.
    bits.bounds = {-40, 2000, 20, 400};
    bits.wordWrap = bits.multiline = bits.password = bits.border = bits.html = true;
    bits.readOnly = false;
    bits.autoSize = bits.noSelect = bits.useOutlines = true;
    bits.hasFont = true;
    bits.fontId = 9;
    bits.fontHeight = 300;
    bits.hasColor = true;
    // Four different channel values, so a swapped byte order would be noticed in the red and alpha
    // checks.
    bits.rgba[0] = 1;
    bits.rgba[1] = 2;
    bits.rgba[2] = 3;
    bits.rgba[3] = 4;
    bits.hasMaxLength = true;
    bits.maxLength = 7;
    bits.hasLayout = true;
    bits.align = 3;
    bits.leftMargin = 40;
    bits.rightMargin = 60;
    // Indent and leading are negative to prove they are read as signed 16-bit values. Read as
    // unsigned, -20 would become 65516 and give 3275.8 pixels instead of -1.
    bits.indent = -20;
    bits.leading = -10;
    bits.variableName = "_root.score";
    bits.hasText = true;
    // The first "</" is the one that closes the font tag, and the nearest '>' before it ends the
    // opening font tag. What lies between is "Score", so both opening tags and both closing tags
    // disappear.
    bits.initialText = "<p align=\"left\"><font face=\"A\">Score</font></p>";
    RefPtr<MovieDefImpl> movie = loadField(bits);
    EditTextDefinition* d = fieldOf(movie.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->bounds.xMin, -2.0f);
    EXPECT_EQ(d->bounds.xMax, 100.0f);
    EXPECT_EQ(d->bounds.yMin, 1.0f);
    EXPECT_EQ(d->bounds.yMax, 20.0f);
    // With flags of 0 or 1, a sum of 5 means all five are set.
    EXPECT_EQ(d->wordWrap + d->multiline + d->password + d->border + d->html, 5);
    EXPECT_EQ(d->readOnly, 0);
    EXPECT_EQ(d->autoSize + d->noSelect + d->useOutlines, 3);
    EXPECT_EQ(d->fontId, 9);
    EXPECT_EQ(d->fontHeight, 15.0f);
    EXPECT_EQ(d->textColor.r, 1);
    EXPECT_EQ(d->textColor.a, 4);
    EXPECT_EQ(d->maxLength, 7);
    EXPECT_EQ(d->align, 3);
    EXPECT_EQ(d->leftMargin, 2.0f);
    EXPECT_EQ(d->rightMargin, 3.0f);
    EXPECT_EQ(d->indent, -1.0f);
    EXPECT_EQ(d->leading, -0.5f);
    EXPECT_STREQ(d->variableName.c_str(), "_root.score");
    EXPECT_STREQ(d->initialText.c_str(), "Score");

    // Nothing optional: the defaults.
    RefPtr<MovieDefImpl> bare = loadField(kqtools::SwfEditTextBits());
    // From here d points into the second movie. The first is still held, but its field is no
    // longer looked at.
    d = fieldOf(bare.get());
    ASSERT_NE(d, nullptr);
    // -1 marks a field without a font, which keeps it apart from a real font id of 0.
    EXPECT_EQ(d->fontId, -1);
    EXPECT_EQ(d->fontHeight, 12.0f);
    EXPECT_EQ(d->textColor.r + d->textColor.g + d->textColor.b, 0);
    EXPECT_EQ(d->textColor.a, 255);
    EXPECT_EQ(d->maxLength, 0);
    EXPECT_EQ(d->align, 0);
    // Read-only is on here because the writer's default bits switch it on; tests that want an
    // input field clear it explicitly.
    EXPECT_EQ(d->readOnly, 1);
    EXPECT_TRUE(d->variableName.empty());
    EXPECT_TRUE(d->initialText.empty());
}

// A record packed bit by bit outside the project's writer (Python), with
// the font-class bit set: (0, 100, 0, 20) px, has text, multiline, input,
// colour, font 5 at 20 px, layout (center, 1, 2, -1, 3 px), border, HTML,
// variable "v", text "<p>Hi</p>".
const uint8_t kPackedField[] = {0x02, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x0C, 0x80, 0xA5,
                                0xAA, 0x05, 0x00, 0x90, 0x01, 0x11, 0x22, 0x33, 0x44, 0x02,
                                0x14, 0x00, 0x28, 0x00, 0xEC, 0xFF, 0x3C, 0x00, 0x76, 0x00,
                                0x3C, 0x70, 0x3E, 0x48, 0x69, 0x3C, 0x2F, 0x70, 0x3E, 0x00};

// Checks reader and writer against bytes that neither produced. If both shared the same
// misunderstanding of the format, a round trip alone would still pass.
TEST_F(EditText, IndependentlyPackedRecordAndOurWriterAgree) {
    Bytes tags;
    kqtools::writeTag(tags, 37, Bytes(std::begin(kPackedField), std::end(kPackedField)), true);
    RefPtr<MovieDefImpl> movie = loadTags(tags);
    EditTextDefinition* d = fieldOf(movie.get());
    ASSERT_NE(d, nullptr);
    // No font-class name is read: the font id and what follows line up.
    EXPECT_EQ(d->fontId, 5);
    EXPECT_EQ(d->fontHeight, 20.0f);
    EXPECT_EQ(d->textColor.r, 0x11);
    EXPECT_EQ(d->textColor.a, 0x44);
    EXPECT_EQ(d->align, 2);
    EXPECT_EQ(d->leftMargin, 1.0f);
    EXPECT_EQ(d->rightMargin, 2.0f);
    EXPECT_EQ(d->indent, -1.0f);
    EXPECT_EQ(d->leading, 3.0f);
    EXPECT_EQ(d->multiline + d->border + d->html, 3);
    // The flags that must stay clear are summed too, so a bit read one place off shows up here or
    // in the sum above.
    EXPECT_EQ(d->wordWrap + d->password + d->readOnly + d->autoSize + d->noSelect, 0);
    EXPECT_EQ(d->bounds.xMax, 100.0f);
    EXPECT_EQ(d->bounds.yMax, 20.0f);
    EXPECT_STREQ(d->variableName.c_str(), "v");
    EXPECT_STREQ(d->initialText.c_str(), "Hi");

    // The same field again in the writer's units: 2000 twips for 100 pixels, 400 for the 20 pixel
    // font, 60 for the 3 pixel leading.
    kqtools::SwfEditTextBits bits;
    bits.bounds = {0, 2000, 0, 400};
    bits.hasText = bits.multiline = bits.border = bits.html = true;
    bits.readOnly = false;
    bits.hasColor = true;
    bits.rgba[0] = 0x11;
    bits.rgba[1] = 0x22;
    bits.rgba[2] = 0x33;
    bits.rgba[3] = 0x44;
    bits.hasFont = true;
    bits.fontId = 5;
    bits.fontHeight = 400;
    bits.hasLayout = true;
    bits.align = 2;
    bits.leftMargin = 20;
    bits.rightMargin = 40;
    bits.indent = -20;
    bits.leading = 60;
    bits.variableName = "v";
    bits.initialText = "<p>Hi</p>";
    Bytes expected(std::begin(kPackedField), std::end(kPackedField));
    // 0xAA and 0x2A differ in the top bit alone, so the rest of this flag byte is still compared.
    expected[10] = 0x2A;  // our writer never sets the font-class bit
    EXPECT_EQ(kqtools::writeDefineEditTextBody(2, bits), expected);
}

// The cases pin the buffer limit from both sides: content of 1023 characters is stripped, while
// 1024 characters leave the whole input as it was, tags included.
TEST_F(EditText, InitialTextMarkupIsStrippedWithinItsBuffer) {
    const std::string longContent(1024, 'W');
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"<p>Hi</p>", "Hi"},
        {"<p></p>", ""},
        {"plain", "plain"},
        {"a</b>", "a</b>"},     // no '>' before the first "</"
        {"x>y</p>z</q>", "y"},  // the first "</" and the nearest '>'
        {"<p>" + longContent + "</p>", "<p>" + longContent + "</p>"},
        {"<p>" + longContent.substr(1) + "</p>", longContent.substr(1)},
    };
    // In "x>y</p>z</q>" the first "</" stands after the y and the nearest '>' before it stands
    // after the x, so "y" is kept and everything on either side is dropped. The failure message is
    // cut to 20 characters because two inputs are over a thousand long.
    for (const auto& c : cases) {
        EXPECT_STREQ(stripInitialTextMarkup(SwfString(c.in.c_str())).c_str(), c.out.c_str())
            << c.in.substr(0, 20);
    }
}

// Follows a field from XML source through the compiler and reader to a live instance. It needs the
// DejaVu font file at the path given, and the markup is escaped in the source so that it reaches
// the record as text.
TEST_F(EditText, CompiledFieldsGiveInstancesTheirText) {
    RefPtr<MovieDefImpl> movie = compile(
        "<font id=\"1\" form=\"2\" file=\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" "
        "chars=\"Hi\"/>"
        "<edit_text id=\"2\" bounds=\"0 0 100 20\" font=\"1\" height=\"20\" color=\"FF0000\" "
        "html=\"1\">&lt;p&gt;Hi&lt;/p&gt;</edit_text>"
        "<edit_text id=\"4\" bounds=\"0 0 10 10\" damage=\"long_text\"/>"
        "<edit_text id=\"5\" bounds=\"0 0 100 20\" font=\"1\" damage=\"long_tag\"/>");
    EditTextDefinition* d = fieldOf(movie.get());
    ASSERT_NE(d, nullptr);
    RefPtr<EditTextCharacter> field = make(d, parent.get());
    EXPECT_STREQ(field->text().c_str(), "Hi");
    ASSERT_NE(field->font.get(), nullptr);
    // The instance uses the movie's own font object, not a copy. The cast to the shared base makes
    // the two pointers comparable.
    EXPECT_EQ(static_cast<RefCounted*>(field->font.get()), movie->getFont(1));
    EXPECT_EQ(field->textHeight, 20.0f);
    ASSERT_EQ(field->lines().size(), 1);
    // The definition was compiled with html on, yet the new instance reports plain text, and its
    // HTML text below is the already stripped "Hi".
    ASSERT_FALSE(field->isHtml());
    ASSERT_EQ(number(field.get(), kMemberTextColor), 0xFF0000);
    ASSERT_EQ(number(field.get(), kMemberNumLines), 1);
    ASSERT_EQ(field->getDefinition(), d);
    // No variable is bound, so the field has nothing to poll and does not ask for frame advances.
    // Compare the bound field in BoundVariableIsPushedAndPulled.
    ASSERT_EQ(field->wantsAdvance, 0);
    ASSERT_EQ(field->isButtonLike(), false);
    ASSERT_EQ(field->getBounds().xMax, 100.0f);
    ASSERT_EQ(field->getBounds().yMax, 20.0f);
    ASValue html;
    ASSERT_TRUE(field->getStandardMember(kMemberHtmlText, html));
    EXPECT_STREQ(html.toString().c_str(), "Hi");

    // Content longer than the clean-up buffer stays as written.
    EditTextDefinition* longField = fieldOf(movie.get(), 4);
    ASSERT_NE(longField, nullptr);
    EXPECT_EQ(longField->initialText.length(), 1107);
    EXPECT_EQ(std::string(longField->initialText.c_str()).rfind("<p>WWW", 0), 0u);

    // A tag longer than the HTML reader's tag buffer is no tag: it stays in
    // the text as written, and the text around it is laid out.
    EditTextDefinition* longTag = fieldOf(movie.get(), 5);
    ASSERT_NE(longTag, nullptr);
    ASSERT_EQ(longTag->html, 1);
    RefPtr<EditTextCharacter> tagged = make(longTag, parent.get());
    // The second argument asks for the text to be parsed as HTML, which sends the oversized tag
    // through the HTML reader.
    tagged->setText(longTag->initialText.c_str(), true);
    EXPECT_STREQ(tagged->text().c_str(), longTag->initialText.c_str());
    EXPECT_EQ(tagged->text().length(), 616);
    EXPECT_FALSE(tagged->placedRecords.empty());
    tagged->releaseReferences();
}

// No movie here defines font 42. The count of exactly two after two instances shows that loading
// the record reports nothing and that a failed lookup is tried again for the second instance.
TEST_F(EditText, UndefinedFontIsReportedAtEveryInstanceUntilFound) {
    kqtools::SwfEditTextBits bits;
    bits.hasFont = true;
    bits.fontId = 42;
    bits.hasText = true;
    bits.initialText = "x";
    RefPtr<MovieDefImpl> movie = loadField(bits);
    EditTextDefinition* d = fieldOf(movie.get());
    ASSERT_NE(d, nullptr);
    RefPtr<EditTextCharacter> a = make(d, parent.get());
    RefPtr<EditTextCharacter> b = make(d, parent.get());
    EXPECT_EQ(logCount("error: text style with undefined font; font_id = 42"), 2);
    EXPECT_EQ(a->font.get(), nullptr);
    EXPECT_STREQ(b->text().c_str(), "x");
    // Without a font the text is still kept but measures zero wide.
    EXPECT_EQ(number(b.get(), kMemberTextWidth), 0.0);
}

// Two instances share one definition, so the checks can tell what belongs to an instance from what
// is shared: a new width on one leaves the other at 50, while the border shows up on both.
TEST_F(EditText, PropertiesByNumber) {
    RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), 50, 20));
    RefPtr<EditTextCharacter> a = make(d.get(), parent.get());
    RefPtr<EditTextCharacter> b = make(d.get(), parent.get());
    EXPECT_EQ(number(a.get(), kMemberNumLines), 0);

    // Colours keep the low 24 bits; the alpha byte is always 255.
    a->color.a = 7;
    // The top byte 0x7F is dropped, leaving 0x123456. Likewise -1 below has all bits set and comes
    // back as 0xFFFFFF.
    a->setStandardMember(kMemberTextColor, ASValue::number(0x7F123456));
    EXPECT_EQ(number(a.get(), kMemberTextColor), 0x123456);
    EXPECT_EQ(a->color.a, 255);
    a->setStandardMember(kMemberBackgroundColor, ASValue::number(-1));
    EXPECT_EQ(number(a.get(), kMemberBackgroundColor), 0xFFFFFF);

    // The border belongs to the definition: every instance sees it.
    a->setStandardMember(kMemberBorder, ASValue::number(1));
    ASValue v;
    ASSERT_TRUE(b->getStandardMember(kMemberBorder, v));
    EXPECT_TRUE(v.toBool());

    a->setStandardMember(kMemberLeading, ASValue::number(3.5));
    EXPECT_EQ(number(a.get(), kMemberLeading), 3.5);
    a->setStandardMember(kMemberWidth, ASValue::number(80));
    EXPECT_EQ(a->getBounds().xMax, 80.0f);
    EXPECT_EQ(b->getBounds().xMax, 50.0f);

    // "type": either name in any case; anything else leaves it.
    const struct {
        const char* value;
        const char* after;
    } types[] = {{"INPUT", "input"}, {"bogus", "input"}, {"Dynamic", "dynamic"}};
    // The rows build on each other: "bogus" is expected to read back as "input" because the row
    // before it set that. Reordering the table changes the expected values.
    for (const auto& t : types) {
        a->setStandardMember(kMemberType, ASValue::string(t.value));
        ASSERT_TRUE(a->getStandardMember(kMemberType, v));
        EXPECT_STREQ(v.toString().c_str(), t.after) << t.value;
    }

    // A style sheet must be one; anything else clears it.
    RefPtr<ASObject> plain(new ASObject(context.get()));
    a->setStandardMember(kMemberStyleSheet, ASValue::object(plain.get()));
    ASSERT_TRUE(a->getStandardMember(kMemberStyleSheet, v));
    EXPECT_EQ(v.getObject(), nullptr);

    a->setStandardMember(kMemberRestrict, ASValue::string("0-9"));
    ASSERT_TRUE(a->getStandardMember(kMemberRestrict, v));
    EXPECT_STREQ(v.toString().c_str(), "0-9");
    a->releaseReferences();
    b->releaseReferences();
}

// Setting text is compared with what the field already shows, and layout runs on a real change.
TEST_F(EditText, SameTextLaysOutOnce) {
    RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), 50, 20));
    RefPtr<EditTextCharacter> field = make(d.get(), parent.get());
    // Construction may already have laid the field out, so counts are taken relative to this.
    const int32_t start = field->layoutCount();
    field->setStandardMember(kMemberHtmlText, ASValue::string("<b>a</b>"));
    field->setStandardMember(kMemberHtmlText, ASValue::string("<b>a</b>"));
    EXPECT_EQ(field->layoutCount(), start + 1);
    EXPECT_STREQ(field->text().c_str(), "a");
    // The current "a" came from HTML, but the plain text is equal, so no new layout is made.
    field->setStandardMember(kMemberText, ASValue::string("a"));
    EXPECT_EQ(field->layoutCount(), start + 1);
    field->setStandardMember(kMemberText, ASValue::string("b"));
    EXPECT_EQ(field->layoutCount(), start + 2);
    // A field's own text set again is no change either.
    field->setText(field->text().c_str(), false);
    EXPECT_EQ(field->layoutCount(), start + 2);
}

// The link works in two directions at different times. Creating the field and calling setText
// write to the variable at once, whereas a change made to the variable reaches the field at its
// next advance.
TEST_F(EditText, BoundVariableIsPushedAndPulled) {
    kqtools::SwfEditTextBits bits;
    bits.variableName = "score";
    bits.hasText = true;
    bits.initialText = "10";
    RefPtr<MovieDefImpl> movie = loadField(bits);
    EditTextDefinition* d = fieldOf(movie.get());
    ASSERT_NE(d, nullptr);
    RefPtr<EditTextCharacter> field = make(d, parent.get());
    // A bound field has to be advanced, since that is when it reads its variable.
    EXPECT_EQ(field->wantsAdvance, 1);
    // Construction writes the initial text into the absent variable.
    ASValue v;
    ASSERT_TRUE(parent->getMember("score", v));
    EXPECT_STREQ(v.toString().c_str(), "10");

    // Writing the variable does not notify the field, so the old "10" is still there until advance
    // is called.
    parent->setMember("score", ASValue::string("frame 3"));
    EXPECT_STREQ(field->text().c_str(), "10");
    field->advance(0);
    EXPECT_STREQ(field->text().c_str(), "frame 3");

    EXPECT_EQ(field->setText("12", false), 1);
    ASSERT_TRUE(parent->getMember("score", v));
    EXPECT_STREQ(v.toString().c_str(), "12");

    // A number is not text: the field empties at the next advance.
    parent->setMember("score", ASValue::number(5));
    field->advance(0);
    EXPECT_STREQ(field->text().c_str(), "");

    // The field itself in the variable leaves the text alone.
    field->setText("kept", false);
    // Replaces the "kept" that setText has just pushed with the field object itself. Converting
    // that object to text would merely give the field's own text back.
    parent->setMember("score", ASValue::object(field.get()));
    field->advance(0);
    EXPECT_STREQ(field->toString().c_str(), "kept");
    field->releaseReferences();

    // A path that leads nowhere: nothing read or written.
    bits.variableName = "nowhere.deep:score";
    RefPtr<MovieDefImpl> lost = loadField(bits);
    RefPtr<EditTextCharacter> stray = make(fieldOf(lost.get()), parent.get());
    EXPECT_STREQ(stray->text().c_str(), "10");
    // setText still reports 1 and changes the field, even though there is nowhere to store the
    // value.
    EXPECT_EQ(stray->setText("11", false), 1);
    EXPECT_STREQ(stray->toString().c_str(), "11");
}

// The matrix moves a 40 by 10 field to (100, 50), so it covers x from 100 to 140 and y from 50 to
// 60. Both opposite corners count as hits, and one pixel outside is a miss.
TEST_F(EditText, HitTestIncludesEdgesOfTheMovedField) {
    RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), 40, 10));
    RefPtr<EditTextCharacter> field = make(d.get(), parent.get());
    Matrix m;
    m.m02 = 100;
    m.m12 = 50;
    field->setMatrix(m);
    const struct {
        float x, y;
        bool hit;
    } points[] = {
        {100, 50, true}, {140, 60, true}, {141, 60, false}, {99, 55, false}, {120, 49, false}};
    for (const auto& p : points) {
        EXPECT_EQ(field->hitTest(p.x, p.y) == field.get(), p.hit) << p.x << "," << p.y;
        // Both hit tests must give the same answer for each point.
        EXPECT_EQ(field->hitTestPoint(false, p.x, p.y), p.hit);
    }
    field->visible = 0;
    // The point (120, 55) lies well inside, so the null comes from the field being hidden.
    EXPECT_EQ(field->hitTest(120, 55), nullptr);
}

// A clip whose movie exports one font under "Lib".
class ExportingClip : public GenericCharacter {
public:
    ExportingClip(PlayerContext* context, CharacterDefinition* definition, FontDefinition* font)
        : GenericCharacter(context, definition, nullptr, 1), exported(font) {}
    // The name must match exactly, case included; any other name gives null.
    CharacterDefinition* findExportedDefinition(const SwfString& name) override {
        return std::strcmp(name.c_str(), "Lib") == 0 ? exported.get() : nullptr;
    }
    // A counted reference, so the clip keeps its font alive.
    RefPtr<FontDefinition> exported;
};

// A format gives the field a font object of its own, leaving both the exported font and the
// definition's font untouched.
TEST_F(EditText, FormatFontsAreTheFieldsOwn) {
    RefPtr<FontDefinition> lib(new FontDefinition(context.get()));
    lib->name = "Lib";
    // Set on the exported font but absent from the format. The field's font ends up not italic, so
    // the style comes from the format and is not inherited from the export.
    lib->italic = 1;
    RefPtr<ExportingClip> clip(new ExportingClip(context.get(), holder.get(), lib.get()));
    RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), 50, 20));
    // The field is placed under the exporting clip, not the fixture's usual parent, so that "Lib"
    // can be found through it.
    RefPtr<EditTextCharacter> field = make(d.get(), clip.get());
    FontDefinition* original = field->font.get();

    int32_t layouts = field->layoutCount();
    // A null format is accepted and still costs one layout.
    field->setTextFormat(nullptr);
    EXPECT_EQ(field->layoutCount(), layouts + 1);

    RefPtr<ASObject> format(new ASObject(context.get()));
    format->setMember("font", ASValue::string("Lib"));
    format->setMember("bold", ASValue::number(1));
    format->setMember("align", ASValue::string("justify"));
    // The leading 0x01 is above the low 24 bits and is dropped, giving 0x020304.
    format->setMember("color", ASValue::number(0x1020304));
    field->setTextFormat(format.get());
    ASSERT_NE(field->font.get(), nullptr);
    EXPECT_NE(field->font.get(), lib.get());
    EXPECT_NE(field->font.get(), original);
    EXPECT_STREQ(field->font->name.c_str(), "Lib");
    EXPECT_EQ(field->font->bold, 1);
    EXPECT_EQ(field->font->italic, 0);
    EXPECT_EQ(field->alignment, EditTextCharacter::kAlignJustify);
    EXPECT_EQ(number(field.get(), kMemberTextColor), 0x020304);
    // The exported font is not changed for the other texts that use it.
    EXPECT_EQ(lib->bold, 0);
    EXPECT_EQ(lib->italic, 1);
    EXPECT_EQ(d->font.get(), original);

    // The same font asked again stays; a name that is not text is empty.
    FontDefinition* kept = field->font.get();
    field->setTextFormat(format.get());
    EXPECT_EQ(field->font.get(), kept);
    // The number is not turned into "3"; the font name becomes empty.
    format->setMember("font", ASValue::number(3));
    field->setTextFormat(format.get());
    EXPECT_STREQ(field->font->name.c_str(), "");
    field->releaseReferences();
    clip->releaseReferences();
}

int64_t testClock() {
    return gClock;
}

// Display works in two phases. Outside a replay it only queues a record for the field, and during
// a replay it issues the actual draws: background, outline and, at the right times, the caret.
TEST_F(EditText, BorderAndBlinkingCaretDrawnOnReplay) {
    RefPtr<EditTextDefinition> d(new EditTextDefinition(context.get(), 40, 10));
    d->border = 1;
    RefPtr<EditTextCharacter> field = make(d.get(), parent.get());
    field->backgroundColor = Rgba{10, 20, 30, 255};
    field->color = Rgba{200, 0, 0, 255};
    field->focused = 1;
    field->caretX = 5;
    field->caretTop = 2;
    test::RecordingRenderHandler handler;
    setRenderHandler(&handler);
    setClockFunction(testClock);
    RenderDisplayHooks hooks;
    // The render code reaches characters through this hook, so the test supplies one that simply
    // calls display.
    hooks.displayCharacter = [](Character* character) { character->display(); };
    setRenderDisplayHooks(hooks);

    // Outside a replay the field is deferred with its border's bounds.
    field->display();
    EXPECT_TRUE(handler.draws.empty());
    ASSERT_EQ(handler.mainList.records.size(), 1);
    EXPECT_EQ(handler.mainList.records[0].primitive.kind, DrawPrimitive::kCharacter);
    EXPECT_EQ(handler.mainList.records[0].primitive.bounds.xMax, 40.0f);
    handler.mainList.clear();

    // The caret shows while bit 512 of the clock is set: 512 has it, 1024 does not, and 1636 is
    // 1024 + 512 + 100 and has it again. That makes 512 units on and 512 off.
    for (const int64_t now : {int64_t{512}, int64_t{1024}, int64_t{1536 + 100}}) {
        gClock = now;
        handler.draws.clear();
        // Puts the recorder into replay for this one call, so the field draws instead of queueing
        // itself again.
        handler.replaying = true;
        field->display();
        handler.replaying = false;
        const bool caret = (now & 512) != 0;
        ASSERT_EQ(handler.draws.size(), caret ? 3u : 2u) << now;
        // Background, then the black outline closed on itself.
        EXPECT_EQ(handler.draws[0].primitive.kind, DrawPrimitive::kTriangleList);
        EXPECT_EQ(handler.draws[0].fillColor, packColor(Rgba{10, 20, 30, 255}));
        EXPECT_EQ(handler.draws[1].primitive.kind, DrawPrimitive::kLineStrip);
        EXPECT_EQ(handler.draws[1].fillColor, packColor(Rgba{0, 0, 0, 255}));
        // Ten numbers are five x,y points: four corners and the first one repeated. Index 8 is the
        // x of the fifth point, which has to equal the x of the first.
        ASSERT_EQ(handler.draws[1].coords.size(), 10u);
        EXPECT_EQ(handler.draws[1].coords[0], handler.draws[1].coords[8]);
        if (caret) {
            const auto& line = handler.draws[2];
            EXPECT_EQ(line.lineWidth, 2.0f);
            EXPECT_EQ(line.fillColor, packColor(Rgba{200, 0, 0, 255}));
            ASSERT_EQ(line.coords.size(), 4u);
            // Indices 1 and 3 are the y values of the line's two ends. The caret runs from
            // caretTop at 2 down to 24, past the bottom of the 10 pixel high field.
            EXPECT_EQ(line.coords[1], 2.0f);
            EXPECT_EQ(line.coords[3], 2.0f + 12.0f + 10.0f);
        }
    }
    // TearDown does not reset these hooks, so the test puts the empty set back itself.
    setRenderDisplayHooks(RenderDisplayHooks());
}

}  // namespace
}  // namespace swf
