/*
 * Requests the next screen first, yet on_create still runs on to turn power saving off on phones.
 */
#include "core/boot_launcher.h"

#include "runtime/context.h"

namespace lirik::core {

void BootLauncher::on_create(Context& ctx) {
    ctx.system().set_intermediate_surface(false);
    ctx.goto_next_screen();
    const Os os = ctx.system().os();
    if (os == Os::android || os == Os::ios) ctx.system().set_power_saving(false);
}

}  // namespace lirik::core
