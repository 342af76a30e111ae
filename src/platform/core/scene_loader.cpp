/*
 * Turns parsed JSON into dormant game objects in two passes. createTree makes the objects, links
 * their transforms, adds components and queues each component's JSON in pending_; loadFields then
 * fills the component fields, so a field may refer to an object or component that appears later in
 * the data. path_ and field_ follow the current position, and fail puts them into the error text.
 * Created objects stay listed in created_ until a build function sets committed_; if an exception
 * comes first, the destructor removes them from the engine again.
 */
#include "scene_loader.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "engine_internal.h"
#include "layers.h"

namespace mewo::platform {

namespace {
// Far beyond any scene of the game; a file this large or objects nested this deep are damage or
// hostile, and building them would exhaust memory or the stack.
constexpr std::uintmax_t kMaxSceneFileBytes = 64u << 20;
constexpr int kMaxObjectNesting = 256;
}  // namespace

Json readJsonFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overloads report trouble without throwing. A missing path is not a regular
    // file, so it skips the size test and is reported by the failed open below. The limit is 64 <<
    // 20 = 67108864 bytes, and a file of exactly that size still passes.
    if (std::filesystem::is_regular_file(file, ec) &&
        std::filesystem::file_size(file, ec) > kMaxSceneFileBytes)
        throw SceneLoadError(
            fmt::format("{}: the file is larger than {} MiB", file.string(), kMaxSceneFileBytes >> 20));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneLoadError(fmt::format("{}: cannot read the file", file.string()));
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        // The last two arguments turn on parse exceptions and comment skipping; the catch below
        // turns a parse error into a SceneLoadError that names the file.
        return Json::parse(ss.str(), nullptr, true, true);
    } catch (const std::exception& e) {
        throw SceneLoadError(fmt::format("{}: not valid JSON: {}", file.string(), e.what()));
    }
}

SceneBuilder::SceneBuilder(Engine& engine, std::string file) : engine_(engine), file_(std::move(file)) {}

SceneBuilder::~SceneBuilder() {
    if (!committed_) discard();
}

// Works in two passes: all created objects and their components release their references before
// the first object is erased, so no release runs after another object of the same build is already
// gone.
void SceneBuilder::discard() {
    for (GameObject* o : created_) {
        o->releaseRefs();
        for (auto& c : o->components_) c->releaseRefs();
    }
    for (GameObject* o : created_) engine_.objects_.erase(o);
    created_.clear();
}

// Joins file, object path and field with colons, leaving out empty parts, for example "level.json:
// /Room/Door: components[0]: unknown component type ...". It always throws, so callers need no
// return after it.
void SceneBuilder::fail(const std::string& message) {
    std::string where = file_;
    if (!path_.empty()) where += ": " + path_;
    if (!field_.empty()) where += ": " + field_;
    throw SceneLoadError(where + ": " + message);
}

const TypeInfo* SceneBuilder::type(const std::string& name) {
    const TypeInfo* t = Registry::find(name);
    if (!t) fail("unknown component type \"" + name + "\"");
    return t;
}

// "#id" finds only ids of the template or scene being built, because ids_ is cleared between them.
// "$name" tries this scene's own templates first, so they hide engine templates of the same name.
// A lone "#" or "$" falls through to the last error.
GameObject* SceneBuilder::object(const std::string& ref) {
    if (ref.size() > 1 && ref[0] == '#') {
        auto it = ids_.find(ref.substr(1));
        if (it == ids_.end()) fail("unknown id " + ref);
        return it->second;
    }
    if (ref.size() > 1 && ref[0] == '$') {
        const std::string name = ref.substr(1);
        auto it = localTemplates_.find(name);
        if (it != localTemplates_.end()) return it->second;
        if (GameObject* t = engine_.findTemplate(name)) return t;
        fail("unknown template " + ref);
    }
    fail("expected a reference \"#id\" or \"$template\", got \"" + ref + "\"");
}

Component* SceneBuilder::component(const std::string& ref,
                                   const std::function<bool(const Component&)>& accepts,
                                   const std::string& wantedType) {
    // "#door/Hinge" names the component type, while "#door" takes the first component that
    // accepts() allows. Without a slash, substr(0, npos) is the whole reference.
    const auto slash = ref.find('/');
    GameObject* obj = object(ref.substr(0, slash));
    if (slash != std::string::npos) {
        const std::string typeName = ref.substr(slash + 1);
        const TypeInfo* t = type(typeName);
        for (auto& c : obj->components())
            if (t->isInstance(*c)) {
                // The first component of the named type decides: if it is not acceptable the load
                // fails, and later components are not tried.
                if (!accepts(*c)) fail(fmt::format("{} is a {}, not a {}", ref, typeName, wantedType));
                return c.get();
            }
        fail(fmt::format("{} has no {}", ref.substr(0, slash), typeName));
    }
    for (auto& c : obj->components())
        if (accepts(*c)) return c.get();
    fail(fmt::format("{} has no {}", ref, wantedType));
}

// Builds one object and, recursively, its children, parent before child. Component fields are only
// queued here, so loadFields must run afterwards while the JSON is still alive.
GameObject& SceneBuilder::createTree(const Json& data, Transform* parent, Owner owner,
                                     const std::string& parentPath) {
    if (!data.is_object()) {
        path_ = parentPath;
        field_.clear();
        fail("expected an object");
    }
    // The name is read ahead of the other keys because the path and the new object need it. A name
    // that is not a string becomes "GameObject" here and is rejected in the key loop below.
    const std::string name = data.contains("name") && data["name"].is_string()
                                 ? data["name"].get<std::string>()
                                 : std::string("GameObject");
    const std::string myPath = parentPath + "/" + name;
    // Lowers depth_ on return and on a throw alike, so siblings start from the same depth. A root
    // counts as 1, so level 256 is accepted and level 257 fails.
    struct Nesting {
        int& depth;
        ~Nesting() { --depth; }
    } nesting{++depth_};
    if (depth_ > kMaxObjectNesting) {
        path_ = parentPath;
        field_ = "children";
        fail(fmt::format("objects nest deeper than {} levels", kMaxObjectNesting));
    }
    path_ = myPath;
    field_.clear();
    GameObject& obj = engine_.createDormant(name, owner);
    // Recorded at once, before anything below can fail, so that discard() can find the object.
    created_.push_back(&obj);
    if (parent) {
        obj.transform_->parent_ = parent;
        parent->children_.push_back(obj.transform_);
    }
    for (auto& [key, v] : data.items()) {
        field_ = key;
        if (key == "name") {
            if (!v.is_string()) fail("expected a string");
        } else if (key == "id") {
            if (!v.is_string() || v.get<std::string>().empty()) fail("expected a non-empty string");
            // emplace leaves an existing entry alone and returns false in second. The map is
            // shared by all roots of a scene, so an id repeated under another root is a duplicate
            // too.
            if (!ids_.emplace(v.get<std::string>(), &obj).second)
                fail("duplicate id \"" + v.get<std::string>() + "\"");
        } else if (key == "tag") {
            if (!v.is_string()) fail("expected a string");
            obj.tag = v.get<std::string>();
        } else if (key == "layer") {
            if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 31) {
                obj.layer = v.get<int>();
            } else if (v.is_string()) {
                const int l = Layers::NameToLayer(v.get<std::string>());
                if (l < 0) fail("unknown layer \"" + v.get<std::string>() + "\"");
                obj.layer = l;
            } else {
                fail("expected a layer number 0..31 or a layer name");
            }
        } else if (key == "active") {
            if (!v.is_boolean()) fail("expected true or false");
            obj.activeSelf_ = v.get<bool>();
        } else if (key == "navStatic") {
            if (!v.is_boolean()) fail("expected true or false");
            obj.navStatic = v.get<bool>();
        } else if (key == "transform") {
            if (!v.is_object()) fail("expected an object");
            for (auto& [tk, tv] : v.items()) {
                field_ = "transform." + tk;
                Vector3 vec;
                // The value is decoded before its key is checked, so every transform entry, even
                // an unknown one, is first read as a vector. Rotation is written as Euler angles
                // and stored as a quaternion.
                Codec<Vector3>::load(tv, vec, *this);
                if (tk == "position")
                    obj.transform_->localPosition_ = vec;
                else if (tk == "rotation")
                    obj.transform_->localRotation_ = eulerToQuat(vec);
                else if (tk == "scale")
                    obj.transform_->localScale_ = vec;
                else
                    fail("unknown transform field");
            }
        } else if (key == "components") {
            if (!v.is_array()) fail("expected a list");
            for (std::size_t i = 0; i < v.size(); ++i) {
                const Json& cj = v[i];
                field_ = fmt::format("components[{}]", i);
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    fail("expected an object with a \"type\"");
                const TypeInfo* t = type(cj["type"].get<std::string>());
                if (t->name == "Transform") fail("the transform is given by \"transform\"");
                Component* c = obj.AddComponentByType(*t);
                // Keeps a pointer into the JSON, not a copy, along with the path so that a later
                // field error still names this object.
                pending_.push_back({c, &cj, myPath});
            }
        } else if (key == "children") {
            if (!v.is_array()) fail("expected a list");
        } else {
            fail("unknown object field");
        }
    }
    // Children wait until all keys of this object are done, since the recursive call overwrites
    // path_ and field_, which errors for the remaining keys would still need.
    if (data.contains("children")) {
        const Json& children = data["children"];
        for (std::size_t i = 0; i < children.size(); ++i)
            createTree(children[i], obj.transform_, owner, myPath);
    }
    return obj;
}

// Second pass: fills the queued components in creation order. Clearing the queue at the end keeps
// the next call from loading the same fields again.
void SceneBuilder::loadFields() {
    for (auto& p : pending_) {
        path_ = p.path;
        Component& c = *p.component;
        const TypeInfo& t = c.type();
        for (auto& [key, v] : p.data->items()) {
            if (key == "type") continue;
            field_ = t.name + "." + key;
            if (key == "enabled") {
                auto* b = dynamic_cast<Behaviour*>(&c);
                if (!b) fail("this component has no enabled switch");
                if (!v.is_boolean()) fail("expected true or false");
                // Dormant: no lifecycle runs, so setting the flag is all.
                if (b->enabled() != v.get<bool>()) b->setEnabled(v.get<bool>());
                continue;
            }
            const FieldInfo* f = t.findField(key);
            if (!f) fail("unknown field");
            // A field without a load function is known to the type but cannot be set from data,
            // hence its own message.
            if (!f->load) fail("a read-only value, not set in scene data");
            f->load(c, v, *this);
        }
    }
    pending_.clear();
}

// Checks all top-level keys before creating any object. A scene without "objects" is valid and
// gives no roots.
SceneBuilder::Built SceneBuilder::buildScene(const Json& data) {
    Built built;
    path_.clear();
    field_.clear();
    const Json* objects = nullptr;
    if (!data.is_object()) fail("expected an object with \"objects\"");
    for (auto& [key, v] : data.items()) {
        field_ = key;
        if (key == "objects") {
            if (!v.is_array()) fail("expected a list");
            objects = &v;
        } else if (key == "templates") {
            if (!v.is_object()) fail("expected an object of named templates");
        } else if (key != "name") {
            fail("unknown scene field");
        }
    }
    field_.clear();
    if (data.contains("templates")) {
        for (auto& [name, tj] : data["templates"].items()) {
            // Each template has its own id space, so two templates may both use "door". Its fields
            // must load before the next round clears ids_.
            ids_.clear();
            GameObject& root = createTree(tj, nullptr, Owner::Template, "$" + name);
            // Registered before its fields load, so a template can refer to itself or to one built
            // earlier by "$name".
            localTemplates_[name] = &root;
            loadFields();
            built.templates.emplace_back(name, &root);
        }
    }
    ids_.clear();
    if (objects)
        for (auto& oj : *objects) built.roots.push_back(&createTree(oj, nullptr, Owner::Scene, ""));
    // Runs once after all roots exist, so the first root can refer to an id in the last one.
    loadFields();
    // Holds only scene ids, as those of the templates were cleared above. The order is that of an
    // unordered map, not of the file.
    for (auto& [id, obj] : ids_) built.ids.emplace_back(id, obj);
    committed_ = true;
    created_.clear();
    return built;
}

// Unlike buildScene, this enters the result in the engine itself, and only after its fields have
// loaded, so a failed load never reaches the template library.
GameObject& SceneBuilder::buildTemplateFile(const Json& data, const std::string& name) {
    ids_.clear();
    GameObject& root = createTree(data, nullptr, Owner::Template, "$" + name);
    loadFields();
    committed_ = true;
    created_.clear();
    engine_.templateRoots_.push_back(&root);
    engine_.addTemplate(name, root, false);
    return root;
}

}  // namespace mewo::platform
