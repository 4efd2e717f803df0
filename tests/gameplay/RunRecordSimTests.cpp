// The run record of a simulated level: the tracker's frames land at the moment they were sung,
// and the figures follow a singer's known lateness and detune.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "SimCore.h"
#include "gameplay/RunRecord.h"
#include "levels/ContentLoader.h"
#include "platform/Log.h"

namespace puffkin::test {
namespace {

const LoadedContent& Content() {
    static const LoadedContent content = [] {
        Debug::SetSilent(true);
        ContentLoader loader(false);
        return loader.LoadContent(ContentLoader::DefaultContentDir());
    }();
    return content;
}

// First frame at or after `from` within `within` seconds that rounds to `midi`; -1 if none.
double FirstOn(const RunRecord& r, double from, double within, int midi) {
    for (const auto& p : r.pitch)
        if (p.t >= from && p.t <= from + within && p.midi > 0 && std::lround(p.midi) == midi) return p.t;
    return -1;
}

TEST(RunRecordSim, FramesLandWhenTheyWereSung) {
    sim::RunOptions o;
    o.songId = "twinkle";
    o.difficulty = LevelContainerSO::Difficulty::Kids;
    const sim::RunResult r = sim::RunLevel(Content(), o);
    ASSERT_TRUE(r.won) << r.error;
    int onsets = 0;
    for (std::size_t i = 0; i < r.sung.size(); ++i) {
        const sim::SungNote& n = r.sung[i];
        const bool afterSilence = i == 0 || r.sung[i - 1].end + 0.3 < n.start;
        // Onsets and changes by more than a semitone: the note's first frame is unambiguous.
        if (!afterSilence && std::abs(r.sung[i - 1].midi - n.midi) < 2) continue;
        const double heard = FirstOn(r.record, n.start - 0.3, 1.0, n.midi);
        ASSERT_GE(heard, 0) << "note " << i;
        // An onset is heard as its attack swells, a change once the glide is past half way and
        // the tracker's path has turned; the place of a frame on the event clock would be
        // 0.2 s and more later.
        EXPECT_GT(heard - n.start, -0.03) << "note " << i << " at " << n.start;
        EXPECT_LT(heard - n.start, 0.09) << "note " << i << " at " << n.start;
        ++onsets;
    }
    EXPECT_GT(onsets, 2);
}

}  // namespace
}  // namespace puffkin::test
