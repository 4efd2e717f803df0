// The simulator's JSON lines carry any song name the content holds, and its figures, intact.
#include <gtest/gtest.h>

#include <string>

#include "headless/SimCore.h"
#include "platform/system/Json.h"

namespace puffkin::test {
namespace {

// These names hold what a JSON string must escape or carry as it stands: quotes, backslashes,
// control bytes, UTF-8 text and nothing at all.
TEST(SimJson, SongNamesRoundTrip) {
    const std::string names[] = {
        "Say \"hi\"",
        "two\nlines",
        "bell\x07, tab\t, escape\x1b and \x01",
        "back\\slash \\\" mixed",
        "Frère Jacques \xe2\x99\xab",
        "",
    };
    for (const std::string& name : names) {
        sim::RunResult r;
        r.level = name;
        r.won = true;
        r.stars = 2;
        r.duration = 12.34567;
        const std::string line = sim::ResultJson(r);
        SCOPED_TRACE(line);
        // An escaped newline is a backslash and an n, so a raw one here would split the result
        // over two lines.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one result, one line";
        const Json back = Json::parse(line);
        EXPECT_EQ(back["level"], name);
        EXPECT_EQ(back["result"], "won");
        EXPECT_EQ(back["stars"], 2);
        // Durations are written to three decimals: 12.34567 comes back as 12.346.
        EXPECT_DOUBLE_EQ(back["duration_s"].get<double>(), 12.346);
    }
}

TEST(SimJson, BytesThatAreNotUtf8StillMakeJson) {
    sim::RunResult r;
    r.level = "broken \xff\xfe name";
    const Json back = Json::parse(sim::ResultJson(r));
    // The bytes ff and fe are each replaced by one U+FFFD, ef bf bd in UTF-8.
    EXPECT_EQ(back["level"], "broken \xef\xbf\xbd\xef\xbf\xbd name");
}

}  // namespace
}  // namespace puffkin::test
