// Practice runs: the level from the phrase that was lost, after the piano has played it.
#include <algorithm>
#include <memory>

#include "gameplay/GameController.h"
#include "gameplay/Piano.h"
#include "gameplay/Puffkin.h"
#include "platform/engine/Engine.h"

namespace puffkin {

namespace {
constexpr double kHintGap = 0.1;    // silence between two hint notes
constexpr double kAfterHint = 0.6;  // before the phrase's first mark is handled

bool IsObstacle(const LevelSO::Mark& m) {
    return m.type == LevelSO::MarkType::Obstacle || m.type == LevelSO::MarkType::MovableObstacle;
}
}  // namespace

std::int32_t GameController::PracticeStartForObstacle(int obstacle) const {
    LevelSO* level = currentLevel();
    if (!level || obstacle < 1) return 0;
    const auto& marks = level->notation();
    // The obstacle's mark, counting from where this run began.
    std::size_t at = marks.size();
    int seen = 0;
    for (std::size_t i = std::size_t(_run.practiceFrom); i < marks.size(); ++i)
        if (IsObstacle(marks[i]) && ++seen == obstacle) {
            at = i;
            break;
        }
    if (at == marks.size()) return 0;
    // Back to the first mark after the pause or the hints that open its phrase.
    std::size_t start = at;
    while (start > 0) {
        const LevelSO::MarkType t = marks[start - 1].type;
        if (t == LevelSO::MarkType::Pause || t == LevelSO::MarkType::Sound || t == LevelSO::MarkType::SoundPause) break;
        --start;
    }
    // Nothing but hints before it: that is the level's own beginning.
    bool anyItem = false;
    for (std::size_t i = 0; i < start; ++i) anyItem = anyItem || IsObstacle(marks[i]);
    return anyItem ? std::int32_t(start) : 0;
}

void GameController::PlayPractice(std::int32_t fromMark) {
    LevelSO* level = currentLevel();
    if (!level || fromMark <= 0 || std::size_t(fromMark) >= level->notation().size()) {
        RestartGame();
        return;
    }
    ClearGame();
    _puffkin->HardRestart();
    _puffkin->Explode();
    _run.practiceFrom = fromMark;
    StartGame();
    // The phrase's notes on the piano first, each as long as its obstacle, then the phrase.
    const auto& marks = level->notation();
    double at = 0.5;
    for (std::size_t i = std::size_t(fromMark); i < marks.size(); ++i) {
        const LevelSO::Mark& m = marks[i];
        if (m.type == LevelSO::MarkType::Pause) break;
        if (!IsObstacle(m)) continue;
        const float length = level->noteLength() * float(std::max(1u, m.length));
        const int midi = int(m.midi) + _run.transposition;
        // Quiet once the practice has been left (cancelled, restarted, another level).
        engine().DelayedCall(at, _lifetime.Guard([this, midi, length, fromMark] {
            if (isRunning() && _run.practiceFrom == fromMark) _piano->PlayMidi(midi, length);
        }),
                             &gameObject());
        at += double(length) + kHintGap;
    }
    _run.beatRemainingTime += float(at + kAfterHint);
    onRestartGame();
}

}  // namespace puffkin
