// Cut-scenes played from real scene files, compiled by our writer and built
// by the engine: loading (camera, parent node, yaw), starting and stopping
// with what they change in the game (recorded by the services double), the
// animation events, clips, the manager's look-ups, time scale and purge,
// and a scripted run with freeze and fades against its golden trace.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cutscene_component.h"
#include "object_component_factory.h"
#include "cutscene_manager.h"
#include "cutscene_services.h"
#include "game_object.h"
#include "animated_scene_fixture.h"
#include "kqtools/cutscene_writer.h"
#include "object_manager.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"

namespace {

using vertix::Ref;
namespace scene = vertix::scene;
using Log = std::vector<std::string>;

// A scene of a crate that slides along x for one second, with a camera
// when `camera` is set and the given clip library (none: the timeline runs
// from the first key to the last).
std::string SceneSource(bool camera, const std::string& clips) {
    // The camera takes two pieces, the lens and the node that refers to it by "#lens". Both hang
    // on the same flag, so a scene has the pair or neither.
    std::string source = "<bdae up_axis=\"z\">\n";
    if (camera) {
        source += "<camera id=\"lens\" fov=\"0.9\" znear=\"1\" zfar=\"200\" look=\"0 1 0\"/>\n";
    }
    source += "<visual_scene id=\"s\">\n";
    if (camera) {
        source += "<node id=\"cutcam\" name=\"cutcam\"><instance_camera url=\"#lens\"/></node>\n";
    }
    // The crate goes from x 0 at 0 ms to x 100 at 1000 ms. The clip library is put in ahead of the
    // animation; an empty string leaves it out.
    source += "<node id=\"crate\" name=\"crate\"/>\n</visual_scene>\n" + clips +
              "<animation><channel target=\"#crate\" type=\"position\">\n"
              "<key time=\"0\" value=\"0 0 0\"/><key time=\"1000\" value=\"100 0 0\"/>\n"
              "</channel></animation>\n</bdae>\n";
    return source;
}

// One clip over the whole timeline: the case in which a cut-scene stops by itself at the end.
const char* const kOneClip =
    "<clip_library start=\"0\" end=\"1000\"><clip name=\"all\" start=\"0\" end=\"1000\"/>"
    "</clip_library>\n";
// Two clips that meet at 500 ms. They get the indices 0 and 1 in this order, and a cut-scene with
// both keeps playing after a clip has run out.
const char* const kTwoClips =
    "<clip_library start=\"0\" end=\"1000\"><clip name=\"first\" start=\"0\" end=\"500\"/>"
    "<clip name=\"second\" start=\"500\" end=\"1000\"/></clip_library>\n";

// Turns each command the cut-scene gives into one line of text, so that a test can compare which
// calls were made, with what values and in what order. The two queries, HeroExists and
// GetSceneManager, answer from plain fields and leave no line. The log is held by reference and
// has to outlive this object.
class RecordingServices : public ICutsceneServices {
public:
    explicit RecordingServices(Log& log) : log(log) {}
    void SetGroupVolume(const std::string& group, float volume) override {
        add("sound.volume " + group + " " + number(volume));
    }
    void StopGroup(const std::string& group, float fade) override {
        add("sound.stop " + group + " " + number(fade));
    }
    void SetAmbience(bool on) override { add(std::string("sound.ambience ") + (on ? "on" : "off")); }
    void SetWindLayer(bool on) override { add(std::string("sound.wind ") + (on ? "on" : "off")); }
    bool HeroExists() const override { return hero; }
    void EnterCutscene() override { add("hero.enter"); }
    void LeaveCutscene() override { add("hero.leave"); }
    void OnCityCutscene(const std::string& name, bool started) override {
        add("city " + name + (started ? " started" : " ended"));
    }
    void HudFadeIn(int32_t ms) override { add("hud.fadeIn " + std::to_string(ms)); }
    void HudFadeOut(int32_t ms) override { add("hud.fadeOut " + std::to_string(ms)); }
    void ClearDialoguePanel() override { add("hud.clearDialogue"); }
    void CancelCameraAnimations() override { add("camera.cancelAnimations"); }
    // The node's id is read at the moment of the push, so "camera.push lens" also proves that the
    // view had its node before it went on the stack.
    void PushView(CNodeCameraView& view) override {
        add(std::string("camera.push ") +
            (view.GetNode() != nullptr ? view.GetNode()->getUID() : "(none)"));
        // Pushes less pops: 1 while a cut-scene holds the view, 0 when each push has had its pop.
        ++views;
    }
    void PopView() override {
        add("camera.pop");
        --views;
    }
    void TakeOverFromCamera(scene::ICameraSceneNode*) override { add("camera.takeOver"); }
    void ClearCameraTimedEffect() override { add("camera.clearTimedEffect"); }
    void ReleaseVideoMemory() override { add("video.release"); }
    // The line is written before the scene is built, so a load that fails is recorded as well.
    Ref<scene::ISceneNode> ConstructScene(const std::string& file, CGameObject& owner) override {
        add("scene.construct " + file);
        return ConstructCutsceneScene(nullptr, file, owner);
    }
    scene::CSceneManager* GetSceneManager() override { return sceneManager; }

    // Stream formatting drops trailing zeros: 0.0f gives "0" and -1.0f gives "-1", the forms the
    // expected logs use.
    static std::string number(float value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    void add(const std::string& line) { log.push_back(line); }

    Log& log;
    // Present by default, because animation events are ignored without a hero; a test clears it to
    // check that.
    bool hero = true;
    int views = 0;
    scene::CSceneManager* sceneManager = nullptr;
};

// A cut-scene object that records the events passed on to it.
class CutsceneObject : public CGameObject {
public:
    // The manager keeps its objects by id, so the id is set here, before the object is registered.
    CutsceneObject(int32_t objectId, Log& log) : CGameObject(70001), log(log) { id = objectId; }
    // Records the event without calling the base, so an "owner.event" line means that the
    // component passed the name on.
    void OnAnimationEvent(const std::string& name) override { log.push_back("owner.event " + name); }
    Log& log;
};

// Gives each test three compiled scenes, a scene manager, the recording services and a cut-scene
// manager with one information record. The component class holds the services by a plain pointer,
// so the fixture installs it before anything plays and takes it back before its own members go.
class CutsceneTest : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        // The base fixture comes first, since addScene below works on what it sets up.
        AnimatedSceneFileTest::SetUp();
        addScene("one.bdae", SceneSource(true, kOneClip));
        addScene("two.bdae", SceneSource(true, kTwoClips));
        addScene("nocam.bdae", SceneSource(false, ""));
        sceneManager_ = Ref<scene::CSceneManager>(new scene::CSceneManager(nullptr, nullptr, nullptr));
        services_.sceneManager = sceneManager_.get();
        CCutsceneComponent::SetServices(&services_);
        manager_ = std::make_unique<CCutsceneManager>();
        // The one record is for the name "turned", with a yaw of 90. The other names used in these
        // tests have no record and so get no turn.
        const std::vector<uint8_t> info =
            kqtools::WriteCutsceneInfo({{"", "", "", "turned", 0, 90}});
        ASSERT_TRUE(manager_->LoadInfo(info.data(), info.size()).Ok());
        // The engine's time speed is global. It is set to 1 here and again in TearDown, so a
        // freeze in one test can't reach the next.
        vertix::CTimer::setSpeed(1.0f);
    }
    void TearDown() override {
        // The manager goes first, while the services and the scene manager are still there for
        // anything its end calls. Only then is the services pointer cleared.
        manager_.reset();
        CCutsceneComponent::SetServices(nullptr);
        sceneManager_->getRootSceneNode()->removeAll();
        sceneManager_ = nullptr;
        vertix::CTimer::setSpeed(1.0f);
        AnimatedSceneFileTest::TearDown();
    }

    // A registered cut-scene object of a name and scene file.
    CCutsceneComponent* add(int32_t objectId, const std::string& name, const std::string& file) {
        auto record = std::make_unique<CSoundComponentRecord>();
        // The slots the component reads: the cut-scene's name, then its scene file; the third is
        // left empty.
        record->sounds = {name, file, ""};
        auto object = std::make_unique<CutsceneObject>(objectId, log_);
        auto component = std::make_unique<CCutsceneComponent>(object.get(), record.get());
        component->ReadRecord(nullptr);
        // Taken before ownership moves to the object. The pointer is good until the manager
        // deletes that object, through Clear, a purge or another object registered under the same
        // id.
        CCutsceneComponent* raw = component.get();
        object->AttachComponent(std::move(component));
        object->Init();
        // Placed visible, as a level places it: its Update keeps its node
        // in the scene.
        object->SetVisible(true);
        // The component was given the bare address of the record, so the record has to be kept.
        // Moving the unique_ptr into the vector doesn't move the record itself.
        records_.push_back(std::move(record));
        manager_->Register(std::move(object));
        return raw;
    }

    // The recorded calls since the last look, cleared.
    Log take() {
        // Swapping empties log_ in place; the services keep their reference to the same object and
        // go on writing to it.
        Log out;
        out.swap(log_);
        return out;
    }

    Log log_;
    // Bound to log_, which therefore has to be declared, and so constructed, before it.
    RecordingServices services_{log_};
    Ref<scene::CSceneManager> sceneManager_;
    std::vector<std::unique_ptr<CSoundComponentRecord>> records_;
    std::unique_ptr<CCutsceneManager> manager_;
};

// The calls that quiet the game when a cut-scene starts. Play on one that already runs gives just
// these.
const Log kSilence = {"sound.volume SFX_3D_OBJECTS 0", "sound.stop SFX_NPC -1",
                      "sound.stop SFX_MC -1", "sound.ambience off", "sound.wind off"};
// What the end of a run that really started gives back: sound, view, hero. A failed load has
// pushed no view and not hidden the hero, so its test lists the three sound lines alone.
const Log kRestore = {"sound.volume SFX_3D_OBJECTS 1",
                      "sound.ambience on",
                      "sound.wind on",
                      "camera.pop",
                      "hero.leave"};

// Joins the parts in the order given, so an expected log can mix the shared lists with lines of
// its own.
Log Concat(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(CutsceneTest, PlayLoadsTheSceneUnderAnEmptyParentAndHandsTheViewToItsCamera) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    manager_->PlayByName("intro", -1);
    // The order matters as much as the calls: the sound is quiet before the scene is built, and
    // the view, the hero and the city change only once the scene is there. A failed load can thus
    // stop after the sound.
    EXPECT_EQ(take(), Concat({{"video.release"},
                              kSilence,
                              {"scene.construct one.bdae", "camera.cancelAnimations",
                               "camera.push lens", "hero.enter", "city intro started"}}));
    ASSERT_TRUE(cut->IsLoaded());
    EXPECT_TRUE(manager_->IsPlaying());
    EXPECT_FALSE(manager_->IsFinished());
    EXPECT_EQ(manager_->GetCurrentName(), "intro");
    // The owner's node is the new parent, hung in the scene manager's root,
    // holding the scene; the timeline no longer loops.
    CGameObject* owner = cut->owner;
    // Asserted because the lines below go through the pointer.
    ASSERT_NE(owner->sceneNode, nullptr);
    EXPECT_EQ(owner->sceneNode->getType(), scene::kTypeEmpty);
    EXPECT_STREQ(owner->sceneNode->getName(), "empty");
    EXPECT_EQ(owner->sceneNode->getParent(), sceneManager_->getRootSceneNode());
    EXPECT_EQ(cut->GetSceneRoot()->getParent(), owner->sceneNode.get());
    EXPECT_FALSE(cut->GetTimeline()->isLooping());
    EXPECT_EQ(manager_->GetCutsceneCamera(), cut->GetCameraNode());
    EXPECT_STREQ(cut->GetCameraNode()->getUID(), "lens");
    // Without a yaw the scene keeps its rotation.
    const vertix::core::quaternion rotation = cut->GetSceneRoot()->getRotation();
    EXPECT_FLOAT_EQ(rotation.w, 1.0f);

    // Starting it again neither reloads it nor pushes a second view.
    cut->Play(-1);
    // The second start repeats the silence but has no scene.construct and no camera.push line, and
    // the view count stays at 1. A second push would need a second pop.
    EXPECT_EQ(take(), kSilence);
    EXPECT_EQ(services_.views, 1);

    manager_->Skip();
    // The first three lines belong to Skip: stopping through Clear, tested further down, begins
    // straight at the restore.
    EXPECT_EQ(take(), Concat({{"sound.stop MUSIC_CUTSCENE 1", "sound.stop SFX_CUTSCENE 1",
                               "hud.clearDialogue"},
                              kRestore,
                              {"city intro ended", "camera.clearTimedEffect"}}));
    // Stopping drops the scene and the parent node made for it, not the object. It stays
    // registered, so `cut` is still valid here and the same cut-scene can be played again.
    EXPECT_FALSE(cut->IsLoaded());
    EXPECT_EQ(owner->sceneNode, nullptr);
    EXPECT_EQ(sceneManager_->getRootSceneNode()->getFirstChild(), nullptr);
    EXPECT_EQ(manager_->GetCutsceneCamera(), nullptr);
    EXPECT_EQ(services_.views, 0);
    EXPECT_TRUE(manager_->IsFinished());
    // Skip with nothing playing stops no sound group.
    manager_->Skip();
    EXPECT_TRUE(take().empty());
}

// The manager reads "CutsceneInfo.bin" through the file system it is given;
// a cut file keeps the records before the cut, a missing one none.
TEST_F(CutsceneTest, TheManagerLoadsTheInformationFileThroughTheFileSystem) {
    // There is one published instance at a time, so the fixture's manager goes before the test
    // makes its own. The inner blocks end each manager before the next one is constructed.
    manager_.reset();
    std::vector<uint8_t> bytes = kqtools::WriteCutsceneInfo(
        {{"", "", "", "first", 0, 30}, {"", "", "", "second", 0, 60}});
    {
        CCutsceneManager missing(fileSystem_.get());
        EXPECT_TRUE(missing.Info().empty());
    }
    fileSystem_->add("CutsceneInfo.bin", bytes);
    {
        CCutsceneManager whole(fileSystem_.get());
        EXPECT_EQ(CCutsceneManager::GetInstance(), &whole);
        ASSERT_EQ(whole.Info().size(), 2u);
        EXPECT_EQ(whole.FindInfo("second")->yaw, 60);
    }
    EXPECT_EQ(CCutsceneManager::GetInstance(), nullptr);
    // Three bytes less leave one byte of the last four-byte value, so the second record is
    // incomplete and dropped whole, while the first is untouched.
    bytes.resize(bytes.size() - 3);
    fileSystem_->add("CutsceneInfo.bin", bytes);
    CCutsceneManager cut(fileSystem_.get());
    ASSERT_EQ(cut.Info().size(), 1u);
    EXPECT_EQ(cut.FindInfo("first")->yaw, 30);
    EXPECT_EQ(cut.FindInfo("second"), nullptr);
}

TEST_F(CutsceneTest, YawTurnsTheSceneAboutZ) {
    // The name finds the record loaded in SetUp, which is where the 90 degrees come from.
    CCutsceneComponent* cut = add(5, "turned", "one.bdae");
    manager_->PlayByName("turned", -1);
    ASSERT_TRUE(cut->IsLoaded());
    const vertix::core::quaternion q = cut->GetSceneRoot()->getRotation();
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    // A turn by 90 degrees about z is a quaternion of the half angle: z is sin 45 and w is cos 45,
    // both about 0.7071, with x and y 0.
    EXPECT_NEAR(q.z, std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(q.w, std::cos(M_PI / 4), 1e-6);
}

TEST_F(CutsceneTest, AFailedLoadPlaysNothingAndGivesTheSoundBack) {
    // Two ways to fail: a file that doesn't exist, and a scene that builds but has no camera to
    // show it through. The second pass registers id 5 again, which deletes the first object, so
    // `cut` is taken anew in each pass.
    for (const char* file : {"missing.bdae", "nocam.bdae"}) {
        SCOPED_TRACE(file);
        CCutsceneComponent* cut = add(5, "broken", file);
        manager_->PlayByName("broken", -1);
        // Silence comes before the load, so a failure has to undo it. No view is pushed, the hero
        // isn't hidden and the city hears nothing.
        EXPECT_EQ(take(), Concat({{"video.release"},
                                  kSilence,
                                  {std::string("scene.construct ") + file,
                                   "sound.volume SFX_3D_OBJECTS 1", "sound.ambience on",
                                   "sound.wind on"}}));
        EXPECT_FALSE(cut->IsPlaying());
        EXPECT_FALSE(manager_->IsPlaying());
        EXPECT_EQ(cut->owner->sceneNode, nullptr);
        // An update after the failure must find nothing current and leave it that way.
        manager_->Update(16);
        EXPECT_EQ(manager_->GetCurrent(), nullptr);
    }
    // A name that matches no object does nothing at all.
    manager_->PlayByName("nobody", -1);
    manager_->PlayClip("nobody", "x", -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(CutsceneTest, AnimationEvents) {
    // The number is the third part between dashes, read up to its first non-digit: "fade-in-12abc"
    // gives 12. Too few parts, too many, or a direction other than in and out do nothing, and such
    // names aren't passed on either. "myfade-in-300" only contains the word, so it goes to the
    // owner like "hit". "vostem" makes no call at once; its effect comes at the stop.
    const struct {
        const char* event;
        Log calls;
    } cases[] = {
        {"fade-in-500", {"hud.fadeIn 500"}},
        {"fade-out-0", {"hud.fadeOut 0"}},
        {"fade-in-12abc", {"hud.fadeIn 12"}},
        {"fade-up-300", {}},
        {"fade-in", {}},
        {"fade-in-5-6", {}},
        {"myfade-in-300", {"owner.event myfade-in-300"}},
        {"hit", {"owner.event hit"}},
        {"vostem", {}},
    };
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    for (const auto& c : cases) {
        // The cut-scene isn't playing here: events are handled by name alone.
        cut->OnAnimationEvent(c.event);
        EXPECT_EQ(take(), c.calls) << c.event;
    }
    // Without the hero nothing is heard, not even by the owner.
    services_.hero = false;
    cut->OnAnimationEvent("fade-in-500");
    cut->OnAnimationEvent("freeze");
    cut->OnAnimationEvent("hit");
    EXPECT_TRUE(take().empty());
    // The freeze was ignored along with the rest, otherwise the speed would be 0.
    EXPECT_EQ(vertix::CTimer::getSpeed(), 1.0f);
}

TEST_F(CutsceneTest, FreezeHoldsTimeUntilUnfreezeOrTheEnd) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    vertix::CTimer::setSpeed(0.5f);
    manager_->PlayByName("intro", -1);
    cut->OnAnimationEvent("freeze");
    EXPECT_EQ(vertix::CTimer::getSpeed(), 0.0f);
    cut->OnAnimationEvent("unfreeze");
    // Unfreezing gives 1 here, not the 0.5 set before the start. Ending under a freeze, below,
    // gives back the earlier speed instead.
    EXPECT_EQ(vertix::CTimer::getSpeed(), 1.0f);

    // A freeze in force when the cut-scene ends gives back the speed the
    // game had before it, whichever way it ends.
    using End = void (*)(CCutsceneManager&, CCutsceneComponent&);
    // Lambdas without captures convert to plain function pointers, so all three ways to end fit in
    // one table. Clear comes last because it deletes the object the others use.
    const End ends[] = {
        [](CCutsceneManager& m, CCutsceneComponent&) { m.Skip(); },
        [](CCutsceneManager&, CCutsceneComponent& c) { c.Stop(); },
        [](CCutsceneManager& m, CCutsceneComponent&) { m.Clear(); },
    };
    for (End end : ends) {
        // Looked up in each pass rather than kept, as an end may have deleted the component; if
        // none is found a new one is registered.
        CCutsceneComponent* playing = manager_->Find("intro");
        if (playing == nullptr) {
            playing = add(6, "intro", "one.bdae");
        }
        vertix::CTimer::setSpeed(0.5f);
        manager_->PlayByName("intro", -1);
        playing->OnAnimationEvent("freeze");
        // The second freeze arrives when the speed is already 0. If it saved the speed again, the
        // end would restore 0 and the game would stand still.
        playing->OnAnimationEvent("freeze");
        EXPECT_EQ(vertix::CTimer::getSpeed(), 0.0f);
        end(*manager_, *playing);
        EXPECT_EQ(vertix::CTimer::getSpeed(), 0.5f);
    }
}

TEST_F(CutsceneTest, ClearStopsThePlayingCutsceneBeforeDeletingIt) {
    add(5, "intro", "one.bdae");
    manager_->PlayByName("intro", -1);
    // Throws away the calls of the start, so the next look shows those of Clear alone.
    take();
    manager_->Clear();
    EXPECT_EQ(take(), Concat({kRestore, {"city intro ended", "camera.clearTimedEffect"}}));
    EXPECT_EQ(manager_->RegisteredCount(), 0u);
    EXPECT_EQ(manager_->GetCurrent(), nullptr);
    EXPECT_EQ(services_.views, 0);
    EXPECT_EQ(sceneManager_->getRootSceneNode()->getFirstChild(), nullptr);
}

TEST_F(CutsceneTest, VostemHandsTheCameraOverWhenItStops) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    manager_->PlayByName("intro", -1);
    // The event only marks the run; the hand-over to the game camera is made by the stop, which is
    // why it is looked for after Stop.
    cut->OnAnimationEvent("vostem");
    take();
    cut->Stop();
    const Log calls = take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "camera.takeOver"), 1);
    // Cleared by the stop: the next run hands nothing over.
    manager_->PlayByName("intro", -1);
    // The same component runs a second time without the event. A mark left over from the first run
    // would show as a second take-over.
    cut->Stop();
    const Log again = take();
    EXPECT_EQ(std::count(again.begin(), again.end(), "camera.takeOver"), 0);
}

TEST_F(CutsceneTest, PlayClipSwitchesClipsOfTheLoadedSceneWithoutReloading) {
    CCutsceneComponent* cut = add(5, "two", "two.bdae");
    manager_->PlayClip("two", "first", -1);
    ASSERT_TRUE(cut->IsPlaying());
    EXPECT_EQ(cut->GetTimeline()->getCurrentClip(), 0);
    take();
    manager_->PlayClip("two", "second", -1);
    const Log switched = take();
    EXPECT_EQ(std::count(switched.begin(), switched.end(), "scene.construct two.bdae"), 0);
    EXPECT_EQ(std::count(switched.begin(), switched.end(), "camera.pop"), 0);
    EXPECT_EQ(cut->GetTimeline()->getCurrentClip(), 1);
    // Clip time counts from the start of the clip: "second" begins at 500 ms on the timeline and
    // still reads 0 here.
    EXPECT_EQ(cut->GetClipTime(), 0);
    EXPECT_TRUE(cut->HasClip("first"));
    EXPECT_FALSE(cut->HasClip("third"));

    // A clip the scene does not have: stopped, loaded afresh, and left
    // playing with the clip it had.
    manager_->PlayClip("two", "third", -1);
    const Log restarted = take();
    // One pop and one construction show a full stop and reload, unlike the switch above, which had
    // neither.
    EXPECT_EQ(std::count(restarted.begin(), restarted.end(), "camera.pop"), 1);
    EXPECT_EQ(std::count(restarted.begin(), restarted.end(), "scene.construct two.bdae"), 1);
    EXPECT_TRUE(cut->IsPlaying());

    // With two clips the cut-scene never stops by itself.
    cut->GetTimeline()->setTime(cut->GetTimeline()->getCurrentClipEnd());
    // Finished and stopped are different things: the clip has run out, but Update ends only a
    // cut-scene of a single clip, so this one plays on.
    EXPECT_TRUE(cut->IsFinished());
    manager_->Update(16);
    EXPECT_TRUE(manager_->IsPlaying());
}

TEST_F(CutsceneTest, OneClipStopsAtItsEndOrWhenItsSpeedIsZero) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    // The second pass starts the same component again, which works because a cut-scene that ends
    // by itself stays registered.
    for (int way = 0; way < 2; ++way) {
        manager_->PlayByName("intro", -1);
        ASSERT_TRUE(cut->IsPlaying());
        manager_->Update(16);
        EXPECT_TRUE(manager_->IsPlaying());
        if (way == 0) {
            // One millisecond before the end, 999 of 1000, already counts as finished.
            cut->GetTimeline()->setTime(cut->GetTimeline()->getCurrentClipEnd() - 1.0f);
        } else {
            // A timeline with speed 0 would not reach its end, so standing still is taken as
            // finished too.
            cut->GetTimeline()->setSpeed(0.0f);
        }
        EXPECT_TRUE(cut->IsFinished());
        // IsFinished only reports; the stop itself, and the clearing of the current pointer,
        // happen in this update.
        manager_->Update(16);
        EXPECT_FALSE(cut->IsPlaying());
        EXPECT_EQ(manager_->GetCurrent(), nullptr);
        EXPECT_TRUE(manager_->IsFinished());
    }
}

TEST_F(CutsceneTest, TheOwnerRunsAtItsOwnTimeScale) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    manager_->PlayByName("intro", -1);
    const struct {
        int32_t scale;
        int32_t elapsed;
        int32_t step;
    } cases[] = {{100, 33, 33}, {50, 33, 16}, {0, 33, 0}, {200, 33, 66}};
    // The scale is a percentage and the result is cut to whole milliseconds: 33 ms at 50 is 16.5
    // and gives 16, at 200 it gives 66, and at 0 the owner stands still.
    for (const auto& c : cases) {
        cut->owner->timeScale = c.scale;
        manager_->Update(c.elapsed);
        EXPECT_EQ(cut->owner->scaledFrameTime, c.step) << c.scale;
    }
}

TEST_F(CutsceneTest, LookupTakesTheLowestIdAndPurgeDeletesSleepers) {
    // The higher id is registered first, so finding id 3 shows that the id decides and not the
    // order of registration. "Dup" differs in case alone and must not match.
    CCutsceneComponent* high = add(9, "dup", "one.bdae");
    CCutsceneComponent* low = add(3, "dup", "one.bdae");
    add(4, "Dup", "one.bdae");
    EXPECT_EQ(manager_->Find("dup"), low);
    EXPECT_NE(manager_->Find("dup"), high);
    manager_->PlayByName("dup", -1);
    ASSERT_EQ(manager_->GetCurrent(), low);
    take();
    // Its object runs out of time: stopped first, then deleted.
    low->owner->timeBeforeSleep = 0;
    // Deletes the object of id 3, so `low` must not be used after this call. Of the three objects
    // two remain, and the name now leads to id 9.
    manager_->Update(16);
    const Log calls = take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "camera.pop"), 1);
    EXPECT_EQ(manager_->GetCurrent(), nullptr);
    EXPECT_EQ(manager_->RegisteredCount(), 2u);
    EXPECT_EQ(manager_->Find("dup"), high);

    // Unregister stops the current one and hands the object back.
    manager_->PlayByName("dup", -1);
    // `back` now owns the object, which keeps `high` valid for the check below, although the
    // manager no longer knows it.
    std::unique_ptr<CGameObject> back = manager_->Unregister(9);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(manager_->GetCurrent(), nullptr);
    EXPECT_FALSE(high->IsPlaying());
    EXPECT_EQ(manager_->Unregister(9), nullptr);
}

// Cut-scene objects the object manager makes go to the cut-scene manager;
// an anchor that exists places the cut-scene, anything else puts it at the
// origin.
TEST_F(CutsceneTest, ObjectsComeFromTheObjectManagerAndTheAnchorPlacesThem) {
    CGameObjectManager objects;
    // The object manager hands each cut-scene object it makes to this callback. CreateObject still
    // returns the pointer, but GetObject doesn't find the id, since the cut-scene manager owns the
    // object now.
    objects.adoptCutsceneObject = [this](std::unique_ptr<CGameObject> object) {
        manager_->Register(std::move(object));
    };
    ObjectClassRecords records;
    PlacementRecord placement;
    placement.position = Vec3(1.0f, 2.0f, 3.0f);
    records.placement = placement;
    int32_t anchorId = -1;
    // An ordinary object with a placement, to serve as the anchor; its id is written to anchorId.
    ASSERT_NE(objects.CreateObject(70002, records, &anchorId), nullptr);
    int32_t cutsceneId = -1;
    CGameObject* made = objects.CreateObject(70001, {}, &cutsceneId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(objects.GetObject(cutsceneId), nullptr);
    EXPECT_EQ(manager_->RegisteredCount(), 1u);

    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    const struct {
        int32_t anchor;
        Vec3 expected;
    } cases[] = {{anchorId, Vec3(1.0f, 2.0f, 3.0f)},
                 {0, Vec3()},
                 {-1, Vec3()},
                 {anchorId + 1000, Vec3()}};
    for (const auto& c : cases) {
        // Moved away first, so that a start which left the position alone would show as 9, 9, 9
        // instead of the origin or the anchor's place.
        cut->owner->position = Vec3(9.0f, 9.0f, 9.0f);
        manager_->PlayByName("intro", c.anchor);
        EXPECT_EQ(cut->owner->position, c.expected) << c.anchor;
    }
    // Ends the last run while `objects`, a local of this test, still exists; TearDown would come
    // after it is gone.
    manager_->Clear();
}

}  // namespace

namespace {

// A file that can't be opened gives an empty string, so a golden file that isn't found shows up as
// a difference.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A cut-scene with freeze and fades, frame by frame at 40 ms: started at
// frame 2, the scene's events delivered as its event track would at the
// frames below, then left to end by itself. Each frame that changed
// something is traced with the clip time and the engine's time speed.
TEST_F(CutsceneTest, ScriptedRunWithFreezeAndFadeMatchesItsGoldenTrace) {
    CCutsceneComponent* cut = add(5, "intro", "one.bdae");
    // Keyed by frame number. The clip of 1000 ms lasts 25 frames of 40 ms, so the last event at
    // frame 22 still falls inside a run begun at frame 2, and 40 frames leave room for the end
    // even with four of them frozen.
    const std::map<int, const char*> events = {
        {4, "fade-in-300"}, {8, "freeze"}, {12, "unfreeze"}, {20, "fade-out-250"}, {22, "vostem"}};
    std::string actual;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 2) {
            manager_->PlayByName("intro", -1);
        }
        if (CCutsceneComponent* current = manager_->GetCurrent()) {
            auto event = events.find(frame);
            if (event != events.end()) {
                // Empties the log, then writes the event's own line. Events such as "freeze" call
                // no service, and without this line their frame would be missing from the trace.
                take();
                log_.push_back(std::string("event ") + event->second);
                current->OnAnimationEvent(event->second);
            }
        }
        // The scene moves before the manager updates, so an end reached in this frame is noticed
        // in the same frame.
        sceneManager_->advanceAnimation(0, 40.0f);
        manager_->Update(40);
        const Log calls = take();
        if (calls.empty()) {
            continue;
        }
        // The crate the scene's animation moves, while the scene is there.
        float crateX = -1.0f;
        // Once the cut-scene has ended the scene is gone and the value stays -1, which the crate,
        // moving between 0 and 100, doesn't reach.
        if (cut->GetSceneRoot() != nullptr) {
            for (scene::ISceneNode* child : cut->GetSceneRoot()->getChildren()) {
                if (std::string(child->getName()) == "crate") {
                    crateX = child->getPosition().x;
                }
            }
        }
        char head[160];
        // The line is written after Update, so it shows the state the frame ended with; the calls
        // made on the way follow, indented.
        std::snprintf(head, sizeof head, "frame %d: playing %d, clip %d ms, speed %g, crate x %g\n",
                      frame, manager_->IsPlaying() ? 1 : 0, manager_->GetClipTime(),
                      static_cast<double>(vertix::CTimer::getSpeed()), static_cast<double>(crateX));
        actual += head;
        for (const std::string& line : calls) {
            actual += "  " + line + "\n";
        }
    }
    // The golden file changes only by hand: on a difference the run's trace
    // is written beside the test's temporary files for comparison.
    const std::string golden = ReadText(KQ_CUTSCENE_TEST_DATA "/freeze_and_fade.trace");
    // Compared as whole text: a changed value, an extra call or another order fails alike.
    if (actual != golden) {
        const std::string path = ::testing::TempDir() + "freeze_and_fade.trace.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The run differs from tests/data/freeze_and_fade.trace; its trace is in "
                      << path;
    }
}

}  // namespace

namespace {

// A plain node that answers a chosen type code.
class TypedNode : public scene::CEmptySceneNode {
public:
    TypedNode(const char* name, uint32_t type) : CEmptySceneNode(-1), mType(type) { setName(name); }
    uint32_t getType() const override { return mType; }

private:
    uint32_t mType;
};

// Takes an array of exactly five characters, four for the type code and the closing zero, so a
// code of another length doesn't compile.
Ref<scene::ISceneNode> Node(const char* name, const char (&type)[5]) {
    return Ref<scene::ISceneNode>(
        new TypedNode(name, scene::makeTypeCode(type[0], type[1], type[2], type[3])));
}

// The camera types in their order of preference, whatever the order of the
// nodes; depth first within one type.
TEST(CutsceneCamera, TypesAreTriedInTheirOrder) {
    // In the first case the preferred type, "cam_", sits deepest and still wins, so the search
    // goes through the whole tree for one type before it tries the next. With "cam_" twice the
    // outer node is found first. The last case has no camera type and gives null.
    const struct {
        std::vector<std::pair<const char*, const char*>> nodes;  // name, type; nested in turn
        const char* expected;
    } cases[] = {
        {{{"a", "daeC"}, {"b", "daec"}, {"c", "camS"}, {"d", "cam_"}}, "d"},
        {{{"a", "daeC"}, {"b", "daec"}, {"c", "camS"}}, "c"},
        {{{"a", "daeC"}, {"b", "daec"}}, "b"},
        {{{"a", "daeC"}, {"b", "daen"}}, "a"},
        {{{"a", "cam_"}, {"b", "cam_"}}, "a"},
        {{{"a", "daen"}, {"b", "daem"}}, nullptr},
    };
    for (const auto& c : cases) {
        Ref<scene::ISceneNode> root = Node("root", "daer");
        scene::ISceneNode* parent = root.get();
        for (const auto& [name, type] : c.nodes) {
            // Node wants an array and the table holds pointers, so the four letters are copied.
            char code[5] = {type[0], type[1], type[2], type[3], 0};
            Ref<scene::ISceneNode> node = Node(name, code);
            parent->addChildNow(node.get());
            // Each node becomes the parent of the next, so the list reads from the outermost node
            // to the innermost.
            parent = node.get();
        }
        scene::ISceneNode* found = FindCutsceneCamera(root.get());
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr) << c.expected;
            EXPECT_STREQ(found->getName(), c.expected);
        }
        root->removeAll();
    }
    EXPECT_EQ(FindCutsceneCamera(nullptr), nullptr);
}

TEST(NodeCameraView, FollowsTheCameraNode) {
    // The camera stands at (1, 2, 3) and aims at (1, 12, 3), so forward is (0, 10, 0). The up
    // vector gets length 2, so that both vectors need normalising.
    Ref<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(
        -1, Vec3(1.0f, 2.0f, 3.0f), Vec3(1.0f, 12.0f, 3.0f), false));
    camera->setUpVector(Vec3(0.0f, 0.0f, 2.0f));
    camera->setFovy(1.0f);
    camera->recomputeAbsoluteTransform();
    CNodeCameraView view;
    CameraViewOutput out;
    // A marker that a computed view would overwrite; it has to survive the call without a node and
    // the call with flag 1.
    out.fovDegrees = -1.0f;
    view.ComputeView(0, out);
    EXPECT_EQ(out.fovDegrees, -1.0f) << "no node: nothing computed";
    view.SetNode(camera.get());
    view.ComputeView(1, out);
    EXPECT_EQ(out.fovDegrees, -1.0f) << "flag 1: nothing computed";
    view.ComputeView(0, out);
    EXPECT_EQ(out.position, Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(out.fovDegrees, 57.295776f, 1e-4);
    // Not normalised until the axes are asked for.
    EXPECT_EQ(view.ForwardAxis(), Vec3(0.0f, 10.0f, 0.0f));
    Vec3 right;
    Vec3 forward;
    Vec3 up;
    // Right comes from the cross product of the unnormalised vectors: (0, 10, 0) x (0, 0, 2) is
    // (20, 0, 0), which normalises to (1, 0, 0).
    view.ComputeAxes(CameraPlacement{}, right, forward, up);
    EXPECT_EQ(forward, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(up, Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(right, Vec3(1.0f, 0.0f, 0.0f));
    view.SetNode(nullptr);
    EXPECT_EQ(view.GetNode(), nullptr);
}

// Objects of type 70001 get the cut-scene component from the fourth slot's
// record; other objects keep the plain sound component.
TEST(CutsceneComponentFactory, OnlyCutsceneObjectsGetTheCutsceneComponent) {
    // Declared ahead of both objects, whose components are given its address, so it is destroyed
    // after them.
    CSoundComponentRecord record;
    record.sounds = {"intro", "one.bdae", ""};
    CGameObject cutscene(70001);
    ASSERT_TRUE(CreateObjectComponent(CSoundComponentRecord::kTypeId, cutscene, &record, nullptr));
    auto* component = dynamic_cast<CCutsceneComponent*>(cutscene.cutscene.get());
    ASSERT_NE(component, nullptr);
    // The name and the scene file are asked for only after Init.
    component->Init();
    EXPECT_EQ(component->GetName(), "intro");
    EXPECT_EQ(component->GetSceneFile(), "one.bdae");
    CGameObject prop(70010);
    ASSERT_TRUE(CreateObjectComponent(CSoundComponentRecord::kTypeId, prop, &record, nullptr));
    // Both kinds of object keep the component in the same slot, so only the dynamic type tells
    // which one the factory made.
    EXPECT_NE(dynamic_cast<CSoundComponent*>(prop.cutscene.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CCutsceneComponent*>(prop.cutscene.get()), nullptr);
}

}  // namespace
