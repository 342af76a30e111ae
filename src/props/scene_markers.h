#pragma once
// Components the authored scenes carry that have no behaviour of their own; they only need to
// exist so the scenes can hold them.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct line : Behaviour {};
struct rateus : Behaviour {};
struct uGUITools : Behaviour {};

}  // namespace mewo
