#pragma once
// The animation module: controllers and animators, particle systems, line and outline data, the
// random stream and noise.
#include "animator.h"
#include "particles.h"
#include "random.h"
#include "visuals.h"
