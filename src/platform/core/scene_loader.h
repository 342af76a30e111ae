#pragma once
// Builds objects from scene data: a scene file, a template file, or a scene's templates section.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reflect.h"

namespace mewo::platform {

class Engine;

// Reads a JSON file with comments allowed; throws SceneLoadError naming the file.
Json readJsonFile(const std::filesystem::path& file);

class SceneBuilder final : public LoadContext {
  public:
    SceneBuilder(Engine& engine, std::string file);
    ~SceneBuilder() override;

    struct Built {
        std::vector<GameObject*> roots;
        std::vector<std::pair<std::string, GameObject*>> templates;
        std::vector<std::pair<std::string, GameObject*>> ids;
    };
    // Every object dormant and not yet in any root list; on error nothing is left behind.
    Built buildScene(const Json& data);
    // A template file holds one object; it joins the engine's template library.
    GameObject& buildTemplateFile(const Json& data, const std::string& name);

    GameObject* object(const std::string& ref) override;
    Component* component(const std::string& ref, const std::function<bool(const Component&)>& accepts,
                         const std::string& wantedType) override;
    const TypeInfo* type(const std::string& name) override;
    [[noreturn]] void fail(const std::string& message) override;

  private:
    struct PendingFields {
        Component* component;
        const Json* data;
        std::string path;
    };
    GameObject& createTree(const Json& data, Transform* parent, Owner owner, const std::string& parentPath);
    void loadFields();
    void discard();

    Engine& engine_;
    std::string file_;
    std::string path_;
    std::string field_;
    int depth_ = 0;  // objects being built, from the root down
    std::unordered_map<std::string, GameObject*> ids_;
    std::unordered_map<std::string, GameObject*> localTemplates_;
    std::vector<PendingFields> pending_;
    std::vector<GameObject*> created_;
    bool committed_ = false;
};

}  // namespace mewo::platform
