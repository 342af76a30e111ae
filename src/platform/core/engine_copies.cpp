// Copies: Instantiate of objects and templates, and the template library.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine_internal.h"
#include "scene_loader.h"

namespace mewo::platform {

// ---- instantiate ------------------------------------------------------------------------------
GameObject& Engine::cloneTree(const GameObject& src, Remap& remap,
                              std::vector<std::pair<const Component*, Component*>>& pairs) {
    // Copies the tree's shape but not the described fields, which copyUnder fills in from `pairs`.
    // Owner::Scene is provisional; copyUnder sets the final owner.
    GameObject& copy = createDormant(src.name, Owner::Scene);
    copy.tag = src.tag;
    copy.layer = src.layer;
    copy.navStatic = src.navStatic;
    copy.activeSelf_ = src.activeSelf_;
    copy.transform_->localPosition_ = src.transform_->localPosition_;
    copy.transform_->localRotation_ = src.transform_->localRotation_;
    copy.transform_->localScale_ = src.transform_->localScale_;
    // Records which copy stands for which source, so the field copies can redirect references that
    // point inside the tree.
    remap.map[&src] = &copy;
    remap.map[src.transform_] = copy.transform_;
    // Starts at 1 because slot 0 is the transform, which createDormant has already made and the
    // lines above have filled.
    for (std::size_t i = 1; i < src.components_.size(); ++i) {
        const Component& sc = *src.components_[i];
        if (sc.destroyPending_) continue;
        Component* cc = copy.AddComponentByType(sc.type());
        // The cast holds because cc was created from sc's own type.
        if (auto* sb = dynamic_cast<const Behaviour*>(&sc))
            static_cast<Behaviour*>(cc)->enabled_ = sb->enabled_;
        remap.map[&sc] = cc;
        pairs.emplace_back(&sc, cc);
    }
    for (Transform* ct : src.transform_->children_) {
        // A child awaiting destruction is left out with its whole subtree, so none of it gets an
        // entry in the map.
        if (ct->gameObject().destroyPending_) continue;
        GameObject& child = cloneTree(ct->gameObject(), remap, pairs);
        child.transform_->parent_ = copy.transform_;
        copy.transform_->children_.push_back(child.transform_);
    }
    return copy;
}

GameObject& Engine::copyUnder(const GameObject& source, Transform* parent) {
    Remap remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    GameObject& copy = cloneTree(source, remap, pairs);
    // A second pass, because a field may refer to an object cloned later, such as a parent's field
    // naming its child. Only now is the map complete. Fields without a copy function keep the
    // value the new component was built with.
    for (auto& [s, d] : pairs)
        for (const FieldInfo& f : s->type().fields)
            if (f.copy) f.copy(*s, *d, remap);
    const Owner owner = parent ? parent->gameObject().owner_ : Owner::Scene;
    // A copy joins its parent's owner, so one made under a persistent object is persistent too.
    // Under a template it still belongs to the scene, as does a copy without a parent.
    setOwner(copy, owner == Owner::Template ? Owner::Scene : owner);
    if (parent) {
        copy.transform_->parent_ = parent;
        parent->children_.push_back(copy.transform_);
    } else {
        addRoot(copy);
    }
    return copy;
}

GameObject& Engine::instantiate(const GameObject& source, Transform* parent) {
    GameObject& copy = copyUnder(source, parent);
    copy.transform_->touch();
    // Comes last, so components wake with their fields, owner and parent already in place.
    bringToLife({&copy});
    return copy;
}

GameObject& Engine::instantiate(const GameObject& source, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    GameObject& copy = copyUnder(source, parent);
    // Set once the parent is linked, and before bringToLife, so waking components already see the
    // final pose.
    copy.transform_->setPosition(position);
    copy.transform_->setRotation(rotation);
    bringToLife({&copy});
    return copy;
}

// ---- templates --------------------------------------------------------------------------------
GameObject* Engine::findTemplate(const std::string& name) {
    if (pendingTemplateDir_) loadPendingTemplates();
    return liveTemplate(name);
}

GameObject* Engine::liveTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    if (it == templates_.end() || !it->second->anchor()->alive) return nullptr;
    return it->second;
}

void Engine::addTemplate(const std::string& name, GameObject& root, bool sceneOwned) {
    // The last template added under a name wins: a live older one is torn down before its entry is
    // replaced.
    if (auto* old = liveTemplate(name)) teardown({old});
    templates_[name] = &root;
    if (sceneOwned) sceneTemplateNames_.push_back(name);
}

void Engine::loadTemplateDirectory(const std::filesystem::path& dir) {
    if (!std::filesystem::is_directory(dir)) return;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified. Sorting fixes the load order, which matters when one
    // template file names another.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        // A template the scene brought itself takes precedence over a file of that name: with
        // "crate" in the list, crate.json is skipped.
        if (std::ranges::find(sceneTemplateNames_, f.stem().string()) != sceneTemplateNames_.end()) continue;
        SceneBuilder b(*this, f.string());
        b.buildTemplateFile(readJsonFile(f), f.stem().string());
    }
}

void Engine::loadPendingTemplates() {
    if (!pendingTemplateDir_) return;
    // Taken first: a template file naming another reads what is loaded so far, as it would
    // have read eagerly, and a bad file is reported once.
    const std::filesystem::path dir = std::move(*pendingTemplateDir_);
    // A moved-from optional still holds a value, so it must be emptied by hand; otherwise a
    // findTemplate call during the load would start the load again.
    pendingTemplateDir_.reset();
    loadTemplateDirectory(dir);
}

}  // namespace mewo::platform
