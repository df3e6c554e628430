// The place, remove and background records as the loader makes them from
// every PlaceObject form, what they do forwards and backwards on a clip,
// their clip events, and the sprite definitions whose frames hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "swf_source.h"
#include "ui/display/place_object.h"
#include "ui/script/timeline.h"
#include "ui_fixture.h"

namespace swf {
namespace {

// Compiles small movies from XML source, reads them through the runtime's loaders and checks the
// records that land in each frame, then applies some of them to clips. A test that needs a movie
// calls load(), which fills the shared bytes, source and definition, and then picks records by
// frame and index with place() or frameTags(). What the loaders and records report is read back
// from the lines kept by ui.host, through logged() and loggedPart(). The pointers handed out are
// borrowed from the current definition, so they must not be used after another load() or past the
// end of the test.
struct ControlRecords : ::testing::Test {
    // The definition of a movie compiled from source, read through the
    // runtime's loaders.
    TimelineDefinition* load(const std::string& xml) {
        // The checks in this function are EXPECTs because a gtest ASSERT returns without a value
        // and compiles only in a void function. A failed compile therefore still runs on to the
        // load below.
        std::string error;
        bytes.clear();
        EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", bytes, error)) << error;
        source = std::make_unique<MovieSource>();
        EXPECT_TRUE(source->openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        // Assigning here gives up the fixture's reference to the definition of an earlier load(),
        // so a test that loads in a loop must fetch its records again each time.
        definition = new TimelineDefinition(ui.context);
        definition->load(*source);
        return definition.get();
    }
    static PlaceObjectTag* place(SpriteDefinition* d, int32_t frame, int32_t index) {
        // frameTags() may answer null, so null is tested before the size, the size before the
        // element, and isPlaceTag() before the unchecked static_cast. A miss is recorded as a
        // failure and returned as null, and callers assert on the pointer before they use it.
        const SwfArray<ExecuteTag*>* list = d->frameTags(frame);
        EXPECT_NE(list, nullptr);
        if (list == nullptr || index >= list->size() || !(*list)[index]->isPlaceTag()) {
            ADD_FAILURE() << "no place record " << index << " in frame " << frame;
            return nullptr;
        }
        return static_cast<PlaceObjectTag*>((*list)[index]);
    }
    // Compares whole lines, so the expected text needs the leading "1:" and the closing newline
    // exactly as the host stored them.
    bool logged(const std::string& line) const {
        return std::find(ui.host.lines.begin(), ui.host.lines.end(), line) != ui.host.lines.end();
    }
    // Finds a piece of text inside a line, for messages whose full wording or numbers a test does
    // not fix.
    bool loggedPart(const std::string& part) const {
        return std::any_of(ui.host.lines.begin(), ui.host.lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    // Members are destroyed in reverse order: the definition's reference goes first, then the
    // source, the bytes it was opened on, and last the fixture that supplies the context.
    // Reordering these fields changes that.
    UiFixture ui;
    kqtools::Bytes bytes;
    std::unique_ptr<MovieSource> source;
    RefPtr<TimelineDefinition> definition;
};

// All eight records sit in one frame, so their order matters: each later record is linked to the
// earlier ones at its depth. The indexes below follow the order of the place elements in the
// source.
TEST_F(ControlRecords, EachPlaceFormKeepsWhatItsFlagsName) {
    SpriteDefinition* d = load(R"(<movie>
  <sprite id="1"><frame/></sprite>
  <frame>
    <place depth="1" id="1" name="a"><matrix translate="5 6"/><cxform mul="128 256 256 256"/></place>
    <place depth="1" move="1"/>
    <place depth="2" id="1"><matrix/><cxform/></place>
    <place form="3" depth="4097" id="1" class="pkg.Clip" cache="1" blend="3" ratio="32768"
           clip_depth="9"><matrix translate="7 7"/><filters>01 01 00 00 01 00 00 00 01 00 01</filters></place>
    <place form="1" depth="3" id="1"/>
    <place form="1" depth="5" id="1"><cxform add="1 2 3"/></place>
    <place depth="4097" move="1"/>
    <place depth="1" move="1" id="1"/>
  </frame>
</movie>)");
    PlaceObjectTag* placed = place(d, 0, 0);
    PlaceObjectTag* moved = place(d, 0, 1);
    PlaceObjectTag* empty = place(d, 0, 2);
    PlaceObjectTag* third = place(d, 0, 3);
    PlaceObjectTag* first = place(d, 0, 4);
    PlaceObjectTag* firstTinted = place(d, 0, 5);
    PlaceObjectTag* movedDeep = place(d, 0, 6);
    PlaceObjectTag* replaced = place(d, 0, 7);
    ASSERT_TRUE(placed && moved && empty && third && first && firstTinted && movedDeep && replaced);

    EXPECT_EQ(placed->kind(), PlaceObjectTag::kPlace);
    EXPECT_EQ(placed->matrixOrNull(), &placed->matrix);
    EXPECT_FLOAT_EQ(placed->matrix.m02, 5);
    // The source gives multipliers in 256ths, so 128 becomes 128 / 256 = 0.5.
    EXPECT_FLOAT_EQ(placed->colorTransform.rMul, 0.5f);
    EXPECT_EQ(placed->name, ui.context->intern("a"));  // interned, not copied
    EXPECT_EQ(placed->previousMatrix, nullptr);
    // The key holds the depth in the high 16 bits and the character id in the low 16. This form is
    // looked up without an id, so the low half is 0xFFFF: depth 1 gives 65536 + 65535 = 131071.
    EXPECT_EQ(placed->getDepthIdOfReplaceOrAddTag(), (1 << 16) | 0xFFFF);

    // Move alone passes no transform: the instance keeps its own.
    EXPECT_EQ(moved->kind(), PlaceObjectTag::kMove);
    EXPECT_EQ(moved->matrixOrNull(), nullptr);
    EXPECT_EQ(moved->colorTransformOrNull(), nullptr);
    // The addresses are compared, not the values: a move points at the matrix and colour transform
    // held inside the earlier record, so that record has to live as long as this one.
    EXPECT_EQ(moved->previousMatrix, &placed->matrix);
    EXPECT_EQ(moved->previousColorTransform, &placed->colorTransform);
    // A bare move neither adds nor replaces a character, so it has no key and a backward search
    // cannot stop at it.
    EXPECT_EQ(moved->getDepthIdOfReplaceOrAddTag(), -1);

    // Empty records are the shared identities, by pointer.
    EXPECT_EQ(empty->matrixOrNull(), &sharedIdentityMatrix());
    EXPECT_EQ(empty->colorTransformOrNull(), &sharedIdentityColorTransform());
    EXPECT_FALSE(empty->has(PlaceObjectTag::kHasMatrix));

    // PlaceObject3: a 12-bit depth, the cache flag without a value byte.
    EXPECT_EQ(third->getDepth(), 1);
    EXPECT_TRUE(third->has(PlaceObjectTag::kCacheAsBitmap));
    EXPECT_STREQ(third->classNameOrEmpty().c_str(), "pkg.Clip");
    EXPECT_EQ(third->effectsOrNull(), &third->effects);
    EXPECT_EQ(third->effects.blendMode, 3u);
    ASSERT_EQ(third->effects.filters.size(), 1);
    EXPECT_EQ(third->effects.filters[0].type, 1);
    // 32768 is about half of the 16-bit range; the tolerance covers the tiny difference between
    // dividing by 65535 and by 65536.
    EXPECT_NEAR(third->ratioValue(), 0.5f, 1e-4f);
    EXPECT_EQ(third->clipDepth, 9);
    EXPECT_EQ(third->previousMatrix, nullptr);  // 4097 is not depth 1 in the tables

    // PlaceObject: found by depth and id, an inline identity colour
    // transform when the tag has none.
    EXPECT_TRUE(first->has(PlaceObjectTag::kFromPlaceObject));
    // A record from the first form is keyed with its real id: depth 3 and id 1 give 196608 + 1 =
    // 196609.
    EXPECT_EQ(first->getDepthIdOfReplaceOrAddTag(), (3 << 16) | 1);
    ASSERT_NE(first->colorTransformOrNull(), nullptr);
    EXPECT_FLOAT_EQ(first->colorTransformOrNull()->rMul, 1);
    EXPECT_FLOAT_EQ(firstTinted->colorTransform.bAdd, 3);

    // Linking uses the full depth from the tag, so the move at 4097 finds the record at 4097
    // although getDepth() reports 1 for it.
    EXPECT_EQ(movedDeep->previousMatrix, &third->matrix);
    EXPECT_EQ(replaced->kind(), PlaceObjectTag::kReplace);
    // A move flag together with an id makes a replace. The bare move at index 1 lies between the
    // two but carries no matrix, so the previous matrix is still the one from index 0.
    EXPECT_EQ(replaced->previousMatrix, &placed->matrix);
}

TEST_F(ControlRecords, ClipActionsMakeOneEventPerFlagBit) {
    // One clip action record and what it should turn into. The events and keys run in parallel and
    // must have equal lengths, since the loop below uses one index for both.
    struct Row {
        int version;
        const char* flags;
        const char* key;
        std::vector<int> events;
        std::vector<int> keys;
    };
    // Events come lowest bit first: 0x20001 has bits 0 and 17, which give events 10 and 8, and
    // only the bit 17 event takes the key 65. Movies up to version 5 store these flags in 16 bits,
    // so the rows with higher bits need version 6.
    const Row rows[] = {
        {6, "0x20001", "65", {10, 8}, {0, 65}},
        {5, "0x0003", nullptr, {10, 12}, {0, 0}},
        {6, "0x40600", nullptr, {9, 1, 19}, {0, 0, 0}},
        {6, "0x100001", nullptr, {10}, {0}},  // bit 20 makes nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // Lines from an earlier row would otherwise satisfy or spoil the check at the end of this
        // one.
        ui.host.lines.clear();
        std::string keyAttr = row.key ? std::string(" key=\"") + row.key + "\"" : "";
        SpriteDefinition* d = load("<movie version=\"" + std::to_string(row.version) +
                                   "\"><sprite id=\"1\"><frame/></sprite><frame>"
                                   "<place depth=\"1\" id=\"1\"><event flags=\"" +
                                   row.flags + "\"" + keyAttr +
                                   ">Push \"x\"\nTrace\nEnd</event></place></frame></movie>");
        PlaceObjectTag* tag = place(d, 0, 0);
        ASSERT_NE(tag, nullptr);
        // Fatal on purpose, as the loop indexes the record's events by the row's count.
        ASSERT_EQ(tag->events.size(), static_cast<int32_t>(row.events.size()));
        for (size_t i = 0; i < row.events.size(); ++i) {
            EXPECT_EQ(tag->events[i].event, row.events[i]);
            EXPECT_EQ(tag->events[i].key, row.keys[i]);
            // One action block for every event of the record.
            EXPECT_TRUE(tag->events[i].actions.sameBytes(tag->events[0].actions));
        }
        // Checked in both directions: the row with bit 20 must log the line, and the other rows
        // must not.
        EXPECT_EQ(loggedPart("unknown event type"), std::string(row.flags) == "0x100001");
    }
}

TEST_F(ControlRecords, HandTypedPlaceBodiesReadToTheirEnd) {
    // PlaceObject2 (character, clip actions) at depth 1, version 6 flags:
    // a key-press record of size 10 (key 'A' and nine bytes of actions),
    // then a record whose size lies (12 for nine bytes), then a third.
    // PlaceObject3 with only HasCharacter and HasCacheAsBitmap: no value
    // byte follows, so a reader that wants one runs past the tag.
    SpriteDefinition* d = load(R"(<movie version="6">
  <sprite id="1"><frame/></sprite>
  <frame>
    <raw code="26">82 0100 0100 0000 01000200
      00000200 0A000000 41 96050000616263 00 00
      01000000 0C000000 96050000616263 00 00
      02000000 09000000 96050000616263 00 00
      00000000</raw>
    <raw code="70">02 04 0100 0100</raw>
  </frame>
</movie>)");
    PlaceObjectTag* withEvents = place(d, 0, 0);
    PlaceObjectTag* cached = place(d, 0, 1);
    ASSERT_TRUE(withEvents && cached);
    // The record with the false size is dropped and reading of the events stops there, so the
    // well-formed third record is lost too, while the first one stays.
    ASSERT_EQ(withEvents->events.size(), 1);
    EXPECT_EQ(withEvents->events[0].event, 8);
    EXPECT_EQ(withEvents->events[0].key, 'A');
    // The key byte counts toward the record's size, so 10 less 1 leaves 9 bytes of actions.
    EXPECT_EQ(withEvents->events[0].actions.size(), 9);
    EXPECT_TRUE(logged("1:swf_event::read(), event_length = 12, but read 9\n"));
    EXPECT_TRUE(cached->has(PlaceObjectTag::kCacheAsBitmap));
    EXPECT_EQ(cached->characterId, 1);
}

TEST_F(ControlRecords, CutPlaceBodiesAreDroppedWithALine) {
    SpriteDefinition* d = load(R"(<movie>
  <frame>
    <raw code="26">06 0100</raw>
    <raw code="4">0100</raw>
    <raw code="5">01</raw>
    <raw code="9">1020</raw>
    <raw code="70">02 08 0100 616263</raw>
  </frame>
</movie>)");
    const SwfArray<ExecuteTag*>* list = d->frameTags(0);
    // A frame left without records may have either no list or an empty one; both count as dropped.
    EXPECT_TRUE(list == nullptr || list->empty());
    // The " at" keeps the names apart, as "PlaceObject at" does not occur inside "PlaceObject2
    // at". Finding all five also shows that a cut record does not stop the ones after it from
    // being read.
    for (const char* what : {"PlaceObject2 at", "PlaceObject at", "RemoveObject at",
                             "SetBackgroundColor at", "PlaceObject3 at"}) {
        EXPECT_TRUE(loggedPart(what)) << what;
    }
}

TEST_F(ControlRecords, JumpsReplayAndUndoThePlacements) {
    load(R"(<movie>
  <sprite id="1"><frame/></sprite>
  <sprite id="2" frames="3">
    <frame>
      <place depth="1" id="1" name="a"/>
      <place form="1" depth="2" id="1"/>
    </frame>
    <frame>
      <place depth="1" move="1"><matrix translate="10 0"/></place>
      <remove depth="2" id="1"/>
    </frame>
    <frame><remove depth="1"/></frame>
  </sprite>
  <frame><place depth="1" id="2" name="clip"/></frame>
</movie>)");
    RefPtr<sprite> clip(new sprite(ui.context, nullptr, -1, definition->getCharacterDef(2)));
    // The clip is made by hand without a parent, so its first frame is run explicitly to fill the
    // display list before any jump.
    clip->executeFrameTags(0, 0);
    ASSERT_EQ(clip->displayList().size(), 2);
    Character* a = clip->findChildAtDepth(1);
    ASSERT_NE(a, nullptr);

    // RemoveObject undone finds only the PlaceObject of its id;
    // RemoveObject2 only PlaceObject2/3.
    const SpriteDefinition* d = clip->definition();
    // The arguments are frame, depth and id, with -1 for no id. Frame 3 is one past the last
    // index, so the search going back can reach the placements in frame 0.
    EXPECT_EQ(clip->findPreviousPlaceTag(3, 2, 1), (*d->frameTags(0))[1]);
    EXPECT_EQ(clip->findPreviousPlaceTag(3, 2, -1), nullptr);
    EXPECT_EQ(clip->findPreviousPlaceTag(3, 1, -1), (*d->frameTags(0))[0]);
    EXPECT_EQ(clip->findPreviousPlaceTag(3, 1, 1), nullptr);

    clip->gotoFrame(1);
    // Read through the pointer taken in frame 0: a move changes the existing instance and does not
    // make a new one.
    EXPECT_FLOAT_EQ(a->matrix().m02, 10);
    EXPECT_EQ(clip->findChildAtDepth(2), nullptr);
    clip->gotoFrame(2);
    EXPECT_EQ(clip->displayList().size(), 0);
    // Back to 0: the removes are undone from their place records, the move
    // with no earlier matrix at its depth restores the identity.
    clip->gotoFrame(0);
    ASSERT_EQ(clip->displayList().size(), 2);
    // The child is looked up again because frame 2 removed the earlier instance, so the old
    // pointer must not be used here.
    ASSERT_NE(clip->findChildAtDepth(1), nullptr);
    EXPECT_STREQ(clip->findChildAtDepth(1)->name().c_str(), "a");
    EXPECT_FLOAT_EQ(clip->findChildAtDepth(1)->matrix().m02, 0);
    EXPECT_NE(clip->findChildAtDepth(2), nullptr);
}

TEST_F(ControlRecords, UndoingWithNoEarlierPlacementOnlyLogs) {
    load(R"(<movie>
  <sprite id="1" frames="2"><frame/><frame><remove depth="4"/><place depth="5" move="1" id="1"/></frame></sprite>
  <frame/>
</movie>)");
    RefPtr<sprite> clip(new sprite(ui.context, nullptr, -1, definition->getCharacterDef(1)));
    // The undo step is called directly on the records of frame 1, without running any frame
    // forwards. Nothing was placed at depth 4 or 5, so both searches come back empty.
    for (ExecuteTag* tag : *clip->definition()->frameTags(1)) {
        tag->executeStateReverse(clip.get(), 1);
    }
    // The numbers in brackets are the frame and the depth.
    EXPECT_TRUE(logged("1:reverse REMOVE can't find previous replace or add tag(1, 4)\n"));
    EXPECT_TRUE(logged("1:reverse REPLACE can't find previous replace or add tag(1, 5)\n"));
    // A failed undo must leave the display list as it was, here empty.
    EXPECT_EQ(clip->displayList().size(), 0);
}

// A stage that records the colour it is given.
struct BackgroundStage : Character {
    explicit BackgroundStage(PlayerContext* context) : Character(context, nullptr, 1, 3) {}
    float getBackgroundAlpha() override { return alpha; }
    void setBackgroundColor(const Rgba& c) override { color = c; }
    float alpha = 0.5f;
    Rgba color;
};

TEST_F(ControlRecords, BackgroundKeepsTheCurrentAlpha) {
    SpriteDefinition* d = load(R"(<movie><frame><background color="102030"/></frame></movie>)");
    ASSERT_NE(d->frameTags(0), nullptr);
    ASSERT_EQ(d->frameTags(0)->size(), 1);
    RefPtr<BackgroundStage> stage(new BackgroundStage(ui.context));
    (*d->frameTags(0))[0]->execute(stage.get());
    EXPECT_EQ(stage->color.r, 0x10);
    EXPECT_EQ(stage->color.g, 0x20);
    EXPECT_EQ(stage->color.b, 0x30);
    // Half of 255 is 127.5, so 128 shows that the alpha is not simply cut down to 127. The colour
    // itself comes from the tag, the alpha from the stage.
    EXPECT_EQ(stage->color.a, 128);
    stage->alpha = 1;
    (*d->frameTags(0))[0]->executeStateReverse(stage.get(), 0);
    // Going backwards sets the colour again with the alpha the stage has at that moment; the
    // stored 128 changing to 255 proves the call was made.
    EXPECT_EQ(stage->color.a, 255);
}

TEST_F(ControlRecords, SpriteDefinitionsReadTheirOwnFrames) {
    SpriteDefinition* d = load(R"(<movie>
  <sprite id="1" frames="0"><frame/></sprite>
  <sprite id="2" frames="2">
    <frame><label name="Go"/></frame>
    <frame><label name="go"/><start_sound id="7"/><sound_stream_head samples="10"/></frame>
  </sprite>
  <sprite id="3"><frame><shape id="9" bounds="0 0 1 1"/></frame></sprite>
  <sprite id="4" frames="1">
    <frame><place depth="1" id="1"/></frame>
    <frame><place depth="2" id="1"/></frame>
  </sprite>
  <sprite id="5" end="0"><end/><place depth="3" id="1"/><show_frame/></sprite>
  <frame><start_sound id="7"/></frame>
</movie>)");
    ASSERT_NE(d->getCharacterDef(1), nullptr);
    // A sprite that declares 0 frames still counts as one.
    EXPECT_EQ(d->getCharacterDef(1)->frameCount(), 1);

    SpriteDefinition* labelled = d->getCharacterDef(2);
    ASSERT_NE(labelled, nullptr);
    int32_t frame = -1;
    // Labels match without regard to case, so "Go" and "go" are one name, and the later frame, 1,
    // wins.
    EXPECT_TRUE(labelled->getLabeledFrame("GO", &frame));
    EXPECT_EQ(frame, 1);
    EXPECT_FALSE(labelled->getLabeledFrame("stop", &frame));
    // getPlaylist() answers a frame out of range with an empty list, where frameTags() answers
    // null.
    EXPECT_EQ(labelled->getPlaylist(7).size(), 0);
    EXPECT_TRUE(
        logged("1:addFrameName(1, 'go') -- frame name already assigned to frame 0; overriding\n"));

    // A definition tag inside a sprite is refused with a line, and id 9 does not reach the movie's
    // dictionary either.
    EXPECT_TRUE(logged("1:addCharacter tag appears in sprite tags!\n"));
    EXPECT_EQ(d->getDefinition(9), nullptr);

    // A record for a frame past the declared ones has no playlist.
    SpriteDefinition* short1 = d->getCharacterDef(4);
    ASSERT_NE(short1, nullptr);
    EXPECT_EQ(short1->frameCount(), 1);
    EXPECT_EQ(short1->frameTags(0)->size(), 1);
    EXPECT_EQ(short1->frameTags(1), nullptr);

    // End inside a sprite does not end its tags; the sprite's length does.
    SpriteDefinition* afterEnd = d->getCharacterDef(5);
    ASSERT_NE(afterEnd, nullptr);
    ASSERT_NE(afterEnd->frameTags(0), nullptr);
    EXPECT_EQ(afterEnd->frameTags(0)->size(), 1);

    // Sound starts are read past silently.
    EXPECT_FALSE(loggedPart("no tag loader for type 15"));
}

TEST_F(ControlRecords, AnEmptyClipHasOneFrameAndNoLookups) {
    // Built with no arguments and never loaded, so each lookup has to answer null, 0 or an empty
    // list without a movie to ask.
    RefPtr<SpriteDefinition> empty(new SpriteDefinition());
    EXPECT_EQ(empty->frameCount(), 1);
    EXPECT_EQ(empty->getDefinition(1), nullptr);
    EXPECT_EQ(empty->getCharacterDef(1), nullptr);
    EXPECT_EQ(empty->getBitmapDef(1), nullptr);
    EXPECT_EQ(empty->findExport("x"), nullptr);
    EXPECT_EQ(empty->getVersion(), 0);
    EXPECT_EQ(empty->getPlaylist(0).size(), 0);
    EXPECT_FLOAT_EQ(empty->getWidth(), 1.0f);
}

}  // namespace
}  // namespace swf
