// Text fields: `EditTextDefinition`, the dictionary entry of DefineEditText
// (or the private definition of a field made by a script), and
// `EditTextCharacter`, the dynamic or input text on the stage, with its
// text, HTML source, variable binding and the properties scripts read and
// write by number.
//
// Layout (text_layout.cpp) turns the text, or the styled runs of its HTML
// (html_text.cpp), into placed glyph records drawn as they are; input
// fields take focus and keys, and links answer clicks (text_input.cpp).
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/movie/character_definition.h"
#include "ui/render/glyph_mesh_set.h"
#include "ui/script/containers.h"
#include "ui/text/static_text.h"
#include "ui/text/text_layout.h"

namespace swf {

class MovieDefinitionSub;
class SwfStream;

// The initial text of a DefineEditText record: when it holds "</", the
// characters strictly between the nearest '>' before the first "</" and
// that "</" ("<p><font>Score</font></p>" gives "Score"); unchanged when no
// '>' comes before it. Content of 1,024 bytes or more is too long for
// the clean-up and the text is left as it is.
SwfString stripInitialTextMarkup(const SwfString& text);

class EditTextDefinition : public CharacterDefinition {
public:
    static constexpr int32_t kEditTextKind = 36;

    // A DefineEditText entry of `movie`; `read` fills it.
    EditTextDefinition(PlayerContext* context, MovieDefinitionSub* movie);
    // A script's field: (0, width, 0, height), dynamic, the default font.
    EditTextDefinition(PlayerContext* context, float width, float height);
    ~EditTextDefinition() override;

    int32_t definitionKind() const override { return kEditTextKind; }
    void getBound(Rect& out) override { out = bounds; }
    // Resolves the font on first use (logged while the movie lacks it).
    Character* createInstance(Character* parent, int32_t id) override;
    void readCsmTextSettings(void* stream, int32_t tagCode) override;

    // The record after the character id.
    void read(SwfStream& stream);

    MovieDefinitionSub* movie = nullptr;
    Rect bounds;
    SwfString variableName;
    uint8_t wordWrap = 0;
    uint8_t multiline = 0;
    uint8_t password = 0;
    uint8_t readOnly = 0;
    uint8_t autoSize = 0;
    uint8_t noSelect = 0;
    uint8_t border = 0;
    uint8_t html = 0;
    uint8_t useOutlines = 0;
    int32_t fontId = -1;
    RefPtr<FontDefinition> font;
    float fontHeight = 12.0f;
    Rgba textColor{0, 0, 0, 255};
    int32_t maxLength = 0;
    int32_t align = 0;
    float leftMargin = 0;
    float rightMargin = 0;
    float indent = 0;
    float leading = 0;
    SwfString initialText;
    uint8_t useFlashType = 0;
    int32_t gridFit = 0;
    float thickness = 0;
    float sharpness = 0;
};

void loadDefineEditText(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);

// One line of the laid-out text: its first glyph entry and how many.
struct TextLine {
    uint16_t first = 0;
    uint16_t count = 0;
};

// A key as a focused input field receives it: the event type ("keyDown"
// is acted on), the framework's key code and the character it types.
struct TextKeyEvent {
    const char* type = "keyDown";
    int32_t keyCode = 0;
    int32_t charCode = 0;
};

// The keyboard request a focused input field drives.
constexpr int32_t kTextKeyboardRequest = 0;

// Key codes of the framework that input fields act on.
enum TextKeyCode : int32_t {
    kTextKeyCaretForward = 37,
    kTextKeyCaretBack = 39,
    kTextKeyBackspace = 54,
    kTextKeyEnter = 55,
    kTextKeyDelete = 88,
    kTextKeyHome = 89,
    kTextKeyEnd = 90,
    kTextKeyHome2 = 91,
    kTextKeyEnd2 = 92,
};

class EditTextCharacter : public Character {
public:
    // Alignments.
    static constexpr int32_t kAlignLeft = 0;
    static constexpr int32_t kAlignRight = 1;
    static constexpr int32_t kAlignCenter = 2;
    static constexpr int32_t kAlignJustify = 3;

    // A field of the definition (a reference is taken).
    EditTextCharacter(PlayerContext* context, Character* parent, EditTextDefinition* definition,
                      int32_t id);
    // A script's field: a private definition of size 0 by 0 (localBounds
    // may be set afterwards).
    EditTextCharacter(PlayerContext* context, Character* parent, int32_t id);
    ~EditTextCharacter() override;

    bool is(int32_t classId) const override { return classId == 36 || Character::is(classId); }
    // The text of the field, after pulling the bound variable.
    SwfString toString() override;
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    // The text fields' built-in methods (setTextFormat ...), "text" and
    // "htmlText", then own members.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    // Pulls the bound variable: a script that changed it changes the field.
    void advance(float seconds) override;
    // The field itself when the local point lies in its bounds, edges
    // included, and it is visible.
    Character* hitTest(float x, float y) override;
    bool hitTestPoint(bool shapeFlag, float x, float y) override;
    Rect getBounds() override;
    CharacterDefinition* getDefinition() override { return definition_.get(); }
    bool isButtonLike() override;
    void display() override;
    void releaseReferences() override;
    void markReferences() override {
        for (RefPtr<Character>& image : images_) {
            markObject(image.get());
        }
        markObject(styleSheet_.get());
        Character::markReferences();
    }

    EditTextDefinition* definition() const { return definition_.get(); }
    // The plain text (the HTML source's text for a field set from HTML).
    const SwfString& text() const { return text_; }
    // The HTML source last set; empty when the last text was plain.
    const SwfString& htmlText() const { return isHtml_ ? htmlText_ : sharedEmptyString(); }
    bool isHtml() const { return isHtml_ != 0; }
    // Sets the text and writes it into the bound variable. Answers 0 when
    // no variable is bound, 1 otherwise.
    int32_t setText(const char* text, bool html);
    // Sets the text without touching the bound variable; nothing happens
    // when the text is already the field's.
    void assignText(const char* text, bool html);
    const SwfArray<TextLine>& lines() const { return lines_; }
    // Layouts run since the field was made (each text change, each layout
    // property write).
    int32_t layoutCount() const { return layoutCount_; }

    // ---- Layout (text_layout.cpp) ----
    // The whole layout: placed records, line table, text bounds, links,
    // caret and inline objects, from scratch.
    void formatText();
    // The text as one run of `style`.
    void layoutPlainText(const RunStyle& style);
    // chars[first .. first + count - 1] (UTF-16) laid out with `style`.
    void layoutRun(const uint16_t* chars, int32_t first, int32_t count, const RunStyle& style);
    // Places the pending line when the pending words no longer fit, or
    // always with `forceEnd`; the words then join the next line.
    void finishLine(bool forceEnd);
    // The widths floating images take from the line at the pen.
    void getFloatInsets(float& left, float& right);
    // A floating image's record, placed at once, and the space it keeps
    // free (`width` and `height` include its paddings).
    void addFloat(TextRecord& record, const RunStyle& style, float width, float height);
    // Moves the inline display objects to their entries.
    void positionInlineObjects();
    // Puts the placed records' glyphs into the glyph pages: once for each
    // filter record and once without one.
    void refreshGlyphCache();
    const SwfArray<TextLink>& links() const { return links_; }
    // Whether a glyph the font could not supply was met by the last layout.
    bool missingGlyph() const { return missingGlyph_ != 0; }

    // ---- HTML (html_text.cpp) ----
    // Lays out an HTML source as styled runs and rebuilds the plain text
    // from them.
    void parseHtml(const SwfString& source);
    // An inline or floating image of an "img" tag.
    void placeImage(const SwfString& id, const SwfString& src, int32_t width, int32_t height,
                    const RunStyle& style);
    ASObject* styleSheet() const { return styleSheet_.get(); }
    // The style a field's text starts in.
    RunStyle baseStyle(uint8_t leftToRight);

    // ---- Input, focus and links (text_input.cpp) ----
    void onFocusIn() override;
    void onFocusOut() override;
    bool acceptsKeyboardFocus() override { return !readOnly; }
    void onKeyDown(const TextKeyEvent& event);
    bool isCharAllowed(uint32_t code) const;
    // A "mouseUp" before any listener saw it: a click on a link.
    void beforeDispatch(ASEvent* event) override;
    // The link under a point of the field's text coordinates: "event:"
    // targets become a bubbling "link" TextEvent (its text what follows
    // "event:"), others go to the host's openUrl.
    bool handleLinkClick(float x, float y);
    int32_t caretIndex = 0;

    // Applies the members a TextFormat carries ("font", "size", "color",
    // "bold", "italic", "align", the margins, "indent", "leading",
    // "letterSpacing"); members it lacks leave the setting alone. Null
    // applies nothing; the field is laid out again all the same.
    void setTextFormat(ASObject* format);
    // The box of the code point at `index` in the field's coordinates; all
    // zero for an index outside the text.
    Rect getCharBoundaries(int32_t index) const;
    // The first embedded image of that instance name (exact bytes), or null.
    Character* findImage(const SwfString& name) const;
    void addImage(Character* image);

    // refreshGlyphCache, counting the passes.
    void cacheGlyphs();
    int32_t glyphCachePasses() const { return glyphCachePasses_; }
    // The field's cached glyph quads, used when the context's glyph-mesh
    // switch is on.
    GlyphMeshSet meshSet;
    int32_t meshSetDraws() const { return meshSetDraws_; }

    // The laid-out glyph runs, drawn as they are.
    SwfArray<TextRecord> placedRecords;
    Rgba color;
    Rgba backgroundColor{255, 255, 255, 255};
    float textHeight = 12;
    float leftMargin = 0;
    float rightMargin = 0;
    float indent = 0;
    float leading = 0;
    float letterSpacing = 0;
    int32_t alignment = kAlignLeft;
    int32_t maxChars = 0;
    uint8_t wordWrap = 0;
    uint8_t multiline = 0;
    uint8_t password = 0;
    uint8_t readOnly = 1;
    uint8_t focused = 0;
    float caretX = 0;
    float caretTop = 0;
    Rect textBounds;
    RefPtr<FontDefinition> font;
    SwfString fontName;
    uint8_t bold = 0;
    uint8_t italic = 0;
    int32_t glyphCacheIndex = -1;
    ASValue restrict;

private:
    // The instance-name conventions ("AUTOSIZE_", "USEPOINT_") after the
    // layout of `given`, when two or more records were placed.
    void applyNameConventions(const SwfString& given);
    // Draws the filter passes and the normal pass of the placed records.
    void drawTextPasses(const TextDrawOptions& base);
    void addLinkRects(bool leftToRight);
    void applyAlignment(int32_t align, float extra);
    // Height and ascent of the pending line.
    void lineMetrics(float& ascent, float& descent) const;
    // The mirror width of right-to-left lines.
    float mirrorWidth() const;
    // The text after an edit, with layout and the bound variable.
    void setEditedText(const SwfArray<uint16_t>& chars);
    // Puts the keyboard request back to the field's text.
    void resetKeyboardText();
    // Resolves the bound variable's target from the parent: null when the
    // field is unbound, has no live parent, or the path leads nowhere.
    ASObject* variableTarget(SwfString& member);

    RefPtr<EditTextDefinition> definition_;
    SwfString text_;
    SwfString htmlText_;
    uint8_t isHtml_ = 0;
    SwfArray<TextLine> lines_;
    SwfArray<RefPtr<Character>> images_;
    RefPtr<ASObject> styleSheet_;
    int32_t glyphCachePasses_ = 0;
    int32_t layoutCount_ = 0;
    int32_t meshSetDraws_ = 0;
    // What the kept mesh set was built from besides the laid-out records:
    // the text origin, mirror width and cut box, the pixel snapping and the
    // filters' passes. A change to any of them builds it again, as a change
    // of the text does.
    struct MeshInputs {
        float offsetX = 0;
        float offsetY = 0;
        float fieldWidth = 0;
        bool clipped = false;
        Rect clip;
        bool snap = false;
        SwfArray<FilterRecord> filters;

        // Whether a drawing with these options, snapping and filters would
        // build the same set; and taking them as the set's inputs.
        bool matches(const TextDrawOptions& options, bool snapToPixels,
                     const SwfArray<FilterRecord>& drawnFilters) const;
        void take(const TextDrawOptions& options, bool snapToPixels,
                  const SwfArray<FilterRecord>& drawnFilters);
    };
    MeshInputs meshInputs_;
    // Layout's working lists and pen.
    SwfArray<TextRecord> wordRecords_;
    SwfArray<TextRecord> lineRecords_;
    SwfArray<FloatExclusion> floats_;
    SwfArray<TextLink> links_;
    float penX_ = 0;
    float penY_ = 0;
    uint8_t missingGlyph_ = 0;
    // While the closing finishLine runs, justify reads as left.
    uint8_t closingLine_ = 0;
    // Matrix and colour transform of the last display (mesh set dirt).
    Matrix shownMatrix_;
    ColorTransform shownColor_;
};

}  // namespace swf
