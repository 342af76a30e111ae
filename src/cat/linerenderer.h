#pragma once
// A green line through the shown child objects of its object, in hierarchy order.
#include "platform/anim/visuals.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct linerenderer : Behaviour {
    Ref<LineRenderer> lineRenderer;

    static constexpr float Width = 0.2f;

    void OnEnable() override;
    void Update() override;

    static void describe(Describe<linerenderer>& d) { d.field("lineRenderer", &linerenderer::lineRenderer); }

  private:
    void SetUp();
    void UpdateLine();
};

}  // namespace mewo
