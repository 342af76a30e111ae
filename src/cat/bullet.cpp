/*
 * Schedules its own object's destruction, lifeTime seconds after Start runs.
 */
#include "cat/bullet.h"

namespace mewo {

void bullet::Start() {
    Destroy(gameObject(), lifeTime);
}

MEWO_REGISTER(bullet)

}  // namespace mewo
