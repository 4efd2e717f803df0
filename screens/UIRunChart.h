#pragma once
// The chart of a run: time across, the level's lanes as bands named by their notes, the gaps as
// boxes, the sung pitch as a line, scrapes and the crash marked; and three labels for the figures
// under it. Drawn from the record it is shown, as that record is at each frame; the same
// component draws the result banners' chart and the command-line pictures.
#include "gameplay/RunRecord.h"
#include "levels/SaveGame.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Math.h"

namespace puffkin {

class Engine;
class TextLabel;

// A level's best figures as its difficulty button shows them ("92%  0.09 s  -1 ct"); empty
// before the first won run.
std::string FormatBestFigures(const SaveGame::BestFigures& best);

class UIRunChart : public ComponentOf<UIRunChart, Renderer> {
public:
    Vec2 size{8, 3};   // world units at scale 1, centred on the object
    float footer = 0;  // the backing panel reaches this far below the chart, behind the figures
    bool screenSpace = true;
    TextLabel* _onNoteText = nullptr;
    TextLabel* _latenessText = nullptr;
    TextLabel* _deviationText = nullptr;

    // Shows this record (which must outlive the chart or the next Show) and its figures.
    void Show(const RunRecord& record, const RunFigures& figures);
    const RunRecord* record() const { return _record; }

    // The smallest line height that still reads on this screen: 12.5 pixels in world units.
    static float MinTextHeight(const Engine& engine);

    // The label lines, as the banner and the pictures print them.
    static std::string OnNoteLine(const RunFigures& f);
    static std::string LatenessLine(const RunFigures& f);
    static std::string DeviationLine(const RunFigures& f);

    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Box(DrawList& out, std::size_t& count, Vec2 center, Vec2 boxSize, float rotation, Color c) const;
    void Label(DrawList& out, std::size_t& count, Vec2 at, const std::string& text, float font, int align,
               Color c) const;
    const RunRecord* _record = nullptr;
};

}  // namespace puffkin
