#pragma once
// Where every shown UI object sits on the screen, and which button a click or touch reaches.
// Headless-safe: the window draws from this, tests check it without one.
//
// Layout follows the UI rect rules: a rect's anchors are fractions of its parent rect (the screen
// for a root), its pivot the point that `anchoredPosition` places, `sizeDelta` added to the
// anchors' span. Reference pixels of a 1920x1080 screen are scaled to the window by the smaller of
// the width and height ratios, so the whole reference screen fits in any window: at 4:3 the rects
// keep their 16:9 places across and the spare height goes between the top, middle and bottom.
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo::platform::render {

struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, y down
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool contains(Vector2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
};

struct UiNode {
    GameObject* object = nullptr;
    ScreenRect rect;
    int parent = -1;  // index of the nearest UI ancestor's node, -1 for a root
    int depth = 0;
    Image* image = nullptr;  // shown, enabled components on the object (null otherwise)
    Text* text = nullptr;
    Button* button = nullptr;
    Slider* slider = nullptr;
    KeyShortcut* shortcut = nullptr;
    // Covers the whole screen (panels): drawn without rounded corners.
    bool fullScreen = false;
};

class UiLayout {
  public:
    // Reference pixels to window pixels for a window of this size.
    static float scaleFor(float width, float height);

    // Collects the shown UI objects of the running scene, then of the persistent set, in drawing
    // order (hierarchy order, parents before children).
    void build(float width, float height);
    const std::vector<UiNode>& nodes() const { return nodes_; }
    float scale() const { return scale_; }

    // What a press at `point` reaches: the topmost shown image, button or slider under it takes the
    // press, and hands it to the nearest button or slider on it or above it. Null when that one
    // cannot be pressed (not interactable) or there is none: the press is swallowed. A clear image
    // that is no button's (a touch area: the look pad) lets a button or slider under it have the
    // press, and takes it where there is none; a crosshair takes no press at all.
    struct Hit {
        Button* button = nullptr;
        Slider* slider = nullptr;
        int node = -1;
        bool blocked = false;  // something drawn is under the point (the 3D view does not get it)
    };
    Hit hitTest(Vector2 point) const;
    // The node of an object, or -1.
    int indexOf(const GameObject* obj) const;
    // Whether a click could get to `b`: it is laid out, and a press somewhere on it, on the screen,
    // goes to it (not all of it lies under something drawn after it that takes presses).
    bool reaches(const Button& b) const;

  private:
    void visit(GameObject& obj, int parent, const ScreenRect& parentRect, int depth);
    std::vector<UiNode> nodes_;
    std::vector<const GameObject*> uiRoots_;  // kept for its capacity
    float scale_ = 1;
    float width_ = 0, height_ = 0;
};

// A key press's reach on a screen of this size: what a click could get to, laid out anew each
// time it is asked.
ShortcutReach keyReach(float width, float height);

}  // namespace mewo::platform::render
