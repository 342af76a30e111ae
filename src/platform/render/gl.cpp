/*
 * Expands the header's function list twice: once to define each pointer as null, once to fill it
 * by name.
 */
#include "platform/render/gl.h"

#include <SDL2/SDL.h>

namespace mewo::platform::gl {

#define MEWO_GL_DEFINE(type, name) type name = nullptr;
MEWO_GL_FUNCTIONS(MEWO_GL_DEFINE)
#undef MEWO_GL_DEFINE

bool load(std::string* missing) {
// Stops at the first failure, so pointers earlier in the list are set and later ones untouched.
#define MEWO_GL_LOAD(type, name)                                      \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
    if (!name) {                                                      \
        if (missing) *missing = "gl" #name;                           \
        return false;                                                 \
    }
    MEWO_GL_FUNCTIONS(MEWO_GL_LOAD)
#undef MEWO_GL_LOAD
    return true;
}

}  // namespace mewo::platform::gl
