/*
 * Stores a line strip's points, guards access by index and converts the points to world space for
 * drawing. A bad index is logged with the object's path and then ignored, so a wrong call costs a
 * log line.
 */
#include "visuals.h"

#include <fmt/format.h>

namespace mewo::platform {

void LineRenderer::setPositionCount(int n) {
    // Clamped before the cast, since -1 as an unsigned size would ask for an enormous vector.
    positions.resize(static_cast<std::size_t>(std::max(0, n)), Vector3(0));
}

void LineRenderer::SetPosition(int index, const Vector3& p) {
    if (index < 0 || index >= positionCount()) {
        Log::error(fmt::format("LineRenderer on {}: SetPosition({}) is outside 0..{}", gameObject().path(),
                               index, positionCount() - 1));
        return;
    }
    positions[static_cast<std::size_t>(index)] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) {
        Log::error(fmt::format("LineRenderer on {}: GetPosition({}) is outside 0..{}", gameObject().path(),
                               index, positionCount() - 1));
        return Vector3(0);
    }
    return positions[static_cast<std::size_t>(index)];
}

std::vector<Vector3> LineRenderer::worldPositions() const {
    if (useWorldSpace) return positions;
    std::vector<Vector3> out;
    out.reserve(positions.size());
    for (const Vector3& p : positions) out.push_back(transform().TransformPoint(p));
    return out;
}

MEWO_REGISTER(LineRenderer)
MEWO_REGISTER(Outline)

}  // namespace mewo::platform
