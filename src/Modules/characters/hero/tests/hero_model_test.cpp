// The hero's model record under the "GPUSkinning" setting, the suit swap on
// the living hero, the cut-scene bracket, the finisher placement and the
// camera's wall-idle flag; and the offline catalogue's
// import into the shop manager from the demo's catalogue buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "animated_scene_fixture.h"
#include "animation_component.h"
#include "camera_service.h"
#include "combat.h"
#include "creation_context.h"
#include "enemy_objects.h"
#include "game_collada_factory.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "main_character.h"
#include "object/offline/iap_offline_store.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "offline_catalogue_loader.h"
#include "param_group_set.h"
#include "quest_service.h"
#include "shop_host.h"
#include "shop_item.h"
#include "store_delivery.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

using vertix::scene::CEmptySceneNode;
using vertix::scene::ISceneNode;

// A named empty node with named children, as a suit model's skeleton.
SceneNodeRef makeModel(const std::string& rootName, const std::vector<std::string>& children) {
    // The references made here and in the loop are local. A child outlives its loop pass because
    // its parent holds it after addChild, and the caller takes over the root.
    SceneNodeRef root(new CEmptySceneNode(-1));
    root->setName(rootName);
    for (const std::string& name : children) {
        SceneNodeRef child(new CEmptySceneNode(-1));
        child->setName(name);
        root->addChild(child.get());
    }
    return root;
}

// The hero, building its model from a table of suit skeletons and recording
// what each model load saw: the file, the shader define and the loading flag.
class ModelHero : public CMainCharacter {
public:
    // The same type number that the fixture's factory switches on, so CreateObject(20000) yields
    // this class and the fixture's dynamic_cast succeeds.
    ModelHero() : CMainCharacter(20000) {}
    // Stands in for the real load and reads the top of the parameter stack at the moment of the
    // call, so a define pushed after the load, or popped before it, would not be recorded.
    void LoadModel(const ModelRecord& record) override {
        std::string options;
        const bool hasOptions =
            CParamBlockStack::Top().GetString(FixedString128("ShaderCompileOptions"), options);
        loads.push_back({record.fileName, hasOptions ? options : "<none>", IsHeroModelLoading()});
        // A file that is not in the table leaves the hero with a null model. "class_model.bdae" is
        // never entered, so loading the record's own file in place of the suit's would show up as
        // a null sceneNode as well as a wrong name.
        auto found = skeletons.find(record.fileName);
        sceneNode = found != skeletons.end() ? makeModel(record.fileName, found->second) : nullptr;
    }
    void SpawnEffect(const std::string& text) override { effects.push_back(text); }

    struct Load {
        std::string file;
        std::string options;
        bool loadingFlag;
    };
    std::vector<Load> loads;
    std::vector<std::string> effects;
    std::map<std::string, std::vector<std::string>> skeletons;
};

// Combat skills with neutral answers, where the suit's file pair is the one thing a test changes.
// Assigning to suit changes what the next GetCurrentSuitFiles call reports; nothing reaches the
// hero until it asks again.
class SuitSkills : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t) const override { return false; }
    float GetSkillValue(int32_t) const override { return 0.0f; }
    float SuitHitPointFactor() const override { return 1.0f; }
    bool IsArenaEventActive() const override { return false; }
    // An empty model name means that no suit is worn: the result is false and both output strings
    // stay as the caller passed them. The animation name alone does not decide it.
    bool GetCurrentSuitFiles(std::string& animation, std::string& model) const override {
        if (suit.second.empty()) {
            return false;
        }
        animation = suit.first;
        model = suit.second;
        return true;
    }
    // First is the animation file, second the model file, the same order as the output parameters
    // above.
    std::pair<std::string, std::string> suit;
};

class WallIdleCamera : public IGameCamera {
public:
    void SetWallIdle(bool on) override { wallIdle = on; }
    bool IsWallIdle() const override { return wallIdle; }
    bool wallIdle = false;
};

// Sound manager that plays nothing and notes the group stops. PlaySound returns a default handle
// and IsValid denies every handle, so callers see no sound as running.
class StopGroupSound : public IObjectSoundManager {
public:
    SoundEmitterHandle PlaySound(const std::string&, const vertix::core::vector3df&,
                                 const std::string&, int32_t, int32_t) override {
        return {};
    }
    bool IsValid(SoundEmitterHandle) const override { return false; }
    void Stop(SoundEmitterHandle) override {}
    void SetPosition(SoundEmitterHandle, const vertix::core::vector3df&) override {}
    void SendState(SoundEmitterHandle, const std::string&) override {}
    void StopMusic() override {}
    void SetMusicState(const std::string&) override {}
    void StopGroup(const std::string& group, float fade) override {
        // The fade is cut to a whole number to give a text that compares exactly:
        // StopGroup("MUSIC", -1.0f) becomes "MUSIC -1".
        stopped.push_back(group + " " + std::to_string(static_cast<int>(fade)));
    }
    std::vector<std::string> stopped;
};

// Node names the hero looks up in a suit model: the head carries the sense icons, the two hands
// are cached by the hero, and "BRMLR_fa_01" and "bottom" get their culling turned off.
const std::vector<std::string> kFullSkeleton = {"duruduver_head", "Bip001_R_Hand", "Bip001_L_Hand",
                                                "BRMLR_fa_01",    "bottom",        "back"};

// Wires a hero to the doubles through the manager's services. The manager owns the hero and the
// member is a plain pointer to it. The tests steer the hero by changing skills.suit, the render
// settings or the hero's public fields, then read back what the doubles recorded.
class HeroModel : public ::testing::Test {
protected:
    HeroModel() {
        // The factory has to be in place before CreateObject below. The two special numbers give
        // the recording hero and a real boss; other types become plain objects.
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 20000) {
                return std::make_unique<ModelHero>();
            }
            if (typeId == 40013) {
                return std::make_unique<CBoss>(typeId);
            }
            return std::make_unique<CGameObject>(typeId);
        });
        ObjectServices& services = manager.Services();
        services.combatSkills = &skills;
        services.gameCamera = &gameCamera;
        services.sound = &sound;
        services.quests = &quests;
        hero = dynamic_cast<ModelHero*>(manager.CreateObject(20000));
        hero->skeletons["suit_classic.bdae"] = kFullSkeleton;
        hero->skeletons["suit_stealth.bdae"] = kFullSkeleton;
        // This model has the head but neither hands nor culling nodes, for the case where lookups
        // in a suit model find nothing.
        hero->skeletons["suit_bare.bdae"] = {"duruduver_head"};
        // The suit worn unless a test picks another, so a plain ApplyModelRecord loads
        // "suit_classic.bdae" whatever file the record names.
        skills.suit = {"suit_classic_anim.bdae", "suit_classic.bdae"};
    }

    // A fresh "Shader" group; null leaves the key out.
    void SetGpuSkinning(const char* value) {
        // Replacing the set frees the one the services still point at, so the service pointer must
        // be stored again at the end of this method, before the hero next reads it.
        render = std::make_unique<CParamGroupSet>();
        CParamBlock& shader = render->GetOrCreateGroup("Shader");
        if (value != nullptr) {
            shader.SetInt(FixedString128("GPUSkinning"), std::atoi(value));
        }
        manager.Services().renderSettings = render.get();
    }

    CGameObjectManager manager;
    SuitSkills skills;
    std::unique_ptr<CParamGroupSet> render;
    WallIdleCamera gameCamera;
    StopGroupSound sound;
    CQuestService quests;
    ModelHero* hero = nullptr;
};

// For the three settings, checks what the parameter stack held during the load and that nothing of
// it remains afterwards. A define left on the stack would leak into whatever is built next.
TEST_F(HeroModel, HardwareSkinningDefineHoldsForExactlyTheApply) {
    struct Row {
        const char* gpuSkinning;  // null: the key is absent
        const char* options;
    };
    const Row rows[] = {
        {nullptr, "<none>"}, {"0", "<none>"}, {"1", "\n#define FORCE_HW_SKINNING\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gpuSkinning != nullptr ? row.gpuSkinning : "absent");
        SetGpuSkinning(row.gpuSkinning);
        // A block the caller pushed keeps its values under the define and is
        // current again afterwards.
        CParamBlock outer;
        outer.SetString(FixedString128("Other"), "kept");
        // Pushes the block for one pass of the loop; the scope's end pops it, so the rows do not
        // pile up on the stack.
        CParamBlockScope scope(outer);
        // The same hero serves all rows, so the loads of the previous row must go before the count
        // of one can hold.
        hero->loads.clear();
        ModelRecord record;
        record.fileName = "class_model.bdae";
        hero->ApplyModelRecord(record);
        ASSERT_EQ(hero->loads.size(), 1u);
        // The suit's model replaces the record's.
        EXPECT_EQ(hero->loads[0].file, "suit_classic.bdae");
        EXPECT_EQ(hero->loads[0].options, row.options);
        EXPECT_TRUE(hero->loads[0].loadingFlag);
        // The flag is asked of the class, not of the hero object, so one left set would be seen by
        // code that has nothing to do with this hero.
        EXPECT_FALSE(CMainCharacter::IsHeroModelLoading());
        // The stack holds its own copy of the caller's block.
        std::string kept;
        EXPECT_TRUE(CParamBlockStack::Top().GetString(FixedString128("Other"), kept));
        EXPECT_EQ(kept, "kept");
        EXPECT_FALSE(
            CParamBlockStack::Top().GetString(FixedString128("ShaderCompileOptions"), kept));
        // One level is the scope pushed by this row. A depth of 2 would mean that the hero's own
        // block was never popped.
        EXPECT_EQ(CParamBlockStack::Depth(), 1u);
        std::string text;
        // The define must not have been written into the caller's block either, which would hand
        // it on to later uses of that block.
        EXPECT_FALSE(outer.GetString(FixedString128("ShaderCompileOptions"), text));
    }
}

// The first apply uses the model lacking the culling nodes and must still leave a model in place.
// The second uses the full skeleton, where the nodes exist and their culling must read 0, which is
// off.
TEST_F(HeroModel, ModelWithoutCullingNodesAppliesAndCullingIsOffOnThem) {
    skills.suit = {"a.bdae", "suit_bare.bdae"};
    hero->ApplyModelRecord(ModelRecord{});
    ASSERT_NE(hero->sceneNode, nullptr);
    skills.suit = {"a.bdae", "suit_classic.bdae"};
    hero->ApplyModelRecord(ModelRecord{});
    for (const char* name : {"BRMLR_fa_01", "bottom"}) {
        ISceneNode* node = FindChildNodeNoCase(hero->sceneNode.get(), name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getAutomaticCulling(0), 0u) << name;
    }
}

// Puts state on the old model (icons, an attached run node, a playing clip, a stimulant), swaps
// the suit and checks what is carried over, what is looked up anew and what is reset.
TEST_F(HeroModel, SuitReloadMovesIconsHandsAndStimulantsToTheNewModel) {
    hero->ApplyModelRecord(ModelRecord{});
    ISceneNode* oldModel = hero->sceneNode.get();
    for (SceneNodeRef& icon : hero->senseIcons) {
        icon = SceneNodeRef(new CEmptySceneNode(-1));
        // The icon gets a second holder here: senseIcons and the old head both refer to it. The
        // hero's reference keeps it alive when the old model is dropped.
        FindChildNodeNoCase(oldModel, "duruduver_head")->addChild(icon.get());
    }
    hero->runFastNodeAttached = true;
    // A looping clip plays on the old model.
    auto clips = std::make_unique<CAnimationComponent>(hero);
    clips->AdoptRecord(std::make_unique<AnimationRecord>());
    clips->Play("wall_run", true, true, 0);
    // The clip is started before the hero takes the component over; after the move the local
    // pointer is empty and must not be used.
    hero->animation = std::move(clips);
    hero->itemEffectOn[5] = 1;
    hero->itemEffectTimeLeft[5] = 5000;

    // ReloadSuitModel takes its files from the skills service, so the new pair has to be set
    // before the call.
    skills.suit = {"suit_stealth_anim.bdae", "suit_stealth.bdae"};
    hero->ReloadSuitModel();

    ASSERT_NE(hero->sceneNode, nullptr);
    EXPECT_NE(hero->sceneNode.get(), oldModel);
    EXPECT_EQ(hero->loads.back().file, "suit_stealth.bdae");
    ISceneNode* head = FindChildNodeNoCase(hero->sceneNode.get(), "duruduver_head");
    for (const SceneNodeRef& icon : hero->senseIcons) {
        EXPECT_EQ(icon->getParent(), head);
    }
    // The hand nodes are compared with a fresh lookup in the new model: a cached node from the old
    // skeleton would have the right name but be a different object.
    EXPECT_EQ(hero->RightHandNode().get(),
              FindChildNodeNoCase(hero->sceneNode.get(), "Bip001_R_Hand"));
    EXPECT_EQ(hero->LeftHandNode().get(),
              FindChildNodeNoCase(hero->sceneNode.get(), "Bip001_L_Hand"));
    // The run node was attached to the old model, so the flag must fall with it; left true, the
    // hero would believe the new model already carries the node.
    EXPECT_FALSE(hero->runFastNodeAttached);
    // The suit's animation file drives the new model, and the clip goes on.
    EXPECT_EQ(hero->animation->GetModelName(), "suit_stealth_anim.bdae");
    EXPECT_EQ(hero->GetCurrentAnimationName(), "wall_run");
    EXPECT_TRUE(hero->IsAnimationLooping());
    // Stimulant 5 leaves the old head and comes back on the new one; 6 is off.
    EXPECT_EQ(hero->effects,
              (std::vector<std::string>{"d-dummy_head-spark-stimulant_blue_loop",
                                        "l-f-dummy_head-spark-stimulant_blue_loop"}));

    hero->effects.clear();
    // The on flag alone is cleared and the test leaves the time at what the first reload left, so
    // the flag decides whether an effect is respawned.
    hero->itemEffectOn[5] = 0;
    hero->ReloadSuitModel();
    EXPECT_TRUE(hero->effects.empty());
}

// The swing input is cleared at both ends of the bracket. It is filled again between the two calls
// to show that input gathered during the scene does not survive into play.
TEST_F(HeroModel, CutsceneBracketHidesStopsAndRestarts) {
    hero->swingInput.first = 9;
    hero->swingInput.flag = 1;
    hero->OnCutsceneStart();
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_EQ(hero->swingInput.first, 0);
    EXPECT_EQ(hero->swingInput.flag, 0);
    hero->swingInput.values[2] = 4;
    hero->OnCutsceneEnd();
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_EQ(hero->swingInput.values[2], 0);
    // The list covers both calls, so the music group is stopped once over the whole bracket, not
    // once at each end.
    EXPECT_EQ(sound.stopped, (std::vector<std::string>{"MUSIC -1"}));
}

// Calls the same placement twice from the same spot, with the boss kind as the one difference, so
// a moved anchor can come from that field alone.
TEST_F(HeroModel, FinisherPlacementOnlyForBossKindOneAgainstTheBoss) {
    auto* boss = dynamic_cast<CBoss*>(manager.CreateObject(40013));
    ASSERT_NE(boss, nullptr);
    boss->battleRange = 300;
    boss->position = Vec3(0.0f, 0.0f, 0.0f);
    CCombatRecord record;
    auto combat = std::make_unique<CCharacterCombat>(hero, &record);
    combat->ReadRecord(nullptr);
    // The finisher measures against the combat target, so the boss must be set as target before
    // the hero is placed.
    combat->SetTarget(boss);
    hero->combat = std::move(combat);
    // Level distance to the boss is sqrt(30*30 + 40*40) = 50, which gives the direction (30/50,
    // 40/50) = (0.6, 0.8). The height of 12 takes no part in it.
    hero->position = Vec3(30.0f, 40.0f, 12.0f);

    hero->finishBossKind = 2;
    hero->PlaceForFinisher();
    // For kind 2 the anchor is simply where the hero stands; the boss and its range have no
    // effect.
    EXPECT_EQ(hero->finishAnchorPoint, Vec3(30.0f, 40.0f, 12.0f));

    hero->finishBossKind = 1;
    hero->PlaceForFinisher();
    // Along (0.6, 0.8) at 300 + 200, the hero's height kept.
    EXPECT_NEAR(hero->finishAnchorPoint.x, 300.0f, 1e-3f);
    EXPECT_NEAR(hero->finishAnchorPoint.y, 400.0f, 1e-3f);
    EXPECT_EQ(hero->finishAnchorPoint.z, 12.0f);
}

TEST_F(HeroModel, WallIdleFlagFollowsTheClipChanges) {
    struct Row {
        const char* previous;
        const char* next;
        bool before;
        bool after;
    };
    // In the first four rows the flag ends opposite to its starting value, and in the last, where
    // the clip does not change, it stays. Rows two and three leave the same clip from different
    // starting flags, so the clip names alone do not explain the result.
    const Row rows[] = {
        {"idle", "idle_to_wall_idle", false, true}, {"idle_to_wall_idle", "wall_idle", true, false},
        {"idle_to_wall_idle", "jump", false, true}, {"run", "jump", true, false},
        {"wall_idle", "wall_idle", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.previous) + " -> " + row.next);
        // Set by hand for every row, so a row does not depend on how the one before it ended.
        gameCamera.wallIdle = row.before;
        hero->OnAnimationChanged(row.previous, row.next);
        EXPECT_EQ(gameCamera.wallIdle, row.after);
    }
}

// ---- The suit models the build compiles from content/demo ----

std::string readContent(const std::string& name) {
    // A file that cannot be opened raises nothing here: the result is an empty string, and the
    // test that needed the content fails later. Binary mode keeps the bytes as they are on disk.
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Unlike ModelHero this one overrides nothing, so the game's own LoadModel runs on the scene files
// added by the fixture below.
class PlainHero : public CMainCharacter {
public:
    PlainHero() : CMainCharacter(20000) {}
};

class SuitModelFiles : public AnimatedSceneFileTest {
protected:
    void SetUp() override {
        AnimatedSceneFileTest::SetUp();
        addScene("suit_classic.bdae", readContent("suit_classic.scene.xml"));
        addScene("suit_stealth.bdae", readContent("suit_stealth.scene.xml"));
        world_.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 20000) {
                return std::make_unique<PlainHero>();
            }
            return std::make_unique<CGameObject>(typeId);
        });
        world_.manager->Services().combatSkills = &skills_;
        skills_.suit = {"hero.bdae", "suit_classic.bdae"};
    }
    void TearDown() override {
        // Objects are destroyed and flushed first, then the root is emptied, and the base fixture
        // is torn down last, the reverse of SetUp, so the hero's nodes go while the scene they
        // belong to still exists.
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        world_.root->removeAll();
        AnimatedSceneFileTest::TearDown();
    }
    ObjectWorld world_;
    SuitSkills skills_;
};

// The swap is done on a hero already in the scene, so the new model must also take the old one's
// place under the root.
TEST_F(SuitModelFiles, ReloadSwapsTheCompiledSuitModelsAndKeepsTheIconsOnTheHead) {
    auto* hero = dynamic_cast<CMainCharacter*>(world_.Create(20000, Vec3(10.0f, 20.0f, 0.0f)));
    ASSERT_NE(hero, nullptr);
    // The fixture adds no file named "class_model.bdae"; a model appears because the suit's file
    // replaces the record's.
    hero->ApplyModelRecord(ModelRecord{"class_model.bdae", 0, {}, 0});
    ASSERT_NE(hero->sceneNode, nullptr) << "suit_classic.bdae did not load";
    hero->SetupModel();
    hero->AttachNodeToScene();
    // Held here so that the old model can be looked at after the swap.
    const SceneNodeRef oldModel = hero->sceneNode;
    ISceneNode* oldHead = FindChildNodeNoCase(oldModel.get(), "duruduver_head");
    ASSERT_NE(oldHead, nullptr);
    for (SceneNodeRef& icon : hero->senseIcons) {
        icon = SceneNodeRef(new CEmptySceneNode(-1));
        oldHead->addChild(icon.get());
    }

    skills_.suit = {"hero.bdae", "suit_stealth.bdae"};
    hero->ReloadSuitModel();

    ASSERT_NE(hero->sceneNode, nullptr) << "suit_stealth.bdae did not load";
    EXPECT_NE(hero->sceneNode, oldModel);
    // The reference held by the test keeps the old model alive, so a null parent shows that it was
    // taken out of the scene and not merely released by the hero.
    EXPECT_EQ(oldModel->getParent(), nullptr);
    EXPECT_EQ(hero->sceneNode->getParent(), world_.root.get());
    ISceneNode* head = FindChildNodeNoCase(hero->sceneNode.get(), "duruduver_head");
    ASSERT_NE(head, nullptr);
    for (const SceneNodeRef& icon : hero->senseIcons) {
        EXPECT_EQ(icon->getParent(), head);
    }
    // An empty child list shows that the icons were moved off the old head, not just added to the
    // new one.
    EXPECT_TRUE(oldHead->getChildren().empty());
    EXPECT_NE(hero->LeftHandNode(), nullptr);
    EXPECT_NE(hero->RightHandNode(), nullptr);
    EXPECT_EQ(FindChildNodeNoCase(hero->sceneNode.get(), "bottom")->getAutomaticCulling(0), 0u);
}

// The game's factory, recording the compile options each model was built
// with (the options its material renderers and shader passes are named and
// built from).
class RecordingFactory : public CGameColladaFactory {
public:
    using CGameColladaFactory::CGameColladaFactory;
    // Notes the file and options, then passes the call on to the game's factory so that the node
    // is still completed as usual. A context without the key leaves the text empty and yields
    // "file:".
    void onNodeCreated(const char* fileName, const CParamBlock& context,
                       ISceneNode* node) override {
        std::string options;
        context.GetString(FixedString128("ShaderCompileOptions"), options);
        built.push_back(std::string(fileName) + ":" + options);
        CGameColladaFactory::onNodeCreated(fileName, context, node);
    }
    std::vector<std::string> built;
};

TEST_F(SuitModelFiles, SuitModelsComeThroughTheGameFactoryWithTheSkinningDefine) {
    // The test hands this object to nobody, yet its list fills up: constructing it is enough for
    // the model loads below to come through it.
    RecordingFactory factory(fileSystem_.get());
    for (const char* gpuSkinning : {"0", "1"}) {
        SCOPED_TRACE(gpuSkinning);
        const std::string define = gpuSkinning[0] == '1' ? "\n#define FORCE_HW_SKINNING\n" : "";
        CParamGroupSet render;
        render.GetOrCreateGroup("Shader").SetInt(FixedString128("GPUSkinning"),
                                                 std::atoi(gpuSkinning));
        // The settings live for one pass of the loop, so this pointer has to be cleared again
        // before the pass ends.
        world_.manager->Services().renderSettings = &render;
        factory.built.clear();
        // The previous pass ended in the stealth suit, so the classic one is put back before the
        // new hero is created.
        skills_.suit = {"hero.bdae", "suit_classic.bdae"};
        auto* hero = dynamic_cast<CMainCharacter*>(world_.Create(20000, Vec3()));
        ASSERT_NE(hero, nullptr);
        hero->ApplyModelRecord(ModelRecord{"class_model.bdae", 0, {}, 0});
        ASSERT_NE(dynamic_cast<CGameRootSceneNode*>(hero->sceneNode.get()), nullptr);
        hero->SetupModel();
        hero->AttachNodeToScene();
        skills_.suit = {"hero.bdae", "suit_stealth.bdae"};
        hero->ReloadSuitModel();
        ASSERT_NE(dynamic_cast<CGameRootSceneNode*>(hero->sceneNode.get()), nullptr);
        // Two entries in this order: the first apply and the reload each build one model, and both
        // see the same define.
        EXPECT_EQ(factory.built, (std::vector<std::string>{"suit_classic.bdae:" + define,
                                                           "suit_stealth.bdae:" + define}));
        world_.manager->Services().renderSettings = nullptr;
        // Removes this pass's hero, so the next one starts with a fresh object under the other
        // setting.
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
    }
}

// ---- The offline catalogue import ----

std::string readStoreFile(const char* name) {
    return readContent(std::string("store/") + name);
}

class ItemNames : public IItemManager {
public:
    // Exact match on the one known name. The returned pointer refers to the member, so it is good
    // for as long as this table lives.
    const CItemData* FindItem(const std::string& name) const override {
        return name == kit.nameText ? &kit : nullptr;
    }
    bool FindItemEntry(const std::string&, int32_t&) const override { return false; }
    void RefreshCollectibleMarkers() override {}
    CItemData kit = [] {
        CItemData item;
        item.name = FixedString128("Health_Kit");
        item.nameText = "Health_Kit";
        item.id = 7;
        item.desc = FixedString128("SHOP_HEALTH_KIT_DESC");
        return item;
    }();
};

// The store manager's files: the demo's priorities only.
class StoreFiles final : public IShopHost {
public:
    // Any other file name gives an empty text and false, the same answer as a priority file that
    // is missing or empty.
    bool ReadFile(const std::string& name, std::string& out) override {
        out = name == "ShopItemPriority.json" ? readStoreFile("ShopItemPriority.json") : "";
        return !out.empty();
    }
};

// Offline store and delivery state are shared by the whole process, so they are reset both before
// and after a test; otherwise a buffer delivered in one test would still be there for the next.
// The shop reads its priority file before the loader is attached to it.
class CatalogueImport : public ::testing::Test {
protected:
    CatalogueImport() {
        iap::OfflineStore::GetInstance().Reset();
        ResetStoreDelivery();
        manager.Services().items = &itemTable;
        shop.LoadCatalogueFiles();
        loader.Init(&shop);
    }
    size_t ItemCount() const { return shop.GetShopItems().size(); }
    ~CatalogueImport() override {
        iap::OfflineStore::GetInstance().Reset();
        ResetStoreDelivery();
    }

    CGameObjectManager manager;
    ItemNames itemTable;
    StoreFiles files;
    // Takes a reference to files, which is why files is declared first: it is built before the
    // shop and destroyed after it. The loader, holding a pointer to the shop, comes last for the
    // same reason.
    CIAPManager shop{files};
    COfflineCatalogueLoader loader;
};

// Drives the loader through its states one Update at a time: the call that finds the catalogue
// only moves it to kWaitingToImport, and the next one imports.
TEST_F(CatalogueImport, WaitsForTheStoreThenImportsOnce) {
    EXPECT_EQ(COfflineCatalogueLoader::GetInstance(), &loader);
    loader.Update();
    EXPECT_EQ(loader.GetState(), COfflineCatalogueLoader::kWaitingForCatalogue);
    EXPECT_FALSE(loader.IsCatalogueReady());
    // A garbage delivery is refused and the loader keeps waiting.
    EXPECT_NE(DeliverInitialStoreBuffer("<html>502</html>"), 0);
    loader.Update();
    EXPECT_EQ(loader.GetState(), COfflineCatalogueLoader::kWaitingForCatalogue);

    ASSERT_EQ(DeliverInitialStoreBuffer(readStoreFile("initial.json")), 0);
    loader.Update();
    EXPECT_EQ(loader.GetState(), COfflineCatalogueLoader::kWaitingToImport);
    EXPECT_TRUE(loader.IsCatalogueReady());
    // Ready does not mean imported: the shop is still empty after this first step.
    EXPECT_EQ(ItemCount(), 0u);
    loader.Update();
    EXPECT_EQ(loader.GetState(), COfflineCatalogueLoader::kImported);
    EXPECT_TRUE(loader.IsImported());
    EXPECT_NE(loader.GetImportTime(), 0);
    EXPECT_EQ(ItemCount(), 3u);
    EXPECT_FALSE(shop.FindShopItem("Web_Skill_Pack")->onSale);

    // The newer buffer changes nothing until the shop asks again.
    ASSERT_EQ(DeliverStoreItemsBuffer(readStoreFile("items.json")), 0);
    loader.Update();
    EXPECT_EQ(ItemCount(), 3u);
    loader.ClearSaleFlags();
    loader.RequestReimport();
    loader.Update();
    // A requested import takes two updates again, like the first one.
    loader.Update();
    EXPECT_EQ(loader.GetState(), COfflineCatalogueLoader::kImported);
    // Items of the same names are replaced, not added again: the seven goods
    // and the 41 skill levels.
    EXPECT_EQ(ItemCount(), 48u);
    EXPECT_TRUE(shop.FindShopItem("Web_Skill_Pack")->onSale);
    EXPECT_EQ(shop.FindShopItem("Classic_suit")->catalogueIndex, 2);
    EXPECT_STREQ(loader.GetSaleEndDate(), "2027-01-04 23:59:59");
}

// The larger buffer is delivered as the initial one, so all 48 items arrive in a single import and
// no replacement is involved.
TEST_F(CatalogueImport, ItemsTakeTheirClassPricesAndSaleFlags) {
    ASSERT_EQ(DeliverInitialStoreBuffer(readStoreFile("items.json")), 0);
    loader.Update();
    loader.Update();
    ASSERT_EQ(ItemCount(), 48u);

    struct Row {
        const char* name;
        int32_t category;
        bool onSale;
        double coinPrice;
        double salePrice;
        int32_t priority;
    };
    // Category 4 is a skill, 2 a suit and 0 anything else. On a sale the sale price is below the
    // coin price, as in 240 against 300; without one it is expected to be 0.
    const Row rows[] = {
        {"Web_Skill_Pack", 4, true, 300, 240, 0},
        {"Combo_Skill", 4, false, 400, 0, 0},
        {"Classic_suit", 2, true, 500, 350, 9},
        {"Stealth_suit", 2, false, 800, 0, 4},
        {"Health_Kit", 0, true, 50, 40, 5},
        // A capital S is not "suit".
        {"Suit_Red", 0, false, 120, 0, 2},
        // A skill level, by the "Skill" in its name.
        {"Skill_WebStrike_2", 4, false, 300, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ShopItem* item = shop.FindShopItem(row.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->baseName, row.name);
        EXPECT_EQ(item->category, row.category);
        EXPECT_EQ(item->onSale, row.onSale);
        EXPECT_DOUBLE_EQ(item->coinPrice, row.coinPrice);
        EXPECT_DOUBLE_EQ(item->salePrice, row.salePrice);
        EXPECT_EQ(item->priority, row.priority);
        EXPECT_EQ(item->ownedCount, 0);
        EXPECT_EQ(item->quantity, 1);
        EXPECT_EQ(item->paymentKind, 1);
        EXPECT_TRUE(item->visible);
        // Imported into both maps, so the refresh that asked keeps it.
        EXPECT_EQ(shop.GetRefreshedItems().count(row.name), 1u);
    }
    // Only the suit has a billing discount: 4.99 -> 3.99 is 20.04 %; the
    // App Store price shown is the replaced one.
    const ShopItem* suit = shop.FindShopItem("Classic_suit");
    EXPECT_TRUE(suit->hasDiscount);
    EXPECT_DOUBLE_EQ(suit->storePrice, 4.99);
    // (4.99 - 3.99) / 4.99 gives 20.04, rounded to 20 and stored with a minus sign.
    EXPECT_EQ(suit->discountPercent, -20);
    EXPECT_DOUBLE_EQ(shop.FindShopItem("Combo_Skill")->storePrice, 3.99);
    EXPECT_FALSE(shop.FindShopItem("Combo_Skill")->hasDiscount);
    // HasSale follows the billing discount, not the coin sale: "Web_Skill_Pack" (4) and
    // "Health_Kit" (0) are on sale for coins, yet their classes report none.
    EXPECT_TRUE(loader.HasSale(2));
    EXPECT_FALSE(loader.HasSale(4));
    EXPECT_FALSE(loader.HasSale(0));
    for (int32_t code : {1, 3, -1, 5}) {
        EXPECT_FALSE(loader.HasSale(code)) << code;
    }
    // The item table knows one of the names.
    EXPECT_EQ(shop.FindShopItem("Health_Kit")->description, "SHOP_HEALTH_KIT_DESC");
    EXPECT_EQ(shop.FindShopItem("Suit_Red")->description, "");
    loader.ClearSaleFlags();
    EXPECT_FALSE(loader.HasSale(2));
}

TEST(CatalogueRules, ClassByCaseSensitiveSubstringAndHalfUpPercent) {
    // "Skill_suit" holds both words and is 4 because the skill is tested first; "skill_suit" fails
    // that test on its small s and falls through to 2.
    const std::pair<const char*, int32_t> names[] = {
        {"Web_Skill_Pack", 4}, {"Classic_suit", 2}, {"Suit_Red", 0},
        {"skill_suit", 2},     {"Skill_suit", 4},   {"", 0},
    };
    for (const auto& [name, code] : names) {
        EXPECT_EQ(COfflineCatalogueLoader::ClassifyName(name), code) << name;
    }
    EXPECT_EQ(COfflineCatalogueLoader::RoundPercent(24.5), 25);
    EXPECT_EQ(COfflineCatalogueLoader::RoundPercent(24.4), 24);
    // Just under the half stays at 24: the value is not first shortened to 24.5 and then rounded
    // up.
    EXPECT_EQ(COfflineCatalogueLoader::RoundPercent(24.49999), 24);
}

// The class comes from the underscored name alone, case-sensitively, a
// "Skill" before a "suit": a suit's offer must spell "suit" in lower case.
TEST(CatalogueClass, SkillThenLowerCaseSuitElseOther) {
    // The match is on any part of the name, so "suitcase" counts as a suit, while "SUIT" and
    // "skill_pack" fail on case and end as 0.
    const std::pair<const char*, int32_t> names[] = {
        {"Red_suit", 2},      {"Suit_Red", 0},       {"SUIT", 0},
        {"suitcase", 2},      {"Skill_suit_Pack", 4}, {"skill_pack", 0},
        {"Web_Skill", 4},     {"", 0},                {"Health_Kit", 0},
    };
    for (const auto& [name, kind] : names) {
        EXPECT_EQ(COfflineCatalogueLoader::ClassifyName(name), kind) << name;
    }
}

TEST_F(CatalogueImport, ANameWithANulByteIsAnItemOfItsOwn) {
    // Read whole, "Kit" and "Kit\u0000x" are two items; cut at the NUL, the
    // second replaced the first.
    const std::string entry =
        "\",\"quantity\":1,\"billing_methods\":[{\"type\":\"t\",\"name\":\"a\","
        "\"price\":[{\"currency\":\"USD\",\"price\":1}]}]}";
    // The shared entry text begins with the quote that closes the item name. The doubled backslash
    // sends the JSON escape itself to the parser, which turns it into the NUL.
    ASSERT_EQ(DeliverInitialStoreBuffer("{\"prices\":[{\"item\":\"Kit" + entry +
                                        ",{\"item\":\"Kit\\u0000x" + entry + "]}"),
              0);
    loader.Update();
    loader.Update();
    EXPECT_EQ(ItemCount(), 2u);
    // The length is given because a string built from the bare literal would stop at the NUL and
    // look up "Kit" instead.
    const ShopItem* whole = shop.FindShopItem(std::string("Kit\0x", 5));
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole, shop.FindShopItem("Kit"));
}

// The names are sent with a space and found with an underscore, so the import rewrites them; "Half
// suit" becomes "Half_suit" and is classed as a suit.
TEST_F(CatalogueImport, BillingDiscountPercentIsRoundedHalfUp) {
    // 200 -> 151 is 24.5 % exactly, 500 -> 378 is 24.4 %.
    const std::string catalogue =
        "{\"prices\":["
        "{\"item\":\"Half "
        "suit\",\"quantity\":1,\"billing_methods\":[{\"type\":\"t\",\"name\":\"a\","
        "\"price\":[{\"currency\":\"USD\",\"price\":151}],"
        "\"replaced_price\":[{\"currency\":\"USD\",\"price\":200}]}]},"
        "{\"item\":\"Less Kit\",\"quantity\":1,\"billing_methods\":[{\"type\":\"t\",\"name\":\"b\","
        "\"price\":[{\"currency\":\"USD\",\"price\":378}],"
        "\"replaced_price\":[{\"currency\":\"USD\",\"price\":500}]}]}]}";
    ASSERT_EQ(DeliverInitialStoreBuffer(catalogue), 0);
    loader.Update();
    loader.Update();
    // (200 - 151) / 200 is 24.5 %, rounded to 25 and then negated. Rounding half up after the
    // minus sign would give -24 instead.
    EXPECT_EQ(shop.FindShopItem("Half_suit")->discountPercent, -25);
    EXPECT_EQ(shop.FindShopItem("Less_Kit")->discountPercent, -24);
    // One discounted item is enough to flag its class: the suit sets 2 and the kit sets 0, while
    // no skill is in this catalogue, so 4 stays clear.
    EXPECT_TRUE(loader.HasSale(2));
    EXPECT_TRUE(loader.HasSale(0));
    EXPECT_FALSE(loader.HasSale(4));
}

}  // namespace
