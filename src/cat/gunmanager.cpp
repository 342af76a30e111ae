/*
 * Stores a weapon number and resolves it only when firing, so a number outside the guns list is
 * accepted on selection and throws at the shot.
 */
#include "cat/gunmanager.h"

#include <fmt/format.h>

#include <stdexcept>

namespace mewo {

Ref<gunmanager> gunmanager::instance;

void gunmanager::Start() {
    instance.reset(this);
}

void gunmanager::shootgun() {
    if (shootguns <= LastProjectileGun) {
        // Negative numbers reach this branch too and must be caught before the cast makes them
        // huge.
        if (shootguns < 0 || static_cast<std::size_t>(shootguns) >= guns.size())
            throw std::out_of_range(
                fmt::format("selected gun {} is not in the guns list ({} entries)", shootguns, guns.size()));
        guns[static_cast<std::size_t>(shootguns)]->Shoot();
    } else {
        cashgun->shoot();
    }
}

void gunmanager::shootgunnumber(int x) {
    shootguns = x;
}

MEWO_REGISTER(gunmanager)

}  // namespace mewo
