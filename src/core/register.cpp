/*
 * Adds BootLauncher to a registry that the caller owns.
 */
#include "core/register.h"
#include "core/boot_launcher.h"

namespace lirik::core {

void register_kinds(KindRegistry& kinds) {
    kinds.add<core::BootLauncher>();
}

}  // namespace lirik::core
