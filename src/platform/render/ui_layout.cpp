#include "platform/render/ui_layout.h"

#include <algorithm>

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
    return std::min(width / 1920.0f, height / 1080.0f);
}

void UiLayout::build(float width, float height) {
    nodes_.clear();
    width_ = width;
    height_ = height;
    scale_ = scaleFor(width, height);
    const ScreenRect screen{0, 0, width, height};
    Engine& e = Engine::get();
    for (const auto* roots : {&e.sceneRoots(), &e.persistentRoots()})
        for (GameObject* r : *roots)
            if (r->activeInHierarchy() && !r->pendingDestroy()) visit(*r, -1, screen, 0);
}

void UiLayout::visit(GameObject& obj, int parent, const ScreenRect& parentRect, int depth) {
    ScreenRect rect = parentRect;
    int self = parent;
    if (auto* r = obj.GetComponent<UIRect>()) {
        // Work in window pixels with y up, as the rect's numbers are given, then flip.
        const float px0 = parentRect.x0, pw = parentRect.width();
        const float py0 = height_ - parentRect.y1, ph = parentRect.height();
        const float ax0 = px0 + r->anchorMin.x * pw, ax1 = px0 + r->anchorMax.x * pw;
        const float ay0 = py0 + r->anchorMin.y * ph, ay1 = py0 + r->anchorMax.y * ph;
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
        n.fullScreen =
            rect.x0 <= 0.5f && rect.y0 <= 0.5f && rect.x1 >= width_ - 0.5f && rect.y1 >= height_ - 0.5f;
        nodes_.push_back(n);
        self = static_cast<int>(nodes_.size() - 1);
    }
    for (Transform* c : obj.transform().children()) {
        GameObject& child = c->gameObject();
        if (child.activeInHierarchy() && !child.pendingDestroy()) visit(child, self, rect, depth + 1);
    }
}

UiLayout::Hit UiLayout::hitTest(Vector2 point) const {
    Hit hit;
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const UiNode& n = nodes_[static_cast<std::size_t>(i)];
        if (!n.rect.contains(point) || !(n.image || n.button || n.slider)) continue;
        hit.blocked = true;
        hit.node = i;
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
        return hit;
    }
    return hit;
}

int UiLayout::indexOf(const GameObject* obj) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].object == obj) return static_cast<int>(i);
    return -1;
}

}  // namespace mewo::platform::render
