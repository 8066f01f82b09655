// The simulator's input script: one event a line, "FRAME EVENT ARGS".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/input.h"
#include "runtime/kinds.h"

namespace lirik::headless {

// Bounds of what a script may say: frames of about a year at 30 fps, and points well past any
// display on either side.
inline constexpr long k_max_script_frame = 1'000'000'000;
inline constexpr double k_max_script_coordinate = 100'000;
// A script file larger than this is refused before it fills memory (standard input or a
// device can run on for ever).
inline constexpr std::size_t k_max_script_bytes = 64UL << 20;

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

// `tap X Y` becomes a press in its frame and a release in the next. With `kinds`, a spawn of a
// kind it does not know (or of a slot outside the kind's range) is an error too.
ScriptResult parse_script(std::string_view text, std::string_view source,
                          const KindRegistry* kinds = nullptr);

// The script file the tools take ("-": standard input), every spawn checked against `kinds`.
// The error names the file when it cannot be read (a folder, too large) and its line when it is
// malformed.
ScriptResult read_script(const std::string& path, const KindRegistry& kinds);

}  // namespace lirik::headless
