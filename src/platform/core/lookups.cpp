// Lookups: by id, tag, name and path, the active scene before the persistent set.
#include <sstream>

#include "engine_internal.h"

namespace mewo::platform {

GameObject* Engine::findById(const std::string& id) const {
    auto it = ids_.find(id);
    if (it == ids_.end()) return nullptr;
    GameObject* o = it->second.get();
    return o && !o->pendingDestroy() ? o : nullptr;
}

GameObject* FindWithTag(const std::string& tag) {
    GameObject* found = nullptr;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.tag == tag) found = &o;
            return found != nullptr;
        },
        false);
    return found;
}

GameObject* FindByPath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return nullptr;
    std::vector<std::string> parts;
    std::stringstream ss(path.substr(1));
    for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
    if (parts.empty()) return nullptr;
    Engine& e = Engine::get();
    for (const auto* roots : {&e.sceneRoots(), &e.persistentRoots()}) {
        for (GameObject* r : *roots) {
            if (r->pendingDestroy() || r->name != parts[0]) continue;
            Transform* t = &r->transform();
            for (std::size_t i = 1; t && i < parts.size(); ++i) {
                Transform* next = nullptr;
                for (Transform* c : t->children())
                    if (c->gameObject().name == parts[i] && !c->gameObject().pendingDestroy()) {
                        next = c;
                        break;
                    }
                t = next;
            }
            if (t) return &t->gameObject();
        }
    }
    return nullptr;
}

GameObject* FindByName(const std::string& name) {
    GameObject* found = nullptr;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.name == name) found = &o;
            return found != nullptr;
        },
        false);
    return found;
}

std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.tag == tag) out.push_back(&o);
            return false;
        },
        false);
    return out;
}

}  // namespace mewo::platform
