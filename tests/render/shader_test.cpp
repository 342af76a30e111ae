// Every shader builds as GLSL 3.30 core and as GLSL ES 3.00 (the phone build's dialect), checked
// by the reference compiler when it is installed (Debian's glslang-tools).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/render/components.h"
#include "platform/render/scene_target.h"
#include "platform/render/shaders.h"

namespace mewo::platform::render {
namespace {

TEST(Shaders, EveryProgramCompilesInBothDialects) {
#ifndef MEWO_GLSLANG
    GTEST_SKIP() << "glslangValidator not found (apt-get install glslang-tools): shader sources not checked";
#else
    const auto dir = std::filesystem::temp_directory_path() / ("mewo_shaders_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_GE(shaderSources().size(), 6u);
    // The renderer's programs and the one that stretches the scaled 3D view over the window.
    std::vector<ShaderSource> all = shaderSources();
    all.push_back(SceneTarget::shader());
    for (const ShaderSource& s : all)
        // The lit program is built once per pattern.
        for (int pattern = 0; pattern < (std::string(s.name) == "lit" ? kPatternCount : 1); ++pattern)
            for (ShaderDialect d : {ShaderDialect::Desktop330, ShaderDialect::Es300})
                for (auto [stage, text] : {std::pair{".vert", s.vertex}, std::pair{".frag", s.fragment}}) {
                    const auto file = dir / (std::string(s.name) + std::to_string(pattern) +
                                             (d == ShaderDialect::Es300 ? "_es" : "_gl") + stage);
                    std::ofstream(file) << shaderHeader(d) << patternDefine(pattern) << text;
                    const std::string cmd =
                        std::string(MEWO_GLSLANG) + " " + file.string() + " > " + file.string() + ".log 2>&1";
                    const int rc = std::system(cmd.c_str());
                    std::ifstream log(file.string() + ".log");
                    const std::string out((std::istreambuf_iterator<char>(log)), {});
                    EXPECT_EQ(rc, 0) << file.filename() << ":\n" << out;
                }
    std::filesystem::remove_all(dir);
#endif
}

TEST(Shaders, HeadersNameTheirDialect) {
    EXPECT_EQ(shaderHeader(ShaderDialect::Desktop330).rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(shaderHeader(ShaderDialect::Es300).rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(shaderHeader(ShaderDialect::Es300).find("precision highp float;"), std::string::npos);
    EXPECT_THROW(shaderSource("nonesuch"), std::out_of_range);
}

}  // namespace
}  // namespace mewo::platform::render
