/*
 * Checks how a catalogue reads, filters, sorts, searches and writes its entries. The documents are
 * assembled as text from CatalogueEntry, and Ids turns the resulting order into one comparable
 * string. Most read cases start from a catalogue that already holds an entry, which tells a read
 * that empties it from one that leaves it alone.
 */
#include "object/crm/iap_storeitem_crm_array.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kPrice[] =
    R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":0.99,)"
    R"("display_price":"$0.99"})";

// The extra text goes in just before the closing brace, so it must be empty or begin with a comma.
std::string CatalogueEntry(const std::string& id, const std::string& item, int quantity,
                           const std::string& extra = "") {
    return R"({"entry_id":")" + id + R"(","item":")" + item +
           R"(","name":"n","description":"d","locale":"en_US=USD","quantity":)" +
           std::to_string(quantity) + R"(,"billing_methods":[)" + kPrice + "]" + extra + "}";
}

std::string Ids(const iap::StoreItemCRMArray& catalogue) {
    std::string ids;
    for (uint32_t i = 0; i < catalogue.Size(); ++i)
        ids += std::string(i ? "," : "") + catalogue.At(i)->GetEntryId();
    return ids;
}

struct CatalogueCase {
    const char* name;
    std::string document;
    int32_t code;
    const char* ids;  // after reading into a catalogue that held "old"
};

// Code 0 replaces what the catalogue held, even with nothing. A missing or null "items" gives
// -10000, and a document that is not an object, does not parse or nests too deeply gives -10002;
// both keep the old entries. A bad entry is dropped without failing the read. The 100000 brackets
// show that depth is limited before recursion could exhaust the stack, even inside "game_object".
const CatalogueCase kCatalogueCases[] = {
    {"EmptyItems", R"({"items":[]})", 0, ""},
    {"NoItems", "{}", -10000, "old"},
    {"NullItems", R"({"items":null})", -10000, "old"},
    {"NumberItems", R"({"items":5})", 0, ""},
    {"BadAndNullEntriesDropped",
     "{\"items\":[" + CatalogueEntry("a", "coins", 1) + ",{\"item\":7},null," +
         CatalogueEntry("c", "coins", 2) + "]}",
     0, "a,c"},
    {"ItemsObjectWalkedByValue", "{\"items\":{\"x\":" + CatalogueEntry("a", "coins", 1) + "}}", 0,
     "a"},
    {"RootArray", "[1]", -10002, "old"},
    {"NotJson", "{\"items\":[", -10002, "old"},
    {"GameObjectArrayRemoved",
     "{\"game_object\":[1,{\"deep\":[[[]]]}],\"items\":[" + CatalogueEntry("a", "coins", 1) + "]}",
     0, "a"},
    {"GameObjectObjectKept",
     "{\"game_object\":{\"items\":[" + CatalogueEntry("g", "coins", 1) + "]},\"items\":[" +
         CatalogueEntry("a", "coins", 1) + "]}",
     0, "a"},
    {"OnlyGameObjectObject",
     "{\"game_object\":{\"items\":[" + CatalogueEntry("g", "coins", 1) + "]}}", -10000, "old"},
    {"TooDeep", "{\"items\":[" + std::string(70, '[') + std::string(70, ']') + "]}", -10002, "old"},
    {"DeepGameObject",
     "{\"game_object\":" + std::string(100000, '[') + std::string(100000, ']') + "}", -10002,
     "old"},
};

class StoreCatalogueRead : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(StoreCatalogueRead, ReadsTheDocument) {
    const CatalogueCase& c = GetParam();
    iap::StoreItemCRMArray catalogue;
    // Without this entry, "emptied" and "left alone" would both show as an empty list.
    ASSERT_EQ(catalogue.ReadGameObject("{\"items\":[" + CatalogueEntry("old", "coins", 1) + "]}"),
              0);
    EXPECT_EQ(catalogue.ReadGameObject(c.document), c.code);
    EXPECT_EQ(Ids(catalogue), c.ids);
}

// The table's names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StoreCatalogueRead, ::testing::ValuesIn(kCatalogueCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RejectAll : public iap::StoreItemCRMArray {
public:
    bool IsItemAccepted(const iap::StoreItemCRM&) const override { return false; }
};

TEST(StoreCatalogue, AcceptanceTestFiltersReadsButNotAdd) {
    RejectAll catalogue;
    // The read succeeds although every entry is turned away, so a caller cannot take 0 to mean
    // that something was kept.
    ASSERT_EQ(catalogue.ReadGameObject("{\"items\":[" + CatalogueEntry("a", "coins", 1) + "]}"), 0);
    EXPECT_EQ(catalogue.Size(), 0u);
    iap::StoreItemCRM item;
    ASSERT_EQ(item.read(kqwebtools::JsonReader(CatalogueEntry("b", "coins", 1))), 0);
    catalogue.Add(item);
    EXPECT_EQ(Ids(catalogue), "b");
}

TEST(StoreCatalogue, DefaultOrderLookupsAndRemoval) {
    iap::StoreItemCRMArray catalogue;
    // Two entries share the id "6", and one item starts with a capital; the lookup and the order
    // below depend on both.
    const std::string document =
        "{\"items\":[" + CatalogueEntry("1", "b", 1) + "," + CatalogueEntry("2", "ab", 1) + "," +
        CatalogueEntry("3", "coins", 120, R"(,"replaced_quantity":100)") + "," +
        CatalogueEntry("4", "coins", 130) + "," + CatalogueEntry("5", "Coins", 1) + "," +
        CatalogueEntry("6", "a", 1) + "," + CatalogueEntry("6", "z", 1) + "]}";
    ASSERT_EQ(catalogue.ReadGameObject(document), 0);
    EXPECT_TRUE(catalogue.HasAnyPromotion());
    // Items are compared first, with capitals ahead of small letters: "Coins", "a", "ab", "b",
    // "coins", "z". The quantity decides between the two "coins" entries.
    catalogue.SortDefault();
    // 120 replacing 100 counts as 140, after a plain 130.
    EXPECT_EQ(Ids(catalogue), "5,6,2,1,4,3,6");
    // With a shared id the first entry in the current order wins, here "a" and not "z".
    EXPECT_STREQ(catalogue.FindByEntryId("6")->GetItem(), "a");
    EXPECT_EQ(catalogue.GetByEntryId(nullptr), nullptr);
    // An index equal to the size is already out of range: reading gives null, and removing does
    // nothing.
    EXPECT_EQ(catalogue.GetAt(catalogue.Size()), nullptr);
    catalogue.RemoveAt(catalogue.Size());
    EXPECT_EQ(catalogue.Size(), 7u);
    catalogue.RemoveAt(0);
    EXPECT_EQ(Ids(catalogue), "6,2,1,4,3,6");
    catalogue.Clear();
    EXPECT_FALSE(catalogue.HasAnyPromotion());
}

TEST(StoreCatalogue, ItemWithoutIdSortsAsEmptyText) {
    // A bundle with an empty "group" reads without an item id.
    const std::string noId = R"({"entry_id":"x","group":"","bundle":[{"item":"a","quantity":1}],)"
                             R"("name":"n","description":"d","locale":"en_US=USD",)"
                             R"("billing_methods":[)" +
                             std::string(kPrice) + "]}";
    iap::StoreItemCRMArray catalogue;
    ASSERT_EQ(catalogue.ReadGameObject("{\"items\":[" + CatalogueEntry("b", "b", 1) + "," + noId +
                                       "," + CatalogueEntry("a", "a", 1) + "]}"),
              0);
    // Checked before sorting, to show that the entry without an item id was kept and takes part in
    // the comparison.
    ASSERT_EQ(catalogue.Size(), 3u);
    catalogue.SortDefault();
    EXPECT_EQ(Ids(catalogue), "x,a,b");
}

TEST(StoreCatalogue, TwoHundredEntriesRoundTrip) {
    std::string document = "{\"items\":[";
    for (int i = 0; i < 200; ++i) {
        document += std::string(i ? "," : "") +
                    CatalogueEntry("e" + std::to_string(i), i % 2 ? "coins" : "gems", i + 1,
                                   R"(,"tag":)" + std::to_string(i) + R"(,"restore":false)");
    }
    document += "]}";
    iap::StoreItemCRMArray catalogue;
    ASSERT_EQ(catalogue.ReadGameObject(document), 0);
    ASSERT_EQ(catalogue.Size(), 200u);
    kqwebtools::JsonWriter writer;
    // Written under "items" because that is the member ReadGameObject looks for when the text is
    // read again.
    kqwebtools::JsonWriter items = writer["items"];
    ASSERT_EQ(catalogue.write(items), 0);
    const std::string written = writer.ToString();
    iap::StoreItemCRMArray again;
    ASSERT_EQ(again.ReadGameObject(written), 0);
    ASSERT_EQ(again.Size(), 200u);
    // Comparing the JSON text of each pair also covers the tag and restore members, not just the
    // ids.
    for (uint32_t i = 0; i < 200; ++i) {
        std::string a, b;
        catalogue.At(i)->ToJson(a);
        again.At(i)->ToJson(b);
        EXPECT_EQ(a, b) << i;
    }
    // An empty catalogue is written as null, not as an empty array. Reading that back is the
    // NullItems case above: -10000, with the earlier entries kept.
    iap::StoreItemCRMArray empty;
    kqwebtools::JsonWriter none;
    kqwebtools::JsonWriter member = none["items"];
    EXPECT_EQ(empty.write(member), 0);
    EXPECT_EQ(none.ToString(), "{\"items\":null}\n");
}

}  // namespace
