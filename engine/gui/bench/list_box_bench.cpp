// One frame of a list box of 100,000 items, 300 pixels high and scrolled to
// the middle with a visible item selected: the widget's own draw, which
// walks every item and tests each row against the box, beside the loop a
// user would write instead, which computes the visible rows from the scroll
// position and visits only those. Both draw through a skin and a font that
// record every 2D call (panes, rectangles, texts with their rectangles,
// colours and clips); before timing the two records must be equal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;
using Rect = core::rect<int32_t>;

constexpr int kItems = 100000;

// One recorded 2D call. The defaulted comparison covers every field, so two frames are equal only
// if kinds, rectangles, clips, colours and texts agree in the same order.
struct SCall {
    int kind;  // 0 pane, 1 rectangle, 2 text
    Rect r;
    Rect clip;
    uint32_t colour;
    std::wstring text;
    bool operator==(const SCall&) const = default;
};

// The font and the skin append here without a null check, so whoever draws must first point it at
// a vector that lives through the drawing.
std::vector<SCall>* gRecord = nullptr;

class CRecordingFont : public IGUIFont {
public:
    void draw(const wchar_t* text, const Rect& rect, video::SColor colour, bool, bool,
              const Rect* clip) override {
        // A missing clip is stored as an empty rectangle, and the two flags are not recorded, so
        // the comparison cannot see a difference in either.
        gRecord->push_back({2, rect, clip ? *clip : Rect(), colour.color, text});
    }
    core::dimension2d<int32_t> getDimension(const wchar_t* text) const override {
        // A fixed measure of 6 pixels per character and 10 in height: "Item 50005" has 10
        // characters and measures 60 x 10.
        return {static_cast<int32_t>(std::wcslen(text)) * 6, 10};
    }
    int32_t getCharacterIndexAt(const wchar_t*, int32_t) const override { return -1; }
    uint32_t getType() const override { return 0; }
    void setKerningWidth(int32_t) override {}
    void setKerningHeight(int32_t) override {}
    int32_t getKerningWidth(const wchar_t*, const wchar_t*) const override { return 0; }
    int32_t getKerningHeight() const override { return 0; }
};

class CRecordingSkin : public CGUISkin {
public:
    explicit CRecordingSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    void drawSunkenPane(CGUIElement*, video::SColor colour, bool, bool, const Rect& r,
                        const Rect* clip) override {
        gRecord->push_back({0, r, clip ? *clip : Rect(), colour.color, {}});
    }
    void draw2DRectangle(CGUIElement*, video::SColor colour, const Rect& r,
                         const Rect* clip) override {
        gRecord->push_back({1, r, clip ? *clip : Rect(), colour.color, {}});
    }
};

// Members are initialised in the order they are declared, so the driver must stay ahead of the
// environment and the skin, which take its pointer.
struct SListFixture {
    Ref<video::IVideoDriver> driver{new video::CNullDriver(nullptr, 400, 400)};
    Ref<CGUIEnvironment> env{new CGUIEnvironment(nullptr, driver.get(), nullptr)};
    Ref<CRecordingSkin> skin{new CRecordingSkin(driver.get())};
    Ref<CRecordingFont> font{new CRecordingFont};
    Ref<CGUIListBox> list;

    SListFixture() {
        skin->setFont(font.get(), EGDF_DEFAULT);
        env->setSkin(skin.get());
        list = env->addListBox({20, 20, 220, 320}, nullptr, 1, true);
        for (int i = 0; i < kItems; ++i) {
            list->addItem((L"Item " + std::to_wstring(i)).c_str());
        }
        // Item 50,003 gets a colour of its own and item 50,005 is selected. Both lie in the
        // visible part, so the compared frames include an own colour and a highlight as well as
        // plain rows.
        list->setItemColor(kItems / 2 + 3, ELIC_TEXT, video::SColor(0xFF80FF80));
        list->setAutoScroll(false);
        list->setSelected(kItems / 2 + 5);
        // Set after the selection, so this position is the one that counts. The extra 7 pixels
        // keep the rows from lining up with the top of the box, unless a row is itself 7 high.
        list->getScrollBar()->setPos(list->getItemHeight() * (kItems / 2) + 7);
    }

    video::SColor colourOf(uint32_t i, E_LIST_ITEM_COLOR kind) const {
        return list->hasItemColor(i, kind) ? list->getItemColor(i, kind)
                                           : list->getDefaultItemColor(kind);
    }

    // The same frame, visiting only the rows that reach into the box.
    void drawVisibleRange() {
        const Rect& a = list->getAbsolutePosition();
        const Rect& clipRect = list->getAbsoluteClippingRect();
        const int32_t h = list->getItemHeight();
        const int32_t pos = list->getScrollBar()->getPos();
        const bool bar = list->getScrollBar()->isVisible();
        const int32_t barSize = skin->getSize(EGDS_SCROLLBAR_SIZE);
        // One pixel is left free at the left, top and bottom, and the scroll bar's width at the
        // right if it shows. The result is then cut to the list's clipping rectangle.
        Rect clip(a.upperLeftCorner.x + 1, a.upperLeftCorner.y + 1,
                  bar ? a.lowerRightCorner.x - barSize : a.lowerRightCorner.x,
                  a.lowerRightCorner.y - 1);
        clip.upperLeftCorner.x = std::max(clip.upperLeftCorner.x, clipRect.upperLeftCorner.x);
        clip.upperLeftCorner.y = std::max(clip.upperLeftCorner.y, clipRect.upperLeftCorner.y);
        clip.lowerRightCorner.x = std::min(clip.lowerRightCorner.x, clipRect.lowerRightCorner.x);
        clip.lowerRightCorner.y = std::min(clip.lowerRightCorner.y, clipRect.lowerRightCorner.y);
        // If the two rectangles do not meet, the right or bottom edge would lie before the left or
        // top one. This turns such a clip into one of zero size.
        clip.lowerRightCorner.x = std::max(clip.lowerRightCorner.x, clip.upperLeftCorner.x);
        clip.lowerRightCorner.y = std::max(clip.lowerRightCorner.y, clip.upperLeftCorner.y);
        skin->drawSunkenPane(list.get(), skin->getColor(EGDC_3D_HIGH_LIGHT), true, true, a, &clip);
        // Row i reaches the box when i h + h >= pos and i h <= height + pos.
        const int64_t count = list->getItemCount();
        // Rounds (pos - h) / h up, written so that it stays in whole numbers. With h = 10 and pos
        // = 25 it gives 24 / 10 = 2: row 1 ends at 20, above the box, and row 2 ends at 30.
        int64_t first = pos - h <= 0 ? 0 : (int64_t(pos) - h + h - 1) / h;
        // With a height of 300 the same numbers give 325 / 10 = 32, as row 33 would start at 330.
        // An empty list makes the limit -1, and the loop does not run.
        int64_t last = (int64_t(a.getHeight()) + pos) / h;
        last = std::min(last, count - 1);
        const int32_t selected = list->getSelected();
        for (int64_t i = first; i <= last; ++i) {
            // For a box whose top is at 20, row 2 of that example starts at 20 - 25 + 20 = 15, so
            // its first 5 pixels are clipped away.
            const int32_t y1 = int32_t(a.upperLeftCorner.y - pos + i * h);
            const Rect frame(a.upperLeftCorner.x + 1, y1,
                             bar ? a.lowerRightCorner.x - barSize : a.lowerRightCorner.x, y1 + h);
            const uint32_t index = uint32_t(i);
            const bool chosen = i == selected;
            if (chosen) {
                skin->draw2DRectangle(list.get(), skin->getColor(EGDC_HIGH_LIGHT), frame, &clip);
            }
            Rect text = frame;
            // Room for the icon, with 3 pixels on either side, is added whether or not an icon is
            // drawn.
            text.upperLeftCorner.x += 3 + list->getIconWidth() + 3;
            font->draw(list->getItemText(index), text,
                       colourOf(index, chosen ? ELIC_TEXT_HIGHLIGHT : ELIC_TEXT), false, true,
                       &clip);
        }
        list->getScrollBar()->draw();
    }
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops.
// Whichever runs first, even alone, also triggers the comparison of the two frames.
SListFixture& fixture() {
    static SListFixture* f = [] {
        auto* made = new SListFixture;
        std::vector<SCall> ours;
        std::vector<SCall> peer;
        gRecord = &ours;
        made->list->draw();
        gRecord = &peer;
        made->drawVisibleRange();
        // Two empty records would be equal as well, so a minimum of 20 calls makes sure that a
        // real frame was compared.
        if (ours != peer || ours.size() < 20) {
            std::fprintf(stderr, "list_box_bench: the two frames differ (%zu and %zu calls)\n",
                         ours.size(), peer.size());
            std::abort();
        }
        return made;
    }();
    return *f;
}

void BM_ListBoxDraw(benchmark::State& state) {
    SListFixture& f = fixture();
    std::vector<SCall> record;
    gRecord = &record;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so frames after the first do not pay for its
        // growth. Both benchmarks carry the same recording cost.
        record.clear();
        f.list->draw();
        benchmark::DoNotOptimize(record.data());
    }
    state.counters["calls"] = double(record.size());
}

void BM_VisibleRangeDraw(benchmark::State& state) {
    SListFixture& f = fixture();
    std::vector<SCall> record;
    gRecord = &record;
    for (auto _ : state) {
        record.clear();
        f.drawVisibleRange();
        benchmark::DoNotOptimize(record.data());
    }
    // Taken from the last frame. It should match the count of the other benchmark, since both draw
    // the same list.
    state.counters["calls"] = double(record.size());
}

}  // namespace

BENCHMARK(BM_ListBoxDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleRangeDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
