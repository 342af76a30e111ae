/*
 * Holds the scene data the renderer draws from and the rules for choosing among it. Materials are
 * read from JSON, checked field by field and added to the asset library, and mesh renderers then
 * find theirs by looking at themselves and up their parents. Cameras and lights enter a list per
 * type when constructed and leave it when destroyed, so finding the active one seldom needs a walk
 * of the scene. The camera also supplies the view and projection matrices, and projects world
 * points through the same pair.
 */
#include "platform/render/components.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace mewo::platform {

// ---- materials ------------------------------------------------------------------------------
namespace {
// Must stay in the order of the Pattern enum, because names and values are converted by casting
// the index both ways.
constexpr std::array<std::string_view, kPatternCount> kPatternNames = {"none",   "stripes", "tabby", "spots",
                                                                       "calico", "checker", "noise", "wood",
                                                                       "tiles",  "floral",  "plaid", "brick"};

std::string knownPatterns() {
    std::string s;
    for (auto n : kPatternNames) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

// Takes three or four numbers, with alpha 1 when only three are given. `c` is written only once
// every component has passed, so a failed read leaves it unchanged.
bool readColor(const Json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    float v[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        v[i] = j[i].get<float>();
        if (v[i] < 0 || v[i] > 1) return false;
    }
    c = {v[0], v[1], v[2], v[3]};
    return true;
}
}  // namespace

std::string_view patternName(Pattern p) {
    return kPatternNames[static_cast<std::size_t>(p)];
}

std::optional<Pattern> patternByName(std::string_view name) {
    for (std::size_t i = 0; i < kPatternNames.size(); ++i)
        if (kPatternNames[i] == name) return static_cast<Pattern>(i);
    return std::nullopt;
}

// Fields left out keep the defaults of Material, while an unknown key rejects the whole entry, so
// a misspelt field is reported instead of ignored.
std::optional<Material> Material::fromJson(const std::string& name, const Json& j, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Material> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("expected an object");
    Material m;
    m.name = name;
    // Remembers that color2 was really given, since its default value could not tell that apart.
    bool secondColour = false;
    for (auto& [key, v] : j.items()) {
        if (key == "color" || key == "color2" || key == "color3" || key == "emission") {
            Color& c = key == "color"    ? m.color
                       : key == "color2" ? m.color2
                       : key == "color3" ? m.color3
                                         : m.emission;
            if (!readColor(v, c)) return fail(key + ": expected a colour [r, g, b(, a)] in 0..1");
            secondColour |= key == "color2";
        } else if (key == "pattern") {
            if (!v.is_string()) return fail("pattern: expected a pattern name");
            auto p = patternByName(v.get<std::string>());
            if (!p)
                return fail("pattern: unknown pattern \"" + v.get<std::string>() +
                            "\" (known: " + knownPatterns() + ")");
            m.pattern = *p;
        } else if (key == "scale") {
            if (!v.is_number() || v.get<float>() <= 0) return fail("scale: expected a number above 0");
            m.scale = v.get<float>();
        } else if (key == "shininess") {
            if (!v.is_number() || v.get<float>() < 0 || v.get<float>() > 1)
                return fail("shininess: expected 0..1");
            m.shininess = v.get<float>();
        } else if (key == "note") {
            // The text is checked but not stored; accepting the key lets an entry carry a remark
            // without failing as an unknown field.
            if (!v.is_string()) return fail("note: expected a text");
        } else {
            return fail(key + ": unknown field");
        }
    }
    // Tested after the loop so that the result does not depend on which key comes first.
    if (m.pattern != Pattern::None && !secondColour) return fail("pattern: a pattern needs \"color2\"");
    return m;
}

void loadMaterials(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot read the materials file");
    Json data;
    try {
        // The flags keep exceptions on and let the file contain comments. A parse error is caught
        // just below and thrown again with the file's path in front.
        data = Json::parse(in, nullptr, true, true);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    if (!data.is_object())
        throw std::runtime_error(file.string() + ": expected {\"MaterialName\": {...}, ...}");
    // Entries are added one at a time, so those read before a bad one are already in the library
    // when this throws. A bad scale in "Floor" ends the message with "Floor.scale: expected a
    // number above 0".
    for (auto& [name, entry] : data.items()) {
        std::string why;
        auto m = Material::fromJson(name, entry, &why);
        if (!m) throw std::runtime_error(file.string() + ": " + name + "." + why);
        Assets::add<Material>(name, std::make_shared<const Material>(std::move(*m)));
    }
}

// ---- meshes ---------------------------------------------------------------------------------
namespace {
// Same order as the PrimitiveMesh enum, which indexes it directly.
constexpr std::array<std::string_view, 8> kMeshNames = {"none",     "box",   "sphere", "capsule",
                                                        "cylinder", "plane", "quad",   "disc"};
}

std::string_view primitiveMeshName(PrimitiveMesh m) {
    return kMeshNames[static_cast<std::size_t>(m)];
}

std::optional<PrimitiveMesh> primitiveMeshByName(std::string_view name) {
    // Drops a single leading "@", so "@box" and "box" name the same mesh. The empty test has to
    // come before name[0] is read.
    if (!name.empty() && name[0] == '@') name.remove_prefix(1);
    for (std::size_t i = 0; i < kMeshNames.size(); ++i)
        if (kMeshNames[i] == name) return static_cast<PrimitiveMesh>(i);
    return std::nullopt;
}

// Relies on ctx.fail not returning, as `p` is dereferenced straight after the check.
void Codec<PrimitiveMesh>::load(const Json& j, PrimitiveMesh& m, LoadContext& ctx) {
    if (!j.is_string())
        ctx.fail("expected a mesh name (box, sphere, capsule, cylinder, plane, quad, disc, none)");
    auto p = primitiveMeshByName(j.get<std::string>());
    if (!p)
        ctx.fail("unknown mesh \"" + j.get<std::string>() +
                 "\" (box, sphere, capsule, cylinder, plane, quad, disc, none)");
    m = *p;
}

// The slot is tried on each renderer up the chain before that renderer's own material. With slot 2
// under a parent holding two extra materials, the parent's `material` is used, and if that is
// unset the search goes on upwards. The result is a raw pointer into the asset, so the caller does
// not own it.
const Material* MeshRenderer::effectiveMaterial() const {
    if (material) return material.ptr.get();
    for (Transform* t = transform().parent(); t; t = t->parent()) {
        auto* r = t->gameObject().GetComponent<MeshRenderer>();
        if (!r) continue;
        if (materialSlot >= 0 && materialSlot < static_cast<int>(r->materials.size()) &&
            r->materials[static_cast<std::size_t>(materialSlot)])
            return r->materials[static_cast<std::size_t>(materialSlot)].ptr.get();
        if (r->material) return r->material.ptr.get();
    }
    return nullptr;
}

void MeshRenderer::describe(Describe<MeshRenderer>& d) {
    d.field("mesh", &MeshRenderer::mesh)
        .field("material", &MeshRenderer::material)
        .field("materials", &MeshRenderer::materials)
        .field("materialSlot", &MeshRenderer::materialSlot)
        .field("castShadows", &MeshRenderer::castShadows);
}

// ---- cameras and light ----------------------------------------------------------------------
// Every camera and light alive, so the one in use is found each frame without walking every
// object (puddles by the thousand); hierarchy order is walked for only when it decides. Never
// freed: components may outlive static destruction at exit.
namespace {
// One list for each type, created on first use, so a component constructed during static
// initialisation finds it ready. The order is that of construction, not of the hierarchy.
template <class T>
std::vector<T*>& alive() {
    static auto* all = new std::vector<T*>;
    return *all;
}
}  // namespace

Camera::Camera() {
    alive<Camera>().push_back(this);
}
Camera::~Camera() {
    // Must match the push in the constructor, or active() would follow a dangling pointer.
    std::erase(alive<Camera>(), this);
}

// One pass finds the greatest depth and notes whether it is shared. For depths 0, 0, 5 the second
// camera sets `tie` and the third clears it, so the hierarchy is not walked.
Camera* Camera::active() {
    Camera* best = nullptr;
    bool tie = false;
    for (Camera* c : alive<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (!best || c->depth > best->depth) {
            best = c;
            tie = false;
        } else if (c->depth == best->depth) {
            tie = true;
        }
    }
    if (!tie) return best;
    best = nullptr;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled() || c->pendingDestroy()) continue;
        // The strict comparison keeps the first camera found among equals, which is what settles
        // the tie.
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

// Built from position and rotation only, so a scaled camera object does not distort the view. The
// flip comes after the inverse: for an unrotated camera at the origin, a point at z 5 ends up at z
// -5.
glm::mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // The engine's frame is left-handed (z forward); GL's eye space looks down -z.
    const glm::mat4 world = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(glm::mat4(1), Vector3(1, 1, -1)) * glm::inverse(world);
}

// Forces the inputs into a range the perspective formula can take. The far plane is at least twice
// the near one, so near 1 with far 0.5 gives far 2, and an aspect of zero or less counts as 1.
glm::mat4 Camera::projectionMatrix(float aspect) const {
    const float nearP = std::max(nearClipPlane, 1e-4f);
    const float farP = std::max(farClipPlane, nearP * 2);
    const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
    return glm::perspective(glm::radians(fov), aspect > 0 ? aspect : 1.0f, nearP, farP);
}

// `inFront` is set before the early return, so it is valid on both paths. Callers need it because
// dividing by a negative w mirrors x and y, and a point behind the camera can land inside the
// screen range.
Vector3 Camera::worldToViewport(const Vector3& world, float aspect, bool* inFront) const {
    const glm::vec4 clip = projectionMatrix(aspect) * viewMatrix() * glm::vec4(world, 1);
    if (inFront) *inFront = clip.w > 0;
    // Avoids dividing by almost zero for a point level with the camera; z 2 lies outside the
    // visible range.
    if (std::abs(clip.w) < 1e-9f) return Vector3(0, 0, 2);
    return Vector3(clip) / clip.w;
}

void Camera::describe(Describe<Camera>& d) {
    d.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("depth", &Camera::depth)
        .field("clearFlags", &Camera::clearFlags)
        .field("backgroundColor", &Camera::backgroundColor);
}

Light::Light() {
    alive<Light>().push_back(this);
}
Light::~Light() {
    std::erase(alive<Light>(), this);
}

// A single shown light is returned without a hierarchy walk; meeting a second one starts it. The
// result is null when no light is shown, or when the walk finds only lights about to be destroyed.
Light* Light::active() {
    Light* shown = nullptr;
    for (Light* l : alive<Light>()) {
        if (!l->isActiveAndEnabled()) continue;
        if (shown) {
            // More than one: the first in hierarchy order.
            for (Light* first : FindObjectsOfType<Light>())
                if (first->isActiveAndEnabled() && !first->pendingDestroy()) return first;
            return nullptr;
        }
        shown = l;
    }
    return shown;
}

void Light::describe(Describe<Light>& d) {
    d.field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambientColor", &Light::ambientColor)
        .field("shadows", &Light::shadows)
        .field("shadowStrength", &Light::shadowStrength);
}

namespace {
// The bool exists so that its initialiser runs at startup and registers the loader before any code
// here asks for it. A file that exists but is wrong still throws from loadMaterials.
const bool materialsLoader = [] {
    Assets::registerLoader<Material>("materials", [](const std::filesystem::path& dir) {
        // A build without the file has no materials; renderers then draw plain grey.
        if (std::filesystem::exists(dir / "materials.json")) loadMaterials(dir / "materials.json");
    });
    return true;
}();
}  // namespace

MEWO_REGISTER(MeshRenderer)
MEWO_REGISTER(Camera)
MEWO_REGISTER(Light)

}  // namespace mewo::platform
