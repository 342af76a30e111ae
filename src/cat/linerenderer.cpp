#include "cat/linerenderer.h"

#include <vector>

namespace mewo {

namespace {
// The object and its shown descendants, each parent before its children.
void CollectShown(Transform& t, std::vector<Transform*>& out) {
    if (!t.gameObject().activeInHierarchy()) return;
    out.push_back(&t);
    for (Transform* child : t.children()) CollectShown(*child, out);
}
}  // namespace

void linerenderer::OnEnable() {
    SetUp();
    UpdateLine();
}

void linerenderer::Update() {
    UpdateLine();
}

void linerenderer::SetUp() {
    if (!lineRenderer) lineRenderer.reset(GetComponent<LineRenderer>());
    if (!lineRenderer) return;
    // Drawn in its own colours: line renderers carry no material here.
    lineRenderer->useWorldSpace = true;
    lineRenderer->setWidth(Width);
    lineRenderer->setColor(Color{0, 1, 0, 1});
}

void linerenderer::UpdateLine() {
    if (!lineRenderer) return;
    std::vector<Transform*> points;
    CollectShown(transform(), points);
    if (points.size() < 2) {
        lineRenderer->setPositionCount(0);
        return;
    }
    lineRenderer->setPositionCount(static_cast<int>(points.size()) - 1);
    for (std::size_t i = 1; i < points.size(); ++i)
        lineRenderer->SetPosition(static_cast<int>(i) - 1, points[i]->position());
}

MEWO_REGISTER(linerenderer)

}  // namespace mewo
