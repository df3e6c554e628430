// Writes the seed corpora of the fuzz targets: valid files made by the
// project's own writers (archives, manifests, attribute XML, user defaults,
// encoded events) and small hand-written ones (XML, macros, paths), so that a
// short fuzz run starts from inputs that reach past the first checks.
//
//   fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]
//
// The seeds of each library live beside its fuzz targets, in the fuzz/seeds.cpp
// of its folder (the sound engine's in tools/sound_writer/source/fuzz_seeds.cpp):
// each holds a table of its targets and their writers, listed here. A new
// target's seeds go in its own library's table; a library's first seeds go
// in a new fuzz/seeds.cpp, added to the list below and to CMakeLists.txt.
#include <cstdio>
#include <cstring>
#include <span>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "shared_seeds.h"
#include "attribute_record_factory.h"
#include "collision_fuzz_input.h"
#include "game_save_sections.h"
#include "kqf/event.h"
#include "kqf/event_codec.h"
#include "kqtools/archive_writer.h"
#include "kqtools/batch_info_writer.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bih_writer.h"
#include "kqtools/binary_writer.h"
#include "kqtools/box_city.h"
#include "kqtools/collision_writer.h"
#include "kqtools/cutscene_writer.h"
#include "kqtools/graph_writer.h"
#include "kqtools/lang_writer.h"
#include "kqtools/level_archive_writer.h"
#include "kqtools/level_members.h"
#include "kqtools/navmesh_source.h"
#include "kqtools/lod_writer.h"
#include "kqtools/lvc_writer.h"
#include "kqtools/objlib_source.h"
#include "kqtools/occluder_writer.h"
#include "kqtools/effect_pack_source.h"
#include "kqtools/effect_pack_writer.h"
#include "kqtools/record_writer.h"
#include "kqtools/soc_writer.h"
#include "kqtools/stream_info_writer.h"
#include "kqtools/table_compile.h"
#include "level_objects_fuzz_library.h"
#include "packet_buffer.h"
#include "platform/user_defaults.h"
#include "save_game.h"
#include "section_packing.h"
#include "sound_writer/district_writer.h"
#include "stream_fuzz_input.h"
#include "streaming/lod_format.h"
#include "Nimbra/NimbraOket.h"
#include "Utilities/text_codecs.h"
#include "platform/keychain.h"
#include "kqwt_text.h"
#include "KQSocialLib/SNSRequestState.h"
#include "seed_output.h"
#include "sound_writer/fuzz_seeds.h"

namespace fuzz_seeds {

std::span<const Target> kqfSeeds();  // Externals/kqf/fuzz/seeds.cpp
std::span<const Target> engineAnimationSeeds();  // engine/animation/fuzz/seeds.cpp
std::span<const Target> engineColladaSeeds();  // engine/collada/fuzz/seeds.cpp
std::span<const Target> engineGuiSeeds();  // engine/gui/fuzz/seeds.cpp
std::span<const Target> engineIoSeeds();  // engine/io/fuzz/seeds.cpp
std::span<const Target> engineOpenclSeeds();  // engine/opencl/fuzz/seeds.cpp
std::span<const Target> engineParticlesSeeds();  // engine/particles/fuzz/seeds.cpp
std::span<const Target> engineTexturesSeeds();  // engine/textures/fuzz/seeds.cpp
std::span<const Target> engineVideoSeeds();  // engine/video/fuzz/seeds.cpp
std::span<const Target> platformSeeds();  // platform/fuzz/seeds.cpp
std::span<const Target> platformSocialSeeds();  // platform/social/fuzz/seeds.cpp
std::span<const Target> bdaeCompileSeeds();  // tools/bdae_compile/fuzz/seeds.cpp
std::span<const Target> uiRuntimeClasslibSeeds();  // ui_runtime/classlib/fuzz/seeds.cpp
std::span<const Target> uiRuntimeDisplaySeeds();  // ui_runtime/display/fuzz/seeds.cpp
std::span<const Target> uiRuntimeMovieSeeds();  // ui_runtime/movie/fuzz/seeds.cpp
std::span<const Target> uiRuntimePlayerSeeds();  // ui_runtime/player/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAbcSeeds();  // ui_runtime/script/abc/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptAvm2Seeds();  // ui_runtime/script/avm2/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptBuiltinsSeeds();  // ui_runtime/script/builtins/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptCoreSeeds();  // ui_runtime/script/core/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptFontsSeeds();  // ui_runtime/script/fonts/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptInterpreterSeeds();  // ui_runtime/script/interpreter/fuzz/seeds.cpp
std::span<const Target> uiRuntimeScriptObjectsSeeds();  // ui_runtime/script_objects/fuzz/seeds.cpp
std::span<const Target> uiRuntimeTextSeeds();  // ui_runtime/text/fuzz/seeds.cpp

// The seeds of the libraries whose targets have no fuzz/seeds.cpp yet.
namespace {

// Effect packs: the demo's effects and one system using every field, written
// at every version the reader takes, so that each version gate is reached.
void effectPackSeeds() {
    std::ifstream in(KQ_DEMO_EFFECTS, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kqtools::EffectPack demo;
    std::string error;
    if (!kqtools::ParseEffectPackSource(text, demo, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        std::exit(1);
    }
    kqtools::EffectPackSystem full;
    full.name = "1full";
    full.textureFile = "particle.png";
    full.parameters = {{"Texture0", 2, 0, "particle.png", 0, 0.0f}, {"Scale", 0, 8, "", 0, 2.0f}};
    full.screenTextureMask = 2;
    full.emitterType = 3;
    full.emitter = {0, 0, 10, 1, 2, 90, 0, 0};
    full.spriteAnimated = 1;
    full.spriteColumns = 4;
    full.spriteRows = 2;
    full.layers.resize(3);
    full.cues = {{"hit", {1, 2, 3}, true}};
    full.colorTrack = std::vector<kqtools::EffectPackColorKey>{{0, {}}, {0.5f, {}}, {1, {0, 0, 0, 0}}};
    full.sizeTrack = std::vector<kqtools::EffectPackVectorKey>{{0, {}}, {1, {5, 5, 0}}};
    full.velocityTrack = std::vector<kqtools::EffectPackVectorKey>{{0, {}}, {1, {0, 0, 1}}};
    for (int32_t kind = 1; kind <= 4; ++kind) {
        kqtools::EffectPackAffector affector;
        affector.kind = kind;
        full.affectors.push_back(affector);
    }
    demo.effects.push_back({"full", {full}, std::nullopt});
    for (uint32_t version = 0x20006; version <= 0x20015; ++version) {
        demo.version = version;
        seed("v" + std::to_string(version - 0x20000) + ".bin", kqtools::BuildEffectPack(demo));
    }
}

// Level occluder files: one box, and a box with a turned one; the same
// behind the stream's dictionary header; a count far beyond the bytes.
void occluderSeeds() {
    seed("one.docc", kqtools::buildOccluderFile({kqtools::occluderFromBox({0, 0, 0}, {1, 1, 1})}));
    kqtools::OccluderRecord turned = kqtools::occluderFromBox({2, 0, 0}, {3, 1, 1});
    turned.corners[6] = {3.2f, 1.1f, 1.3f};
    const std::vector<uint8_t> two = kqtools::buildOccluderFile(
        {kqtools::occluderFromBox({0.3f, 0.3f, -4}, {0.7f, 0.7f, -3}), turned});
    seed("two.docc", two);
    kqtools::BinaryWriter dictionary;
    dictionary.BeginDictionary(false);
    dictionary.Bytes(two.data(), two.size());
    dictionary.String("level_01");
    dictionary.EndDictionary();
    seed("dictionary.docc", dictionary.Take());
    std::vector<uint8_t> huge = two;
    huge[8] = huge[9] = huge[10] = 0xFF;
    huge[11] = 0x7F;
    seed("huge_count.docc", huge);
}

// Language and subtitle files: several sections with a repeated identifier,
// an empty section, line breaks and a longest name; a cut-scene subtitle file.
void languageFileSeeds() {
    seed("en.lang",
         kqtools::buildLanguageFile(
             {{"UI", {{"UI_Network_Error", "Network error"}, {"UI_Ok", "OK"}, {"ui_ok", "again"}}},
              {"SHOP", {{"SHOP_Buy", "Buy\nnow"}}},
              {"EMPTY", {}},
              {std::string(63, 'N'), {{"A", ""}}}}));
    seed("one.lang", kqtools::buildLanguageFile({{"UI", {{"a", "x"}}}}));
    seed("intro.sub",
         kqtools::buildSubtitleFile({"CUT01", {{"Line1", "Hello"}, {"Line2", "Bye"}}}));
}

// Packed section texts (empty, small, device-bound) and save files holding
// a document with a packed text.
void packedSaveSeeds() {
    const uint8_t device[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SetSaveDeviceIdentity(device);
    const Bytes raw = pattern(300, 41);
    std::string empty;
    std::string small;
    std::string bound;
    PackSectionBytes(nullptr, 0, false, empty, 1700000000);
    PackSectionBytes(raw.data(), static_cast<int32_t>(raw.size()), false, small, 1700000000);
    PackSectionBytes(raw.data(), 40, true, bound, 1700000000);
    ClearSaveDeviceIdentity();
    seed("empty.txt", empty);
    seed("small.txt", small);
    seed("bound.txt", bound);
    seed("ud_Quests.sav", BuildSaveFileBytes("{\"b\":\"" + small + "\",\"t\":5,\"v\":2}"));
    seed("ud_raw.sav", BuildSaveFileBytes(small));
}

// Section streams and documents: the key-value section's stream (the default
// document, then its two flags), that document as a text with an embedded
// section's document, and a section document of its own.
void saveSectionSeeds() {
    Json::Value document = CSaveJsonSection::DefaultDocument();
    const std::string section =
        R"({"b":"QUJDREVGR0hJSktMTU5PUA==","t":"20240101 00:00:00 GMT","v":1})";
    document["_ud"]["ud_Sky"] = section;
    MemStream stream(4096);
    stream.WriteString(CompactSaveJson(document));
    stream.WriteBool(true);
    stream.WriteBool(false);
    seed("json_section.bin", stream.Data(), stream.Size());
    seed("document.json", CompactSaveJson(document));
    seed("section.json", section);

    // Every game section's stream as the section writes it, led by the byte
    // that picks its version (version + 1), current and older forms.
    CSaveManager manager("/nonexistent/fuzz-seeds");
    const GameSaveSections sections = InstallGameSections(manager);
    sections.profile->collectionLists[2].values = {5, 6};
    sections.sky->skyTextureName = "sky_day";
    sections.blob->FindOrCreate(3).blob->WriteInt32(33);
    sections.trophy->trophies.points = 10;
    sections.playTime->text = "t";
    sections.quest->quests.chapter = 1;
    sections.fogMap->fogMap.cells = {1, 2, 3};
    sections.social->listB = {"bo"};
    const auto sectionSeed = [&manager](int32_t index) {
        manager.Section(index).Save();
        std::vector<uint8_t> bytes;
        UnpackSectionBytes(manager.Slot(index).text, false, bytes);
        bytes.insert(bytes.begin(), static_cast<uint8_t>(manager.Slot(index).version + 1));
        seed(std::string("stream_") + SaveIndexName(index) + "_v" +
                 std::to_string(manager.Slot(index).version) + ".bin",
             bytes);
    };
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        sectionSeed(i);
    }
    for (const auto& [index, version] :
         {std::pair{SAVE_PROFILE, 3}, std::pair{SAVE_PROFILE, 6}, std::pair{SAVE_PLAYTIME, 0},
          std::pair{SAVE_FLAGS, 0}, std::pair{SAVE_SOCIAL, 0}}) {
        manager.Section(index).ForceWriteVersion(version);
        sectionSeed(index);
    }
}

// Text tables: the first byte picks the separators (0: "," and "\r\n"),
// the rest is a table as the game's configurations are written, with quoted
// fields, doubled quotes, ragged rows and blank lines.
void csvSeeds() {
    const auto table = [](const std::string& name, uint8_t mode, const std::string& text) {
        seed(name, std::string(1, static_cast<char>(mode)) + text);
    };
    table("plain.csv", 0, "Level,Enemy,Count\r\n1,wolf,3\r\n2,bear,1\r\n");
    table("quoted.csv", 0, "Name,Note\n\"wolf\",\"fast, \"\"small\"\"\"\n\"ab\"cd,\n");
    table("ragged.csv", 0, "a,b,c\n\n\na,b,c,d,e\r\na,b,c,d\na,,c,\n");
    table("unterminated.csv", 0, "k,v\n\"open,still open\n");
    table("other_separators.csv", 5, "a;b,c\nd;e\n");
}

// Typed-value sequences: byte pairs of (blocks and kind, type id). Kinds in
// the high nibble: 0 fill, 1 merge, 2 copy, 3 re-add, 4 release.
void paramValueSeeds() {
    const auto ops = [](const std::string& name, std::initializer_list<int> bytes) {
        std::string text;
        for (int byte : bytes) {
            text.push_back(static_cast<char>(byte));
        }
        seed(name, text);
    };
    // Fill 0 and 1, merge 1 into 0, copy the texture over, release 0.
    ops("fill_merge_copy.bin", {0x00, 1, 0x01, 2, 0x14, 0, 0x24, 10, 0x40, 0});
    // A key re-added with another type and past the table, then merged.
    ops("readd.bin", {0x00, 3, 0x30, 17, 0x30, 31, 0x30, 21, 0x11, 0, 0x41, 0});
    // Self-copies of every owning type.
    ops("self_copy.bin", {0x00, 0, 0x20, 10, 0x20, 16, 0x20, 17, 0x20, 18, 0x20, 21});
}

// The shard list: the demo's file, and rows with no name, counts that are
// no number or too large, quoted fields and lines of either ending.
void shardListSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../Shards_list.csv", std::ios::binary);
    seed("demo-Shards_list", std::string(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()));
    seed("odd-rows.csv", "name,required,target\r\n,5,Suit_A\r\nIron_Shard,x,Suit_B\r\n"
                         "\"Earth_Shard\",99999999999,\"Suit,C\"\nA\nB,-3\n");
}

// The mission prop's camera framing texts: the forms a graph writes.
void framingTextSeeds() {
    seed("empty", "");
    seed("value", "250");
    seed("value-and-object", "250|9001");
    seed("fraction", "30.5|7");
}

void giverAnswerSeeds() {
    seed("empty", "");
    seed("accepted", "42|2|1");
    seed("declined", "42|1|0");
    seed("short", "42|2");
    seed("long-id", "99999999999|1|1");
}

// The leaderboard screen's answers: the first byte picks the answer (0
// list, 1 own entry, 2 daily scores, 3 reward boxes, 4 invitation, 5 arena
// entry, 6 event configuration), 0x40 the bonus suit, 0x80 a failure.
void leaderboardAnswerSeeds() {
    seed("list", std::string(1, '\0') +
                     R"({"Type": 1, "TotalNumber": 12, "LeaderBordList": [
                     {"Credential": "facebook:1", "Username": "A", "RuckvaneIndex": 2,
                     "RuckvanePoint": 10, "IsFriend": true}, {"Credential": "gamecenter:G:2",
                     "RuckvaneIndex": 1}, {"Credential": ".", "RuckvaneIndex": -5}, 7]})");
    seed("entry", std::string(1, '\1') + R"({"User": {"iphone:me": {"RuckvaneIndex": 4}}})");
    seed("daily", std::string(1, '\2') + R"({"score": [1, "x", 3e40, -2, null, 6, 7, 8]})");
    seed("boxes", std::string(1, '\3' | 0x40) +
                      R"({"gift": [{"81": 30, "7": 1}, {"b1": 1}, {"9": 2147483647}],
                      "box_id": [{"id": "b7"}, null, {"id": 5}], "gift_box": [{"12": 1}]})");
    seed("failure", std::string(1, static_cast<char>(0x80)) + "{}");
    seed("enter", std::string(1, '\5') + R"({"result": 0})");
    seed("config", std::string(1, '\6') +
                       R"({"arena": {"rnk": [{"fro": -2147483647, "to": 3, "rws": {"81": 5}},
                       {"fro": 1001, "to": 1, "rws": {"b2": 1, "s": 0}}],
                       "sco": [{"sfr": 50001, "sto": 1, "rws": {"99999999999": 1}}]}})");
}

// The daily goal: the first byte chooses the goal table (0), a
// request-40 answer (1) or the saved values (2); eight bytes of server clock
// follow.
void dailyQuestSeeds() {
    const std::string clock("\x80\x1d\x2a\x63\x00\x00\x00\x00", 8);
    std::ifstream table(std::string(KQ_DEMO_SETTINGS_DIR) + "/../DailyQuestConfig.csv",
                        std::ios::binary);
    seed("demo-DailyQuestConfig", std::string(1, '\0') + clock +
                                      std::string(std::istreambuf_iterator<char>(table),
                                                  std::istreambuf_iterator<char>()));
    std::ifstream script(std::string(KQ_DEMO_SETTINGS_DIR) + "/../online/daily.game_server.json",
                         std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(script)),
                           std::istreambuf_iterator<char>());
    // The script's request-40 answer, cut out of the script as it is.
    const size_t begin = text.find("{\"score\"");
    const size_t end = text.find("\"37\"");
    if (begin != std::string::npos && end != std::string::npos && end > begin) {
        const std::string answer = text.substr(begin, text.rfind('}', end) - begin + 1);
        seed("demo-answer", std::string(1, '\1') + clock + answer);
    }
    seed("odd-answer", std::string(1, '\1') + clock +
                           R"({"id": 7, "score": 1e300, "dailyGoals": {"evt": {"rqi": true},
                           "phs": [{"con": 0, "rws": {"81": -5}}, {"con": -3, "rws": {}},
                           {"con": 4, "rws": {"99999999999": 2, "x": 1}}, 5, {"con": 2.5,
                           "rws": {"12": 1}}, {"con": 9, "rws": {"81": 1}}]}})");
    std::string values(1, '\2');
    values += clock;
    const int32_t saved[29] = {1, 12, 3, 4, 3, 1, 2, 3, 4, 5, 0, 9, 9,
                               81, 12, 0, 81, 81, 0, 0, 0, 50, 1, 2, 3, 4, 0, 0, 0};
    values.append(reinterpret_cast<const char*>(saved), sizeof saved);
    seed("saved-values", values);
}

void socialScreenSeeds() {
    // The first byte picks the handler; the rest is the answer.
    seed("friend-page", std::string(1, '\0') +
                            R"({"FriendList": {"a": {"Credential": "facebook:1", "Username": "ada",
                            "Achivment": {"t1": [3]}, "Xp": 1234, "Chapter": "CH12"}}})");
    seed("mailbox", std::string(1, '\5') +
                        R"({"MessageList": {"m": {"MessageId": "M1", "MessageSenderName": "ben",
                        "MessageSendTime": "2026-12-29T10:00:00Z", "MessageBody":
                        "{\"gifts\":[\"81\",\"12\"]}"}}, "FriendRequestList": [{"MessageId": "R1",
                        "Username": "ida", "MessageType": 1}]})");
    seed("server-gifts", std::string(1, '\x10') +
                             R"({"MessageList": [{"MessageId": "S1", "MessageType": 2,
                             "MessageBody": "{\"gifts\":[{\"name\":\"Tarrow_Points\",)"
                             R"(\"value\":\"5\"},{\"name\":\"item12\",\"value\":\"-1\"}]}"}]})");
    seed("gift-list", std::string(1, '\3') +
                          R"({"GiftList": {"_gil": {"12": 2, "13": 0}, "_giu": ["facebook:2"]}})");
    seed("avatar", std::string(1, '\x22') + R"({"User": {"facebook:1": {}, "..": {}}})");
}

// LOD rules: the demo's rule file, and groups that stop the load or
// carry values over with the wrong types.
void lodRuleSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../MeshLodRule.xml", std::ios::binary);
    seed("demo-MeshLodRule", std::string(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()));
    seed("bad-floor", std::string("<attributes><group name=\"a\"><int name=\"FloorLOD\" "
                                  "value=\"2\"/></group><group name=\"b\"><int "
                                  "name=\"FloorLOD\" value=\"-7\"/></group></attributes>"));
    seed("wrong-types",
         std::string("<attributes><group name=\"g\"><string name=\"Regex\" value=\"^l.*+$\"/>"
                     "<int name=\"FloorLOD\" value=\"4\"/><int name=\"Range\" value=\"3\"/>"
                     "<vector2d name=\"Hysteresis\" value=\"1,2\"/><float name=\"Measure\" "
                     "value=\"3.4e38\"/></group></attributes>"));
}

// ---- Trail table: the demo's "BC.xml", and groups at the edges of what a
// trail holds (no room, more points than the budget, empty and enormous
// atlases, tilings, ramps and animation speeds).
void bcTableSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/BC.xml", std::ios::binary);
    seed("demo-BC", std::string(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()));
    const std::string material = "<string name=\"BCP_Material\" value=\"MTL(B, t.bdae)\"/>";
    seed("edges",
         "<attributes><group name=\"none\">" + material +
             "<int name=\"BCP_MaxPointCount\" value=\"0\"/></group>"
             "<group name=\"many\">" + material +
             "<int name=\"BCP_MaxPointCount\" value=\"100000\"/>"
             "<int name=\"BCP_Interpolated\" value=\"1\"/>"
             "<float name=\"BCP_Length\" value=\"1e30\"/></group>"
             "<group name=\"atlas\">" + material +
             "<vector2d name=\"BCP_TextureAtlasInfo\" value=\"0,-3\"/>"
             "<int name=\"BCP_TextureAnimSpeed\" value=\"2147483647\"/>"
             "<vector2d name=\"BCP_Tiling\" value=\"3e38,-3e38\"/>"
             "<vector2d name=\"BCP_AlphaScale\" value=\"1e9,-1e9\"/>"
             "<vector4d name=\"BCP_TextureRange\" value=\"0,0,1,1\"/></group>"
             "<group name=\"multi\">" + material +
             "<int name=\"BCP_MultiPointTrace\" value=\"1\"/>"
             "<int name=\"BCP_Interpolated\" value=\"1\"/>"
             "<int name=\"BCP_FixedSize\" value=\"1\"/>"
             "<string name=\"BCP_MaterialParamDesc\" value=\"PARAM(C|vector4d(1,1,1,1))\"/>"
             "<string name=\"BCP_RenderLayer\" value=\"ESNL_NONE\"/></group></attributes>");
}

// ---- Pipeline files: the demo's material parameter sources, and one group
// with every macro type, malformed forms included.
void pipelineParamsSeeds() {
    for (const char* table :
         {"MaterialParams", "GlobalMaterialParams", "CompositorMaterialParams"}) {
        std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/" + table + ".xml",
                         std::ios::binary);
        seed(std::string("demo-") + table,
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    seed("all-macros",
         std::string("<attributes><group name=\"G\">"
                     "<string name=\"a\" value=\"RTA(SceneColor)\"/>"
                     "<string name=\"b\" value=\"RTO(Tmp, %50x50, ERTAT_TEXTURE+EPF_R8G8B8A8)\"/>"
                     "<string name=\"c\" value=\"RTO(Main)\"/>"
                     "<string name=\"d\" value=\"MTL_SETTER(Known, Blur1, Color)\"/>"
                     "<string name=\"e\" value=\"MTL(key, scene.bdae, mat)\"/>"
                     "<string name=\"f\" value=\"PARAM(Exposure)\"/>"
                     "<string name=\"g\" value=\"PIXELS(lut.png)\"/>"
                     "<string name=\"h\" value=\"PASS(Bloom)\"/>"
                     "<string name=\"i\" value=\"PRET(_PREVIOUS_, Color)\"/>"
                     "<string name=\"j\" value=\"STR_TOKENS(Blur0, Blur1,Final)\"/>"
                     "<string name=\"k\" value=\"DAY_TIME(7,15,30)\"/>"
                     "<string name=\"a\" value=\"RTO(T, 99999999999x1, A+B)\"/>"
                     "<string name=\"b\" value=\"PRET(x)\"/>"
                     "</group></attributes>"));
}

// Parameter streams as the social library's entry points write them, each
// after the byte that picks the harness's reader order.
void socialParamSeeds() {
    using sociallib::SNSRequestState;
    auto emit = [](const char* name, uint8_t order, SNSRequestState& request) {
        Bytes bytes = {order};
        const std::vector<uint8_t> stream = request.m_parameters.bytes();
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        seed(name, bytes);
    };
    SNSRequestState users(4, nullptr, 8, 3, 0);
    users.writeParamCount(2);
    users.writeStringListParam({"100", "200", ""});
    users.writeIntParam(0);
    emit("user_data.bin", 0x02, users);
    SNSRequestState score(5, nullptr, 40, 0, 0);
    score.writeParamCount(4);
    score.writeStringParam("leaderboard.total");
    score.writeIntParam(1234);
    score.writeBoolParam(true);
    score.writeIntParam(0);
    emit("leaderboard_score.bin", 0xC1, score);
    SNSRequestState friends(4, nullptr, 6, 3, 0);
    friends.writeParamCount(4);
    for (int32_t value : {2, 1, 25, 0})
        friends.writeIntParam(value);
    emit("friends_data.bin", 0x00, friends);
    SNSRequestState big(4, nullptr, 8, 3, 0);
    big.writeParamCount(1);
    big.writeStringListParam(std::vector<std::string>(300, std::string(200, 'x')));
    emit("long_list.bin", 0xAA, big);
}

// The bundle's configuration and texts around it.
void socialConfigSeeds() {
    seed("snsconfig.json", readSourceText(KQ_DEMO_CONTENT "/snsconfig.json"));
    seed("android.json", R"({"snsConfig":{"Android":{"GameAPI":{},"Facebook":{}}}})");
    seed("sina.json", R"({"snsConfig":{"iPhone":{"SinaWeibo":{"appID":"a","appSecret":7}}}})");
    seed("deep.json", std::string(40, '[') + std::string(40, ']'));
    seed("not_object.json", "[1,2]");
}

void socialFieldSeeds() {
    seed("comma.txt", std::string(",\x08") + "alpha,beta,,gamma");
    seed("tiny_room.txt", std::string("|\x01") + "one|two|three");
    seed("no_separator.txt", std::string(";\x40") + std::string(300, 'z'));
    seed("numbers.txt", std::string(" \x10") + "  -2147483648 12 x");
}

void weiboAnswerSeeds() {
    seed("ids.json", R"({"ids":[5,7,18446744073709551615],"next_cursor":0})");
    seed("users.json", R"({"users":[{"idstr":"11","name":"Lin","profile_image_url":"https://p/11.png"}]})");
    seed("error.json", R"({"error_code":21327,"error":"expired_token"})");
    seed("callback.txt", "access_token=t%2B1&uid=1001&expires_in=99999999999999999999");
    seed("deep.json", std::string(3000, '[') + std::string(3000, ']'));
}

void storeKitSeeds() {
    seed("record.json", R"({"item_id":"coins_500","quantity":1,"transaction_identifier":"1000000001",)"
                        R"("isIOS6":false,"app_receipt":"U0tSMQ%3D%3D","store_certificate":"C"})");
    seed("queue.json", R"({"next_id":3,"transactions":[{"state":1,"id":"1000000001","product":"coins_500",)"
                       R"("quantity":1,"receipt":"{}","date":1398947400},{"state":4,"no_payment":true}]})");
    seed("script.json", R"({"products":[{"id":"coins_500","price":4.99}],"outcomes":{"coins_500":"twice"}})");
    seed("wrong_kinds.json", R"({"next_id":"x","transactions":{"state":"1"},"outcomes":[1]})");
    // Read both as the script and as the kept queue: one offer made before.
    seed("promoted.json", R"({"products":[{"id":"coins_500","price":4.99},{"id":"suit","price":1}],)"
                          R"("promoted":["suit","coins_500","ghost",3,"suit"],"offered":["suit",1],)"
                          R"("next_id":2,"transactions":[]})");
}

// The App Store confirmations' inputs, the in-store asset and receipts; the
// first byte picks the reader.
void iapConfirmSeeds() {
    const std::string method = R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
                               R"("price":1,"display_price":"$1","content_id":"p0","replaced_content_id":"p1"})";
    seed("v2.json", std::string(1, '\0') +
                        R"({"items":[{"id":"p0","price_promo":{"USD":5,"KRW":"x"}},{"id":"p1"},{"id":3}],"k":1})");
    seed("crm.json", std::string(1, '\1') + R"({"game_object":[1],"items":[0],"prices":[{"entry_id":"e",)"
                         R"("billing_methods":[)" + method + R"(],"bundle":[{"item":"gem","quantity":2},{"item":""}]}]})");
    seed("instore.json", std::string(1, '\2') + R"({"appstore_purchases":[{"content_id":"p0","entry_id":"e",)"
                             R"("item":"suit","sku":1,"quantity":1},{"content_id":"p1"}]})");
    seed("receipt.bin", std::string(1, '\3') + std::string("\xFB\xFF\xBFSKR1\n\xFB", 9));
}

void kqwtAnswerSeeds() {
    kqwt_text::Friend bob{"11", "bob", "FR", "1,2,3", 0, 1, "Halvorin", 0, "fr", "", "", 1};
    seed("login.txt", kqwt_text::SuccessPairs(15, {{"u", "ann"}, {"t", "7"}, {"un", "12"},
                                                   {"n", "ann"}, {"tke", "5"}, {"sid", "S"}}));
    seed("rows.txt", kqwt_text::Rows(3, 1200, {{"ann", 1500}, {"bob", 1300}, {"cyd", 1200}}));
    seed("friends.txt", kqwt_text::FriendList({bob, kqwt_text::Friend{}}));
    seed("friends_huge_total.txt", "f|61|r|s|x|2147483647|x|" + kqwt_text::FriendEntry(bob) + "|");
    seed("messages.txt", kqwt_text::Success(75, {"x", "99999", "x", "1^2^a^b^c^d^1"}));
    seed("table.txt", kqwt_text::Success(74, {"a^1^2^3", "b^4^5"}));
    seed("user.txt", kqwt_text::Success(81, {"n", "bob", "k", "v", "k", "bobby", "k", "b@x"}));
    seed("avatar.txt", kqwt_text::SuccessPairs(70, {{"n", "bob"}, {"d", "X"}, {"t", "T"}, {"url", "U"}}));
    seed("error.txt", "g|15|r|e|206|one|two|");
    seed("oconf.bar", readSourceText(KQ_DEMO_CONTENT "/kqlive/oconf.bar"));
    seed("saved.sav", kqwt_text::KeyValueFile({{"GameVer", "1.3.1e"}, {"QPN", "5"}, {"Date", "126-348"},
                                               {"type", "1"}}, true) + "\r\n");
    seed("long_token.txt", kqwt_text::Success(53, {"k", std::string(70000, 'x')}));
}

void graphAnswerSeeds() {
    seed("friends.json", R"({"data":[{"id":"1"},{"id":2}],"paging":{"next":"n"}})");
    seed("users.json", R"({"1":{"id":"1","name":"Ann","picture":{"data":{"url":"x"}}},"2":[]})");
    seed("likes.json", R"({"data":[{"id":"p","can_post":true,"cover":{"offset_y":40.5}}]})");
    seed("scores.json", R"({"data":[{"score":1e300,"user":{"id":"1"}},{"score":-5}]})");
    seed("achievements.json",
         R"({"data":[{"data":{"achievement":{"title":"t"}},"likes":{"count":4294967297}}]})");
    std::string big = R"({"data":[)";
    while (big.size() < (1u << 20))
        big += R"({"id":"100000000000001","name":"A Friend Of Many"},)";
    big += "{}]}";
    seed("big.json", big);
}

void twitterAnswerSeeds() {
    seed("ids.json", R"({"ids":[1,"2",9223372036854775807,18446744073709551615,1.5e300,{}],"next_cursor":7})");
    seed("lookup.json",
         R"([{"id":5,"screen_name":"rook","profile_image_url":"https://p/a_normal_normal.png"},)"
         R"({"id":"6"},{"id":5,"screen_name":"again"},3])");
    seed("cursor_text.json", R"({"ids":[],"next_cursor":"0"})");
    std::string big = "[";
    while (big.size() < (1u << 20))
        big += R"({"id":1234567890123456789,"screen_name":"a_long_screen_name"},)";
    big += "{}]";
    seed("big.json", big);
    seed("deep.json", std::string(5000, '[') + std::string(5000, ']'));
}

// The data-centre list as the service locator answers it, written with the
// save game's JSON writer, and an answer that is not JSON.
void onlineJsonSeeds() {
    Json::Value centres(Json::objectValue);
    centres["eu"]["host"] = "eu.example";
    centres["eu"]["status"] = "open";
    centres["us"]["host"] = "us.example";
    seed("datacenters.json", CompactSaveJson(centres));
    seed("datacenters_commented.json", "// list\n[{\"name\": \"eu\"}, {\"name\": 3}]");
    seed("not_json.txt", "<html>502 Bad Gateway</html>");
    reproducerSeeds(KQ_ONLINE_JSON_REPRODUCERS, ".json");
}

// Cloud profiles as the harness's plain texts (it enciphers and signs them
// itself), one with its padding's zeros, and text that is no JSON; the
// raw read sees each as a 64-byte signature and a text.
void cloudProfileSeeds() {
    seed("profile.json", "{\"cash\":10000140,\"items\":{\"101\":2},\"xp\":1200.5}\n");
    seed("nine_bytes.json", "{\"ab\":1}\n");
    seed("padded.json", std::string("[1,2,3]\n\0\0\0\0\0\0\0\0", 16));
    seed("not_json.txt", "profile: none\n");
    seed("signature_and_text.txt",
         std::string(64, 'A') + "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
}

// Cloud-profile fetch answers: an envelope, one without "t", and a profile
// with null members (enciphered by the harness itself).
void profileAnswerSeeds() {
    seed("envelope.json", "{\"t\":99,\"s\":\"00\",\"profile\":\"AAAAAAAAAAA\"}");
    seed("no_time.json", "{\"s\":\"00\",\"profile\":\"AAAAAAAAAAA\"}");
    seed("nulls.json", "{\"_tz\":7,\"gone\":null,\"inner\":{\"x\":null,\"y\":[null]}}");
}

// Lobby game-server replies: a leaderboard page, rankings, friend profiles,
// gifts, a refusal, comments, the zero padding, and text that is no object.
void fedReplySeeds() {
    seed("messages.json",
         "[{\"from\":\"facebook:ann\",\"body\":\"hi\",\"id\":\"m1\"},"
         "{\"from\":\"x\",\"gift_type\":\"customer_care\"},{\"gift_type\":\"hacker_redeem\"}]");
    seed("requests.json",
         "[{\"id\":\"r1\",\"requester\":{\"name\":\"Dee\",\"credential\":\"facebook:dee\"}}]");
    seed("friends.json", "[{\"credential\":\"facebook:ann\"},{\"credential\":\"facebook:ann\"},7]");
    seed("kick.json", "{\"type\":\"connection\"}");
    seed("coupon.json", "{\"coins\": 5 /* gift */}");
}

void halceReplySeeds() {
    seed("leaderboard.json",
         "{\"retcode\":0,\"data\":[{\"credential\":\"iphone:ada\",\"display_name\":\"Ada\","
         "\"score\":90,\"rank\":1}],\"__send_tv\":1}");
    seed("friends.json",
         "{\"iphone:ada\":{\"name\":\"Ada\",\"achievement\":[1],\"xp\":5,\"chapter\":2},"
         "\"iphone:cy\":null}");
    seed("gifts.json", "/* note */ {\"gift\":[{\"id\":7}]}");
    seed("refused.json", "{\"retcode\":404}");
    seed("padded.json", std::string("{\"cash\":5}\0\0\0", 14));
    seed("array.json", "[1,2]");
}

// Game server packets sealed by the packet writer, without their length
// word for the packet target (behind its flags byte) and whole for the
// stream it also cuts; and answer bodies of every shape.
Bytes gameServerFrame(uint16_t netId, uint8_t kind, const std::string& body) {
    OutgoingPacket packet;
    packet.Append(body.data(), static_cast<int32_t>(body.size()));
    packet.SetRequestHeader(0, netId, 3, kind);
    packet.Seal(false, nullptr);
    return Bytes(packet.Start(), packet.Start() + packet.Length());
}

void packetOpenSeeds() {
    const Bytes heartbeat = gameServerFrame(7, PACKET_KIND_HEARTBEAT, "");
    const Bytes reply =
        gameServerFrame(8, PACKET_KIND_REQUEST, "{\"retcode\": 0, \"token\": \"t\"}");
    const Bytes fields =
        gameServerFrame(9, PACKET_KIND_REQUEST, std::string("\0\1\0\10abcd\0\2\0\4\0\0\0\0", 16));
    for (uint8_t flags : {0, 1, 3}) {
        Bytes alone = {flags};
        alone.insert(alone.end(), fields.begin() + 4, fields.end());
        seed("fields_" + std::to_string(flags) + ".bin", alone);
    }
    Bytes stream = {0x20};
    for (const Bytes* frame : {&heartbeat, &reply, &fields}) {
        stream.insert(stream.end(), frame->begin(), frame->end());
    }
    seed("stream.bin", stream);
    Bytes damaged = {1};
    damaged.insert(damaged.end(), reply.begin() + 4, reply.end());
    damaged.back() ^= 0x40;
    seed("bad_checksum.bin", damaged);
}

// The demo's chapters, one cut short, and a chapter whose reward would take
// coins away; each followed by a NUL and a key section.
void missionSeeds() {
    const std::string keys = R"({"_ca": "ch3", "xp": 250, "_mic": [0, 0, 0],
        "_mi": {"sm": [0], "prm": [0], "_ccm": [0]}, "_inventory": {"coins": 700},
        "_sk": {"61": 1, "64": 1}, "_pr": {"_rk": 1, "_rdk": 2, "_prh": 0}})";
    for (const char* name : {"ch0.json", "ch3.json", "ch8.json"}) {
        const std::string chapter = readSourceText(std::string(KQ_DEMO_CONTENT "/missions/") + name);
        seed(name, chapter + std::string(1, '\0') + keys);
    }
    const std::string chapter = readSourceText(KQ_DEMO_CONTENT "/missions/ch3.json");
    seed("cut.json", chapter.substr(0, chapter.size() / 2));
    seed("negative_reward.json",
         std::string(R"({"nc": "ch4", "mm": {"rwsp": -99999999, "itm": {"4": -5}},
                         "sm": [{"smid": 1, "ia": 1, "rwsp": -9, "rwx": -5}]})") +
             std::string(1, '\0') + keys);
}

// CRM actions of every type the start-up handles, and an offline store.
void crmActionSeeds() {
    seed("coins.json", R"({"crm_action_type": 7, "item": "coins", "quantity": 100})");
    seed("item.json", R"({"crm_action_type": 7, "item": "Battery", "quantity": 2147483647})");
    seed("product.json", R"({"crm_action_type": 7, "item": "pack", "quantity": 4})");
    seed("link.json", R"({"crm_action_type": 11, "url": "https://example.org/"})");
    seed("popup.json", R"({"crm_action_type": 6, "campaign": {"id": 1}})");
    seed("store.json", R"({"prices": [{"id": "coins_1", "price": 0.99}]})");
}

// A quest's save record for a quest of two objectives (the first byte is
// the objective count), a record whose used-id count lies, and the manager's
// save section in versions 1 and 3 (the first byte 0x80 | version).
void questLoadSeeds() {
    const std::string record("\x02\x01\x00\x01\x01" "\x60\xea\x00\x00" "\x00\x00\x00\x00"
                             "\x01\x00\x00\x00" "\x0c\x00\x00\x00" "\x02\x00\x00\x00"
                             "\x01\x00\x00\x00" "\x00\x00\x00\x00",
                             33);
    seed("record.bin", record);
    std::string lying = record;
    lying[13] = '\x7f';
    seed("lying_count.bin", lying);
    seed("section_v3.bin", std::string("\x83\x04\x00\x00\x00\x09\x00\x00\x00", 9));
    seed("section_v1.bin", std::string(1, '\x81') + std::string(16, '\x01') + "\x01\x00" +
                               std::string(12, '\x02'));
}

// A spawner's wave file of two waves (five entry texts, the kill threshold
// and the second value each), one with a three-number entry, and a file
// whose wave count lies.
void waveFileSeeds() {
    auto text = [](std::string& out, const std::string& value) {
        const uint32_t n = static_cast<uint32_t>(value.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += value;
    };
    auto integer = [](std::string& out, int32_t value) {
        out.append(reinterpret_cast<const char*>(&value), 4);
    };
    std::string file;
    integer(file, 2);
    for (const char* entry : {"40000, 3", "40001,2", "", "None", "1,2,3"}) {
        text(file, entry);
    }
    integer(file, 2);
    integer(file, 0);
    for (const char* entry : {"150002, 1", "", "", "", ""}) {
        text(file, entry);
    }
    integer(file, 0);
    integer(file, 7);
    seed("two_waves.bin", file);
    std::string lying = file;
    lying[3] = '\x40';
    seed("lying_count.bin", lying);
}

// The scripted state's node texts: modes, points and near misses.
void scriptedModeSeeds() {
    seed("point.txt", "1.5;-2;300");
    seed("two_parts.txt", "1;2");
    seed("four_parts.txt", "1;2;3;4");
    seed("empty_parts.txt", ";;");
    seed("mode.txt", "npc_move");
}

void passengerListSeeds() {
    seed("two.txt", "130011,130012");
    seed("stops_at_zero.txt", "5,0,6");
    seed("spaces_and_signs.txt", " 12, -3,+4");
    seed("past_int.txt", "99999999999,4294967297");
    seed("trailing_comma.txt", "8,");
}

// Each reply decoder's own reply behind its selector byte.
void questReplySeeds() {
    seed("sync.json", std::string(1, '\x00') +
                          R"({"mm":1,"sm":[3],"ban_ch7":7,"recover_hp":150,"finish_ch8":null})");
    seed("finish.json", std::string(1, '\x01') +
                            R"({"itm":{"4":2},"xp":150,"dailyCount":1,"missionCount":[1,0,0],)"
                            R"("chapter":"ch1","nextMission":{"sm":[3],"finish_ch8":null}})");
    seed("fail.json", std::string(1, '\x02') + R"({"chapter":"c","xp":"x"})");
    seed("rating.json", std::string(1, '\x03') + R"({"like":10,"dlike":3,"result":1})");
    seed("daily.json", std::string(1, '\x04') + R"({"cash":1500})");
    seed("user_data.json", std::string(1, '\x05') + R"({"_ca":"ch3","_mfc":1,"_mic":[2,3,4]})");
}

// The demo's two catalogue buffers behind the split byte, and a catalogue
// whose one broken item empties the list.
void offlineStoreSeeds() {
    const auto read = [](const char* name) {
        std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../store/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string initial = read("initial.json");
    const std::string items = read("items.json");
    const size_t total = initial.size() + items.size();
    const auto split = static_cast<char>(total == 0 ? 0 : (initial.size() * 255 + total - 1) / total);
    seed("demo_catalogue.bin", std::string(1, split) + initial + items);
    seed("broken_item.bin", std::string(1, '\x80') +
                                "{\"prices\":[{\"item\":\"a\",\"quantity\":1}]}"
                                "{\"prices\":null}");
}

// Upload answers and key-value documents as the server keeps them, each led
// by the byte that picks the path of fuzz_save_cloud (even: an upload answer
// with the result code in bits 1-2; odd: the server's copy, or with bit 1
// the credit journal's stored file).
void saveCloudSeeds() {
    const auto withPath = [](uint8_t path, const std::string& text) {
        return std::string(1, static_cast<char>(path)) + text;
    };
    Json::Value answer(Json::objectValue);
    answer["time_zone"] = 8;
    seed("answer_ok.json", withPath(0, CompactSaveJson(answer)));
    seed("answer_failed.json", withPath(4, "{}"));
    seed("answer_login.json", withPath(6, "null"));
    Json::Value document = CSaveJsonSection::DefaultDocument();
    seed("server_default.json", withPath(1, CompactSaveJson(document)));
    document["_ca"] = "ch12";
    document["xp"] = 4200;
    document["_tz"] = 2;
    document["_inventory"]["coins"] = 12000000;
    document["_ud"]["ud_Trophy"] = R"({"b":"QUJDREVGR0hJSktMTU5PUA==","t":"x","v":0})";
    document["_ud"]["ud_Sky"] = "not a document";
    seed("server_progress.json", withPath(1, CompactSaveJson(document)));
    seed("server_not_object.json", withPath(1, "[1,2,3]"));
    seed("journal.json",
         withPath(3, R"({"credits":[{"tx":"1000000001","item":"coins","quantity":500},7]})"));
}

// The demo's layer file, and links, clears and targets in every form the
// reader takes (a packed colour, a cycle, a layer linked to itself, sized and
// named targets).
void sceneLayerFileSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/SceneManager.xml", std::ios::binary);
    seed("demo-SceneManager",
         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    seed("links-and-clears",
         std::string("<attributes>"
                     "<group name=\"ESNL_GENERIC\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_0, ESNL_MASK_1, X)\"/>"
                     "<color name=\"ClearColor\" value=\"0x80FF4000\"/>"
                     "<bool name=\"ForceClear\" value=\"true\"/></group>"
                     "<group name=\"ESNL_MASK_0\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_0)\"/>"
                     "<vector4d name=\"ClearColor\" value=\"1e30,-5,nan,0.5\"/>"
                     "<float name=\"ClearDepth\" value=\"-1\"/></group>"
                     "<group name=\"ESNL_MASK_2\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_3)\"/></group>"
                     "<group name=\"ESNL_MASK_3\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_2)\"/></group>"
                     "<group name=\"ESNL_UI\"><string name=\"RT\" value=\"RTO(Scene)\"/>"
                     "<string name=\"TechMap\" value=\"Map\"/>"
                     "<bool name=\"ForceClear\" value=\"true\"/></group>"
                     "<group name=\"ESNL_REFLECTION\"><string name=\"RT\" "
                     "value=\"RTO(, 64x64, EPF_R8G8B8A8, EPF_DEPTH16)\"/>"
                     "<string name=\"ClearColor\" value=\"red\"/></group>"
                     "</attributes>"));
}

void colladaFactoryConfigSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/ColladaFactory.xml", std::ios::binary);
    seed("demo-ColladaFactory",
         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    seed("every-group",
         std::string("<attributes>"
                     "<group name=\"Shader\"><int name=\"Shadowed\" value=\"1\"/>"
                     "<int name=\"Bias\" value=\"-2147483648\"/><bool name=\"B\" value=\"true\"/>"
                     "<float name=\"F\" value=\"1e30\"/><string name=\"S\" value=\"x\"/></group>"
                     "<group name=\"Texture\"><bool name=\"Basename_Hash\" value=\"true\"/></group>"
                     "<group name=\"Context\"><string name=\"ShaderCompileOptions\" "
                     "value=\"&#10;#define A 1&#10;#  define B two // c&#10;int x;&#10;\"/>"
                     "<int name=\"CastShadow\" value=\"1\"/></group>"
                     "</attributes>"));
}

void materialTextSeeds() {
    int index = 0;
    for (const char* text : {"fx.bdae#glow, additive", "fx.bdae#glow,  additive", "fx.bdae",
                             "gauss_5x5_faked.bdae, 1", "#only, , ,", "a#b#c,d e f"}) {
        seed("text-" + std::to_string(index++), std::string(text));
    }
}

// The demo's compositor file, and blurs with steps that shrink a large
// source and steps that cannot.
void compositorSeeds() {
    std::string text;
    if (!readSeedSource(KQ_COMPOSITOR_SEED, text)) {
        return;
    }
    seed("demo.xml", text);
    for (const char* step : {"1", "0", "32", "-1"}) {
        seed(std::string("blur-step") + step + ".xml",
             std::string("<attributes><string name=\"C\" value=\"STR_TOKENS(B, F)\"/>"
                         "<group name=\"B\"><string name=\"Delegate\" "
                         "value=\"BuiltIn_GaussianBlur\"/><string name=\"Source\" "
                         "value=\"RTA(S99)\"/><vector2d name=\"TargetSize\" value=\"-4,8\"/>"
                         "<int name=\"DownscalingStep\" value=\"") +
                 step +
                 "\"/></group><group name=\"F\"><string name=\"Delegate\" "
                 "value=\"BuiltIn_Blit\"/><string name=\"Material\" value=\"MTL(F, f.bdae)\"/>"
                 "<string name=\"Target\" value=\"RTO(t, 64x32, ERTAT_TEXTURE+EPF_R8G8B8)\"/>"
                 "<vector4d name=\"RenderSize\" value=\"1e30,-1e30,3,4\"/></group>"
                 "</attributes>");
    }
}

// The demo's light-manager file (its colours still in RGB, which the reader
// refuses and reads as 0), a key with every value type in the wrong form, and
// day-time keys that all stand at one time.
void lightManagerSeeds() {
    std::string text;
    if (!readSeedSource(KQ_LIGHT_MANAGER_SEED, text)) {
        return;
    }
    seed("demo.xml", text);
    seed("wrong-types.xml",
         "<attributes><group name=\"DayTime_A\"><int name=\"Time\" value=\"5\"/>"
         "<string name=\"LUT\" value=\"PIXELS()\"/><string name=\"SunColor\" value=\"x\"/>"
         "<float name=\"SunAngle\" value=\"1e38\"/><float name=\"SunAnglePhi\" "
         "value=\"-1e38\"/><string name=\"GlobalParamSet\" value=\"DayTime_A\"/></group>"
         "<group name=\"SkyBox\"><float name=\"Radius\" value=\"-1e30\"/>"
         "<string name=\"Mesh\" value=\"\"/></group></attributes>");
    seed("same-time.xml",
         "<attributes><group name=\"DayTime_1\"><string name=\"Time\" "
         "value=\"DAY_TIME(7,0,0)\"/><string name=\"GlobalParamSet\" value=\"G\"/></group>"
         "<group name=\"DayTime_2\"><string name=\"Time\" value=\"DAY_TIME(7,0,0)\"/>"
         "<string name=\"GlobalParamSet\" value=\"G\"/></group><group name=\"G\">"
         "<int name=\"I\" value=\"2147483647\"/><color name=\"C\" value=\"FFFFFFFF\"/>"
         "</group></attributes>");
}

// The demo's render-target file behind screen sizes (two ints) the file's
// percentages apply to: a phone's, none at all, and a huge one.
void renderTargetSeeds() {
    std::string text;
    if (!readSeedSource(KQ_RENDER_TARGET_SEED, text)) {
        return;
    }
    const struct {
        const char* name;
        int32_t width, height;
    } screens[] = {{"demo-960x640.xml", 960, 640},
                   {"demo-0x0.xml", 0, 0},
                   {"demo-huge.xml", 2147483647, -2147483647}};
    for (const auto& screen : screens) {
        std::string bytes(8, '\0');
        std::memcpy(&bytes[0], &screen.width, 4);
        std::memcpy(&bytes[4], &screen.height, 4);
        seed(screen.name, bytes + text);
    }
}

// Static collision: a square with two materials, a grid placed at a
// scale, a record whose last index is past its vertices, one with all 256
// materials.
void collisionMeshSeeds() {
    CollisionMeshRecord square;
    square.triangleCount = 2;
    square.vertices = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.materialIds = {0x0000FF, 0x00FF00};
    square.triangleMaterials = {0, 1};
    seed("square", collision_fuzz::Encode(square, {1, 1, 1}));

    CollisionMeshRecord grid;
    const int n = 6;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            grid.vertices.insert(grid.vertices.end(),
                                 {float(x * 10), float(y * 10), float((x * y) % 5)});
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x;
            grid.indices.insert(grid.indices.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
            grid.triangleMaterials.insert(grid.triangleMaterials.end(),
                                          {uint8_t(x % 3), uint8_t(y % 3)});
        }
    }
    grid.triangleCount = 2 * n * n;
    grid.materialIds = {3, 4, 5};
    seed("grid_scaled", collision_fuzz::Encode(grid, {2, 2, 0.5f}));

    CollisionMeshRecord broken = square;
    broken.indices[5] = 4;
    seed("index_past_vertices", collision_fuzz::Encode(broken, {1, 1, 1}));

    CollisionMeshRecord full = square;
    for (int i = 0; i < 256; ++i) {
        full.materialIds.push_back(i * 3);
    }
    full.triangleMaterials = {255, 2};
    seed("all_materials", collision_fuzz::Encode(full, {1, 1, 1}));
}

// Sun-occlusion grids as the level writer makes them: one layer and two, with
// and without a dictionary header, a volume of zero cell size, and a volume
// whose bits claim far more than the file holds.
void sunOcclusionSeeds() {
    for (int form = 0; form < 3; ++form) {
        kqtools::SocGrid grid;
        grid.dictionaryHeader = form == 1;
        grid.layerCount = form == 2 ? 2 : 1;
        grid.defaultFactor = 0.9f;
        grid.entries = {1, 2, 3};
        kqtools::SocVolume v;
        v.id = 7;
        v.max[0] = v.max[1] = 400.0f;
        v.max[2] = 100.0f;
        v.horizontalCellSize = 100.0f;
        v.verticalCellSize = 50.0f;
        v.bitsPerCell = grid.layerCount;
        kqtools::SetSocBit(v, 0, 1, 1, 0, true);
        kqtools::SetSocBit(v, grid.layerCount - 1, 2, 3, 1, true);
        grid.volumes.push_back(v);
        kqtools::SocVolume flat = v;
        flat.id = 8;
        flat.bits.clear();
        flat.horizontalCellSize = 0.0f;
        kqtools::SetSocBit(flat, 0, 0, 0, 0, true);
        grid.volumes.push_back(flat);
        std::vector<uint8_t> bytes;
        kqtools::WriteSoc(grid, bytes);
        seed("grid" + std::to_string(form), bytes);
        if (form == 0) {
            // The first volume's bits per cell (after the header, the one
            // entry and the volume's id, corners and cell sizes) set to
            // 0x7FFFFFFF: the count must be refused, not wrapped.
            const size_t bitsPerCell = 4 * 4 + 12 + 4 + 4 + 24 + 8;
            const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
            std::copy(huge, huge + 4, bytes.begin() + static_cast<std::ptrdiff_t>(bitsPerCell));
            seed("huge_bits", bytes);
        }
    }
}

// The binary stream: tables with narrow and wide dictionaries and without one.
void memStreamSeeds() {
    for (int form = 0; form < 3; ++form) {
        kqtools::BinaryWriter out;
        if (form < 2) {
            out.BeginDictionary(form == 1);
        }
        for (const char* text : {"Object_01", "walk", "", "Object_01"}) {
            out.U8(0);  // the harness reads a dictionary string next
            out.String(text);
        }
        out.U8(4);
        out.Int64(0x0102030405060708ull);
        out.U8(2);
        out.LengthString("inline");
        out.EndDictionary();
        seed("table" + std::to_string(form), out.Data());
    }
}

// "CutsceneInfo.bin": the demo's own source, edge records, and lengths and
// counts as large as the int32 fields hold.
void cutsceneInfoSeeds() {
    std::vector<kqtools::CutsceneInfoRecord> demo;
    std::string error;
    std::ifstream source(KQ_DEMO_CUTSCENES, std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    if (!kqtools::ParseCutsceneInfoSource(text.str(), demo, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", KQ_DEMO_CUTSCENES, error.c_str());
        gOk = false;
    }
    seed("demo", kqtools::WriteCutsceneInfo(demo));
    seed("empty", kqtools::WriteCutsceneInfo({}));
    seed("same-name",
         kqtools::WriteCutsceneInfo({{"a", "", "", "x", 1, 30}, {"", "b", "", "x", 2, 90}}));
    seed("empty-strings", kqtools::WriteCutsceneInfo({{"", "", "", "", -1, -360}}));
    for (int32_t length : {INT32_MAX, INT32_MIN, -1, 1 << 30}) {
        kqtools::BinaryWriter out;
        out.Int32(1);
        out.Int32(length);
        out.Bytes("name", 4);
        seed("length-" + std::to_string(length), out.Data());
    }
    kqtools::BinaryWriter huge;
    huge.Int32(INT32_MAX);
    seed("count-max", huge.Data());
}

// The demo's class library in each way of storing texts, and its tables.
void classLibrarySeeds(bool tables) {
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    if (tables) {
        seed("numbers", kqtools::WriteObjectNumbers(source));
        seed("damage", kqtools::WriteDamageInfos(source));
        return;
    }
    for (const auto& [name, strings] : kStringModes) {
        source.strings = strings;
        seed(std::string("gol_") + name, kqtools::WriteClassLibrary(source));
    }
}

// Level object files of the fuzz target's own library: texts through a
// narrow, a wide and no dictionary, and one cut inside its second record.
void levelObjectSeeds() {
    kqtools::ObjlibSource library;
    kqtools::ObjlibSource objects;
    std::string error;
    if (!kqtools::ParseObjlibSource(level_objects_fuzz::kLibrary, library, error) ||
        !kqtools::ParseObjlibSource(level_objects_fuzz::kObjects, objects, error)) {
        std::fprintf(stderr, "fuzz_seeds: level objects: %s\n", error.c_str());
        gOk = false;
        return;
    }
    for (const auto& [name, strings] : kStringModes) {
        objects.strings = strings;
        Bytes bytes;
        if (!kqtools::WriteLevelObjects(library, objects, bytes, error)) {
            std::fprintf(stderr, "fuzz_seeds: level objects: %s\n", error.c_str());
            gOk = false;
            return;
        }
        seed(std::string("lvc_") + name, bytes);
        if (strings == kqtools::ObjlibSource::Strings::kInline) {
            bytes.resize(bytes.size() - 20);
            seed("lvc_cut", bytes);
        }
    }
}

// Every record type with every field used (the first byte picks the type),
// texts inline and through a dictionary, and a list-heavy record cut short.
void attributeRecordSeeds() {
    const auto& ids = AttributeRecordTypeIds();
    for (size_t index = 0; index < ids.size(); ++index) {
        std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(ids[index]);
        kqtools::FillAttributeRecord(*record, static_cast<uint32_t>(index) * 100, 2);
        for (int form = 0; form < 2; ++form) {
            kqtools::BinaryWriter out;
            out.U8(static_cast<uint8_t>(index));
            Bytes body;
            {
                kqtools::BinaryWriter inner;
                if (form == 1) {
                    inner.BeginDictionary(false);
                }
                kqtools::WriteAttributeRecord(inner, *record);
                inner.EndDictionary();
                body = inner.Take();
            }
            out.Bytes(body.data(), body.size());
            seed(std::string(AttributeRecordTypeName(ids[index])) + (form == 1 ? "-dict" : ""),
                 out.Data());
        }
    }
}

// The props' nine class records, each behind the selector byte
// fuzz_prop_records gives it, filled with small and with large values (the
// ring's negative range, counts of linked ids).
void propRecordSeeds() {
    const int32_t types[] = {1071800164, 919886107, 208394006,  1475461489, 831242931,
                             1512623900, 822547109, 1865131964, 1101809546};
    for (uint8_t index = 0; index < std::size(types); ++index) {
        for (uint32_t fill : {1u, 70000u}) {
            std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(types[index]);
            kqtools::FillAttributeRecord(*record, fill, 3);
            kqtools::BinaryWriter out;
            out.U8(index);
            kqtools::BinaryWriter inner;
            kqtools::WriteAttributeRecord(inner, *record);
            inner.EndDictionary();
            const Bytes body = inner.Take();
            out.Bytes(body.data(), body.size());
            seed(std::string(AttributeRecordTypeName(types[index])) + "-" + std::to_string(fill),
                 out.Data());
        }
    }
}

// The enemy records of the demo's enemy classes, each behind the selector
// byte fuzz_enemy_attributes gives its type, plus a boss phase list that the
// demo does not carry.
void enemyAttributeSeeds() {
    const int32_t types[] = {2060237304, 380238348, 1218277555, 1727764585,
                             1777348170, 831843957, 1671943686, 218483211};
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    auto selector = [&](int32_t typeId) {
        for (uint8_t i = 0; i < std::size(types); ++i) {
            if (types[i] == typeId) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    int32_t count = 0;
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            const int index =
                attribute.record != nullptr ? selector(attribute.record->TypeId()) : -1;
            if (index < 0) {
                continue;
            }
            kqtools::BinaryWriter out;
            out.U8(static_cast<uint8_t>(index));
            const Bytes body = kqtools::AttributeRecordBytes(*attribute.record);
            out.Bytes(body.data(), body.size());
            seed("enemy_" + std::to_string(count++), out.Data());
        }
    }
    std::unique_ptr<CAttributeRecord> phases = NewAttributeRecord(218483211);
    kqtools::FillAttributeRecord(*phases, 7, 3);
    kqtools::BinaryWriter out;
    out.U8(static_cast<uint8_t>(selector(218483211)));
    const Bytes body = kqtools::AttributeRecordBytes(*phases);
    out.Bytes(body.data(), body.size());
    seed("boss_phases", out.Data());
    if (count == 0) {
        std::fprintf(stderr, "fuzz_seeds: no enemy record in %s\n", KQ_DEMO_OBJLIB);
        gOk = false;
    }
}

// Boss phase lists for fuzz_boss_phase_list: short and long lists of rows,
// and the demo's web-boss route.
void bossPhaseListSeeds() {
    const std::pair<int, int> fills[] = {{7, 3}, {1, 40}, {5, 0}};
    for (const auto& [value, rows] : fills) {
        std::unique_ptr<CAttributeRecord> phases = NewAttributeRecord(218483211);
        kqtools::FillAttributeRecord(*phases, value, rows);
        seed("phases_" + std::to_string(value) + "_" + std::to_string(rows),
             kqtools::AttributeRecordBytes(*phases));
    }
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            if (attribute.record != nullptr && attribute.record->TypeId() == 218483211) {
                seed("demo_" + type.name, kqtools::AttributeRecordBytes(*attribute.record));
            }
        }
    }
}

// The combat records of the demo's classes as placements carry them, each
// followed by the operation words the target reads after the record
// (damage, heal, floors, regeneration, recompute).
void combatRecordSeeds() {
    kqtools::ObjlibSource source;
    if (!parseDemoObjlib(source)) {
        return;
    }
    int32_t count = 0;
    for (const kqtools::ObjlibSource::Class& type : source.classes) {
        for (const kqtools::ObjlibSource::Attribute& attribute : type.attributes) {
            if (attribute.record == nullptr || attribute.record->TypeId() != 231030292) {
                continue;
            }
            kqtools::BinaryWriter out;
            const Bytes body = kqtools::AttributeRecordBytes(*attribute.record);
            out.Bytes(body.data(), body.size());
            for (int32_t op : {-5, 6, 0x1E02, 0x00640003, 4}) {
                out.Int32(op);
            }
            seed("combat_" + std::to_string(count++), out.Data());
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "fuzz_seeds: no combat record in %s\n", KQ_DEMO_OBJLIB);
        gOk = false;
    }
}

kqtools::GraphSource seedGraph() {
    kqtools::GraphSource graph;
    graph.nodes.resize(3);
    graph.nodes[0].animation = "idle";
    graph.nodes[0].actionId = 2;
    graph.nodes[0].actionText = "counter";
    graph.nodes[0].transitions = {{{12, 19, 4, 1}, 1}, {{7, 2, 40, 1, 3, 0, 6, 1, 41}, 2}};
    graph.nodes[1].type = 21;
    graph.nodes[1].subGraphKind = 3;
    graph.nodes[1].subGraphFile = "fuzz.graphml";
    graph.nodes[1].extraValues = {1, 2, 3, 4, 5, 6};
    graph.nodes[1].transitions = {{{16}, 0}};
    graph.nodes[2].type = 38;
    graph.nodes[2].extraText = "tail";
    graph.nodes[2].transitions = {{{13, 2, 24, 1, 3, 1, 4, 3}, 0}, {{1}, -1}};
    graph.strings = {"gate", "counter"};
    return graph;
}

// Behaviour graphs: a graph that nests itself, one with every node type.
void graphFileSeeds() {
    seed("patrol.graphml", kqtools::WriteGraphFile(seedGraph()));
    kqtools::GraphSource every;
    for (int32_t type = 1; type <= 66; ++type) {
        kqtools::GraphNodeSource node;
        node.type = type;
        node.extraValues = {1, 2, 3, 4, 5, 6};
        node.transitions = {{{1}, type % 66}};
        every.nodes.push_back(node);
    }
    seed("every_type.graphml", kqtools::WriteGraphFile(every));
}

// Condition programs as raw little-endian words (the harness adds the target).
void conditionProgramSeeds() {
    const std::vector<std::vector<int32_t>> programs = {
        {7, 1, 2, 40, 0},       {6, 0, 40},
        {9, 4, 3, 4, 5},        {13, 492, 4, 3},
        {2, 41, 2, 3, 2, 4, 7}, {6, 12, 2, 24, 1, 3, 2, 4, 3, 5, 8, 18, 21},
    };
    for (size_t i = 0; i < programs.size(); ++i) {
        kqtools::BinaryWriter out;
        for (int32_t word : programs[i]) {
            out.Int32(word);
        }
        seed("program" + std::to_string(i), out.Data());
    }
}

// Object sound texts: the demo models' "SoundSettings" texts on the first
// line, then a sound text of each category, mode and form.
void soundTextSeeds() {
    const char* const settings[] = {"3_wood", "2_rubber", "12_cloth", ""};
    const char* const texts[] = {
        "audio-p-ev_[T]_hit_[N]",
        "audio-pb-ev_steps_[T]",
        "audio-pb-ev_engine-V-start",
        "audio-p-ev_engine-T-outro_stop",
        "audio-s-ev_engine",
        "fadetime-500-audio-p-ev_door_[N]",
        "music-p-m_theme",
        "music-p-m_fight-V-intro",
        "music-p-m_fight-T-calm",
        "music-s-m_fight",
        "talk-p-vo_greeting_[N]",
        "audio-p-T-open",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("sound" + std::to_string(index), std::string(settings[index % 4]) + "\n" + text);
        ++index;
    }
}

// The world collections: the demo's table as the build compiles it, the
// same with a count far past its records, and cut inside its last record.
void worldCollectionSeeds() {
    kqtools::TableLayout layout;
    std::string error;
    Bytes bytes;
    if (!kqtools::ParseTableLayout(
            readSourceText(std::string(KQ_TABLE_LAYOUTS "/WorldCollection.layout")), layout,
            error) ||
        !kqtools::CompileTable(
            layout, readSourceText(std::string(KQ_DEMO_TABLES "/WorldCollection.table")), bytes,
            error)) {
        std::fprintf(stderr, "fuzz_seeds: WorldCollection: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("demo-WorldCollection", bytes);
    Bytes cut(bytes.begin(), bytes.end() - 7);
    seed("cut-WorldCollection", cut);
    bytes[0] = bytes[1] = bytes[2] = 0xFF;
    bytes[3] = 0x7F;
    seed("huge-count-WorldCollection", bytes);
}

// The object-skill table followed by the skill-group table.
// The sequence and group tables back to back as table_compile writes the
// demo's, and a hand-made pair of a sequence with groups in its slots 1 and
// 5 and a group that ends at its fourth step.
void skillTableSeeds() {
    Bytes both;
    for (const char* name : {"GameObjectSkill", "GameObjectSkillGroup"}) {
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + name + ".table"), bytes,
                error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, error.c_str());
            gOk = false;
            return;
        }
        both.insert(both.end(), bytes.begin(), bytes.end());
    }
    seed("demo_patterns", both);
    kqtools::BinaryWriter out;
    out.Int32(1);
    // mode, slots 1, 5, 4, 2, 3, sequence id, name, start delay
    for (const int32_t value : {0, 11, 12, 0, 0, 0, 40100}) {
        out.Int32(value);
    }
    out.LengthString("pattern");
    out.Int32(50);
    out.Int32(2);
    // group id, steps 1, 5, 4, 2, 6, 3, then their waits in the same order
    for (const int32_t value : {11, 1, 5, 23, 2, 6, 3, 10, 10, 10, 10, 10, 10, 12, 23, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0}) {
        out.Int32(value);
    }
    seed("patterns", out.Data());
}

void heroTableSeeds() {
    const char* const tables[] = {"MCCombatInfo", "MCCombatHurtInfo", "MCHurtEnemyEffect"};
    demoTableSeeds(tables, 3);
}

// The seven enemy tables and the weapons table, in the order of
// fuzz_enemy_tables' selector.
void enemyTableSeeds() {
    const char* const tables[] = {"EnemyData",      "HurtData",     "EnemyBossSkill",
                                  "EnemySkillData", "BossData",     "DropItemRule",
                                  "BossPreLoadEffect", "EnemyWeapons"};
    demoTableSeeds(tables, 8);
}

// The quest system's four tables behind fuzz_mission_tables' selector byte,
// each also behind a count of 0x7FFFFFFF.
void missionTableSeeds() {
    const struct {
        const char* name;
        uint8_t selector;
    } tables[] = {{"MainMissionReward", 0},
                  {"SideMissionReward", 1},
                  {"RandomMissionReward", 2},
                  {"RandomQuestConditionConfig", 3}};
    for (const auto& table : tables) {
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + table.name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + table.name + ".table"),
                bytes, error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", table.name, error.c_str());
            gOk = false;
            return;
        }
        bytes.insert(bytes.begin(), table.selector);
        seed(std::string(table.name), bytes);
        bytes[1] = bytes[2] = bytes[3] = 0xFF;
        bytes[4] = 0x7F;
        seed(std::string(table.name) + "_huge_count", bytes);
    }
}

// The random-quest pool behind fuzz_random_quests' selector byte: the demo's
// definitions (also behind a count of 0x7FFFFFFF), id lists and line ids.
void randomQuestSeeds() {
    kqtools::TableLayout layout;
    std::string error;
    Bytes bytes;
    if (!kqtools::ParseTableLayout(
            readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + "RandomQuestConStructConfig.layout"),
            layout, error) ||
        !kqtools::CompileTable(
            layout,
            readSourceText(std::string(KQ_DEMO_TABLES "/") + "RandomQuestConStructConfig.table"),
            bytes, error)) {
        std::fprintf(stderr, "fuzz_seeds: RandomQuestConStructConfig: %s\n", error.c_str());
        gOk = false;
        return;
    }
    bytes.insert(bytes.begin(), 0);
    seed("definitions", bytes);
    bytes[1] = bytes[2] = bytes[3] = 0xFF;
    bytes[4] = 0x7F;
    seed("definitions_huge_count", bytes);
    // A camp quest whose count parameter is 0: set up with nothing to do.
    Bytes empty;
    if (!kqtools::CompileTable(
            layout,
            "\"DefeatCampEnemy\" \"\" \"\" 1 \"UI_RQ_Camp_Desc\" 0 0 0 \"UI_RQ_Failed\" "
            "\"UI_RQ_Camp\" 0 0 \"65102,65104\" \"\" \"RandomQuest2_DefeatCampEnemy\" 1 2 0 \"\" 0 0 0 "
            "\"RANDOM_QUEST\" \"UI_RQ_Done\" \"UI_RQ_Camp_Title\" \"\"\n",
            empty, error)) {
        std::fprintf(stderr, "fuzz_seeds: empty camp quest: %s\n", error.c_str());
        gOk = false;
        return;
    }
    empty.insert(empty.begin(), 0);
    seed("camp_without_count", empty);
    seed("places", std::string("\x01" "65101,0,65103", 14));
    seed("way_points", std::string("\x01" "12|15|0|18", 11));
    seed("line_id", std::string("\x0e" "RANDOM_QUEST_Random_DefeatEnemy_001_A_1500_200"));
}

// The skill and suit tables behind fuzz_skill_suit_tables' selector byte:
// the demo's six compiled tables, hand-written sequence and group records,
// and each behind a count of 0x7FFFFFFF.
void skillSuitTableSeeds() {
    const struct {
        const char* name;
        uint8_t selector;
    } tables[] = {{"SkillData", 0},         {"SkillSolutionData", 1}, {"GameObjectSkill", 2},
                  {"GameObjectSkillGroup", 3}, {"MCSkillData", 4},       {"MCSuitInfo", 5}};
    for (const auto& table : tables) {
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + table.name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + table.name + ".table"),
                bytes, error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", table.name, error.c_str());
            gOk = false;
            return;
        }
        bytes.insert(bytes.begin(), table.selector);
        seed(std::string(table.name), bytes);
        bytes[1] = bytes[2] = bytes[3] = 0xFF;
        bytes[4] = 0x7F;
        seed(std::string(table.name) + "_huge_count", bytes);
    }
    kqtools::BinaryWriter sequences;
    sequences.U8(2);
    sequences.Int32(1);
    for (int32_t v : {0, 11, 15, 14, 12, 13, 40}) {
        sequences.Int32(v);
    }
    sequences.LengthString("sequence");
    sequences.Int32(250);  // the start delay after the record's fields
    seed("sequence", sequences.Data());
    kqtools::BinaryWriter groups;
    groups.U8(3);
    groups.Int32(1);
    for (int32_t v = 0; v < 13; ++v) {
        groups.Int32(v == 3 ? 23 : v);
    }
    seed("group", groups.Data());
}

// "ItemData.xml" with the save's key map after a NUL: the demo's catalogue
// with stock in both documents, and a large catalogue of many long items.
void itemDataSeeds() {
    const std::string demo = readSourceText(KQ_DEMO_CONTENT "/ItemData.xml");
    const std::string keyMap =
        R"({"_inventory":{"Iap_item":2,"Iap_hp":0,"coins":120,"Package_BA":1},)"
        R"("_go":{"Battery":3,"Sense_Amplifier":-3,"10":1}})";
    std::string withStock = demo;
    withStock.push_back('\0');
    withStock += keyMap;
    seed("demo", withStock.data(), withStock.size());
    std::string large = "<Items>";
    for (int i = 0; i < 4000; ++i) {
        const std::string name = "Item_" + std::to_string(i) + std::string(100, 'x');
        large += "<Item name=\"" + name + "\"><category name=\"OffLine\"/><id name=\"" +
                 std::to_string(i) + "\"/><effect name=\"Booster\" num=\"1\" time=\"2\"/>" +
                 "<ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>";
    }
    large += "</Items>";
    large.push_back('\0');
    large += keyMap;
    seed("large", large.data(), large.size());
}

// "Constants.bin": the demo's, its count as large as an int32 holds, and a
// large file of many enumerations with long names (the sizes where a reader
// that allocates by count shows itself).
void namedEnumSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("Constants", layout)) {
        return;
    }
    std::string source;
    for (int e = 0; e < 64; ++e) {
        source += "Enum" + std::to_string(e) + " {";
        for (int v = 0; v < 96; ++v) {
            source += " " + std::string(200, static_cast<char>('a' + v % 26)) + std::to_string(v) +
                      " " + std::to_string(v * 7 - 900);
        }
        source += " }\n";
    }
    Bytes bytes;
    std::string error;
    if (!kqtools::CompileTable(layout, source, bytes, error)) {
        std::fprintf(stderr, "fuzz_seeds: large constants: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("large", bytes);
    // A random quest's dialogue rows with a wide gap between its Start and
    // End rows: a walk of every value between them is 2^31 look-ups.
    Bytes gap;
    if (!kqtools::CompileTable(layout,
                               "strID { RANDOM_QUEST_Random_Kill_001_Start 1"
                               " RANDOM_QUEST_Random_Kill_001_L1_2000_500 7"
                               " RANDOM_QUEST_Random_Kill_001_End 2147483647 }\n",
                               gap, error)) {
        std::fprintf(stderr, "fuzz_seeds: dialogue gap: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("dialogue_gap", gap);
}

// The demo's trophies, the same behind a count of 0x7FFFFFFF, a record
// whose id and group lie outside the table and one whose text claims 2 GB.
void trophyDataSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("TrophyData", layout)) {
        return;
    }
    std::string error;
    Bytes odd;
    if (kqtools::CompileTable(layout,
                              "10 0 100 1 0 1 3 2 50 0 0 0 0 \"\" \"a\" 1 0\n"
                              "10 0 100 1 0 1 3 2 50 9 84 0 0 \"\" \"\" 0 0\n"
                              "10 0 100 1 0 1 3 2 50 1 1 0 0 \"x\" \"\" 0 0\n",
                              odd, error)) {
        seed("outside", odd);
        // The third record's text length (after 13 int32) set to 0x7FFFFFF0.
        const size_t text = odd.size() - (4 + 1 + 4 + 4 + 4);
        odd[text] = 0xF0;
        odd[text + 1] = odd[text + 2] = 0xFF;
        odd[text + 3] = 0x7F;
        seed("long_text", odd);
    }
}

// The trophies save section: 84 entries, 100 entries, a count the bytes
// cannot hold and a count of 0.
void trophySectionSeeds() {
    for (const int32_t count : {84, 100, 0x7FFFFFFF, 0}) {
        MemStream out(64);
        out.WriteInt32(123);
        out.WriteInt32(count);
        for (int32_t i = 0; i < std::min(count, 100); ++i) {
            out.WriteInt32(i);
            out.WriteInt32(i * 7);
            out.WriteU8(1);
            out.WriteU8(i & 1);
            out.WriteU8(0);
        }
        seed("count_" + std::to_string(count), out.Data(), out.Size());
    }
}

// The friends' trophy levels as a server answers them, and members of
// every other kind.
void trophyFriendSeeds() {
    seed("levels", std::string(R"({"t1":[3],"t2":[2,5],"t84":[1],"t40":[0]})"));
    seed("odd", std::string(
                    R"({"t0":[3],"t85":[3],"t3":"3","t4":[3.5],"t5":[[3]],"t6":{"x":1},"t7":[]})"));
    seed("not_object", std::string("[[3],[2]]"));
}

// The demo's car variants, the same behind a count of 0x7FFFFFFF, rows
// whose weights overflow 32 bits, and a row whose model text claims 2 GB.
void vehicleDataSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("VehicleData", layout)) {
        return;
    }
    const std::string row =
        "\"1,0,0\" \"0,1,0\" \"0,0,1\" \"1,,1,1\" \"2,0,0\" \"x\" \"car.bdae\" 2147483647 \"\"\n";
    std::string error;
    Bytes odd;
    if (kqtools::CompileTable(layout, row + row + row, odd, error)) {
        seed("weights_overflow", odd);
        // The second row's model length rewritten to 0x7FFFFFF0.
        Bytes longText = odd;
        longText.resize(longText.size() / 2);
        longText.insert(longText.end(), {0xF0, 0xFF, 0xFF, 0x7F, 'c', 'a', 'r'});
        seed("long_text", longText);
    }
}

// The demo's mission tension table, the same behind a count of 0x7FFFFFFF,
// and one whose first key claims 2 GB.
void missionAmbienceSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("MissionAmbiant", layout)) {
        return;
    }
    Bytes longKey = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 'k'};
    seed("long_key", longKey);
}

// District zone bitmaps: a 3 x 3 one, one claiming 65535 x 65535 cells, one
// byte short, one without cells, and the widest single row.
void districtBitmapSeeds() {
    seed("three_by_three", sound_writer::WriteDistrictBitmap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 15}));
    seed("huge_claim", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34});
    Bytes shorter = sound_writer::WriteDistrictBitmap(5, 3, std::vector<uint8_t>(15, 9));
    shorter.pop_back();
    seed("short", shorter);
    seed("no_cells", Bytes{0, 0, 9, 0});
    seed("wide_row", sound_writer::WriteDistrictBitmap(65535, 1, std::vector<uint8_t>(65535, 15)));
}

// A pedestrian group file: the demo's own, and variants a hostile file
// would hold (missing attributes, a group without templates, deep nesting,
// an unterminated document, long names, many groups).
void pedestrianGroupSeeds(const char* file, const char* flag) {
    std::ifstream source(std::string(KQ_DEMO_CONTENT) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    if (text.str().empty()) {
        std::fprintf(stderr, "fuzz_seeds: %s/%s is empty or missing\n", KQ_DEMO_CONTENT, file);
        gOk = false;
    }
    seed("demo", text.str());
    seed("partial", text.str().substr(0, text.str().size() / 2));
    seed("no_templates", std::string("<r><g name=\"x\" ") + flag + "/></r>");
    seed("missing_attributes",
         std::string("<r><g name=\"x\" ") + flag +
             "><t meshfile=\"m\"/><t anifile=\"a\" male=\"true\"/></g><g/></r>");
    std::string deep;
    for (int32_t i = 0; i < 2000; ++i) {
        deep += "<g name=\"d\">";
    }
    seed("deep", deep);
    seed("long_name", "<r><g name=\"" + std::string(1 << 16, 'n') + "\"/></r>");
    std::string many = "<r>";
    for (int32_t i = 0; i < 2000; ++i) {
        many += "<g name=\"g\"><t meshfile=\"m\" anifile=\"a\" male=\"false\" automatfile=\"x\"/></g>";
    }
    seed("many", many + "</r>");
}

void pedestrianWalkGroupSeeds() {
    pedestrianGroupSeeds("PedestrianGroup.xml", "");
}

void pedestrianStandGroupSeeds() {
    pedestrianGroupSeeds("PedestrianStandGroup.xml", "always_generate=\"true\"");
}

// The demo's cast items as table_compile writes them, the same behind a
// count of 0x7FFFFFFF, and a record whose texts ask for a huge probe grid
// and a 2 GB graph name.
void skillCastItemSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("SkillCastItems", layout)) {
        return;
    }
    std::string error;
    std::string row;
    for (char kind : std::string("tiittiitiiitiiiiitiiiiiiiiiiitttiiiit")) {
        row += kind == 't' ? "\"Sbase:1,0,0|len:1e30|Aevt_Die:x\" " : "-2147483648 ";
    }
    Bytes odd;
    if (kqtools::CompileTable(layout, row + "\n", odd, error)) {
        seed("odd_values", odd);
        // The first text's length made 2 GB.
        odd[4] = odd[5] = odd[6] = 0xFF;
        odd[7] = 0x7F;
        seed("huge_text", odd);
    }
}

// The screen-effect texts of each type and a cast item option text, behind
// fuzz_boss_texts' selector.
void bossTextSeeds() {
    const std::pair<char, std::string> texts[] = {
        {0, "1,0.5,300,2000,700"},
        {1, "255,10,20,30,400,100,50"},
        {2, "800,0.25"},
        {2, "2147483647,1e39"},
        {0, ",,,,"},
        {3, "Sbase:0,0,1|Ebase:0,0,1|len:680|colignoreobject|Aevt_Die:zone_fade"},
        {3, std::string(2048, '|') + "Sbase" + std::string(2048, ',')},
    };
    int index = 0;
    for (const auto& [selector, text] : texts) {
        seed("text" + std::to_string(index++), std::string(1, selector) + text);
    }
}

// The demo thug's attack-result rule and start-effect list, behind
// fuzz_enemy_result_rules' selector byte (even: result rules, odd: effect
// list), with rules of too few and too many parts and a long list.
void enemyResultRuleSeeds() {
    const std::pair<char, std::string> texts[] = {
        {0, "combat_attack_heavy|combat_attack_counter/h/n-n-n-vfx_enemy_hit_spark.bdae|Bip001_R_Hand"},
        {0, "a/h;b/x/y/z;|/h/;c//n-f-l-fx.bdae"},
        {1, "n-f-l-vfx_enemy_aura.bdae|Bip001;sp-f-l-vfx_heavy_steam.bdae|Bip001 Spine"},
        {1, "--;-;sp-;;x-y-z-a-b-c|d|e"},
        {1, std::string(4096, ';') + "sp-f-l-" + std::string(4096, '-')},
    };
    int index = 0;
    for (const auto& [selector, text] : texts) {
        seed("rules" + std::to_string(index++), std::string(1, selector) + text);
    }
}

// Node-action records: id, three parameters (100 to 102 stand for the
// world's hero, enemy and own object), a text length byte and the text.
void objectActionSeeds() {
    struct Record {
        int32_t id, p1, p2, p3;
        const char* text;
    };
    const Record spawning[] = {{8, 102, 1, 0, "Plain, Enemy"},
                               {8, 7, 0, 0, ",,Nobody,Plain"},
                               {10, 0, -1, 0, "Plain"},
                               {230, 0, 0, 0, ""}};
    const Record hanging[] = {{228, 100, 2, 0, "back:back"},
                              {229, 100, 2, 200, "back:back"},
                              {228, 1, -1, 5, "back:hangpoint"},
                              {229, 1, -1, 0, "bottom:bottom_npc"}};
    const Record moving[] = {{54, 101, 0, 0, "body|back"}, {91, 90, 0, 0, ""},
                             {30, 7, 40, 0, ""},           {129, 0, 0, 0, "1,2,3"},
                             {311, -1, 101, -5, ""},       {316, -1, 0, 0, ""},
                             {161, 1, 0, 1, ""},           {28, 0, 0, 0, "2,2,2"}};
    const Record effects[] = {{261, 0, 0, 0, "101|102"}, {73, 1, 1, 1, "fire|back"},
                              {74, 1, 0, 0, "fire"},     {151, 1, 0, 0, "100,,101"},
                              {217, 0, 0, 0, "101"},     {303, 101, 0, 0, ""}};
    const Record hero[] = {{351, 101, 0, 0, ""}, {616, 101, 300, 0, ""}, {530, 0, 0, 0, ""},
                           {520, 4, 1, 0, ""},   {610, 0, 500, 0, ""},   {467, 1, 0, 0, ""}};
    const Record screens[] = {{527, 0, 0, 0, ""},          {328, -1, 800, 40, "250|0|45"},
                              {338, 101, 2, 3, "7|120"},   {603, 90, 1000, 1, "fx"},
                              {624, -5, 1, 0, ""},         {624, 30, 1, -1, ""},
                              {613, 1, 0, 0, ""},          {554, -1, 0, 1, ""},
                              {453, 2147483647, 5, 0, ""}, {660, -1, 0, 0, ""}};
    const Record cars[] = {{547, 100, 250, 0, "101|102"}, {549, 0, 50, 0, "101|102"},
                           {546, 101, 0, 0, ""},          {574, 0, 0, 0, "1|2|3|4"},
                           {576, 500, 0, 0, "1|2|3|4"},   {686, -1, 0, 0, ""}};
    auto write = [](const char* name, const Record* records, size_t count) {
        kqtools::BinaryWriter out;
        for (size_t i = 0; i < count; ++i) {
            const Record& r = records[i];
            for (const int32_t value : {r.id, r.p1, r.p2, r.p3}) {
                out.Int32(value);
            }
            const size_t length = std::strlen(r.text);
            out.U8(static_cast<uint8_t>(length));
            out.Bytes(r.text, length);
        }
        seed(name, out.Data());
    };
    write("spawning", spawning, std::size(spawning));
    write("hanging", hanging, std::size(hanging));
    write("moving", moving, std::size(moving));
    write("effects", effects, std::size(effects));
    write("hero", hero, std::size(hero));
    write("screens", screens, std::size(screens));
    write("cars", cars, std::size(cars));
}

// Header lines as libcurl hands them over: a redirect chain, odd spacing,
// bytes outside ASCII and one line of 2 MiB.
void kqwebHeaderSeeds() {
    seed("redirect.txt",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Type:   text/event-stream; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\nset-cookie: b\r\nX-Empty:\r\n:nameless\r\n\r\n");
    seed("odd_bytes.txt", std::string("HTTP/1.0 200\r\n\t X-Tab : \x7f\xff v \xc3\xa9\r\n"));
    seed("long_line.txt", "X-Long: " + std::string(2u << 20, 'v') + "\r\n");
}

// Event streams: every field kind, CR LF and CR line ends, comments, an
// event without data, many small events, and a line past the 1 MiB limit.
void kqwebSseSeeds() {
    seed("alerts.sse", ": open\n\nevent: alert\nid: 1\ndata: {\"kind\":\"gift\"}\n\n"
                       "data: a\r\ndata: b\r\n\r\nretry: 3000\ndata: c\r\rretry: x\n"
                       "event: only\n\n\n\nfoo\n\n");
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "data: " + std::to_string(i) + "\n\n";
    }
    seed("many_events.sse", many);
    seed("long_line.sse", "data: " + std::string((1u << 20) + 16, 'x') + "\n\n");
    std::string longEvent;
    for (int i = 0; i < 40; ++i) {
        longEvent += "data: " + std::string(30000, 'y') + "\n";
    }
    seed("long_event.sse", longEvent + "\n");
}

// JSON texts: every kind, numbers at the 32-bit edges and past them,
// comments, nesting at and past the limit, and a 2 MB array.
void kqwebJsonSeeds() {
    seed("kinds.json", "{\"s\": \"x\\u00e9\\\"\", \"i\": -5, \"u\": 3000000000, \"big\": "
                       "5000000000, \"neg\": -3000000000, \"r\": 2.5, \"b\": true, \"n\": null, "
                       "\"a\": [1, [2, {}]], \"id\": 7, \"name\": \"kept\"}");
    seed("comments.json", "// head\n[1, /* in */ 2] // tail");
    seed("scalar.json", "\"only a string\"");
    seed("depth64.json", std::string(64, '[') + std::string(64, ']'));
    seed("depth65.json", std::string(65, '{') + std::string(65, '}'));
    seed("depth100000.json", std::string(100000, '['));
    std::string big = "[";
    for (int i = 0; i < 300000; ++i) {
        big += (i ? "," : "") + std::to_string(static_cast<long long>(i) * 7919);
    }
    seed("big_array.json", big + "]");
}

// One seed per decoder (the first byte picks it), small and large.
void kqwebCodecSeeds() {
    const auto pick = [](int decoder, const std::string& text) {
        return std::string(1, static_cast<char>(decoder)) + text;
    };
    seed("base64.txt", pick(0, "TWFuTQ=="));
    seed("base64_lenient.txt", pick(1, "TW\r\nFu \x80\xff=="));
    seed("base64_url.txt", pick(2, "-daaaab"));
    seed("base64_alphabet.txt", pick(3, "0123-_=="));
    seed("url_decode.txt", pick(4, "a%2fb%2F%zz%4%"));
    seed("cipher.bin", pick(5, std::string(24, '\x5a')));
    seed("scrambled.bin", pick(6, std::string("\x01\x02\x03\x04\xff\xfe\xfd\xfc" "q7M~kE2z==")));
    seed("trace_url.txt", pick(7, "https://host:8443/a?b=1"));
    seed("base64_large.txt", pick(1, std::string(3u << 20, 'Q')));
    seed("url_decode_large.txt", pick(4, std::string(1u << 20, '%')));
}

// A UUID key text followed by ciphers the encryptor made, small and large,
// and texts the key reader or the decryptor must refuse.
void xxteaUuidKeySeeds() {
    const std::string keyText = "01234567-89AB-cdef-0123-456789ABCDEF";
    icp::XxteaKey key;
    if (icp::ParseUuidKey(keyText, key) != 0) {
        gOk = false;
        return;
    }
    const auto cipherOf = [&key](const std::string& plain) {
        std::string cipher;
        icp::XxteaEncryptString(plain, cipher, key);
        return cipher;
    };
    seed("one_byte.bin", keyText + cipherOf("a"));
    seed("nine_bytes.bin", keyText + cipherOf("ninebytes"));
    seed("large.bin", keyText + cipherOf(std::string((1u << 20) + 5, 'L')));
    seed("short_cipher.bin", keyText + "abcdefg");
    seed("odd_cipher.bin", keyText + "abcdefghij");
    seed("bad_key.bin", "01234567-89AB-cdef-0123-456789ABCDEG" + cipherOf("key"));
}

// Launch options of every kind the notifications info tells apart, a user
// activity, and a large and a deeply nested text.
void launchOptionsSeeds() {
    const std::string activity =
        R"({"$class": "NSUserActivity", "activityType": "NSUserActivityTypeBrowsingWeb",)"
        R"( "webpageURL": "https://veld2.example/a"})";
    seed("remote.json", R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {"aps": {}}})");
    seed("local.json", R"({"UIApplicationLaunchOptionsLocalNotificationKey": {}})");
    seed("aps.json", R"({"aps": {"alert": "gift", "badge": 1}})");
    seed("local_object.json", R"({"$class": "UILocalNotification", "alertBody": "x"})");
    seed("activity_launch.json",
         R"({"UIApplicationLaunchOptionsUserActivityDictionaryKey": {"a": )" + activity + "}}");
    seed("activity.json", activity);
    std::string large = R"({"aps": {"alert": ")" + std::string(1u << 20, 'g') + "\"}}";
    seed("large.json", large);
    seed("deep.json", std::string(100, '[') + std::string(100, ']'));
}

// Push payloads of every type the delegate acts on, texts of the wrong kind
// where its fallbacks look, and a huge body.
void pushPayloadSeeds() {
    seed("qvxcode.json",
         R"({"type": "qvxcode", "qvxcode": "C", "button_play": "P", "button_ignore": "I",)"
         R"( "aps": {"alert": {"body": "B", "action-loc-key": "K"}}})");
    seed("qvxcode_kinds.json",
         R"({"type": "qvxcode", "qvxcode": 3, "button_play": [], "aps": {"alert": 1}})");
    seed("update.json", R"({"type": "update", "aps": {"alert": {"body": "B"}}})");
    seed("gift.json", R"({"type": "gift", "title": "T"})");
    seed("promo.json", R"({"type": "promo", "promo_type": {}, "item_name": "i"})");
    seed("local.json", R"({"$class": "UILocalNotification", "userInfo": {"type": "gangwar"}})");
    seed("type_number.json", R"({"type": 7, "aps": "x"})");
    seed("large.json", R"({"type": "qvxcode", "aps": {"alert": {"body": ")" +
                           std::string(1u << 20, 'q') + "\"}}}");
}

// Welcome pages: the first byte picks the answer's status (0 is 200, 3 is
// 304); one with its check value, one without the closing quote, one past
// the download cap.
void promoPageSeeds() {
    const std::string ok(1, '\0');
    seed("checked.html", ok + "<script>var kqPromoCheckVal1 = \"0123456789abcdef\";</script>");
    seed("unclosed.html", ok + "kqPromoCheckVal1 = \"abc");
    seed("not_modified.html", std::string(1, '\x03'));
    seed("error.html", std::string(1, '\x04') + "<html>missing</html>");
    seed("large.html", ok + "kqPromoCheckVal1=\"" + std::string((4u << 20) + 1, 'p') + "\";");
}

// Auto-login answers: complete, incomplete, short, and a run of spaces.
void promoProfileSeeds() {
    seed("complete.txt", "w1 w2 1");
    seed("incomplete.txt", "w1 w2 0");
    seed("two_words.txt", "w1 w2");
    seed("long_words.txt", std::string(100, 'a') + " " + std::string(100, 'b') + " 1");
    seed("spaces.txt", std::string(1u << 20, ' '));
}

// Redirect answers: status byte, type byte, language byte, then the body.
void promoRedirectSeeds() {
    seed("store.bin", std::string("\x00\x01\x00", 3) + "https://itunes.apple.com/app/id1");
    seed("error.bin", std::string("\x04\x03\x0c", 3) + "https://example.org/");
    seed("unknown_type.bin", std::string("\x00\x07\x00", 3));
    seed("large.bin", std::string("\x00\x06\x00", 3) + std::string(1u << 20, 'u'));
}

// Root, directory and file name joined by NUL bytes: mixed separators,
// pieces that would climb out, and a deep and a long directory.
void platformPathSeeds() {
    const auto path = [](const std::string& root, const std::string& directory,
                         const std::string& file) {
        return root + std::string(1, '\0') + directory + std::string(1, '\0') + file;
    };
    seed("mixed.bin", path("/docs/", "a\\b//c/", "f.data"));
    seed("empty_directory.bin", path("/docs/", "", "filesConfig.dat"));
    seed("climbing.bin", path("/docs/", "a/../..", "x"));
    seed("file_separator.bin", path("/docs/", "a", "b/../c"));
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "d/";
    seed("deep.bin", path("/docs/", deep, "f"));
    seed("long_name.bin", path("/docs/", "a", std::string(1u << 20, 'n')));
}

// The retry configuration: the client's default, rules of every shape the
// loader refuses, and a service list large enough to matter.
void nimbraRetryPolicySeeds() {
    seed("default.json",
         "{\"retries\": {\"*\": [{\"url\": \"*\", \"method\": \"get\", "
         "\"retries\": [1, 3, 8, 24, 60]}, {\"url\": \"*\", \"method\": "
         "\"post\", \"retries\": [1, 3, 8, 24, 60]}]}}");
    seed("patterns.json",
         "{\"retries\": {\"vardo\": [{\"url\": \"/a**uth*ize\", \"method\": "
         "\"post\", \"retries\": []}, {\"url\": \"*\", \"method\": \"GET\", "
         "\"retries\": [2147483647]}]}}");
    seed("bad_delay.json",
         "{\"retries\": {\"a\": [{\"url\": \"*\", \"method\": \"get\", "
         "\"retries\": [3000000000]}]}}");
    std::string big = "{\"retries\": {\"vardo\": [";
    for (int i = 0; i < 20000; ++i) {
        big += std::string(i ? "," : "") + "{\"url\": \"/p" + std::to_string(i) +
               "*\", \"method\": \"post\", \"retries\": [" + std::to_string(i) + "]}";
    }
    seed("many_rules.json", big + "]}}");
}

// Answers of the REST managers: arrays, objects, null, scalars, broken text
// and large and deep ones.
void nimbraMessageSeeds() {
    seed("array.json", "[{\"id\": 1, \"access_token\": \"secret\"}, 2, null]");
    seed("object.json", "{\"password\": \"x\", \"data\": {\"a\": [1]}}");
    seed("null.json", "null");
    seed("cut.json", "[{\"id\": 1, \"na");
    seed("deep.json", std::string(70000, '['));
    std::string big = "[";
    for (int i = 0; i < 200000; ++i) {
        big += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + "}";
    }
    seed("big_array.json", big + "]");
}

// Inboxes as the data-centre rule sees them: the service's own switch and
// reset, a player's forgery with a sender, ids of every kind, a large one.
void nimbraInboxSeeds() {
    seed("switch.json",
         "[{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
         "\"dataCenterName\": \"FR\", \"id\": \"m1\"}, {\"body\": \"a\"}]");
    seed("reset.json",
         "{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"reset\", \"id\": 7}");
    seed("forged.json",
         "[{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
         "\"dataCenterName\": \"X\", \"from\": \"facebook:m\"}]");
    std::string big = "[";
    for (int i = 0; i < 50000; ++i)
        big += std::string(i ? "," : "") +
               "{\"type\": \"gift\", \"gift_type\": \"alter_DC\", \"action\": \"switch\", "
               "\"dataCenterName\": \"D" +
               std::to_string(i) + "\", \"id\": \"m" + std::to_string(i) + "\"}";
    seed("big_inbox.json", big + "]");
}

// Entity-tag files of the asset cache, made by its writer, and broken ones.
void assetTagFileSeeds() {
    std::string bytes;
    if (AssetTagFile::Encode("\"v1\"", &bytes) == 0)
        seed("tag.data", bytes);
    if (AssetTagFile::Encode("", &bytes) == 0)
        seed("empty_tag.data", bytes);
    if (AssetTagFile::Encode(std::string(100000, 't'), &bytes) == 0)
        seed("long_tag.data", bytes);
    seed("short.data", "abc");
    seed("plain.data", "{\"etag\": \"x\", \"version\": \"v1\"}");
}

// Pop-up asset configurations, CRM action parameters, store items for
// dynamic prices, asset packages and cross-promotion lists.
void popupConfigSeeds() {
    seed("full.json",
         "{\"layout\": {\"left\": 0.1, \"leftOffset\": 0, \"right\": 0.9, \"rightOffset\": 0, "
         "\"top\": 0, \"topOffset\": 20, \"bottom\": 1, \"bottomOffset\": -20, "
         "\"aspectRatio\": 1.5, \"keepAspectRatioUsingWidth\": true, "
         "\"keepAspectRatioUsingHeight\": false}, \"promoted_game\": {\"d\": \"g\"}, "
         "\"promoted_gamespace\": {\"d\": \"s\"}, \"animated\": true, \"is_banner\": false, "
         "\"dynamic_pricing\": {\"is_dynamic\": true, \"entry_id\": [\"a\", \"b\"]}, "
         "\"tracking\": {\"type\": \"crm\", \"id\": 7}}");
    seed("wrong_type.json", "{\"animated\": \"yes\", \"tracking\": {\"type\": 1}}");
    seed("deep.json", std::string(200, '[') + std::string(200, ']'));
}

void popupActionSeeds() {
    seed("action.json",
         "{\"campaign_id\": \"c1\", \"pointcut_arguments\": \"\", \"pointcut_id\": \"p\", "
         "\"priority\": 1, \"crm_action_type\": 2, \"offline\": true}");
    seed("null.json", "null");
    seed("missing.json", "{\"campaign_id\": \"c1\"}");
}

void crmConfigSeeds() {
    seed("campaigns.json",
         "{\"tags\": [\"b\", \"A\"], \"fatigue_groups\": [{\"name\": \"fg\", \"limit\": "
         "[{\"max\": 2, \"interval\": 60}]}], \"pointcut_actions\": [{\"id\": \"g\", \"type\": "
         "\"give_object\", \"item\": \"coins\", \"quantity\": 5, \"frequency\": 1, "
         "\"fatigue_group\": \"fg\", \"limit\": [{\"max\": 0, \"interval\": 1}], \"pointcuts\": "
         "[{\"name\": \"launch\"}]}, {\"id\": \"p\", \"priority\": 1, \"type\": \"popup\", "
         "\"popup_id\": \"demo_offer\", \"frequency\": 0.5, \"pointcuts\": [{\"name\": "
         "\"purchase\", \"conditions\": [\"quantity > -5\", \"store == online\", \"x\"]}]}, "
         "{\"id\": 3, \"type\": \"give_bundle_secured\", \"bundle\": [1], \"frequency\": true, "
         "\"pointcuts\": [{\"name\": \"start_mission\"}]}], \"arguments\": {\"quantity\": "
         "99999999999, \"store\": \"online\"}}");
    seed("empty.json", "{}");
    seed("wrong.json", "{\"pointcut_actions\": {}, \"fatigue_groups\": [null, 1]}");
}

void crmActionFileSeeds() {
    seed("plain.json",
         "{\"data\": [{\"id\": \"g\", \"expiry\": 4294967295, \"impressions\": [1, 3000000000], "
         "\"gameTriggerTimestamp\": 5, \"localTriggerTimestamp\": 0, \"toBeSerialize\": true}], "
         "\"fatigue_groups\": [{\"GroupName\": \"fg\", \"ImpressionArray\": [1, \"x\"]}], "
         "\"tags\": \"a\", \"pending_actions\": [{\"type\": 7, \"action\": {\"campaign_id\": "
         "\"g\", \"crm_action_type\": 7}}, {\"type\": 8, \"secured\": true, \"action\": "
         "{\"campaign_id\": \"s\", \"pending_id\": \"s#1\"}}]}");
    seed("base64.txt", "MTIzNDU2Nzg5MDEy");
    seed("popups.txt", "first\nsecond\n\nthird");
}

void igbAnswerSeeds() {
    seed("unread.json", "{\"success\": true, \"unread\": 3}");
    seed("saved.json", "{\"success\": true, \"current-id\": 57}");
    seed("refused.json", "{\"success\": false, \"message\": \"later\"}");
    seed("reward.txt", "R12:delivered:1");
    seed("command.txt", "exit:checkreward:R7:delivered:0");
}

void popupItemSeeds() {
    seed("item.json", "{\"_id\": \"S1\", \"billing_methods\": [{\"price\": 0.99}]}");
    seed("no_id.json", "{\"billing_methods\": []}");
    seed("text.json", "not json");
}

void popupPackageSeeds() {
    std::vector<kqtools::ArchiveEntry> entries(3);
    entries[0].name = "index.html";
    entries[0].data = bytesOf("<a href=\"xpromo:https://x\">x</a>");
    entries[1].name = "config.json";
    entries[1].data = bytesOf("{}");
    entries[1].deflate = true;
    entries[2].name = "img/a.txt";
    entries[2].data = bytesOf("a");
    Bytes zip;
    if (!kqtools::buildZip(entries, {}, zip))
        gOk = false;
    seed("package.zip", zip);
    entries[2].name = "../escape.txt";
    if (kqtools::buildZip(entries, {}, zip))
        seed("escape.zip", zip);
}

void xpromoListSeeds() {
    seed("list.txt", ";racer;glider;;racer");
    seed("empty.txt", "");
}

// Answers of the global device id service.
void gdidAnswerSeeds() {
    seed("object.json", "{\"gdid\": \"4815162342\"}");
    seed("list.json", "[{\"gdid\": \"1\"}, {\"gdid\": 2}]");
    seed("number.json", "[{\"gdid\": 5}]");
    seed("empty.json", "[]");
    seed("deep.json", std::string(70000, '['));
}

// Profile objects, record lists and feed date pieces of the storage and
// feeds interfaces.
void storageAnswerSeeds() {
    seed("profile.json", "{\"name\": \"Dev\", \"location\": 3}");
    seed("profiles.json", "[{\"a\": 1}, {\"a\": [2]}]");
    seed("text.json", "\"public\"");
    seed("date.txt", std::string("2015\0" "07\0" "14", 10));
    seed("date_slashes.txt", std::string("20/15?\0" "..\0" "#", 10));
    seed("deep.json", std::string(70000, '{'));
    seed("large.json", "[" + std::string(200000, ' ') + "{}]");
}

// Answers of the social service: counts of every JSON type, lists, a
// field write's answer, and large ones.
void socialAnswerSeeds() {
    seed("count.json", "{\"count\": 12}");
    seed("count_empty.json", "{}");
    seed("count_kinds.json", "{\"count\": 7.9}");
    seed("count_text.json", "{\"count\": \"12\"}");
    seed("count_negative.json", "{\"count\": -3}");
    seed("count_big.json", "{\"count\": 18446744073709551615}");
    seed("list.json", "[{\"id\": \"g1\", \"members\": [\"iphone:a\"]}, {\"id\": \"g2\"}]");
    seed("field.json", "{\"group_id\": \"g1\", \"field\": \"motto\", \"value\": \"up\"}");
    seed("deep.json", std::string(70000, '['));
    std::string big = "[";
    for (int i = 0; i < 50000; ++i)
        big += std::string(i ? "," : "") + "{\"id\": \"e" + std::to_string(i) + "\"}";
    seed("big.json", big + "]");
}

// Locator configuration answers: a whole one, members of the wrong types,
// garbage, and a large one.
void nimbraLocatorSeeds() {
    seed("config.json", "{\"silvek\": \"https://127.0.0.1:9/loc\", \"status\": \"optional\", "
                        "\"auth\": \"a.example\", \"storage\": \"s.example\"}");
    seed("odd_types.json", "{\"silvek\": 7, \"status\": [1], \"auth\": {\"x\": 1}}");
    seed("array.json", "[\"silvek\", \"auth\"]");
    seed("garbage.json", "{\"silvek\": \"x\", \"au");
    std::string big = "{\"silvek\": \"https://h\"";
    for (int i = 0; i < 100000; ++i) {
        big += ", \"service" + std::to_string(i) + "\": \"host" + std::to_string(i) + "\"";
    }
    seed("big.json", big + "}");
}

void nimbraUserIdSeeds() {
    seed("plist.txt", "<10325476 98badcfe 01234567 89abcdef>");
    seed("plist_odd.txt", "<0a1>");
    seed("cipher.txt", "RQLdT1N6croZFm05e+sCFA==");
    seed("short.txt", "AAAAAAAA");
    seed("big_plist.txt", "<" + std::string(1 << 20, 'a') + ">");
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "QUJDRA==";
    seed("big_cipher.txt", big);
}

void nimbraAuthorizeSeeds() {
    seed("grant.json", "{\"access_token\": \"t\", \"token_type\": \"bearer\", "
                       "\"scope\": \"auth alert\", \"refresh_token\": \"r\", "
                       "\"approvals\": {\"a\": 1}}");
    seed("no_scope.json", "{\"access_token\": \"t\", \"token_type\": \"bearer\"}");
    seed("odd_types.json", "{\"access_token\": 1, \"token_type\": [], \"scope\": 5}");
    seed("array.json", "[\"access_token\"]");
    std::string big = "{\"access_token\": \"t\", \"token_type\": \"b\", \"scope\": \"";
    for (int i = 0; i < 100000; ++i)
        big += "s" + std::to_string(i) + " ";
    seed("big.json", big + "\"}");
}

void nimbraCredentialListSeeds() {
    const std::string alice = "{\"credentials\": [\"facebook:alice\", \"gamecenter:a\"]}";
    const std::string bob =
        "[{\"credentials\": [\"facebook:bob\", {\"type\": \"google\", \"username\": \"b\"}]}]";
    seed("pair.json", alice + std::string(1, '\0') + bob);
    seed("solo.json", "{\"credentials\": [\"solo\", 5, null]}");
    seed("shapes.json", std::string("[]") + '\0' + "{\"other\": 1}");
    std::string big = "{\"credentials\": [";
    for (int i = 0; i < 20000; ++i)
        big += "\"facebook:u" + std::to_string(i) + "\",";
    big += "\"x\"]}";
    seed("big.json", big + std::string(1, '\0') + "{\"credentials\": [\"facebook:z\"]}");
}

void nimbraAliasSeeds() {
    seed("alias.json", "{\"alias\": \"zy9Z1\"}");
    seed("no_alias.json", "{}");
    seed("array.json", "[{\"alias\": \"a\"}]");
    seed("comment.json", "{\"alias\": \"a\"} // c");
    seed("big.json", "{\"alias\": \"" + std::string(1 << 20, 'z') + "\"}");
    seed("deep.json", std::string(100000, '{'));
}

// The arena's five tables in one input: a chapter byte, four cut bytes
// (each a share of what remains), then the files one after another.
void arenaTableSeeds() {
    auto tables = [](int8_t chapter, const std::vector<std::string>& files) {
        std::string text;
        std::string head(5, '\0');
        head[0] = static_cast<char>(chapter);
        size_t remaining = 0;
        for (const std::string& file : files) {
            remaining += file.size();
        }
        for (size_t i = 0; i < 4 && i < files.size(); ++i) {
            head[1 + i] = static_cast<char>(
                remaining == 0 ? 0 : (files[i].size() * 255 + remaining - 1) / remaining);
            remaining -= files[i].size();
        }
        for (const std::string& file : files) {
            text += file;
        }
        return head + text;
    };
    std::string unlock;
    for (int row = 0; row < 62; ++row) {
        const char* cell = row == 1 ? "101" : row == 7 ? "301" : row == 13 ? "201"
                           : row == 49 ? "boss" : row == 58 ? "thug" : row == 59 ? "tank" : "";
        unlock += std::string("r,") + cell + "," + (row == 1 ? "102" : "") + "\n";
    }
    const std::string difficulty = "h\nh\n1,60,80,100,120,,100,120,140,160\n2,0,-5,99999999999\n";
    const std::string enemies =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150004,60,8,10\ntank,150004,90,9,40\n";
    const std::string bosses = "Key,Template,Total HP\nboss,40022,400\n";
    const std::string special =
        "h\nh\nc1,2,1,3,2,1,1,,30,20,10,G,3,2,1,2,1,2,1,,20,20,20,e,1\n";
    seed("demo_like.bin", tables(2, {difficulty, unlock, enemies, bosses, special}));
    seed("chapter_1.bin", tables(1, {difficulty, unlock, enemies, bosses, special}));
    seed("unordered.bin", tables(3, {difficulty, unlock,
                                     "Key,Template,Total HP,Base DMG,Difficulty\nthug,1,1,1,90\n"
                                     "tank,2,2,2,0\n",
                                     bosses, "h\nh\n" + std::string(40, ',') + "K,9\n"}));
    seed("empty.bin", tables(2, {"", "", "", "", ""}));
    // Unlocked keys that name no enemy template and no boss: nothing to
    // fight, and the tables are refused.
    seed("nothing_to_fight.bin",
         tables(2, {difficulty, unlock, "Key,Template,Total HP,Base DMG,Difficulty\nthug,0,1,1,9\n",
                    "Key,Template,Total HP\n", special}));
    seed("big.bin", tables(2, {difficulty + std::string(1 << 16, ','), unlock, enemies, bosses,
                               special}));
}

// The score submission's reply: a byte choosing the request type, then the
// game server's reply body.
void arenaReplySeeds() {
    seed("gifts.bin", std::string(1, '\x01') +
                          "{\"retcode\":0,\"gift\":{\"gifts\":[{\"id\":\"g\"}]},\"lastscore\":1200}");
    seed("failed.bin", std::string(1, '\x01') + "{\"retcode\":-110}");
    seed("odd.bin", std::string(1, '\x01') + "{\"gift\":[1],\"lastscore\":\"9\"}");
    seed("game_center.bin", std::string("\x00", 1) + "{\"lastscore\":5}");
    seed("deep.bin", std::string(1, '\x01') + std::string(100000, '['));
}

// Lobby game-server streams: two bytes of read size, then frames.
void lobbyFrameSeeds() {
    auto frame = [](uint16_t net, uint16_t api, uint8_t kind, const std::string& body) {
        OutgoingPacket packet;
        packet.Append(body.data(), static_cast<int32_t>(body.size()));
        packet.SetRequestHeader(0, net, api, kind);
        packet.Seal(false, nullptr);
        return std::string(reinterpret_cast<const char*>(packet.Start()),
                           static_cast<size_t>(packet.Length()));
    };
    const std::string reply = frame(3, 33, 0, "{\"retcode\":0}");
    seed("one.bin", std::string{0, 0} + reply);
    seed("split.bin", std::string{0, 6} + reply + frame(4, 0, 1, ""));
    seed("many.bin", std::string{0x27, 0x10} + reply + reply + frame(5, 1, 0, std::string(9000, 'x')));
    seed("wrap.bin", std::string{0, 0} + std::string{15, 0, 0, 0, 15, 0, '\xff', '\xff'} +
                         std::string(11, '\0'));
    seed("zero.bin", std::string(2 + 19, '\0'));
}

// Lobby lines: two bytes of read size, then what the servers send.
void lobbyLineSeeds() {
    auto lines = [](uint16_t step, const std::string& text) {
        return std::string{static_cast<char>(step >> 8), static_cast<char>(step & 0xFF)} + text;
    };
    seed("greeting.txt",
         lines(7, "{\"action\":\"create connection\",\"success\":true,\"nonce\":\"n1\"}\n"));
    seed("two_in_one.txt", lines(4095,
                                 "{\"action\":\"login\",\"success\":\"TRUE\"}\n"
                                 "{\"action\":\"connect game\",\"success\":false,"
                                 "\"code\":\"room_full\",\"error\":\"system error\"}\n"));
    seed("room.txt", lines(0,
                           "{\"room_id\":\"r\",\"id\":\"i\",\"lobby_tcp_port\":\"70x\","
                           "\"owner\":{\"name\":\"a\",\"x\":[1]},\"members\":[{\"name\":"
                           "\"b\"},3],\"custom_attributes\":{}}\n"));
    seed("edge.txt", lines(10239, std::string(10239, ' ') + "\n" + std::string(10240, 'x')));
    seed("garbage.txt", lines(1, "/* c */{}\n\n[1,,2]\n\"text\"\n"));
    seed("deep.txt", lines(65535, std::string(100000, '[') + "\n"));
}

// The locator's "lobby" answers: plain, padded, at and past the host limit,
// and ports at their edges.
void lobbyLocatorSeeds() {
    seed("plain.txt", "127.0.0.1:7001");
    seed("blank.txt", "lobby.example: \t443 trailing");
    seed("edge_host.txt", std::string(2047, 'h') + ":65535");
    seed("long_host.txt", std::string(2048, 'h') + ":1");
    seed("ports.txt", "h:65536");
    seed("zero.txt", "h:0");
    seed("two_colons.txt", "a:b:80");
    seed("empty.txt", "");
}

void nimbraConfigCacheSeeds() {
    seed("config.json", "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {\"en\": 1}}");
    seed("index.json", "[{\"key\": \"2145938400\", \"fileName\": \"config2145938400\", "
                       "\"etag\": \"e\", \"UTC\": 0, \"monotonic\": 0}]");
    seed("expiry.txt", "2016-02-29T23:59:59Z");
    seed("blob.bin", std::string(36, '\0'));
    std::string big = "[";
    for (int i = 0; i < 20000; ++i)
        big += "{\"key\": \"" + std::to_string(i) + "\", \"fileName\": \"f\"},";
    seed("big_index.json", big + "{}]");
    seed("deep.json", std::string(100000, '['));
}

// Configuration answers: one to store, wrong expiries, garbage, a large one.
void nimbraConfigAnswerSeeds() {
    seed("config.json", "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {\"en\": 1}}");
    seed("no_expiry.json", "[{\"expiry\": null, \"offline_store\": {}}, 2]");
    seed("number_expiry.json", "{\"expiry\": 5}");
    seed("garbage.bin", std::string("\x01\xff{[", 4));
    std::string big = "{\"expiry\": null, \"iap\": [";
    for (int i = 0; i < 100000; ++i)
        big += std::to_string(i) + ",";
    seed("big.json", big + "0]}");
}

// Call arguments: every kind in the keys the tables read, encodings and
// numbers at the edges of 32 bits.
void nimbraRestArgumentSeeds() {
    seed("texts.json", "{\"name\": \"a b/c?d\", \"key\": \"\", \"raffle\": \"\\u0000x\", "
                       "\"feed_path\": \"2026/../x\", \"filters\": {\"k y\": \"v&w\"}}");
    seed("numbers.json", "{\"transport\": 4294967296, \"limit\": -1, \"offset\": 2147483648, "
                         "\"accountType\": \"20\", \"connection\": 1.5}");
    seed("objects.json", "{\"attributes\": {\"a=b\": \"c\"}, \"message\": {\"extra\": []}, "
                         "\"match\": {\"\": \"\"}, \"headers\": {\"X\": 1}}");
    seed("array.json", "[1, 2]");
}

void nimbraProfileSeeds() {
    seed("gdid.txt", "4815162342");
    seed("cipher.txt", "RQLdT1N6croZFm05e+sCFA==");
    seed("odd.txt", "QUJDREU=");
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "QUJDRA==";
    seed("big_cipher.txt", big);
}

// Items files the keychain stand-in writes, under the key the fuzz target
// reads with: small, a value of 1 MiB, and damaged lines.
void keychainItemSeeds() {
    const std::string key(32, '\x5c');
    platform::KeychainItem item;
    item.account = "userId";
    item.service = "com.veld2.game";
    item.value = "value";
    platform::KeychainItem shared = item;
    shared.service = shared.accessGroup = "VLD2TEAMID.com.veld2.shared";
    platform::KeychainItem older = item;
    older.generic = "deviceId";
    older.account = "old value";
    const std::string text = platform::SerializeKeychainItems({item, shared, older}, key);
    seed("items.db", text);
    platform::KeychainItem large = item;
    large.value = std::string(1u << 20, 'v');
    seed("large.db", platform::SerializeKeychainItems({large}, key));
    seed("damaged.db", text.substr(0, text.size() / 2) + "\n%zz %\n a b c d e f\n");
}

// The streamed level's "stream_info.bin" followed by its "batch_info.bin",
// as the batch streamer's fuzz target splits them.
void batchFileSeeds() {
    const auto write = [](const char* name, std::vector<kqtools::BatchDescription> batches,
                          uint32_t scratch) {
        Bytes records;
        uint32_t recordSize = 0;
        if (!kqtools::writeBatchInfo(batches, records, recordSize)) {
            gOk = false;
            return;
        }
        kqtools::StreamInfo info{{-10, -10, 0, 10, 10, 5}, scratch, recordSize};
        Bytes bytes = kqtools::writeStreamInfo(info);
        bytes.insert(bytes.end(), records.begin(), records.end());
        seed(name, bytes);
    };
    write("three-batches",
          {kqtools::makePositionColourBatch(0), kqtools::makePositionColourBatch(1),
           kqtools::makePositionColourBatch(2)},
          4096);
    kqtools::BatchDescription passes = kqtools::makePositionColourBatch(3);
    passes.passStates.resize(2);
    passes.passStates[0].push_back({});
    passes.passStates[1].push_back({});
    passes.passStates[1][0].fill(0x11);
    passes.vertexCount = 2;
    passes.vertexData.assign(32, 0x22);
    passes.indexInfo[2] = 3;
    passes.indexData = {0, 0, 1, 0, 1, 0};
    write("pass-states-and-geometry", {passes, kqtools::makePositionColourBatch(0)}, 64);
    write("no-batches", {}, 0);
}

// Movie commands with their arguments (a zero byte between them), the
// numbers written into clips and translations used as formats, a long one
// included.
void birthDateSeeds() {
    seed("date", std::string("1990-7-15"));
    seed("zeros", std::string("1990-07-05"));
    seed("short", std::string("1990-7"));
    seed("huge", std::string(64, '9') + "-12-31");
}

void textFormatSeeds() {
    // Shape byte, output size byte, then the translation.
    const auto format = [](const char* name, int shape, int outSize, const char* text) {
        seed(name, std::string{static_cast<char>(shape), static_cast<char>(outSize)} + text);
    };
    format("wave", 1, 64, "Wave %d");
    format("reward", 1, 96, "Defeat %d enemies today");
    format("wrong-kind", 1, 96, "Spend %s coins");
    format("too-many", 4, 96, "%d %s %d");
    format("percent", 0, 32, "100%% done");
    format("width", 11, 10, "%-12d|%8s|%.3f");
    format("tiny", 2, 1, "%s");
    format("positional", 3, 96, "%2$d %1$d");
}

void menuCommandSeeds() {
    using namespace std::string_literals;
    seed("number", "transFormatNumber\0igm.coins|1234567"s);
    seed("no-bar", "transFormatNumber\0igm.coins"s);
    seed("one-argument", "btnOkPressed"s);
    seed("format", "btnOkPressed\0%d coins for %s (%.1f)"s);
    seed("bad-format", "x\0%s%n%p%1$d%*d"s);
    seed("popup-result", "btnPressed\0-2147483649"s);
    seed("popup-login", "btnXPressed\0Info_pop"s);
    seed("long",
         "transFormatNumber\0"s + std::string(4096, '9') + "|"s + std::string(4096, '%'));
}

void hudTouchSeeds() {
    // Eight bytes of facts, then records of what happens, x, y (16 bits
    // each) and the touch id.
    auto record = [](uint8_t kind, int16_t x, int16_t y, uint8_t id) {
        std::string r(1, static_cast<char>(kind));
        r += static_cast<char>(x & 0xff);
        r += static_cast<char>((x >> 8) & 0xff);
        r += static_cast<char>(y & 0xff);
        r += static_cast<char>((y >> 8) & 0xff);
        r += static_cast<char>(id);
        return r;
    };
    const std::string onFoot("\x03\x00\x00\x1f\x40\x00\x00\x00", 8);
    const std::string fighting("\x03\x01\x00\x1f\xc0\x01\x00\x10", 8);
    seed("on-foot", onFoot + record(5, 0, 0, 0) + record(3, 33, 0, 0) + record(0, 100, 500, 1) +
                        record(1, 100, 440, 1) + record(3, 33, 0, 0) + record(2, 100, 440, 1));
    seed("fight-drags", fighting + record(5, 0, 0, 0) + record(3, 33, 0, 0) +
                            record(0, 1000, 550, 2) + record(1, 1100, 600, 2) +
                            record(0, 900, 600, 3) + record(2, -32768, 32767, 3) +
                            record(6, 0, 1, 0) + record(7, 2, 0, 0) + record(3, 255, 0, 0));
    seed("dialog", std::string("\x03\x08\x00\x1f\x01\x00\x00\x03", 8) + record(5, 0, 0, 0) +
                       record(0, 10, 10, 9) + record(3, 16, 0, 0));
}

void hudPanelSeeds() {
    // Records of what happens, a and b (16 bits each) and c.
    auto record = [](uint8_t kind, int16_t a, int16_t b, uint8_t c) {
        std::string r(1, static_cast<char>(kind));
        r += static_cast<char>(a & 0xff);
        r += static_cast<char>((a >> 8) & 0xff);
        r += static_cast<char>(b & 0xff);
        r += static_cast<char>((b >> 8) & 0xff);
        r += static_cast<char>(c);
        return r;
    };
    // The tap panel (b 2) hammered, then its five seconds run out.
    std::string tap = record(4, 0, 2, 0);
    for (uint8_t i = 0; i < 4; ++i) {
        tap += record(0, 568, 480, i) + record(3, 100, 0, 0) + record(2, 568, 480, i) +
               record(3, 100, 0, 0);
    }
    seed("tap-panel", tap + record(3, 5000, 0, 0) + record(3, 16, 0, 0));
    // The circle sequence (b 8) pressed in its windows, then failed.
    seed("circles", record(4, 0, 8, 0) + record(3, 1300, 0, 0) + record(0, 440, 320, 1) +
                        record(2, 440, 320, 1) + record(3, 33, 0, 0) + record(0, 696, 320, 2) +
                        record(7, 1, 8, 0) + record(3, 33, 0, 0) + record(3, 33, 0, 0));
    // Mails: three senders, a withdrawal, the button and an answer.
    seed("mails", record(8, 57, 3, 1) + record(8, 12, 2, 2) + record(8, 8, 1, 0) +
                      record(3, 16, 0, 0) + record(9, 12, 0, 0) + record(0, 55, 360, 1) +
                      record(3, 16, 0, 0) + record(2, 55, 360, 1) + record(3, 16, 0, 0) +
                      record(0, 648, 435, 2) + record(3, 16, 0, 0));
    // The tutorial's boss panel, the popups and the store's answers.
    seed("popups", record(10, 1, 12, 0) + record(3, 700, 0, 0) + record(0, 10, 10, 1) +
                       record(3, 16, 0, 0) + record(2, 10, 10, 1) + record(3, 16, 0, 0) +
                       record(11, 2, 0, 2) + record(4, 0, 22, 0) + record(12, 1, 1, 0) +
                       record(13, 1, 0, 0) + record(12, 0, 0, 0) + record(13, 0, 0, 0) +
                       record(6, 1, 1, 3) + record(3, 1000, 0, 0));
}

void hudCommandSeeds() {
    // Lines: 'c' a movie command "command|argument", 'u' a frame, 'b', 's'
    // and 'y' answers, 'p' a prompt, 'f' the translated prompt format, 'm'
    // the minimap, 'r' a pause and resume.
    seed("photo",
         "cbtnPhotoPressed|PhotoBtn\ncbtnPhotographyPressed|Photo1\n"
         "cbtnPhotographyPressed|Photo1\nu\ncbtnSharePressed|Photo0\ns\nsFRN\n"
         "cbtnDeletePressed|Photo0\ncbtnPhotographyPressed|Photo1\nbxyz\nb\nu\n");
    seed("shop",
         "cMissFailedItemPressed|icon_1\nu\nu\ncbtnPressedOpenShop|\nu\nr\n"
         "pHyper_Potion\ncbtnYesPressed|PurchasePop\ny\nu\nyN\npKey\n");
    seed("format",
         "f%s %d %n %s %s %s %%\npHyper_Potion\nf%\npTarrow_gene\n"
         "mdown\nu\nm\ncbtnskipPressed|\ncallHudScaled|\nu\n");
}

void pauseMenuCommandSeeds() {
    // The first byte picks the pause menu (even) or the coin store (odd),
    // or with bits 2-3 a later menu; then a command, a zero byte and its
    // argument.
    const auto input = [](char menu, const char* command, const char* argument) {
        return std::string(1, menu) + command + std::string(1, '\0') + argument;
    };
    seed("trace", input(0, "CreateTracePoint", "120.5|-33"));
    seed("trace_bad", input(0, "CreateTracePoint", "1|2|3"));
    seed("popup", input(0, "btnNewsPressed", "Tarrow_man_pop"));
    seed("back", input(0, "btnXPressed", ""));
    seed("go_bar", input(0, "PointInMapPressed", "TargetMinor31_0"));
    seed("buy", input(1, "btnCashPressed", "coins_0"));
    seed("close", input(1, "btnOkPressed", ""));
    seed("factory_shop", std::string("\x02\x06\x00\x04\x00\x00\x01\x01", 8));
    seed("factory_loading", std::string("\x02\x01\x02\x00\x00\x01", 6));
    seed("link_store", std::string("\x03\x00\x00\x00\x01", 5));
    seed("link_far", std::string("\x03\x7f\xff\xff\xff", 5));
    // Bits 2-3 of the first byte pick the later menus: 4 events, 5
    // collectibles, 8 trophies, 9 results.
    seed("events_arena", input(4, "btnArenaPressed", ""));
    seed("collectibles_page", input(5, "LBItemIndexChange", "-2147483648"));
    seed("collectibles_reward", input(5, "btnRewardPressed", "Group9"));
    seed("trophy_rows", input(8, "SyncTrophyItemData", "0__99999"));
    seed("trophy_reward", input(8, "TransAwardData", "5_-1"));
    seed("results_carry", input(9, "FadeIn", "Result2"));
    seed("results_share", input(9, "btnSharePressed", "Result2"));
}

void shopCommandSeeds() {
    // The first byte: origin (bits 0-1), suits tab (4), a preselection (8),
    // the tutorial (16) at step 41 (32), a rich player (64), failing use
    // answers (128); then commands, each with its argument, zero-ended.
    const auto input = [](char flags,
                          std::initializer_list<std::pair<const char*, const char*>> cs) {
        std::string out(1, flags);
        for (const auto& c : cs) {
            out += c.first;
            out.push_back('\0');
            out += c.second;
            out.push_back('\0');
        }
        return out;
    };
    seed("buy_items", input(2, {{"btnBuyPressed", "Tarrow_Serum"}, {"btnBuyPressed", "Battery"}}));
    seed("use", input(2, {{"btnUsePressed", "Tarrow_Serum"}}));
    seed("use_failed", input('\x82', {{"btnUsePressed", "Tarrow_Serum"}}));
    seed("suits", input(6, {{"btnGet_nowPressed", "Iron_suit"},
                            {"btnEquipPressed", "Iron_suit"},
                            {"btnEquipPressed", ""},
                            {"btnCashPressed", "Prime_suit"}}));
    seed("scroll",
         input(2, {{"LBItemIndexChange", "2147483647"}, {"DoReleseItem", "-2147483648"}}));
    seed("tabs",
         input(0, {{"ListTapReleased", "2"}, {"ListTapReleased", "9"}, {"btnAddPressed", ""}}));
    seed("tutorial_leave", input(0x32, {{"btnXPressed", ""}, {"FadeOut", "Shop"}}));
    seed("info", input(0x4e, {{"btnRingPressed", ""},
                              {"btnRingPressed", "Iron_suit"},
                              {"btnOkPressed", "Pop_ok"}}));
}

void skillOptionsCommandSeeds() {
    // The first byte: the options screen (bit 0), the origin (bits 1-2), the
    // options' game layout (8), a tutorial step (bits 4-6), a rich player
    // (128); then commands, each with its argument, zero-ended. "@answer"
    // hands "opcode|result|json" to the options screen.
    const auto input = [](char flags,
                          std::initializer_list<std::pair<const char*, const char*>> cs) {
        std::string out(1, flags);
        for (const auto& c : cs) {
            out += c.first;
            out.push_back('\0');
            out += c.second;
            out.push_back('\0');
        }
        return out;
    };
    seed("skill_info", input(4, {{"GetSkillInfo", "13|2|x|1500|20|1"},
                                 {"GetSkillInfoSP", "19|0|Web|1|2|1"},
                                 {"GetSkillInfo", "99999999999|-1"}}));
    seed("skill_buy", input(4, {{"btnUpgradePressed", "13|1"},
                                {"btnUpgradePressed", "13|2"},
                                {"btnAddPressed", ""}}));
    seed("skill_tutorial", input(0x34, {{"GetSkillInfo", "13|1"},
                                        {"btnUpgradePressed", "13|1"},
                                        {"@state", "3"},
                                        {"btnXPressed", ""}}));
    seed("skill_leave", input(4, {{"btnXPressed", ""}, {"FadeOut", "Skill_tree"}}));
    seed("options_bars", input(0x0d, {{"_btnAddPressed", "AdjustBar_0"},
                                      {"_btnMinusPressed", "AdjustBar_3"},
                                      {"btnOffPressed", "OptionMute"},
                                      {"languageBtnPressed", "sc"}}));
    seed("options_controls", input(0x0d, {{"btnCustomPressed", "Option_1"},
                                          {"SyncCustomSaveBtn", "11_2147483648_-5"},
                                          {"DoCustomSaveBtn", ""},
                                          {"btnResetPressed", "Hud"}}));
    seed("options_reset",
         input(5, {{"btnResetPressed", "Option"}, {"x", ""}, {"x", ""}, {"x", ""}, {"x", ""}}));
    seed("options_answers",
         input('\x8d', {{"btnexcalmatoryPressed", "Option_1"},
                        {"btnFacebookPressed", "connectivity"},
                        {"@answer", "96|0|{\"isFirst\":true,\"isNeedReload\":true}"},
                        {"@answer", "76|0|{\"Tarrowpoint\":50,\"Suit\":\"Iron\"}"},
                        {"@answer", "76|0|[[[[[[[[1]]]]]]]]"},
                        {"@answer", "77|-3|"}}));
}

// Effect texts on the first line, an animation-event name on the second:
// every option, both kinds, the ignored text, and the events that reach
// effects, the camera, the HUD and slow motion.
void effectTextSeeds() {
    const char* const texts[] = {
        "spark-fire\nE_spark-fire",
        "l-spark-dust\nE_l-bdae-crate_break",
        "f-hand-l-spark-fire\nC_shake-500-800-10",
        "nf-Point001-bdae-smoke\nqtestart_14",
        "d-hand_l-spark-fire\nqtestart_3",
        "d-spark-fire\nqtestart_",
        "f-Point001-spark-car_explosive_smoke\nswitchend",
        "l--spark-\nsmslowrandom",
        "x-y-z-bdae-a\ndialog_open_shop",
    };
    int index = 0;
    for (const char* text : texts) {
        seed("effect-" + std::to_string(index++), std::string(text));
    }
}

// A viewport (two little-endian int32) and a camera-effect text.
void cameraTextSeeds() {
    struct Seed {
        int32_t width, height;
        const char* text;
    } seeds[] = {
        {640, 480, "shake-500-800-10"},
        {640, 480, "blur-60-50-50-300"},
        {1024, 768, "blur-10-0-100-1000"},
        {0, 0, "shake---"},
        {2147483647, 2147483647, "blur-99999999999-99999999999-1-1"},
        {640, 480, "shake-500-800"},
    };
    int index = 0;
    for (const Seed& s : seeds) {
        Bytes bytes(8);
        putLittle(bytes, 0, static_cast<uint32_t>(s.width), 4);
        putLittle(bytes, 4, static_cast<uint32_t>(s.height), 4);
        const std::string text = s.text;
        bytes.insert(bytes.end(), text.begin(), text.end());
        seed("camera-" + std::to_string(index++), bytes);
    }
}

// The navigation mesh's tiles and lists as navmesh_compile writes them: the
// demo city's tile, a small city's, and a floor over two tiles.
// Built once: Recast over the demo city is the slowest of the seeds, and
// both navigation-mesh targets take their seeds from it.
const std::vector<kqtools::ArchiveEntry>& navMeshMembers() {
    static const std::vector<kqtools::ArchiveEntry> built = [] {
        std::vector<kqtools::ArchiveEntry> members;
        kqtools::BoxCity city;
        if (kqtools::LoadBoxCity(KQ_DEMO_BOX_CITY, city, nullptr))
            kqtools::BuildNavMeshMembers(city, members, nullptr);
        kqtools::BoxCity small;
        if (kqtools::ParseBoxCity("level small\ngrid 3 2 1000\nlod_ranges 800 1600\n"
                                  "block 0 0 600 600 900 3 ff8040\nblock 2 1 500 800 400 2 4080ff\n",
                                  small, nullptr))
            kqtools::BuildNavMeshMembers(small, members, nullptr);
        kqtools::NavGeometry floor;
        floor.vertices = {-10, 0, -10, 300, 0, -10, 300, 0, 50, -10, 0, 50};
        floor.triangles = {0, 1, 2, 0, 2, 3};
        std::vector<kqtools::NavTile> tiles;
        if (kqtools::BuildNavTiles(floor, kqtools::NavAgent{}, tiles, nullptr)) {
            std::vector<std::string> names;
            for (kqtools::NavTile& tile : tiles) {
                names.push_back(kqtools::NavTileName("floor", tile.x, tile.y));
                members.push_back({names.back(), std::move(tile.data), false});
            }
            const std::string list = kqtools::NavTileList(names);
            members.push_back({"floor_NavMesh.xml", Bytes(list.begin(), list.end()), false});
        }
        return members;
    }();
    return built;
}

void navMeshListSeeds() {
    for (const kqtools::ArchiveEntry& member : navMeshMembers()) {
        if (member.name.find(".xml") != std::string::npos)
            seed(member.name, member.data);
    }
    seed("no-root", std::string("<files><nv_file file_name=\"a.nav\"/></files>"));
    seed("mixed", std::string("<nav_mesh_files><nv_file/><nv_file file_name=\"a.txt\"/>"
                              "<x file_name=\"b.nav\"/></nav_mesh_files>"));
}

void navMeshTileSeeds() {
    for (const kqtools::ArchiveEntry& member : navMeshMembers()) {
        if (member.name.find(".nav") != std::string::npos)
            seed(member.name, member.data);
    }
    // Recast writes no off-mesh connections; a strip of Detour's own has
    // one, with a bounding-volume tree over its ground polygons.
    Bytes strip;
    if (kqtools::BuildNavStripTile(50, 50, 6, true, strip))
        seed("strip_connection.nav", strip);
}

// Whole levels: the demo's box city and a small one, each with a material
// file that is no scene (the set-up goes on without materials), and the
// small one without its LOD files.
void levelArchiveSeeds() {
    const auto write = [](const std::string& name, const kqtools::BoxCity& city, bool lod) {
        std::vector<kqtools::ArchiveEntry> members;
        std::string error;
        if (!kqtools::BuildLevelMembers(city, members, &error))
            return;
        members.push_back({"level_01_materials.bdae", {'n', 'o'}, false});
        std::vector<kqtools::ArchiveEntry> kept;
        for (auto& m : members) {
            if (lod || m.name.rfind("lod_", 0) != 0)
                kept.push_back(m);
        }
        kqtools::LevelArchiveOptions options;
        options.deflate = lod;
        Bytes zip;
        if (kqtools::buildLevelArchive("level_01", kept, options, zip, &error))
            seed(name, zip);
    };
    kqtools::BoxCity city;
    if (kqtools::LoadBoxCity(KQ_DEMO_BOX_CITY, city, nullptr))
        write("demo", city, true);
    kqtools::BoxCity small;
    if (kqtools::ParseBoxCity("grid 3 2 1000\nlod_ranges 800 1600\n"
                              "block 0 0 600 600 900 3 ff8040\nblock 2 1 500 800 400 2 4080ff\n",
                              small, nullptr)) {
        write("small", small, true);
        write("small-no-lod", small, false);
    }
}

// The streamers' files: a small grid of boxes with shared records, a record
// that fills more than the fuzz target's scratch, gaps of every width, and
// LOD groups of one, three and five levels with padding and skips.
void bihSeeds() {
    kqtools::BihGrid grid{{0, 0, 0, 400, 400, 100}, {4, 4, 1}};
    std::vector<kqtools::BihObject> objects;
    for (int i = 0; i < 16; ++i) {
        kqtools::BihObject o;
        o.batchKey = uint32_t(i % 3);
        const float x = float(i % 4) * 100, y = float(i / 4) * 100;
        o.box = {x + 10, y + 10, 0, x + (i % 5 == 0 ? 190.f : 90.f), y + 90, 40};
        o.vertices.assign(size_t(12 + 4 * (i % 3)), uint8_t(i));
        o.indices = {0, 0, 1, 0, 2, 0};
        o.lead.assign(size_t(i % 2), 0x55);
        objects.push_back(o);
    }
    objects[6].vertices.assign(400, 6);
    objects[15].listed = false;
    seed("city",
         stream_fuzz::Pack({kqtools::buildBihStruct(grid, kqtools::assignBihCells(grid, objects)),
                            kqtools::buildBihData(objects)}));
    std::vector<kqtools::BihObject> many(70000);
    for (auto& o : many) {
        o.listed = false;
    }
    many[0].listed = many[300].listed = many[69999].listed = true;
    kqtools::BihGrid one{{0, 0, 0, 10, 10, 10}, {1, 1, 1}};
    seed("gaps", stream_fuzz::Pack({kqtools::buildBihStruct(one, {{0, 300, 69999}}),
                                    kqtools::buildBihData(many)}));
}

// The static collision's files: area physics files from Bullet's serializer
// (one and two sub-parts); descriptions and material files joined at a zero
// byte as fuzz_collision_files splits them.
kqtools::CollisionSubPart collisionSquare(float z) {
    kqtools::CollisionSubPart part;
    part.vertices = {0, 0, z, 10, 0, z, 0, 10, z, 10, 10, z};
    part.indices = {0, 1, 2, 1, 3, 2};
    return part;
}

void areaPhysicsSeeds() {
    std::string error;
    Bytes one;
    Bytes two;
    kqtools::WriteAreaPhysicsFile({collisionSquare(0)}, one, error);
    kqtools::WriteAreaPhysicsFile({collisionSquare(0), collisionSquare(5)}, two, error);
    seed("one-part", one);
    seed("two-parts", two);
    // Chunks Bullet's serializer never writes: a copy of an array under an
    // address nothing points at, before the DNA and behind it, and one whose
    // count runs past its bytes.
    kqtools::AreaPhysicsLayout layout;
    if (!kqtools::SplitAreaPhysicsFile(two, layout) || layout.chunks.size() < 3) {
        gOk = false;
        return;
    }
    kqtools::AreaPhysicsChunk extra = layout.chunks[2];
    extra.address = 0x7700;
    kqtools::AreaPhysicsLayout stray = layout;
    stray.chunks.insert(stray.chunks.end() - 1, extra);
    seed("extra-chunk", kqtools::JoinAreaPhysicsFile(stray));
    extra.count += 1;
    stray.chunks[stray.chunks.size() - 2] = extra;
    seed("extra-chunk-count-past-end", kqtools::JoinAreaPhysicsFile(stray));
    kqtools::AreaPhysicsLayout trailing = layout;
    trailing.chunks.push_back(layout.chunks[2]);
    seed("trailing-chunk", kqtools::JoinAreaPhysicsFile(trailing));
    kqtools::AreaPhysicsLayout behind = layout;
    std::rotate(behind.chunks.begin() + 1, behind.chunks.begin() + 2, behind.chunks.end());
    seed("parts-behind-dna", kqtools::JoinAreaPhysicsFile(behind));
    reproducerSeeds(KQ_AREA_PHYSICS_REPRODUCERS, ".bullet");
}

void collisionFileSeeds() {
    kqtools::CollisionDescription d;
    d.measure = 100;
    d.maxBoundX = 10;
    d.maxBoundY = 10;
    d.maxCeil = 10;
    d.areas = {{"area.bullet", "area.xml"}, {"area.bullet", "area.xml"}};
    const std::string materials =
        kqtools::WriteAreaMaterials({{0, 2, 0.5f, 0.1f, 0, 2}, {1, 2, 0.5f, 0.1f, 7, 0}});
    seed("two-areas", kqtools::WriteCollisionDescription(d) + std::string(1, '\0') + materials);
    d.measure.reset();
    seed("no-measure", kqtools::WriteCollisionDescription(d) + std::string(1, '\0') +
                           kqtools::WriteAreaMaterials({{0, 2, 1, 0, 0, 0}, {1, 3, 1, 0, 0, 0}}));
}

// Fog-of-war sections: the map's own four words, fewer, more, and a count
// past the bytes.
void fogSectionSeeds() {
    auto section = [](int32_t count, int32_t words) {
        Bytes out;
        for (int k = 0; k < 4; ++k) {
            out.push_back(uint8_t(uint32_t(count) >> (8 * k)));
        }
        for (int32_t i = 0; i < words; ++i) {
            for (int k = 0; k < 4; ++k) {
                out.push_back(uint8_t(0x5A + i + k));
            }
        }
        return out;
    };
    seed("map-size", section(4, 4));
    seed("fewer", section(1, 1));
    seed("more", section(40, 40));
    seed("count-past-end", section(1 << 20, 2));
}

void lodSeeds() {
    namespace sf = kqgame::streaming;
    auto item = [](uint32_t object, std::array<float, 6> box, size_t bytes) {
        kqtools::LodItem i;
        i.objectIndex = object;
        i.batchKey = object % 2;
        i.box = box;
        i.lead = {1, 2, 3};
        i.vertices.assign(bytes, uint8_t(object));
        i.indices = {0, 0, 1, 0, 2, 0};
        return i;
    };
    const std::array<float, 6> block{0, 0, 0, 100, 100, 50};
    const std::array<float, 6> prop{-10, -10, -10, 10, 10, 10};
    std::vector<kqtools::LodSelectorRecord> selectors{
        {sf::kLodSelectorRange, {300, 900}, {20, 20}, "block"},
        {sf::kLodSelectorProjected, {0.5f}, {0.1f}, "prop"},
        {sf::kLodSelectorRange, {}, {}, "flat"},
        {sf::kLodSelectorRange, {100, 200, 400, 800}, {5, 5, 5, 5}, "tower"}};
    std::vector<kqtools::LodGroupSource> groups;
    groups.push_back(
        {0, block, {{item(20, block, 24)}, {item(21, block, 12)}, {item(0, block, 12)}}});
    groups.push_back({1, prop, {{item(22, prop, 300)}, {item(1, prop, 12)}}, 8, 4});
    groups.push_back({2, block, {{item(2, block, 12)}}});
    groups.push_back({3,
                      block,
                      {{item(23, block, 12)},
                       {item(24, block, 12), item(25, block, 0)},
                       {item(26, block, 12)},
                       {item(27, block, 12)},
                       {item(3, block, 12)}}});
    std::vector<uint32_t> map(8, sf::kLodNoGroup);
    map[0] = 0;
    map[1] = 1;
    map[2] = 2;
    map[3] = 3;
    map[4] = 0;
    const kqtools::LodFiles files = kqtools::buildLodFiles(groups, map);
    seed("groups",
         stream_fuzz::Pack({kqtools::buildLodSelectors(selectors), files.table, files.data}));
}

// Camera animation lists: the shipped form, every attribute form the reader
// tells apart, a file without "." and a list that is not XML.
void cameraAnimListSeeds() {
    seed("camanim-shipped",
         std::string("<CameraAnimList><anim file=\"camera_ground_fight_finishmove01_a1.bdae\" "
                     "need_convert=\"true\" anchor_x=\"0\" anchor_y=\"0\" "
                     "anchor_z=\"40\"/></CameraAnimList>"));
    seed("camanim-forms",
         std::string("<l><a file=\"a.bdae\" need_convert=\"True\" anchor_x=\"nan\" "
                     "anchor_y=\"-INFINITY\" anchor_z=\"1e999\"/><b file=\"nodot\" "
                     "anchor_x=\"abc\"/><c/><d file=\"\" anchor_z=\" 1\"/></l>"));
    seed("camanim-broken", std::string("<l><a file=\"a.bdae\""));
    seed("camanim-event", std::string("smstart_2147483647_x"));
}

// Effect definitions: every key of a spark and a scene-file effect, a
// binding chain that comes back to itself, hazard and distance extremes, and
// a file that is not XML.
void effectDefinitionSeeds() {
    seed("sp-keys",
         std::string("<attributes><group name=\"smoke\"><string name=\"QJ_Name\" "
                     "value=\"smoke_a\"/><int name=\"QJ_Loop\" value=\"1\"/><int "
                     "name=\"RemoveLevel\" value=\"1\"/><int name=\"FarHide\" "
                     "value=\"30\"/><int name=\"RangeType\" value=\"1\"/><int "
                     "name=\"RangeRadius\" value=\"130\"/><int name=\"DamageType\" "
                     "value=\"2\"/><bool name=\"UseForBossMission\" value=\"true\"/><string "
                     "name=\"QJ_Sfx\" value=\"sfx_smoke\"/><int name=\"QJ_SoundActiveDis\" "
                     "value=\"2500\"/><vector3d name=\"MinEdge\" value=\"-50,-50,0\"/><vector3d "
                     "name=\"MaxEdge\" value=\"50,50,300\"/><string name=\"BindEffect\" "
                     "value=\"ring.bdae\"/></group><group name=\"ring.bdae\"><bool "
                     "name=\"ClipOff\" value=\"true\"/><int name=\"RenderLayer\" "
                     "value=\"3\"/><string name=\"BindEffect\" value=\"spark\"/></group><group "
                     "name=\"spark\"><string name=\"BindEffect\" "
                     "value=\"smoke\"/></group></attributes>"));
    seed("sp-extremes",
         std::string("<attributes><group name=\"a.bdae\"><int name=\"FarHide\" "
                     "value=\"2147483647\"/><int name=\"RemoveLevel\" "
                     "value=\"-2147483648\"/><int name=\"RangeRadius\" "
                     "value=\"2147483647\"/><int name=\"RangeType\" value=\"1\"/><int "
                     "name=\"DamageType\" value=\"1\"/></group><group name=\".bdae\"/><group "
                     "name=\"\"/></attributes>"));
    seed("sp-broken", std::string("<attributes><group name=\"x\"><int name=\"FarHide\""));
}

// A price (eight bytes of a double) then the currency and, after a NUL, the language.
void iapPriceSeeds() {
    auto price = [](double value, const std::string& rest) {
        std::string bytes(sizeof(value), '\0');
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes + rest;
    };
    seed("iap-usd", price(1234.5, "USD"));
    seed("iap-eur-fr", price(0.995, std::string("EUR") + std::string(1, 0) + "fr"));
    seed("iap-jpy-huge", price(1e300, "JPY"));
    seed("iap-unknown-negative", price(-1.0, "XYZABC"));
    seed("iap-nan", price(std::numeric_limits<double>::quiet_NaN(), "ukn"));
}

// Store records: a billing method, a bundle item, a subscription reward and a promotion.
void iapRecordSeeds() {
    seed("iap-billing", std::string(R"({"type":"ios","name":"ios","currency":"EUR","currency_symbol":"\u20ac",)"
                                    R"("price":0.99,"display_price":"0,99 \u20ac","replaced_price":1.99,)"
                                    R"("replaced_display_price":"1,99 \u20ac","content_id":"gold"})"));
    seed("iap-billing-list", std::string(R"([{"type":"ios","name":"n","currency":"USD","currency_symbol":"$",)"
                                         R"("price":1,"display_price":"$1","x":[1,{"y":null}]},7,null])"));
    seed("iap-bundle", std::string(R"([{"item":"coins","quantity":120,"replaced_quantity":100,"tag":2.5}])"));
    seed("iap-subscription", std::string(R"({"recurrence":7,"rewards":[{"item":"gem","quantity":5}],"k":true})"));
    seed("iap-promotion", std::string(R"({"promotion":{"end_date":"2027-01-31 23:59:59Z","description":"d"}})"));
    seed("iap-transaction", std::string(R"({"payment_state":1,"transaction_state":3,"process_count":-1,)"
                                        R"("timestamp":"-99999999999999999999","store_signature":"s",)"
                                        R"("item_id":"p1","info":{"x":[1,2]}})"));
}

// The store manager's inputs, the first byte picking the road: the four data
// files split at NUL bytes, a catalogue text, and NUL-separated transaction
// records; one catalogue near a megabyte.
void shopDataSeeds() {
    const std::string entry = R"({"entry_id":"Coins_500_1","item":"coins","name":"Bag","quantity":500,)"
                              R"("replaced_quantity":400,"locale":"en_US=USD","billing_methods":[)"
                              R"({"type":"ios","name":"ios","currency":"USD","price":4.99,)"
                              R"("display_price":"$4.99","replaced_price":9.99,)"
                              R"("replaced_display_price":"$9.99","content_id":"com.veld2.coins_500"}]})";
    const std::string catalogue =
        R"({"promotion":{"end_date":"2027-03-28 01:30:00Z"},"items":[)" + entry + "]}";
    seed("shop-files", std::string(1, '\0') + catalogue + std::string(1, '\0') +
                           R"({"coins":"Coins","Iap_hp":"Nano_Structure"})" + std::string(1, '\0') +
                           R"({"3":"Battery","107":"Dash"})" + std::string(1, '\0') +
                           R"({"Items":{"Battery":"4"},"Tarrow_Points":{"Coins_500":"x"}})");
    seed("shop-catalogue", std::string(1, '\1') + catalogue);
    const std::string record = R"({"transaction_state":1,"payment_state":0,"error":0,"process_count":1,)"
                               R"("timestamp":"1","transaction_id":"t1","item":)" + entry + "}";
    const std::string failed = R"({"transaction_state":-2,"payment_state":-3,"error":-19,"process_count":9,)"
                               R"("timestamp":"-5","item_id":"com.veld2.x","quantity":"7"})";
    seed("shop-records", std::string(1, '\2') + record + std::string(1, '\0') + failed +
                             std::string(1, '\0') + record);
    std::string large = std::string(1, '\1') + R"({"items":[)";
    for (int i = 0; large.size() < 1000000; ++i)
        large += (i ? "," : "") + entry;
    seed("shop-catalogue-large", large + "]}");
}

// Catalogue documents: items beside a "game_object" array, and one inside a "game_object" object.
void iapCatalogueSeeds() {
    const std::string entry = R"({"entry_id":"e1","item":"coins","name":"Coins","description":"d",)"
                              R"("quantity":120,"replaced_quantity":100,"locale":"en_US=USD",)"
                              R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                              R"("currency_symbol":"$","price":0.99,"display_price":"$0.99"}],)"
                              R"("promotion":{"end_date":"2027-01-31 23:59:59Z"}})";
    seed("iap-catalogue", "{\"game_object\":[1,[2]],\"items\":[" + entry + "," + entry + "]}");
    seed("iap-catalogue-object", "{\"game_object\":{\"items\":[" + entry + "]}}");
    seed("iap-catalogue-restore", std::string(R"({"items":[{"subscription":false,"restore":true,)"
                                              R"("id":"r1","amount":5,"item_type":"coins"}]})"));
}

// Rule-set texts: a purchase chain, rules as an object, a duplicate name, a null action.
void iapRuleSetSeeds() {
    seed("iap-ruleset", std::string(R"({"name":"store","rules":[{"name":"buy","actions":[)"
                                    R"({"service":"IOSBilling","request":"buy_product"},)"
                                    R"({"service":"KQEcommCRMService","request":"verify_transaction"}]},)"
                                    R"({"name":"buy","actions":[]},{"name":"icons","actions":"none"}]})"));
    seed("iap-ruleset-object", std::string(R"({"name":"s","rules":{"b":{"name":"r","actions":{"x":)"
                                           R"({"service":"A","request":"q"}}},"a":{"name":"p","actions":[]}}})"));
    seed("iap-ruleset-null", std::string(R"({"name":"s","rules":[{"name":"r","actions":[null]}]})"));
}

// Result texts: a full result, a code alone, a wrong-typed message, an array.
void iapResultSeeds() {
    seed("iap-result", std::string(R"({"iap_error":-10002,"iap_error_string":"Invalid request name"})"));
    seed("iap-result-code", std::string(R"({"iap_error":0,"other":[1,{"x":null}]})"));
    seed("iap-result-bad", std::string(R"({"iap_error":-1,"iap_error_string":4})"));
    seed("iap-result-array", std::string("[\"iap_error\"]"));
}

// Store command results: the first byte picks the handler (0 catalogue,
// 1 confirmation, 2 server restore, 3 icon hash, 4 icon download).
void iapStoreResultSeeds() {
    seed("store-catalogue", std::string(1, '\x00') +
                                R"({"promotion":{"end_date":"2027-01-15"},"game_object":[],)"
                                R"("items":[{"entry_id":"e","item":"coins","name":"n",)"
                                R"("description":"d","locale":"en_US=USD","sku":1,"quantity":5,)"
                                R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                                R"("currency_symbol":"$","price":1,"display_price":"$1"}]}]})");
    seed("store-confirm", std::string(1, '\x01') + R"({"items":[{"entry_id":"e"}]})");
    seed("store-restore", std::string(1, '\x02') +
                              R"([{"transaction_id":"a","x":[1]},7,null,{"code":3}])");
    seed("store-restore-error", std::string(1, '\x02') + R"({"code":-3})");
    seed("store-icon-hash", std::string(1, '\x03') +
                                R"({"icon_hash":"AB","asset_name":"ios_instore_items"})");
    seed("store-icon", std::string(1, '\x04') + R"({"icon_name":"a.png","icon_data":"%00A%FF%"})");
}

// Service answers: the first byte picks the reader (0 locator, 1 metadata,
// 2 input NUL catalogue object, 3 asset result, 4 federation result,
// 5 federation settings).
void iapServiceAnswerSeeds() {
    seed("locator", std::string(1, '\x00') + "127.0.0.1:8443\r\n");
    seed("locator-bad", std::string(1, '\x00') + "evil.example/x?y");
    seed("metadata", std::string(1, '\x01') + R"({"hash":"ABCDEF"})");
    seed("merge", std::string(1, '\x02') + R"({"items":[],"game_object":1})" +
                      std::string(1, '\0') + R"([{"id":81}])");
    seed("asset-result", std::string(1, '\x03') + R"({"iap_error":0,"assets_error":3})");
    seed("federation-result",
         std::string(1, '\x04') + R"({"iap_error":0,"federation_error_string":"x"})");
    seed("federation-settings",
         std::string(1, '\x05') +
             R"({"access_token":"t","client_id":"c","federation_dc":"eu","save_path":"/s"})");
    seed("disk-object", std::string(1, '\x06') + R"({"game_object":[{"id":1}],"etag":"t"})" +
                            std::string(1, '\0') + R"({"items":[]})");
    seed("disk-raw", std::string(1, '\x07') + "not a sealed record");
}

// The e-commerce readers: the pick byte, the input, a NUL, the answer.
void iapEcommAnswerSeeds() {
    const std::string nul(1, '\0');
    const std::string paid =
        R"({"payment_state":0,"item_id":"gems","transaction_receipt":"eyJ0IjoxfQ==",)"
        R"("isIOS6":true,"item":{"content_id":"gems"}})";
    seed("prebuy-accepted", std::string(1, '\x00') +
                                R"({"item":{"content_id":"gems"},"billing":{"name":"ios"}})" +
                                nul + R"({"status":"1"})");
    seed("verify-delivered", std::string(1, '\x08') + paid + nul +
                                 R"({"status":"delivered","transaction_id":"t1","info":[{"q":1}]})");
    seed("end-closed", std::string(1, '\x10') + paid + nul + R"({"status":"1"})");
    seed("limits-body", std::string(1, '\x18') + R"({"items":[{"billing_methods":[{"name":"ios"}]}]})" +
                            nul + R"({"enabled":true})");
    seed("error-body", std::string(1, '\x09') + paid + nul +
                           R"({"code":12,"code_str":"LIMIT","message":"m","next_transaction_time":"t",)"
                           R"("seconds_before_next_transaction":30})");
    seed("result", std::string(1, '\x02') +
                       R"({"iap_error":-11002,"ecomm_error":12,"ecomm_transaction_seconds":null})");
    seed("settings", std::string(1, '\x03') +
                         R"({"QVX_shortcode":"q","client_id":"c","product_id":"p","app_version":"1",)"
                         R"("federation_dc":"eu","save_path":"/s","federation_credential":null})");
    seed("unpaid", std::string(1, '\x04') + R"({"payment_state":-2,"error":0,"item_id":"gems"})");
    seed("closing", std::string(1, '\x05') + R"({"payment_state":-1,"transaction_state":2,"item_id":"g"})");
    seed("bundle", std::string(1, '\x06') + R"({"bundle":[{"replaced_quantity":2},{}]})" + nul +
                       R"({"info":[{"q":1},{"q":2},{"q":3}],"transaction_id":"t"})");
    seed("raw-value", std::string(1, '\x07') + "eyJ0+/=");
    seed("restore-holes",
         std::string(1, '\x20') + "%2B%2F%2Bw%3D%3D" + nul +
             R"([{"transaction_id":"a"},{"status":"delivered","item_id":"gems",)"
             R"("transaction_id":"t","info":[{"q":1}],"quantity":2},7,null])");
    seed("restore-object", std::string(1, '\x20') + "R" + nul + R"({"0":{"item_id":"g"}})");
    seed("restore-subscription",
         std::string(1, '\x28') + "R" + nul +
             R"([{"transaction_id":"s","item_id":"vip","info":{"subscription":true,)"
             R"("subscription_duration":30,"remaining_duration":-1,"purchase_date":1,)"
             R"("expiration_time":2,"id":"x"}},"scalar"])");
    seed("non-consumables", std::string(1, '\x30') + nul + R"([{"item_id":"gems"}])");
    seed("non-consumables-error", std::string(1, '\x31') + "in" + nul + R"({"title":"Gone"})");
    seed("subscription-status",
         std::string(1, '\x38') + R"({"subscription":{"productId":"vip","autoRenewing":false}})" +
             nul + R"({"status":true,"next_billing_time":"t","renewal_count":2,"period":30})");
}

}  // namespace

std::span<const Target> remainingSeeds() {
    static const Target targets[] = {
        {"fuzz_igb_answers", igbAnswerSeeds},
        {"fuzz_social_params", socialParamSeeds},
        {"fuzz_social_config", socialConfigSeeds},
        {"fuzz_social_fields", socialFieldSeeds},
        {"fuzz_weibo_answers", weiboAnswerSeeds},
        {"fuzz_kqwt_answers", kqwtAnswerSeeds},
        {"fuzz_graph_answers", graphAnswerSeeds},
        {"fuzz_twitter_answers", twitterAnswerSeeds},
        {"fuzz_keychain_items", keychainItemSeeds},
        {"fuzz_retry_policy", nimbraRetryPolicySeeds},
        {"fuzz_parse_messages", nimbraMessageSeeds},
        {"fuzz_locator_answer", nimbraLocatorSeeds},
        {"fuzz_halvorin_id", nimbraUserIdSeeds},
        {"fuzz_authorize_answer", nimbraAuthorizeSeeds},
        {"fuzz_config_cache", nimbraConfigCacheSeeds},
        {"fuzz_profile_files", nimbraProfileSeeds},
        {"fuzz_config_answer", nimbraConfigAnswerSeeds},
        {"fuzz_rest_arguments", nimbraRestArgumentSeeds},
        {"fuzz_credential_lists", nimbraCredentialListSeeds},
        {"fuzz_alias_answer", nimbraAliasSeeds},
        {"fuzz_inbox_messages", nimbraInboxSeeds},
        {"fuzz_asset_tag_file", assetTagFileSeeds},
        {"fuzz_gdid_answer", gdidAnswerSeeds},
        {"fuzz_lobby_lines", lobbyLineSeeds},
        {"fuzz_lobby_locator_answer", lobbyLocatorSeeds},
        {"fuzz_storage_answers", storageAnswerSeeds},
        {"fuzz_social_answers", socialAnswerSeeds},
        {"fuzz_popup_config", popupConfigSeeds},
        {"fuzz_popup_action", popupActionSeeds},
        {"fuzz_popup_items", popupItemSeeds},
        {"fuzz_popup_package", popupPackageSeeds},
        {"fuzz_xpromo_list", xpromoListSeeds},
        {"fuzz_push_payload", pushPayloadSeeds},
        {"fuzz_platform_paths", platformPathSeeds},
        {"fuzz_xxtea_uuid_key", xxteaUuidKeySeeds},
        {"fuzz_launch_options", launchOptionsSeeds},
        {"fuzz_iap_ecomm_answers", iapEcommAnswerSeeds},
        {"fuzz_iap_service_answers", iapServiceAnswerSeeds},
        {"fuzz_iap_store_results", iapStoreResultSeeds},
        {"fuzz_iap_price", iapPriceSeeds},
        {"fuzz_iap_records", iapRecordSeeds},
        {"fuzz_iap_storekit", storeKitSeeds},
        {"fuzz_iap_confirm", iapConfirmSeeds},
        {"fuzz_iap_catalogue", iapCatalogueSeeds},
        {"fuzz_iap_ruleset", iapRuleSetSeeds},
        {"fuzz_iap_result", iapResultSeeds},
        {"fuzz_iap_offline_store", offlineStoreSeeds},
        {"fuzz_crm_config", crmConfigSeeds},
        {"fuzz_crm_action_file", crmActionFileSeeds},
        {"fuzz_kqweb_headers", kqwebHeaderSeeds},
        {"fuzz_kqweb_sse", kqwebSseSeeds},
        {"fuzz_kqweb_json", kqwebJsonSeeds},
        {"fuzz_kqweb_codecs", kqwebCodecSeeds},
        {"fuzz_arena_tables", arenaTableSeeds},
        {"fuzz_arena_reply", arenaReplySeeds},
        {"fuzz_graph_file", graphFileSeeds},
        {"fuzz_condition_program", conditionProgramSeeds},
        {"fuzz_skill_tables", skillTableSeeds},
        {"fuzz_object_actions", objectActionSeeds},
        {"fuzz_camera_anim_list", cameraAnimListSeeds},
        {"fuzz_vehicle_data", vehicleDataSeeds},
        {"fuzz_navmesh_list", navMeshListSeeds},
        {"fuzz_navmesh_tile", navMeshTileSeeds},
        {"fuzz_pedestrian_groups", pedestrianWalkGroupSeeds},
        {"fuzz_pedestrian_stand_groups", pedestrianStandGroupSeeds},
        {"fuzz_shards_list", shardListSeeds},
        {"fuzz_world_collection", worldCollectionSeeds},
        {"fuzz_daily_quest", dailyQuestSeeds},
        {"fuzz_cutscene_info", cutsceneInfoSeeds},
        {"fuzz_enemy_tables", enemyTableSeeds},
        {"fuzz_enemy_attributes", enemyAttributeSeeds},
        {"fuzz_boss_phase_list", bossPhaseListSeeds},
        {"fuzz_enemy_result_rules", enemyResultRuleSeeds},
        {"fuzz_skill_cast_items", skillCastItemSeeds},
        {"fuzz_boss_texts", bossTextSeeds},
        {"fuzz_hud_panels", hudPanelSeeds},
        {"fuzz_hud_touches", hudTouchSeeds},
        {"fuzz_hud_commands", hudCommandSeeds},
        {"fuzz_pause_menu_commands", pauseMenuCommandSeeds},
        {"fuzz_shop_commands", shopCommandSeeds},
        {"fuzz_skill_options_commands", skillOptionsCommandSeeds},
        {"fuzz_trophy_data", trophyDataSeeds},
        {"fuzz_trophy_section", trophySectionSeeds},
        {"fuzz_trophy_friends", trophyFriendSeeds},
        {"fuzz_mem_stream", memStreamSeeds},
        {"fuzz_sun_occlusion", sunOcclusionSeeds},
        {"fuzz_class_library", [] { classLibrarySeeds(false); }},
        {"fuzz_object_tables", [] { classLibrarySeeds(true); }},
        {"fuzz_attribute_records", attributeRecordSeeds},
        {"fuzz_effect_text", effectTextSeeds},
        {"fuzz_camera_text", cameraTextSeeds},
        {"fuzz_sound_text", soundTextSeeds},
        {"fuzz_lobby_frames", lobbyFrameSeeds},
        {"fuzz_online_json", onlineJsonSeeds},
        {"fuzz_cloud_profile", cloudProfileSeeds},
        {"fuzz_halce_reply", halceReplySeeds},
        {"fuzz_fed_reply", fedReplySeeds},
        {"fuzz_profile_answer", profileAnswerSeeds},
        {"fuzz_packet_open", packetOpenSeeds},
        {"fuzz_mission", missionSeeds},
        {"fuzz_crm_action", crmActionSeeds},
        {"fuzz_collision_mesh", collisionMeshSeeds},
        {"fuzz_combat_record", combatRecordSeeds},
        {"fuzz_hero_tables", heroTableSeeds},
        {"fuzz_named_enums", namedEnumSeeds},
        {"fuzz_item_data", itemDataSeeds},
        {"fuzz_skill_suit_tables", skillSuitTableSeeds},
        {"fuzz_framing_text", framingTextSeeds},
        {"fuzz_prop_records", propRecordSeeds},
        {"fuzz_wave_file", waveFileSeeds},
        {"fuzz_giver_answer", giverAnswerSeeds},
        {"fuzz_quest_load", questLoadSeeds},
        {"fuzz_quest_replies", questReplySeeds},
        {"fuzz_scripted_mode", scriptedModeSeeds},
        {"fuzz_passenger_list", passengerListSeeds},
        {"fuzz_mission_tables", missionTableSeeds},
        {"fuzz_random_quests", randomQuestSeeds},
        {"fuzz_effect_pack", effectPackSeeds},
        {"fuzz_pipeline_params", pipelineParamsSeeds},
        {"fuzz_render_targets", renderTargetSeeds},
        {"fuzz_compositor_file", compositorSeeds},
        {"fuzz_light_manager_file", lightManagerSeeds},
        {"fuzz_occluder_file", occluderSeeds},
        {"fuzz_collada_factory_config", colladaFactoryConfigSeeds},
        {"fuzz_scene_layer_file", sceneLayerFileSeeds},
        {"fuzz_material_text", materialTextSeeds},
        {"fuzz_bc_table", bcTableSeeds},
        {"fuzz_effect_definitions", effectDefinitionSeeds},
        {"fuzz_packed_save", packedSaveSeeds},
        {"fuzz_save_sections", saveSectionSeeds},
        {"fuzz_save_cloud", saveCloudSeeds},
        {"fuzz_settings_table", attributesXmlSeeds},
        {"fuzz_csv_table", csvSeeds},
        {"fuzz_param_values", paramValueSeeds},
        {"fuzz_shop_data", shopDataSeeds},
        {"fuzz_social_screen_answers", socialScreenSeeds},
        {"fuzz_leaderboard_answers", leaderboardAnswerSeeds},
        {"fuzz_mission_ambience", missionAmbienceSeeds},
        {"fuzz_district_bitmap", districtBitmapSeeds},
        {"fuzz_language_file", languageFileSeeds},
        {"fuzz_menu_commands", menuCommandSeeds},
        {"fuzz_birth_date", birthDateSeeds},
        {"fuzz_text_format", textFormatSeeds},
        {"fuzz_lod_rules", lodRuleSeeds},
        {"fuzz_area_physics", areaPhysicsSeeds},
        {"fuzz_collision_files", collisionFileSeeds},
        {"fuzz_fog_section", fogSectionSeeds},
        {"fuzz_level_objects", levelObjectSeeds},
        {"fuzz_bih_files", bihSeeds},
        {"fuzz_lod_files", lodSeeds},
        {"fuzz_batch_files", batchFileSeeds},
        {"fuzz_level_archive", levelArchiveSeeds},
        {"fuzz_promo_page", promoPageSeeds},
        {"fuzz_promo_profile", promoProfileSeeds},
        {"fuzz_promo_redirect", promoRedirectSeeds},
    };
    return targets;
}

namespace {

std::span<const Target> (*const kLibraries[])() = {
    kqfSeeds,
    engineAnimationSeeds,
    engineColladaSeeds,
    engineGuiSeeds,
    engineIoSeeds,
    engineOpenclSeeds,
    engineParticlesSeeds,
    engineTexturesSeeds,
    engineVideoSeeds,
    platformSeeds,
    platformSocialSeeds,
    bdaeCompileSeeds,
    uiRuntimeClasslibSeeds,
    uiRuntimeDisplaySeeds,
    uiRuntimeMovieSeeds,
    uiRuntimePlayerSeeds,
    uiRuntimeScriptAbcSeeds,
    uiRuntimeScriptAvm2Seeds,
    uiRuntimeScriptBuiltinsSeeds,
    uiRuntimeScriptCoreSeeds,
    uiRuntimeScriptFontsSeeds,
    uiRuntimeScriptInterpreterSeeds,
    uiRuntimeScriptObjectsSeeds,
    uiRuntimeTextSeeds,
    remainingSeeds,
};

}  // namespace

}  // namespace fuzz_seeds

namespace {

using fuzz_seeds::Target;

// Writes one target's seeds into OUT_DIR; false when a seed could not be
// written.
bool writeSeeds(const char* name, const char* out) {
    fuzz_seeds::gOut = out;
    fuzz_seeds::gOk = true;
    // The sound engine's targets are seeded by its own writers.
    if (const int sound = sound_writer::WriteSoundFuzzSeeds(name, out); sound != 0) {
        return sound > 0;
    }
    for (const auto library : fuzz_seeds::kLibraries) {
        for (const Target& target : library()) {
            if (std::strcmp(target.name, name) == 0) {
                target.write();
                return fuzz_seeds::gOk;
            }
        }
    }
    // A new fuzz target starts from an empty corpus until it gets seeds in
    // its library's fuzz/seeds.cpp.
    std::fprintf(stderr, "fuzz_seeds: no seeds for %s yet (its library's fuzz/seeds.cpp)\n", name);
    return true;
}

}  // namespace

// The build writes every target's seeds in one run: each start of this large
// instrumented program cost more than most targets' seeds.
int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: fuzz_seeds TARGET OUT_DIR [TARGET OUT_DIR...]\n");
        return 2;
    }
    bool ok = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!writeSeeds(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "fuzz_seeds: the seeds of %s are incomplete\n", argv[i]);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
