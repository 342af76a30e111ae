#include "flow/panelcover.h"

#include <algorithm>

namespace mewo {

namespace {

// How many shown panels cover each HUD object that the panels hid.
struct Covered {
    Ref<GameObject> object;
    int panels = 0;
};
std::vector<Covered>& covered() {
    static std::vector<Covered> list;
    return list;
}

Covered* find(GameObject* o) {
    auto& list = covered();
    std::erase_if(list, [](const Covered& c) { return !c.object; });
    for (auto& c : list)
        if (c.object.get() == o) return &c;
    return nullptr;
}

}  // namespace

void panelcover::OnEnable() {
    taken_.clear();
    for (const auto& h : Hide) {
        if (!h) continue;
        if (Covered* c = find(h.get())) {
            ++c->panels;
            taken_.push_back(h);
        } else if (h->activeSelf()) {
            covered().push_back({h, 1});
            taken_.push_back(h);
            h->SetActive(false);
        }
    }
}

void panelcover::OnDisable() {
    // A scene being switched away takes its HUD with it: nothing to bring back.
    const bool leaving = gameObject().pendingDestroy();
    for (const auto& h : taken_) {
        if (!h) continue;
        Covered* c = find(h.get());
        if (!c || --c->panels > 0) continue;
        std::erase_if(covered(), [&](const Covered& x) { return x.object.get() == h.get(); });
        if (!leaving && !h->pendingDestroy()) h->SetActive(true);
    }
    taken_.clear();
}

MEWO_REGISTER(panelcover)

}  // namespace mewo
