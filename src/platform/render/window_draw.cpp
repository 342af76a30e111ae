// One frame on screen: the scene, the UI, the ad overlays, the stats line and a pending screenshot.
#include <fmt/format.h>

#include <chrono>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/render/components.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"

namespace mewo::platform::render {

void GameWindow::requestScreenshot(std::filesystem::path file,
                                   std::function<void(bool, const std::string&)> done) {
    shotFile_ = std::move(file);
    shotDone_ = std::move(done);
}

// A strip along the bottom edge, below the on-screen controls: the top of the screen carries the
// quest list, the bars and the coins.
void GameWindow::drawStats(float w, float h) {
    const RenderStats& s = renderer_->stats();
    float ms = drawTimes_.empty() ? 0 : drawTimes_.back();
    const std::string line =
        fmt::format("{:.1f} ms  objects {}  drawn {}  culled {}  batches {}  calls {}  particles {}", ms,
                    s.objects, s.drawn, s.culled, s.batches, s.drawCalls, s.particles);
    constexpr float kStrip = 30;
    painter_.drawList()->AddRectFilled(ImVec2(0, h - kStrip), ImVec2(w, h), IM_COL32(0, 0, 0, 150));
    painter_.text({8, h - kStrip + 2, w - 8, h - 2}, line, 20, IM_COL32(255, 255, 255, 230), 1, false);
}

bool GameWindow::lookHintWanted(float w, float h) const {
    if (captured_ || touchLast_ || scripted_ || overlay_.open() || !Camera::active()) return false;
    const auto hit = layout_.hitTest({w / 2, h / 2});
    if (hit.node < 0) return false;
    const UiNode& n = layout_.nodes()[static_cast<std::size_t>(hit.node)];
    return n.image && n.image->sprite == "lookpad" && !hit.button && !hit.slider;
}

// Under the crosshair, small, on a dark pill so it reads over any wall.
void GameWindow::drawLookHint(float w, float h) {
    const float scale = layout_.scale();
    const std::string line = "Click to look around";
    const float size = 26 * scale, pad = 10 * scale;
    const ImVec2 m = painter_.measure(line, size);
    const float x0 = (w - m.x) / 2 - pad, y0 = h / 2 + 48 * scale;
    const ScreenRect r{x0, y0, x0 + m.x + 2 * pad, y0 + size + pad};
    painter_.roundedRect(r, IM_COL32(10, 10, 14, 150), r.height() / 2);
    painter_.text(r, line, size, IM_COL32(255, 255, 255, 225), 1, false);
}

void GameWindow::drawScene(int w, int h) {
    float scale = seen_.resolutionScale;
    if (scale < 1 && scale != refusedScale_) {
        std::string why;
        if (!sceneTarget_.begin(w, h, scale, ShaderDialect::Desktop330, &why)) {
            refusedScale_ = scale;
            Log::warning("[render] the 3D view is drawn at the window's size: " + why);
        }
    }
    if (scale >= 1 || scale == refusedScale_) scale = 1;
    const int sw = scale < 1 ? sceneTarget_.width() : w, sh = scale < 1 ? sceneTarget_.height() : h;
    if (scale != drawnScale_)
        Log::info(fmt::format("[render] the 3D view is drawn at {}x{} for a window of {}x{}", sw, sh, w, h));
    drawnScale_ = scale;
    renderer_->render(sw, sh, Time::time());
    if (scale < 1) sceneTarget_.present();
}

void GameWindow::draw(double dt) {
    const auto start = std::chrono::steady_clock::now();
    int w = 0, h = 0;
    pixelSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    applySettings();
    drawScene(w, h);
    painter_.beginFrame(w, h, static_cast<float>(dt));
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    // A full-screen ad takes the pointer while it is open and gives it back when it closes, so
    // looking around goes on without another click.
    const bool adOpen = overlay_.open();
    if (adOpen && captured_) recaptureAfterAd_ = true;
    if (!adOpen && recaptureAfterAd_) {
        recaptureAfterAd_ = false;
        if (focused() && Camera::active()) setCaptured(true);
    }
    if (captured_) {
        // A panel over the whole screen (pause, defeat, loading) wants the pointer back.
        bool modal = adOpen;
        for (const UiNode& n : layout_.nodes()) modal |= n.fullScreen && n.image && n.image->color.a > 0.3f;
        if (modal) setCaptured(false);
    }
    UiState st;
    st.hovered = hovered_.get();
    st.pressed = pressed_.get();
    st.dragging = dragging_.get();
    st.gamepad = !pads_.empty();
    st.stick = stickAxis_;
    painter_.drawUi(layout_, st);
    lookHint_ = lookHintWanted(static_cast<float>(w), static_cast<float>(h));
    if (lookHint_) drawLookHint(static_cast<float>(w), static_cast<float>(h));
    overlay_.draw(painter_, static_cast<float>(w), static_cast<float>(h), Time::realtime());
    if (showStats_) drawStats(static_cast<float>(w), static_cast<float>(h));
    painter_.endFrame();
    if (shotFile_) {
        const Picture pic = readFramebuffer(w, h);
        std::string why;
        const bool ok = writePng(pic, *shotFile_, &why);
        auto done = std::move(shotDone_);
        shotFile_.reset();
        shotDone_ = nullptr;
        if (done) done(ok, why);
    }
    SDL_GL_SwapWindow(window_);
    drawTimes_.push_back(
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace mewo::platform::render
