// The browser's preference store on a map standing in for localStorage: the same keys and values
// as the preference file, one item written whole, broken items moved aside (their good lines
// kept), refused writes kept in memory with one log line.
#include <gtest/gtest.h>

#include <map>

#include "platform/storage/FilePreferenceStore.h"
#include "platform/system/Log.h"
#include "platform/web/KeyValueTextStore.h"
#include "platform/web/LocalStoragePreferenceStore.h"

using namespace puffkin;

namespace {

// An in-memory storage that can fail in three ways: usable = false acts as storage switched off,
// full refuses each write, and setsLeft lets a given number of writes through before refusing. A
// refused Set leaves items as they were, so a test can compare the whole map before and after.
class MapStorage : public IKeyValueStorage {
public:
    bool available() const override { return usable; }
    std::optional<std::string> Get(const std::string& key) const override {
        auto it = items.find(key);
        // While usable is false, stored items are hidden but not lost, and tests can still inspect
        // them through items.
        if (!usable || it == items.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& value) override {
        if (!usable || full || setsLeft == 0) return false;
        // With setsLeft = 1 the first write succeeds and brings it to 0, and the next is refused.
        // A value of -1 is not counted down, so it sets no limit.
        if (setsLeft > 0) --setsLeft;
        items[key] = value;
        ++writes;
        return true;
    }
    // Works even when writes are refused, which lets a store take back an item it has just
    // written.
    void Remove(const std::string& key) override { items.erase(key); }

    std::map<std::string, std::string> items;
    bool usable = true;
    bool full = false;
    int setsLeft = -1;  // writes that still succeed; -1: all of them
    int writes = 0;
};

// Must be created before the store under test, whose constructor may already log. The destructor
// puts the output back on stderr, also when a failed ASSERT leaves the test early.
struct LogCapture {
    LogCapture() { Debug::StartCapture(); }
    ~LogCapture() { Debug::SetSinkStderr(); }
    std::string Take() { return Debug::TakeCaptured(); }
};

const char* kItem = LocalStoragePreferenceStore::kItem;

}  // namespace

TEST(LocalStoragePreferences, KeepsTheGameKeysAcrossVisitsInOneItem) {
    MapStorage storage;
    storage.items["other.app"] = "left alone";
    {
        LocalStoragePreferenceStore store(storage);
        EXPECT_EQ(store.GetInt("RangeLowest", -1), -1);
        store.SetInt("RangeLowest", 48);
        store.SetInt("RangeHighest", 67);
        store.SetInt("CalibrationQuestion", 1);
        store.SetInt("Level_twinkleKids", 3);
        // The key holds the separator, a percent sign and a line break, any of which could split
        // or garble a line of the form key=value if written as it is.
        store.SetInt("Level_with=odd%key\n", -7);
    }
    ASSERT_TRUE(storage.items.count(kItem));
    std::map<std::string, std::int32_t> parsed;
    EXPECT_TRUE(FilePreferenceStore::Parse(storage.items[kItem], parsed)) << "same format as the preference file";

    // A second store on the same storage plays the part of the next visit: its values can come
    // only from what the first one wrote.
    LocalStoragePreferenceStore again(storage);
    EXPECT_EQ(again.GetInt("RangeLowest", -1), 48);
    EXPECT_EQ(again.GetInt("RangeHighest", -1), 67);
    EXPECT_EQ(again.GetInt("CalibrationQuestion", 0), 1);
    EXPECT_EQ(again.GetInt("Level_twinkleKids", 0), 3);
    EXPECT_EQ(again.GetInt("Level_with=odd%key\n", 0), -7);

    again.DeleteAll();
    LocalStoragePreferenceStore cleared(storage);
    EXPECT_FALSE(cleared.HasKey("RangeLowest"));
    EXPECT_EQ(storage.items["other.app"], "left alone") << "only our own item is cleared";
}

TEST(LocalStoragePreferences, MovesABrokenItemAsideAndKeepsItsGoodLines) {
    struct Case {
        std::string text;
        bool keepsRange;
    };
    // The second text has a good line but no end line, so it counts as broken while its value 48
    // is kept. The third has its end line, but abc is not a number, so nothing is kept from it.
    for (const Case& c : {Case{"garbage", false}, Case{"# puffkin preferences 1\nRangeLowest=48\n", true},
                          Case{"# puffkin preferences 1\nRangeLowest=abc\n# end\n", false}, Case{"", false}}) {
        const std::string& broken = c.text;
        SCOPED_TRACE(broken);
        MapStorage storage;
        storage.items[kItem] = broken;
        // This name is already taken for the time stamp passed below, so the broken item must go
        // to the same name with -1 added, and the older copy must survive.
        storage.items[std::string(kItem) + ".broken-20260101-000000"] = "an older one";
        LogCapture log;
        LocalStoragePreferenceStore store(storage, "20260101-000000");
        EXPECT_EQ(store.HasKey("RangeLowest"), c.keepsRange);
        EXPECT_EQ(store.GetInt("RangeLowest", -1), c.keepsRange ? 48 : -1);
        const std::string aside = std::string(kItem) + ".broken-20260101-000000-1";
        EXPECT_EQ(store.movedAsideItem(), aside);
        EXPECT_EQ(storage.items[aside], broken);
        EXPECT_EQ(storage.items[std::string(kItem) + ".broken-20260101-000000"], "an older one");
        // With good lines, the item exists again under its own name; without them it is gone until
        // the next SetInt.
        EXPECT_EQ(storage.items.count(kItem), c.keepsRange ? 1u : 0u) << "good lines are written back whole";
        const std::string lines = log.Take();
        EXPECT_NE(lines.find("could not be read; moved it to " + aside), std::string::npos) << lines;

        store.SetInt("RangeHighest", 50);  // and it goes on saving
        LocalStoragePreferenceStore next(storage);
        EXPECT_EQ(next.GetInt("RangeHighest", -1), 50);
        EXPECT_EQ(next.HasKey("RangeLowest"), c.keepsRange);
    }
}

TEST(LocalStoragePreferences, RefusedWritesKeepValuesForTheVisitWithOneLogLine) {
    MapStorage storage;
    storage.full = true;
    LogCapture log;
    LocalStoragePreferenceStore store(storage);
    store.SetInt("Level_aKids", 2);
    store.SetInt("Level_aNormal", 1);
    EXPECT_FALSE(store.lastWriteSucceeded());
    EXPECT_EQ(store.GetInt("Level_aKids", 0), 2);
    std::string lines = log.Take();
    // Two writes were refused, but the log holds one line: a repeated refusal must not fill it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("kept for this visit only"), std::string::npos);

    storage.full = false;  // space again: the next write stores everything
    store.SetInt("Level_aMaestro", 1);
    EXPECT_TRUE(store.lastWriteSucceeded());
    // Level_aKids was refused when it was set, yet it is found here, because a write stores all
    // the values in memory and not just the latest one.
    LocalStoragePreferenceStore next(storage);
    EXPECT_EQ(next.GetInt("Level_aKids", 0), 2);
    EXPECT_EQ(next.GetInt("Level_aMaestro", 0), 1);

    // Unlike a full storage, this one is unavailable from the start, which has its own message;
    // values still work within the visit.
    MapStorage blocked;
    blocked.usable = false;  // storage switched off for the site
    LocalStoragePreferenceStore offline(blocked);
    offline.SetInt("RangeLowest", 40);
    EXPECT_EQ(offline.GetInt("RangeLowest", -1), 40);
    lines = log.Take();
    EXPECT_NE(lines.find("Local storage is not available"), std::string::npos) << lines;
}

// Imported songs beside the preferences: one item a song and a list of names, all or nothing.
TEST(BrowserSongStorage, SongsAreKeptByNameAndARefusedWriteChangesNothing) {
    MapStorage storage;
    KeyValueTextStore songs(storage);
    std::string error;
    ASSERT_TRUE(songs.Write("my-b", "song b", error)) << error;
    ASSERT_TRUE(songs.Write("my-a", "song a", error)) << error;
    ASSERT_TRUE(songs.Write("my-b", "song b again", error)) << error;
    // my-b was written first and twice, yet it is listed once and after my-a: names are sorted and
    // a rewrite adds no second entry.
    EXPECT_EQ(songs.Names(), (std::vector<std::string>{"my-a", "my-b"}));
    EXPECT_EQ(songs.Read("my-b", error).value_or(""), "song b again");
    EXPECT_FALSE(songs.Read("my-c", error));
    EXPECT_NE(error.find("my-c"), std::string::npos);

    // The song fits but the list does not: the song goes again.
    const auto before = storage.items;
    // The song's own item uses up the one write, so the list is refused. The whole map is then
    // compared, which would reveal a song left behind without an entry in the list.
    storage.setsLeft = 1;
    EXPECT_FALSE(songs.Write("my-c", "song c", error));
    EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
    EXPECT_EQ(storage.items, before);
    storage.setsLeft = -1;
    storage.full = true;
    // This time the song exists already, so its old text has to survive the refused write.
    EXPECT_FALSE(songs.Write("my-a", "changed", error));
    EXPECT_EQ(storage.items, before);
    storage.usable = false;
    EXPECT_FALSE(songs.Write("my-d", "d", error));
    EXPECT_NE(error.find("switched off"), std::string::npos) << error;
}
