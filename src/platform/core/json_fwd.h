#pragma once
// The scene-data JSON type, by name only. Sources that read or build JSON values include
// <nlohmann/json.hpp> themselves; the full library costs more than a second per source file.
#include <nlohmann/json_fwd.hpp>

namespace mewo::platform {

using Json = nlohmann::json;

}  // namespace mewo::platform
