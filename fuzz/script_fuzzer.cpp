// The simulator's script parser, with the kinds the app knows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembly/assembly.h"
#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const lirik::KindRegistry kinds = lirik::assembly::make_kind_registry();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = lirik::headless::parse_script(text, "fuzz", &kinds);
    for (const auto& ev : parsed.events) {
        // What the simulator is handed stays in the bounds the parser promises.
        if (ev.frame < 1 || ev.frame > lirik::headless::k_max_script_frame + 1 ||
            !std::isfinite(ev.x) || !std::isfinite(ev.y) ||
            (ev.type == lirik::headless::ScriptEvent::Type::spawn && !kinds.knows(ev.kind))) {
            __builtin_trap();
        }
    }
    return 0;
}
