#pragma once
// Marks a thrown poop; a spinning prop recognises a caught poop by it. No behaviour of its own.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct poop : Behaviour {};

}  // namespace mewo
