/*
 * Turns the live object hierarchy into a flat list of window-pixel rects, then answers pointer
 * questions from that list alone. `build` has to run first: it stores the window size and scale,
 * picks the roots and lets `visit` append nodes, parents before children. A later node therefore
 * lies over an earlier one, and a parent's index is lower than its child's. `hitTest` scans
 * backwards from the top and climbs those indexes, and `reaches` asks it at sample points. The
 * nodes hold raw pointers, so a list is good only while its objects live.
 */
#include "platform/render/ui_layout.h"

#include <algorithm>
#include <optional>

#include "platform/core/engine_internal.h"

namespace mewo::platform::render {

namespace {
template <class T>
T* shown(GameObject& obj) {
    T* c = obj.GetComponent<T>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}
}  // namespace

float UiLayout::scaleFor(float width, float height) {
    if (width <= 0 || height <= 0) return 1;
    // A 1280x960 window gives min(0.667, 0.889) = 0.667, so the width decides.
    return std::min(width / 1920.0f, height / 1080.0f);
}

void UiLayout::build(float width, float height) {
    nodes_.clear();
    width_ = width;
    height_ = height;
    scale_ = scaleFor(width, height);
    const ScreenRect screen{0, 0, width, height};
    // Only a hierarchy holding a rect lays anything out, so the others are not walked: the
    // roots above every live rect, visited in the roots' own order as before.
    uiRoots_.clear();
    for (const UIRect* rect : UIRect::all()) {
        const Transform* t = &rect->transform();
        while (t->parent()) t = t->parent();
        uiRoots_.push_back(&t->gameObject());
    }
    // Sorted by address only for the binary search below. A root appears once per rect under it,
    // which does no harm there.
    std::sort(uiRoots_.begin(), uiRoots_.end());
    Engine& e = Engine::get();
    for (const auto* roots : {&e.sceneRoots(), &e.persistentRoots()})
        for (GameObject* r : *roots)
            if (std::binary_search(uiRoots_.begin(), uiRoots_.end(), r) && r->activeInHierarchy() &&
                !r->pendingDestroy())
                visit(*r, -1, screen, 0);
}

void UiLayout::visit(GameObject& obj, int parent, const ScreenRect& parentRect, int depth) {
    ScreenRect rect = parentRect;
    int self = parent;
    if (auto* r = obj.GetComponent<UIRect>()) {
        // Work in window pixels with y up, as the rect's numbers are given, then flip.
        const float px0 = parentRect.x0, pw = parentRect.width();
        // The parent's bottom edge, measured up from the window's bottom.
        const float py0 = height_ - parentRect.y1, ph = parentRect.height();
        const float ax0 = px0 + r->anchorMin.x * pw, ax1 = px0 + r->anchorMax.x * pw;
        const float ay0 = py0 + r->anchorMin.y * ph, ay1 = py0 + r->anchorMax.y * ph;
        // Anchors 0 to 1 in a 1280 pixel parent with a `sizeDelta` of -192 at scale 2/3 give 1280
        // - 128 = 1152.
        const float w = (ax1 - ax0) + r->sizeDelta.x * scale_;
        const float h = (ay1 - ay0) + r->sizeDelta.y * scale_;
        const float pivotX = ax0 + (ax1 - ax0) * r->pivot.x + r->anchoredPosition.x * scale_;
        const float pivotY = ay0 + (ay1 - ay0) * r->pivot.y + r->anchoredPosition.y * scale_;
        const float x0 = pivotX - w * r->pivot.x, y0 = pivotY - h * r->pivot.y;
        rect = {x0, height_ - (y0 + h), x0 + w, height_ - y0};
        UiNode n;
        n.object = &obj;
        n.rect = rect;
        n.parent = parent;
        n.depth = depth;
        n.image = shown<Image>(obj);
        n.text = shown<Text>(obj);
        n.button = shown<Button>(obj);
        n.slider = shown<Slider>(obj);
        n.shortcut = shown<KeyShortcut>(obj);
        // Half a pixel of slack absorbs float rounding in the scaled edges.
        n.fullScreen =
            rect.x0 <= 0.5f && rect.y0 <= 0.5f && rect.x1 >= width_ - 0.5f && rect.y1 >= height_ - 0.5f;
        nodes_.push_back(n);
        // An index, not a pointer: the children's nodes may reallocate the vector.
        self = static_cast<int>(nodes_.size() - 1);
    }
    // An object without a rect passes on its parent's rect and index, so its children are laid out
    // against the nearest UI ancestor.
    for (Transform* c : obj.transform().children()) {
        GameObject& child = c->gameObject();
        if (child.activeInHierarchy() && !child.pendingDestroy()) visit(child, self, rect, depth + 1);
    }
}

UiLayout::Hit UiLayout::hitTest(Vector2 point) const {
    std::optional<Hit> touchArea;
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const UiNode& n = nodes_[static_cast<std::size_t>(i)];
        // A node with only text takes no press, so a label does not block what lies under it.
        if (!n.rect.contains(point) || !(n.image || n.button || n.slider)) continue;
        // The crosshair only marks the middle of the view: a press goes through it.
        if (n.image && n.image->sprite == "crosshair" && !n.button && !n.slider) continue;
        Hit hit;
        hit.blocked = true;
        hit.node = i;
        // The climb starts at the node itself and ends at the first button or slider, even a
        // disabled one, so an outer button never gets a press meant for an inner one.
        for (int a = i; a >= 0; a = nodes_[static_cast<std::size_t>(a)].parent) {
            const UiNode& up = nodes_[static_cast<std::size_t>(a)];
            if (up.button) {
                if (up.button->canBePressed()) hit.button = up.button;
                return hit;
            }
            if (up.slider) {
                if (up.slider->interactable) hit.slider = up.slider;
                return hit;
            }
        }
        // The topmost clear image is remembered while the scan goes on. A button or slider found
        // lower returns above; a plain visible image ends the search and the touch area wins.
        if (!touchArea && n.image && n.image->color.a < 0.05f) {
            touchArea = hit;
            continue;
        }
        return touchArea ? *touchArea : hit;
    }
    return touchArea ? *touchArea : Hit{};
}

int UiLayout::indexOf(const GameObject* obj) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].object == obj) return static_cast<int>(i);
    return -1;
}

bool UiLayout::reaches(const Button& b) const {
    const int self = indexOf(&b.gameObject());
    if (self < 0) return false;
    // The part of the rect on the screen, cut into cells by the edges of everything drawn after
    // it: each cell is wholly under a given rect or wholly out of it, so its centre answers for it.
    const ScreenRect& own = nodes_[static_cast<std::size_t>(self)].rect;
    const ScreenRect r{std::max(own.x0, 0.0f), std::max(own.y0, 0.0f), std::min(own.x1, width_),
                       std::min(own.y1, height_)};
    if (r.width() <= 0 || r.height() <= 0) return false;
    std::vector<float> xs{r.x0, r.x1}, ys{r.y0, r.y1};
    // Later nodes include the button's own children, which can hand their press back up to it.
    for (std::size_t i = static_cast<std::size_t>(self) + 1; i < nodes_.size(); ++i) {
        const ScreenRect& o = nodes_[i].rect;
        for (float x : {o.x0, o.x1})
            if (x > r.x0 && x < r.x1) xs.push_back(x);
        for (float y : {o.y0, o.y1})
            if (y > r.y0 && y < r.y1) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // A button spanning 0 to 100, covered from 40 to 120, is tried at 20 and 70, and the free left
    // cell is enough. Repeated edges make empty cells, which are skipped.
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j)
            if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j] &&
                hitTest({(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2}).button == &b)
                return true;
    return false;
}

ShortcutReach keyReach(float width, float height) {
    // The size is captured by value, so a resized window needs a new callable.
    return [width, height](const Button& b) {
        UiLayout layout;
        layout.build(width, height);
        return layout.reaches(b);
    };
}

}  // namespace mewo::platform::render
