// The simulator's input script: one event a line, "FRAME EVENT ARGS".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/input.h"
#include "runtime/kinds.h"

namespace lirik::headless {

struct ScriptEvent {
    enum class Type { press, move, release, key, spawn, scroll };
    long frame = 0;
    Type type = Type::press;
    double x = 0, y = 0;
    int key = 0;
    KindName kind;
    int line = 0;  // where it stands in the script
    ScrollStep scroll;
};

struct ScriptResult {
    std::vector<ScriptEvent> events;   // ordered by frame, then by line
    std::optional<std::string> error;  // "script.txt:4: ..." when the script is malformed
};

// `tap X Y` becomes a press in its frame and a release in the next.
ScriptResult parse_script(std::string_view text, std::string_view source);

}  // namespace lirik::headless
