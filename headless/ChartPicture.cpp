/*
 * Produces the picture in two stages. A headless engine first lays out title, chart and three
 * labels and runs a frame, which leaves a draw list and a camera behind. An offscreen SDL painter
 * of the same pixel size then turns those two into the image file. Each failure fills the error
 * text and returns false.
 */
#include "headless/ChartPicture.h"

#include <filesystem>
#include <system_error>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Transform.h"
#include "platform/sdl/SdlBackend.h"
#include "screens/UIRunChart.h"

namespace puffkin::sim {

namespace {
constexpr float kWorldHeight = 10.0f;
}

bool WriteChartPicture(const RunRecord& record, const RunFigures& figures, const std::string& path,
                       const std::filesystem::path& contentDir, std::string& error, int width, int height) {
    // An empty parent means a bare file name, which goes to the working directory and needs no
    // folder check.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        error = "cannot write " + path + ": the folder " + folder.string() + " does not exist";
        return false;
    }
    HeadlessBackend backend(width, height);
    Engine engine(backend);
    // The orthographic size is half the visible height, so y runs from -5 to 5; at 1280x720 the
    // width w is about 17.8.
    engine.MainCamera().orthographicSize = kWorldHeight / 2;
    const float w = kWorldHeight * float(width) / float(height);

    GameObject& title = engine.CreateObject("Title");
    title.transform().SetLocalPosition(Vec3{0, kWorldHeight / 2 - 0.6f, 0});
    TextLabel& titleText = title.AddComponent<TextLabel>();
    titleText.SetText(record.title + (record.lanes.empty() ? "" : record.won ? " - won" : " - lost"));
    titleText.fontSize = 0.5f;

    GameObject& chartObject = engine.CreateObject("RunChart");
    UIRunChart& chart = chartObject.AddComponent<UIRunChart>();
    chart.size = {w - 0.8f, kWorldHeight - 2.8f};
    chart.footer = 1.0f;
    chartObject.transform().SetLocalPosition(Vec3{0, 0.3f, 0});
    // The chart is 7.2 high around y 0.3, so its lower edge is at -3.3 and the labels sit at -3.8.
    const float labelsY = 0.3f - chart.size.y / 2 - 0.5f;
    TextLabel* labels[3];
    for (int i = 0; i < 3; ++i) {
        GameObject& o = engine.CreateObject("Figure", &chartObject);
        labels[i] = &o.AddComponent<TextLabel>();
        labels[i]->fontSize = 0.36f;
        o.transform().SetPosition(Vec3{(float(i) - 1) * chart.size.x / 3, labelsY, 0});
    }
    chart._onNoteText = labels[0];
    chart._latenessText = labels[1];
    chart._deviationText = labels[2];
    // The labels are blanked after this call, so that nothing Show writes into them remains for a
    // record without lanes.
    chart.Show(record, figures);
    // Without gaps (a recording) there are no figures to show.
    if (record.lanes.empty())
        for (TextLabel* l : labels) l->SetText("");
    engine.StepFrames(1, 1.0 / 60);

    SdlBackend painter(SdlBackendOptions::Offscreen(width, height, contentDir.string()));
    if (!painter.Ok()) {
        error = "cannot draw " + path + ": " + painter.Error();
        return false;
    }
    if (!painter.SaveScreenshot(backend.lastDrawList(), backend.lastCamera(), path)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace puffkin::sim
