// The element base: the tree and its references, aligned and clipped
// rectangles, the hit test, tab order, texts and attribute round trips; and
// GUI events climbing the tree to the framework's receivers.
#include <gtest/gtest.h>

#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_event.h"
#include "vertix/io/attributes.h"

namespace vertix {
namespace {

using Rect = core::rect<int32_t>;

Ref<CGUIElement> makeElement(CGUIElement* parent, int32_t id, const Rect& r,
                             E_GUI_ELEMENT_TYPE type = EGUIET_ELEMENT) {
    return Ref<CGUIElement>(new CGUIElement(type, nullptr, parent, id, r));
}

// Counts its own destruction.
class CountedElement : public CGUIElement {
public:
    CountedElement(CGUIElement* parent, int* destroyed)
        : CGUIElement(EGUIET_ELEMENT, nullptr, parent, 7, {0, 0, 10, 10}), destroyed_(destroyed) {}
    ~CountedElement() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(GUIElement, ParentListHoldsTheLastingReference) {
    int destroyed = 0;
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
    CGUIElement* raw = new CountedElement(root.get(), &destroyed);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    EXPECT_EQ(raw->getParent(), root.get());

    // Moving to another parent keeps the child alive on the way.
    Ref<CGUIElement> other = makeElement(nullptr, 1, {0, 0, 50, 50});
    other->addChild(raw);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(raw->getParent(), other.get());
    EXPECT_EQ(raw->getReferenceCount(), 1);

    // Removing a child that is not there does nothing; removing it destroys it.
    root->removeChild(raw);
    EXPECT_EQ(destroyed, 0);
    other->removeChild(raw);
    EXPECT_EQ(destroyed, 1);

    // A parent's destruction takes children nobody else holds.
    new CountedElement(other.get(), &destroyed);
    other.reset();
    EXPECT_EQ(destroyed, 2);
}

// A tree holds kMaxTreeLevels levels wherever it grows: a child past the bound
// and a branch moved under an element where its deepest level would pass it
// are refused, and stay where they were.
TEST(GUIElement, TreesNestNoDeeperThanTheirBound) {
    const auto chain = [](CGUIElement* top, int32_t levels) {
        CGUIElement* at = top;
        for (int32_t i = 0; i < levels; ++i) {
            at = makeElement(at, i, {0, 0, 10, 10}).get();
        }
        return at;
    };
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
    CGUIElement* deepest = chain(root.get(), CGUIElement::kMaxTreeLevels - 1);
    int32_t levels = 0;
    for (CGUIElement* e = deepest; e != nullptr; e = e->getParent()) {
        ++levels;
    }
    EXPECT_EQ(levels, CGUIElement::kMaxTreeLevels);
    Ref<CGUIElement> past = makeElement(deepest, 99, {0, 0, 10, 10});
    EXPECT_EQ(past->getParent(), nullptr);
    EXPECT_TRUE(deepest->getChildren().empty());

    // A branch of 10 levels fits under level 62 and not under level 63.
    Ref<CGUIElement> branch = makeElement(nullptr, 1, {0, 0, 10, 10});
    chain(branch.get(), 9);
    CGUIElement* at62 = root.get();
    for (int32_t level = 1; level < 62; ++level) {
        at62 = at62->getChildren().front();
    }
    CGUIElement* at63 = at62->getChildren().front();
    at63->addChild(branch.get());
    EXPECT_EQ(branch->getParent(), nullptr);
    at62->addChild(branch.get());
    EXPECT_EQ(branch->getParent(), at62);
    // Moved on from there, it is refused and keeps its parent.
    at63->addChild(branch.get());
    EXPECT_EQ(branch->getParent(), at62);
}

TEST(GUIElement, ConstructorClipsAgainstTheParentAndCrossedEdgesCollapse) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {10, 10, 110, 60});
    Ref<CGUIElement> inside = makeElement(root.get(), 1, {5, 5, 200, 20});
    EXPECT_EQ(inside->getAbsolutePosition(), Rect(15, 15, 210, 30));
    EXPECT_EQ(inside->getAbsoluteClippingRect(), Rect(15, 15, 110, 30));
    // Wholly right of and below the parent: the near edges come down to the far ones.
    Ref<CGUIElement> outside = makeElement(root.get(), 2, {150, 80, 160, 90});
    EXPECT_EQ(outside->getAbsoluteClippingRect(), Rect(110, 60, 110, 60));
    // Left of and above: the near edges go up to the far ones, not the far
    // edges down to the parent's.
    Ref<CGUIElement> before = makeElement(root.get(), 3, {-50, -40, -20, -30});
    EXPECT_EQ(before->getAbsoluteClippingRect(), Rect(-10, -20, -10, -20));
}

struct AlignmentCase {
    E_GUI_ALIGNMENT alignment;
    int32_t growth;
    int32_t expectedLeft;
};

TEST(GUIElement, EdgesFollowTheParentByTheirAlignment) {
    const AlignmentCase cases[] = {
        {EGUIA_UPPERLEFT, 10, 20}, {EGUIA_LOWERRIGHT, 10, 30}, {EGUIA_CENTER, 10, 25},
        {EGUIA_CENTER, 11, 25},    {EGUIA_CENTER, -11, 15},    {EGUIA_SCALE, 10, 22},
        {EGUIA_SCALE, 13, 22},     {EGUIA_SCALE, 15, 23},
    };
    for (const AlignmentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << " growth " << c.growth);
        Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
        Ref<CGUIElement> child = makeElement(root.get(), 1, {20, 20, 200, 40});
        child->setAlignment(c.alignment, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        root->setRelativePosition({0, 0, 100 + c.growth, 100});
        // "scale": 0.2 of the new width, truncated.
        EXPECT_EQ(child->getRelativePosition().upperLeftCorner.x, c.expectedLeft);
        EXPECT_EQ(child->getRelativePosition().lowerRightCorner.x, 200 + c.growth);
    }
}

TEST(GUIElement, SizeLimitsAndSwappedEdges) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 1000, 1000});
    Ref<CGUIElement> child = makeElement(root.get(), 1, {10, 10, 10, 10});
    child->updateAbsoluteRects();
    // The default minimum of one pixel grows it from its upper-left corner.
    EXPECT_EQ(child->getRelativePosition(), Rect(10, 10, 11, 11));
    child->setMinSize({0, -5});
    EXPECT_EQ(child->getMinSize(), core::dimension2d<int32_t>(1, 1));
    child->setMinSize({30, 20});
    EXPECT_EQ(child->getRelativePosition(), Rect(10, 10, 40, 30));
    child->setMaxSize({50, 0});
    child->setRelativePosition({10, 10, 500, 600});
    EXPECT_EQ(child->getRelativePosition(), Rect(10, 10, 60, 600));
    // An inside-out desired rectangle grows to the minimum from its left and
    // top edges; a limit below zero turns it over, and the edges are swapped.
    child->setMinSize({1, 1});
    child->setMaxSize({0, 0});
    child->setRelativePosition({100, 90, 80, 70});
    EXPECT_EQ(child->getRelativePosition(), Rect(100, 90, 101, 91));
    EXPECT_EQ(child->getDesiredRect(), Rect(100, 90, 80, 70));
    child->setMaxSize({-10, -10});
    child->setRelativePosition({100, 90, 120, 110});
    EXPECT_EQ(child->getRelativePosition(), Rect(90, 80, 100, 90));
}

TEST(GUIElement, NoClipStopsAtTheRootAndIgnoreAllClippingNowhere) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 200, 200});
    root->updateAbsoluteRects();
    Ref<CGUIElement> panel = makeElement(root.get(), 1, {10, 10, 60, 60});
    Ref<CGUIElement> child = makeElement(panel.get(), 2, {0, 0, 300, 100});
    child->setNotClipped(true);
    EXPECT_EQ(child->getAbsoluteClippingRect(), Rect(10, 10, 200, 110));
    child->setIgnoreAllClipping(true);
    child->updateAbsoluteRects();
    EXPECT_EQ(child->getAbsoluteClippingRect(), Rect(10, 10, 310, 110));
}

TEST(GUIElement, HitTestPrefersTheFrontAndTakesAllFourEdges) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
    Ref<CGUIElement> a = makeElement(root.get(), 1, {10, 10, 50, 50});
    Ref<CGUIElement> b = makeElement(root.get(), 2, {30, 30, 70, 70});
    EXPECT_EQ(root->getElementAt({40, 40}), b);
    EXPECT_TRUE(root->bringToFront(a.get()));
    EXPECT_EQ(root->getElementAt({40, 40}), a);
    EXPECT_EQ(root->getChildren().back(), a.get());
    EXPECT_FALSE(a->bringToFront(b.get()));
    EXPECT_EQ(root->getElementAt({70, 70}), b);
    EXPECT_EQ(root->getElementAt({71, 70}), root);
    EXPECT_EQ(root->getElementAt({101, 0}), nullptr);

    Ref<CGUIElement> inner = makeElement(a.get(), 3, {0, 0, 5, 5});
    a->setVisible(false);
    EXPECT_EQ(root->getElementAt({12, 12}), root);
    EXPECT_EQ(root->getElementAt({40, 40}), b);
    EXPECT_TRUE(root->isAncestorOf(inner.get()));
    EXPECT_TRUE(inner->isAncestorOf(inner.get()));
    EXPECT_FALSE(inner->isAncestorOf(root.get()));
    EXPECT_FALSE(root->isAncestorOf(nullptr));
}

TEST(GUIElement, FindByIdIsDepthFirstAndTypeNames) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
    Ref<CGUIElement> a = makeElement(root.get(), 1, {});
    Ref<CGUIElement> deep = makeElement(a.get(), 5, {}, EGUIET_WINDOW);
    Ref<CGUIElement> shallow = makeElement(root.get(), 5, {}, EGUIET_BUTTON);
    EXPECT_EQ(root->findChildById(5, true), deep);
    EXPECT_EQ(root->findChildById(5, false), shallow);
    EXPECT_EQ(root->findChildById(9, true), nullptr);
    EXPECT_STREQ(deep->getTypeName(), "window");
    EXPECT_STREQ(shallow->getTypeName(), "button");
    EXPECT_STREQ(makeElement(nullptr, 0, {}, EGUIET_STATIC_TEXT)->getTypeName(), "staticText");
    for (int32_t type : {22, 23, 255, -1}) {
        EXPECT_STREQ(
            makeElement(nullptr, 0, {}, static_cast<E_GUI_ELEMENT_TYPE>(type))->getTypeName(),
            "unknown");
    }
}

TEST(GUIElement, NarrowTextWidensEachByteAsSigned) {
    Ref<CGUIElement> e = makeElement(nullptr, 0, {});
    e->setText(std::string("A\xe9"));
    ASSERT_EQ(std::wstring(e->getText()).size(), 2u);
    EXPECT_EQ(e->getText()[0], L'A');
    EXPECT_EQ(e->getText()[1], static_cast<wchar_t>(-23));
    e->setText(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(e->getText(), L"");
}

TEST(GUIElement, TabOrderAndNavigation) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 100, 100});
    Ref<CGUIElement> group = makeElement(root.get(), 1, {});
    group->setTabGroup(true);
    std::vector<Ref<CGUIElement>> stops;
    for (int i = 0; i < 3; ++i) {
        stops.push_back(makeElement(group.get(), 10 + i, {}));
        stops.back()->setTabStop(true);
        stops.back()->setTabOrder(-1);
    }
    // The first counts itself with order 0.
    EXPECT_EQ(stops[0]->getTabOrder(), 1);
    EXPECT_EQ(stops[1]->getTabOrder(), 2);
    EXPECT_EQ(stops[2]->getTabOrder(), 3);
    // A stop without any group scope keeps 0.
    Ref<CGUIElement> loose = makeElement(root.get(), 20, {});
    loose->setTabStop(true);
    loose->setTabOrder(-1);
    EXPECT_EQ(loose->getTabOrder(), 0);
    EXPECT_EQ(stops[1]->getTabGroup(), group.get());

    CGUIElement* first = nullptr;
    CGUIElement* closest = nullptr;
    EXPECT_TRUE(group->findNextTabElement(1, false, false, first, closest, false));
    EXPECT_EQ(closest, stops[1].get());
    // Past the end: no exact match, first wraps to the lowest order.
    first = closest = nullptr;
    EXPECT_FALSE(group->findNextTabElement(3, false, false, first, closest, false));
    EXPECT_EQ(first, stops[0].get());
    EXPECT_EQ(closest, nullptr);
    // Reverse from -1 wants 2^30 and leaves the highest order in first.
    first = closest = nullptr;
    EXPECT_FALSE(group->findNextTabElement(-1, true, false, first, closest, false));
    EXPECT_EQ(first, stops[2].get());
    // Invisible stops are skipped, the group itself only when groups are wanted.
    stops[1]->setVisible(false);
    first = closest = nullptr;
    EXPECT_FALSE(group->findNextTabElement(1, false, false, first, closest, false));
    EXPECT_EQ(closest, stops[2].get());
    first = closest = nullptr;
    EXPECT_FALSE(root->findNextTabElement(0, false, false, first, closest, false));
    EXPECT_EQ(first, loose.get());
}

TEST(GUIElement, AttributesRoundTripAndMissingNamesReset) {
    Ref<CGUIElement> root = makeElement(nullptr, 0, {0, 0, 200, 100});
    Ref<CGUIElement> e = makeElement(root.get(), 42, {10, 20, 110, 70});
    e->setName("panel");
    e->setText(L"Caption \u00e9");
    e->setAlignment(EGUIA_SCALE, EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_UPPERLEFT);
    e->setMaxSize({300, 0});
    e->setTabStop(true);
    e->setTabOrder(4);
    e->setEnabled(false);

    Ref<io::IAttributes> attributes = io::createAttributes();
    e->serializeAttributes(attributes.get(), nullptr);
    const char* const order[] = {"Id",        "Name",       "Caption",  "Rect",
                                 "MinSize",   "MaxSize",    "NoClip",   "IgnoreAllClipping",
                                 "LeftAlign", "RightAlign", "TopAlign", "BottomAlign",
                                 "Visible",   "Enabled",    "TabStop",  "TabGroup",
                                 "TabOrder"};
    ASSERT_EQ(attributes->getAttributeCount(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_STREQ(attributes->getAttributeName(static_cast<int32_t>(i)), order[i]);
    }
    EXPECT_STREQ(attributes->getEnum("LeftAlign"), "scale");

    Ref<CGUIElement> copy = makeElement(root.get(), 0, {});
    copy->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(copy->getId(), 42);
    EXPECT_STREQ(copy->getName(), "panel");
    EXPECT_STREQ(copy->getText(), L"Caption \u00e9");
    EXPECT_EQ(copy->getRelativePosition(), Rect(10, 20, 110, 70));
    EXPECT_EQ(copy->getAlignLeft(), EGUIA_SCALE);
    EXPECT_EQ(copy->getAlignTop(), EGUIA_CENTER);
    EXPECT_EQ(copy->getMaxSize(), core::dimension2d<int32_t>(300, 0));
    EXPECT_TRUE(copy->isTabStop());
    EXPECT_EQ(copy->getTabOrder(), 4);
    EXPECT_FALSE(copy->isEnabled());
    // "Rect" comes last, after the alignments, so the scale ratio follows it.
    root->setRelativePosition({0, 0, 400, 100});
    EXPECT_EQ(copy->getRelativePosition().upperLeftCorner.x, 20);

    // An empty container resets everything to its empty values; "MinSize"
    // below 1 is raised.
    Ref<io::IAttributes> empty = io::createAttributes();
    copy->deserializeAttributes(empty.get(), nullptr);
    EXPECT_EQ(copy->getId(), 0);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_EQ(copy->getMinSize(), core::dimension2d<int32_t>(1, 1));
    EXPECT_EQ(copy->getAlignLeft(), EGUIA_UPPERLEFT);
}

// Records the GUI events that reach the framework's receivers.
class GUIEventCounter : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            kinds.push_back(static_cast<GUIEvent&>(event).kind);
        }
        return false;
    }
    std::vector<int32_t> kinds;
};

// A root that, as the environment does, hands what reaches it to the manager.
class ForwardingRoot : public CGUIElement {
public:
    explicit ForwardingRoot(kqf::EventManager& events)
        : CGUIElement(EGUIET_ELEMENT, nullptr, nullptr, 0, {0, 0, 10, 10}), events_(events) {}
    bool OnEvent(kqf::CoreEvent& event) override { return events_.SendEvent(event); }

private:
    kqf::EventManager& events_;
};

// Consumes button clicks from anything below it.
class ClickEater : public CGUIElement {
public:
    explicit ClickEater(CGUIElement* parent)
        : CGUIElement(EGUIET_ELEMENT, nullptr, parent, 0, {0, 0, 10, 10}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event) && static_cast<GUIEvent&>(event).kind == EGEK_BUTTON_CLICKED) {
            return true;
        }
        return CGUIElement::OnEvent(event);
    }
};

TEST(GUIEvent, RegisteredOnceAndUnconsumedEventsReachReceiversOnce) {
    kqf::EventManager events;
    const GUIEvent a(&events);
    const GUIEvent b(&events);
    EXPECT_GE(a.type, kqf::kFirstUserEventType);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.kind, EGEK_NONE);
    EXPECT_EQ(a.caller, nullptr);
    EXPECT_EQ(events.GetTypeSize(a.type), sizeof(GUIEvent));

    GUIEventCounter counter;
    events.AddEventReceiver(&counter, 100);
    Ref<CGUIElement> root(new ForwardingRoot(events));
    Ref<CGUIElement> middle(new ClickEater(root.get()));
    Ref<CGUIElement> sender = makeElement(middle.get(), 1, {});
    EXPECT_FALSE(sendGUIEvent(sender.get(), EGEK_CHECK_BOX_CHANGED));
    EXPECT_TRUE(sendGUIEvent(sender.get(), EGEK_BUTTON_CLICKED));
    // Without a parent nothing is sent.
    EXPECT_FALSE(sendGUIEvent(root.get(), EGEK_CLOSED));
    EXPECT_EQ(counter.kinds, std::vector<int32_t>{EGEK_CHECK_BOX_CHANGED});
    events.RemoveEventReceiver(&counter);

    // A second manager (a new host) learns the same id.
    kqf::EventManager later;
    EXPECT_EQ(GUIEvent(&later).type, a.type);
    EXPECT_EQ(later.GetTypeSize(a.type), sizeof(GUIEvent));
}

}  // namespace
}  // namespace vertix
