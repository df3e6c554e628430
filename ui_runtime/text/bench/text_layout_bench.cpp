// Laying out 1,000 Latin and 1,000 Arabic strings in a 300-pixel field of
// 20-pixel text, beside Pango on the same font files (DejaVu Sans through
// fontconfig, Amiri for Arabic) at the same width. Before timing, each
// string's line breaks are compared: Latin by the character each line
// starts at, Arabic (whose shaped glyphs need not be one per character) by
// the number of lines. Two layouts with their own hinting and kerning may
// break a line that is nearly full either way, so agreement is required on
// the strings where the break is plain: every line of Pango's layout ends
// at least kMargin pixels short of the width, and the next line's first word
// would overrun it by at least kMargin. The benchmark is skipped unless
// both agree on every such string and there are enough of them; the share
// that agrees over all strings is reported as a counter.
#include <benchmark/benchmark.h>

#include <pango/pangoft2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kqtools/test_host.h"
#include "ui/display/generic_character.h"
#include "ui/script/language.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

namespace {

constexpr int kStrings = 1000;
constexpr int kFieldWidth = 300;
constexpr int kSize = 20;
// What a line may fill: the field less its 4-pixel gutter.
constexpr int kLineWidth = kFieldWidth - 4;
// How far from the width a line must end for its break to be plain. The two
// measure glyph advances with their own hinting and rounding, and over a line
// of some thirty glyphs the sums part by several pixels: the Latin breaks
// that differ all lie within 10 pixels of the width.
constexpr int kMargin = 10;
// Fewer plain strings than this would leave the check too little to hold.
constexpr int kFewestPlain = kStrings / 5;

std::vector<std::string> sentences(bool arabic) {
    static const char* const kLatin[] = {"the",     "quick", "brown", "fox",        "jumps",
                                         "over",    "lazy",  "dog",   "mission",    "city",
                                         "harbour", "crate", "a",     "helicopter", "train",
                                         "VELD2",   "2048",  "under", "bridge",     "night"};
    static const char* const kArabic[] = {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                          "\xD9\x85\xD8\xAF\xD9\x8A\xD9\x86\xD8\xA9",
                                          "\xD8\xA8\xD8\xAD\xD8\xB1",
                                          "\xD9\x84\xD9\x8A\xD9\x84",
                                          "\xD9\x82\xD8\xB7\xD8\xA7\xD8\xB1",
                                          "\xD8\xAC\xD8\xB3\xD8\xB1",
                                          "\xD9\x85\xD9\x87\xD9\x85\xD8\xA9",
                                          "\xD8\xB5\xD9\x86\xD8\xAF\xD9\x88\xD9\x82",
                                          "\xD9\x81\xD9\x8A",
                                          "\xD9\x85\xD9\x86"};
    std::vector<std::string> out;
    uint32_t seed = arabic ? 7u : 3u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < kStrings; ++i) {
        std::string s;
        const int words = 4 + static_cast<int>(next() % 24);
        for (int w = 0; w < words; ++w) {
            if (w > 0) {
                s += ' ';
            }
            s += arabic ? kArabic[next() % 10] : kLatin[next() % 20];
        }
        out.push_back(s);
    }
    return out;
}

// The runtime with a field to lay strings out in.
struct OurLayout {
    explicit OurLayout(bool arabic) {
        swf::setHostInterface(&host);
        const swf::GlyphProvider::PageSize page{1024, 1024};
        swf::initGlyphProvider(&page, 1, 1.0f);
        swf::setUiLanguage(arabic ? swf::UiLanguage::kArabic : swf::UiLanguage::kEnglish);
        context = new swf::PlayerContext(nullptr);
        swf::RefPtr<swf::EditTextDefinition> d(
            new swf::EditTextDefinition(context.get(), kFieldWidth, 400));
        d->font->name = arabic ? "Arabic" : "DejaVu Sans";
        d->fontHeight = kSize;
        d->multiline = 1;
        field = static_cast<swf::EditTextCharacter*>(d->createInstance(nullptr, 1));
    }
    ~OurLayout() {
        field->releaseReferences();
        field = nullptr;
        context->releaseScriptObjects();
        context.reset();
        swf::shutdownGlyphProvider();
        swf::setUiLanguage(swf::UiLanguage::kEnglish);
        swf::setHostInterface(nullptr);
    }
    // The character each line starts at (Latin: one glyph a character).
    std::vector<int> lineStarts(const std::string& text) {
        field->setText(text.c_str(), false);
        std::vector<int> starts;
        for (const swf::TextLine& line : field->lines()) {
            if (line.count > 0) {
                starts.push_back(line.first);
            }
        }
        return starts;
    }

    kqtools::TestHost host;
    swf::RefPtr<swf::PlayerContext> context;
    swf::RefPtr<swf::EditTextCharacter> field;
};

struct PangoLayoutRun {
    explicit PangoLayoutRun(bool arabic) {
        map = pango_ft2_font_map_new();
        pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72, 72);
        context = pango_font_map_create_context(map);
        layout = pango_layout_new(context);
        PangoFontDescription* font =
            pango_font_description_from_string(arabic ? "Amiri" : "DejaVu Sans");
        pango_font_description_set_absolute_size(font, kSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, kLineWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // The same font without a width, to measure single words.
        word = pango_layout_copy(layout);
        pango_layout_set_width(word, -1);
    }
    ~PangoLayoutRun() {
        g_object_unref(word);
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(map);
    }
    std::vector<int> lineStarts(const std::string& text) {
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        std::vector<int> starts;
        for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
            const auto* line = static_cast<PangoLayoutLine*>(l->data);
            starts.push_back(static_cast<int>(
                g_utf8_pointer_to_offset(text.c_str(), text.c_str() + line->start_index)));
        }
        return starts;
    }

    // Whether every break of `text` is plain (see the head of this file).
    bool breaksArePlain(const std::string& text) {
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
            auto* line = static_cast<PangoLayoutLine*>(l->data);
            PangoRectangle extent{};
            pango_layout_line_get_pixel_extents(line, nullptr, &extent);
            if (extent.width > kLineWidth - kMargin) {
                return false;
            }
            if (l->next == nullptr) {
                break;
            }
            const auto* next = static_cast<PangoLayoutLine*>(l->next->data);
            const char* first = text.c_str() + next->start_index;
            size_t length = 0;
            while (length < static_cast<size_t>(next->length) && first[length] != ' ') {
                ++length;
            }
            pango_layout_set_text(word, first, static_cast<int>(length));
            int wordWidth = 0;
            pango_layout_get_pixel_size(word, &wordWidth, nullptr);
            if (extent.width + wordWidth < kLineWidth + kMargin) {
                return false;
            }
        }
        return true;
    }

    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    PangoLayout* word = nullptr;
};

struct SAgreement {
    double share = 0;  // of all strings
    int plain = 0;     // strings whose breaks are plain
    int plainDiffering = 0;
};

SAgreement agreement(bool arabic) {
    const std::vector<std::string> all = sentences(arabic);
    SAgreement result;
    int same = 0;
    std::vector<std::vector<int>> ours;
    {
        OurLayout layout(arabic);
        for (const std::string& s : all) {
            ours.push_back(layout.lineStarts(s));
        }
    }
    PangoLayoutRun pango(arabic);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::vector<int> theirs = pango.lineStarts(all[i]);
        const bool agree = arabic ? ours[i].size() == theirs.size() : ours[i] == theirs;
        same += agree ? 1 : 0;
        if (pango.breaksArePlain(all[i])) {
            ++result.plain;
            result.plainDiffering += agree ? 0 : 1;
        }
    }
    result.share = static_cast<double>(same) / static_cast<double>(all.size());
    return result;
}

// False (and the benchmark skipped) unless both layouts agree where they must.
bool layoutsAgree(benchmark::State& state, bool arabic) {
    const SAgreement agree = agreement(arabic);
    state.counters["agreeing_breaks"] = agree.share;
    state.counters["plain_strings"] = agree.plain;
    if (agree.plainDiffering != 0) {
        char message[96];
        std::snprintf(message, sizeof(message), "%d of %d strings with plain breaks break apart",
                      agree.plainDiffering, agree.plain);
        state.SkipWithError(message);
        return false;
    }
    if (agree.plain < kFewestPlain) {
        state.SkipWithError("too few strings with plain breaks to compare");
        return false;
    }
    return true;
}

void BM_FieldLayout(benchmark::State& state) {
    const bool arabic = state.range(0) != 0;
    if (!layoutsAgree(state, arabic)) {
        return;
    }
    const std::vector<std::string> all = sentences(arabic);
    OurLayout layout(arabic);
    for (auto _ : state) {
        for (const std::string& s : all) {
            layout.field->setText(s.c_str(), false);
            benchmark::DoNotOptimize(layout.field->placedRecords.size());
        }
        // The next round lays the first string out again.
        layout.field->setText("", false);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_FieldLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PangoLayout(benchmark::State& state) {
    const bool arabic = state.range(0) != 0;
    if (!layoutsAgree(state, arabic)) {
        return;
    }
    const std::vector<std::string> all = sentences(arabic);
    PangoLayoutRun pango(arabic);
    for (auto _ : state) {
        for (const std::string& s : all) {
            pango_layout_set_text(pango.layout, s.c_str(), static_cast<int>(s.size()));
            benchmark::DoNotOptimize(pango_layout_get_line_count(pango.layout));
        }
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(BM_PangoLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
