// Scenes: build indices, plain and asynchronous loads, and the switch at the end of a frame.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine_internal.h"
#include "scene_loader.h"

namespace mewo::platform {

std::filesystem::path Engine::scenePath(int buildIndex) const {
    return assetsDir_ / "scenes" / fmt::format("scene{}.json", buildIndex);
}

void Engine::loadScene(int buildIndex) {
    if (pendingScene_ >= 0) {
        Log::warning(fmt::format("scene load of {} ignored: a load of scene {} is pending", buildIndex,
                                 pendingScene_));
        return;
    }
    pendingScene_ = buildIndex;
    pendingSceneFrame_ = frameCount_ - 1;  // plain load: switches at the end of this frame
    pendingAsync_.reset();
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(int buildIndex) {
    if (pendingScene_ >= 0) {
        Log::warning(fmt::format("scene load of {} ignored: a load of scene {} is pending", buildIndex,
                                 pendingScene_));
        auto op = std::make_shared<AsyncOperation>();
        op->buildIndex = buildIndex;
        return op;
    }
    pendingScene_ = buildIndex;
    pendingSceneFrame_ = frameCount_;  // switches at the end of the next frame
    pendingAsync_ = std::make_shared<AsyncOperation>();
    pendingAsync_->buildIndex = buildIndex;
    asyncData_ = std::make_shared<std::optional<Json>>();
    asyncError_ = std::make_shared<std::string>();
    asyncReady_ = std::make_shared<std::atomic<bool>>(false);
    // Read and parse off the frame; building the objects happens on the main thread at the switch.
    std::thread([path = scenePath(buildIndex), data = asyncData_, err = asyncError_, ready = asyncReady_] {
        try {
            *data = readJsonFile(path);
        } catch (const std::exception& e) {
            *err = e.what();
        }
        ready->store(true, std::memory_order_release);
    }).detach();
    return pendingAsync_;
}

void Engine::switchScenePending() {
    if (pendingScene_ < 0 || frameCount_ <= pendingSceneFrame_) {
        if (pendingAsync_ && asyncReady_ && asyncReady_->load(std::memory_order_acquire))
            pendingAsync_->progress = 0.9f;
        return;
    }
    const int index = pendingScene_;
    pendingScene_ = -1;
    auto op = std::move(pendingAsync_);
    try {
        Json data;
        if (op) {
            while (!asyncReady_->load(std::memory_order_acquire)) std::this_thread::yield();
            if (!asyncError_->empty()) throw SceneLoadError(*asyncError_);
            data = std::move(**asyncData_);
        } else {
            data = readJsonFile(scenePath(index));
        }
        switchTo(index, data, scenePath(index).string());
        if (op) {
            op->progress = 1;
            op->isDone = true;
        }
    } catch (const std::exception& e) {
        Log::error(fmt::format("scene {} failed to load: {}", index, e.what()));
    }
}

void Engine::loadSceneNow(int buildIndex) {
    pendingScene_ = -1;
    pendingAsync_.reset();
    switchTo(buildIndex, readJsonFile(scenePath(buildIndex)), scenePath(buildIndex).string());
}

void Engine::loadSceneFromText(const std::string& text, const std::string& label, int buildIndex) {
    Json data;
    try {
        data = Json::parse(text, nullptr, true, true);
    } catch (const std::exception& e) {
        throw SceneLoadError(fmt::format("{}: not valid JSON: {}", label, e.what()));
    }
    switchTo(buildIndex, data, label);
}

void Engine::switchTo(int buildIndex, const Json& data, const std::string& label) {
    // Build the incoming scene dormant first, so a bad file leaves the running scene alone.
    SceneBuilder builder(*this, label);
    SceneBuilder::Built built = builder.buildScene(data);
    // Tear down the outgoing scene: everything but the persistent set.
    std::vector<GameObject*> old;
    for (GameObject* r : sceneRoots_) old.push_back(r);
    for (auto& name : sceneTemplateNames_)
        if (auto* t = liveTemplate(name)) old.push_back(t);
    for (GameObject* o : old) markDestroy(*o);
    teardown(old);
    for (auto& name : sceneTemplateNames_) templates_.erase(name);
    sceneTemplateNames_.clear();
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return !objects_.count(o); });
    compactLists();
    // Bring in the new one.
    for (auto& [name, root] : built.templates) {
        templates_[name] = root;
        sceneTemplateNames_.push_back(name);
        templateRoots_.push_back(root);
    }
    for (GameObject* r : built.roots) sceneRoots_.push_back(r);
    // Ids of objects kept across loads stay reachable until a new scene reuses them.
    std::erase_if(ids_, [](const auto& kv) { return !kv.second; });
    for (auto& [id, obj] : built.ids) ids_[id] = Ref<GameObject>(obj);
    activeScene_ = buildIndex;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->sceneSwitched();
    bringToLife(built.roots);
}

}  // namespace mewo::platform
