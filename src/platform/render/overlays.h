#pragma once
// The advertising SDK stand-in on screen: banner views at their anchors, and the open full-screen
// ad or consent form drawn over everything with its controls. The viewer's presses go to the
// network (watch / close / click), as a phone's ad view would send them.
#include <string>

#include "platform/core/math.h"
#include "platform/render/ui_draw.h"

namespace mewo::platform::render {

class AdOverlay {
  public:
    // Windowed: the player acts on open content, not the profile's simulated viewer; tells the
    // network the screen size that adaptive banners measure against.
    void attach(float width, float height);
    // Draws banners, then open full-screen content.
    void draw(UiPainter& painter, float width, float height, double realSeconds);
    // A press at `point`: true when the overlay took it (the game must not see it). `action` gets
    // "watch", "close" or "click" when the viewer acted on open content.
    bool press(Vector2 point, float width, float height, std::string* action);
    // A key while content is open: Escape closes, Return consents on a form or closes a finished
    // ad. True when the overlay took the key.
    bool key(const std::string& keyName, std::string* action);
    // Full-screen content is open (the game is in the background under it).
    bool open() const;
    // Size units (density-independent pixels) to window pixels.
    static float unitScale(float height) { return height > 0 ? height / 412.0f : 1; }

    // Where the open content's parts sit (a form's two buttons, or an ad's button and status line).
    struct Layout {
        ScreenRect card, closeButton, primary, secondary, status;
    };
    Layout layout(float width, float height, bool form) const;

  private:
    ScreenRect bannerRect(int index, float width, float height) const;
};

}  // namespace mewo::platform::render
