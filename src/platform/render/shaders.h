#pragma once
// The renderer's shader programs. Sources are written once in the subset shared by GLSL 3.30 core
// and GLSL ES 3.00; only the first line differs, so the same shaders serve a phone build.
#include <string>
#include <string_view>
#include <vector>

namespace mewo::platform::render {

enum class ShaderDialect { Desktop330, Es300 };
// "#version 330 core" or "#version 300 es", plus the precision lines both accept.
std::string shaderHeader(ShaderDialect dialect);

struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* fragment;
};
// Every program: "lit", "depth", "mask", "outline", "sky", "particles", "lines".
const std::vector<ShaderSource>& shaderSources();
const ShaderSource& shaderSource(std::string_view name);

// "#define PATTERN n\n": builds "lit" for one surface pattern (0 plain, else the Pattern's number).
std::string patternDefine(int pattern);

// A linked program; 0 and `error` ("<name> <stage>: <driver log>") when it does not build.
// `defines` go after the version and precision lines of both stages. Needs a current GL context.
unsigned compileProgram(const ShaderSource& source, ShaderDialect dialect, std::string* error,
                        const std::string& defines = {});

}  // namespace mewo::platform::render
