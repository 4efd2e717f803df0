#pragma once
// The chart of the run under an end-of-level banner, the three figures under the chart, and after
// a loss the offer to practise the phrase that was lost. Placed for the screen at each showing:
// beside the banner where the screen is wide enough, between the banner and its buttons
// otherwise.
#include <cstddef>
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class GameController;
class RunRecorder;
class TextLabel;
class UIController;
class UIRunChart;

class UIRunResult : public ComponentOf<UIRunResult> {
public:
    // Scene references.
    UIRunChart* _chart = nullptr;
    Button* _practiceButton = nullptr;

    // After a level: the chart of the run just ended (won or lost) and, after a loss in a phrase
    // that is not the first, the practice button.
    void Show(bool won);
    void Hide();
    void OnPractice();

    // Where the chart goes (centre and size, without its figures' footer), from where the
    // banner, its two buttons and the fish are: beside the banner's column where there is room
    // for a readable chart away from the fish, else between the banner and its buttons.
    struct Placement {
        Vec2 center, size;
        bool beside = false;
    };
    // besideFooter: the height the figures take under a chart beside the banner.
    static Placement PlaceFor(const Rect& screen, const Rect& banner, const Rect& buttons, const Rect& avatar,
                              float besideFooter);
    std::int32_t practiceFrom() const { return _run.practiceFrom; }

    void Inject(Container& c) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Fill();
    void Place();
    GameController* _game = nullptr;
    RunRecorder* _recorder = nullptr;
    UIController* _ui = nullptr;
    // The run shown; a copy shows none.
    struct Run {
        bool won = false;
        bool pending = false;  // shown before the recorder had ended the run
        std::int32_t practiceFrom = 0;
        Connection practiceClick;
    };
    FreshOnCopy<Run> _run;
};

// The chart object (chart, three figure labels) and the practice button, under parent.
UIRunResult& BuildRunResult(Engine& engine, GameObject* parent);

}  // namespace puffkin
