#pragma once
// Drawing data the renderer reads: line strips and the outline highlight.
#include <vector>

#include "platform/core/engine.h"

namespace mewo::platform {

// A strip through `positions` (world space unless useWorldSpace is off, then the object's space).
class LineRenderer : public Behaviour {
  public:
    std::vector<Vector3> positions;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor;
    Color endColor;
    bool useWorldSpace = true;
    bool loop = false;

    int positionCount() const { return static_cast<int>(positions.size()); }
    // Grows with points at the origin or drops points from the end.
    void setPositionCount(int n);
    // An index outside 0..positionCount-1 writes an error line and changes nothing.
    void SetPosition(int index, const Vector3& p);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& ps) { positions = ps; }
    void setWidth(float w) { startWidth = endWidth = w; }
    void setColor(const Color& c) { startColor = endColor = c; }
    // The points in world space, as they are drawn.
    std::vector<Vector3> worldPositions() const;

    static void describe(Describe<LineRenderer>& d) {
        d.field("positions", &LineRenderer::positions)
            .field("startWidth", &LineRenderer::startWidth)
            .field("endWidth", &LineRenderer::endWidth)
            .field("startColor", &LineRenderer::startColor)
            .field("endColor", &LineRenderer::endColor)
            .field("useWorldSpace", &LineRenderer::useWorldSpace)
            .field("loop", &LineRenderer::loop)
            .property("positionCount", &LineRenderer::positionCount);
    }
};

// The highlight around an object: drawn while this behaviour is enabled and its object shown.
class Outline : public Behaviour {
  public:
    Color outlineColor{1.0f, 0.85f, 0.2f, 1.0f};
    float outlineWidth = 4;  // pixels
    bool highlighted() const { return isActiveAndEnabled(); }

    static void describe(Describe<Outline>& d) {
        d.field("outlineColor", &Outline::outlineColor)
            .field("outlineWidth", &Outline::outlineWidth)
            .property("highlighted", &Outline::highlighted);
    }
};

}  // namespace mewo::platform
