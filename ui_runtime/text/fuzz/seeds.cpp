// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

void uiTextTagSeeds() {
    compiledMovieSeed("fonts-and-text", R"(<movie version="8">
<font id="1" form="2" file="/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" chars="VELD2" bold="1"/>
<font id="2" form="3" file="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" chars="ab"/>
<font id="3" form="2" file="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" chars="xy" code_table="short"/>
<font id="4" form="1" file="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" chars="Q"/>
<text id="5" form="1" bounds="0 0 100 20"><run font="1" height="20" y="16">VELD2</run></text>
<text id="6" form="2" bounds="0 0 100 20"><run font="2" height="12" color="FF000080">ab</run></text>
</movie>)",
                      ".");
}

void uiEditTextSeeds() {
    compiledMovieSeed("fields", R"(<movie version="8">
<font id="1" form="2" file="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" chars="Hi"/>
<edit_text id="2" bounds="0 0 100 20" font="1" height="20" color="FF000080" max_length="3"
 align="3" left_margin="2" right_margin="3" indent="-1" leading="2" variable="_root.score"
 word_wrap="1" multiline="1" border="1" html="1">&lt;p&gt;Hi&lt;/p&gt;</edit_text>
<edit_text id="3" bounds="0 0 50 10" input="1" password="1" damage="long_text"/>
<edit_text id="4" bounds="0 0 10 10" font="9" variable="/a:b" text="x&lt;/y"/>
</movie>)",
                      ".");
}

// HTML texts as the text-field tests write them: every tag, the entities,
// sizes and colours, classes, directions, images, links, unclosed tags and
// a tag longer than the parser's 511 bytes.
void uiHtmlTextSeeds() {
    const char* const texts[] = {
        "&nbsp;&amp;&gt;&lt; & &copy;",
        "<p align='center'>a</p><p align=\"justify\">b c d</p>",
        "<font face='Arabic' size='150%' color='#FF0000'>x</font><font size='+4'>y</font>",
        "<font size='-4' color='255'>z</font><b><i><u>biu</u></i></b>",
        "<span dir='RTL'>abc 123 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85</span>",
        "<span class='hot' dir='rtl'>x</span>",
        "<img src='tile.png' width='10' height='10' align='left'>ab cd ef gh",
        "<img id='i' src='../x.png' style='float: right; padding-left: 4'>text",
        "<a href='event:word'>click</a> <a href='http://x/'>go</a>",
        "</b></b>a\r\nb\rc\nd<br>e",
        "ab<i",
        "<p>a</p><p>b</p>\x11\xC2\xA0",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("html-" + std::to_string(index++), std::string(text));
    }
    seed("html-long-tag", "a<font face='" + std::string(600, 'W') + "'>b");
}

// Restrict strings as UTF-16 little-endian units.
void uiRestrictSeeds() {
    const char* const texts[] = {"0-9", "^0-9", "\\-", "a-z^q", "-", "9-", "A-Z\\^^a-c"};
    int index = 0;
    for (const char* text : texts) {
        std::string units;
        for (const char* p = text; *p != '\0'; ++p) {
            units.push_back(*p);
            units.push_back('\0');
        }
        seed("restrict-" + std::to_string(index++), units);
    }
}

}  // namespace

std::span<const Target> uiRuntimeTextSeeds() {
    static const Target targets[] = {
        {"fuzz_ui_text_tags", uiTextTagSeeds},
        {"fuzz_ui_edit_text", uiEditTextSeeds},
        {"fuzz_ui_html_text", uiHtmlTextSeeds},
        {"fuzz_ui_restrict", uiRestrictSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
