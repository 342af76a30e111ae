#pragma once
// What the renderer draws, as scene data: mesh renderers with their materials, cameras and the
// light. Headless-safe (no window, GL or UI library here): game code sets these in headless runs
// too, and the renderer reads them when there is a window.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace mewo::platform {

// ---- materials ------------------------------------------------------------------------------

// Procedural surface patterns, computed on the surface in the object's own (scaled) space, so they
// stay on a moving object and are not stretched by its scale.
enum class Pattern { None, Stripes, Tabby, Spots, Calico, Checker, Noise, Wood, Tiles, Floral, Plaid, Brick };
inline constexpr int kPatternCount = 12;
std::string_view patternName(Pattern p);
std::optional<Pattern> patternByName(std::string_view name);

// A surface look, read from assets/materials.json ("@name" in scene data).
struct Material {
    std::string name;
    Color color{0.8f, 0.8f, 0.8f, 1};
    Pattern pattern = Pattern::None;
    Color color2{0.3f, 0.3f, 0.3f, 1};  // the pattern's second colour
    Color color3{0.1f, 0.1f, 0.1f, 1};  // a third colour where the pattern has one (calico, floral)
    float scale = 4;                    // pattern repeats per world unit
    Color emission{0, 0, 0, 1};         // added light, independent of the scene's lights
    float shininess = 0.15f;            // 0 matte .. 1 mirror-like highlight
    // Drawn blended, after the opaque objects, when the colour's alpha is below 1.
    bool transparent() const { return color.a < 0.999f; }

    // Reads one entry of the materials file; nullopt and `error` ("<field>: <reason>") when wrong.
    static std::optional<Material> fromJson(const std::string& name, const Json& j, std::string* error);
};

// Reads {"Name": {...}, ...} and adds every entry to the asset library; throws std::runtime_error
// naming the file, the material and the field when the file is wrong.
void loadMaterials(const std::filesystem::path& file);

// ---- meshes ---------------------------------------------------------------------------------

// The primitive meshes, in their own space: box (unit cube), sphere (radius 0.5), capsule and
// cylinder (radius 0.5, height 2, along y), plane (10 x 10 in xz, facing +y), quad (1 x 1 in xy,
// facing -z), disc (radius 0.5 in xz, facing +y: a flat mark such as a puddle, a quarter of a flat
// cylinder's triangles). "none" draws nothing: the root of a model whose parts take its materials.
enum class PrimitiveMesh { None, Box, Sphere, Capsule, Cylinder, Plane, Quad, Disc };
std::string_view primitiveMeshName(PrimitiveMesh m);
std::optional<PrimitiveMesh> primitiveMeshByName(std::string_view name);

template <>
struct Codec<PrimitiveMesh> {
    // "box" or "@box"
    static void load(const Json& j, PrimitiveMesh& m, LoadContext& ctx);
    static void copy(const PrimitiveMesh& s, PrimitiveMesh& d, const Remap&) { d = s; }
    static FieldValue value(PrimitiveMesh m) { return FieldValue::str(std::string(primitiveMeshName(m))); }
};

// Draws a primitive mesh with a material. A model can be built from parts: a part's renderer with
// no material of its own takes the material of the nearest renderer above it, or, when its
// `materialSlot` is set, that renderer's `materials[materialSlot]`. So swapping the root's material
// re-dresses the whole model.
class MeshRenderer : public Behaviour {
  public:
    PrimitiveMesh mesh = PrimitiveMesh::Box;
    Asset<Material> material;
    std::vector<Asset<Material>> materials;  // extra materials for the model's parts
    int materialSlot = -1;
    bool castShadows = true;

    std::string meshName() const { return std::string(primitiveMeshName(mesh)); }
    // The material this renderer draws with (its own, or inherited as above); null when none is
    // found anywhere up the hierarchy (the renderer then uses a plain grey).
    const Material* effectiveMaterial() const;
    static void describe(Describe<MeshRenderer>& d);
};

// ---- cameras and light ----------------------------------------------------------------------

enum class CameraClear { Sky = 0, SolidColor = 1 };

// A view into the scene. The active camera is the shown, enabled Camera with the highest depth
// (the first in hierarchy order among equals).
class Camera : public Behaviour {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.05f;
    float farClipPlane = 300;
    float depth = 0;
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.55f, 0.7f, 0.88f, 1};

    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Null when no camera is shown.
    static Camera* active();
    // World to eye space in the GL convention (looking down -z, right-handed).
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
    // A world point to normalised device coordinates (x, y in -1..1 on screen; z > 1 or w <= 0
    // behind or beyond the far plane).
    Vector3 worldToViewport(const Vector3& world, float aspect, bool* inFront = nullptr) const;
    static void describe(Describe<Camera>& d);
};

enum class LightType { Directional = 0 };

// The sun (its transform's forward is the direction the light travels) and the ambient light.
// The first shown Light is used; without one the renderer uses a default sun.
class Light : public Behaviour {
  public:
    LightType type = LightType::Directional;
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    Color ambientColor{0.42f, 0.45f, 0.52f, 1};  // sky half; the ground half is a darker warm tone
    bool shadows = true;
    float shadowStrength = 0.8f;  // 0 no darkening .. 1 shadowed surfaces get ambient light only

    Light();
    ~Light() override;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    static Light* active();
    static void describe(Describe<Light>& d);
};

}  // namespace mewo::platform
