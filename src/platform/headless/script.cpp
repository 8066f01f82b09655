#include "platform/headless/script.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace lirik::headless {

namespace {

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <typename T>
bool parse_number(std::string_view word, T& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size();
}

}  // namespace

ScriptResult parse_script(std::string_view text, std::string_view source) {
    ScriptResult result;
    int line_number = 0;
    std::size_t pos = 0;
    auto fail = [&](const std::string& what) {
        std::ostringstream msg;
        msg << source << ":" << line_number << ": " << what;
        result.error = msg.str();
        result.events.clear();
        return result;
    };
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> w = split_words(line);
        if (w.empty()) continue;

        ScriptEvent ev;
        ev.line = line_number;
        if (!parse_number(w[0], ev.frame) || ev.frame < 1)
            return fail("expected a frame number from 1, got '" + std::string(w[0]) + "'");
        if (w.size() < 2) return fail("expected an event after the frame number");
        const std::string_view name = w[1];
        const std::size_t args = w.size() - 2;

        if (name == "press" || name == "move" || name == "release" || name == "tap") {
            if (args != 2 || !parse_number(w[2], ev.x) || !parse_number(w[3], ev.y))
                return fail("expected '" + std::string(name) + " X Y' with two numbers");
            if (name == "tap") {
                ev.type = ScriptEvent::Type::press;
                result.events.push_back(ev);
                ev.frame += 1;
                ev.type = ScriptEvent::Type::release;
            } else {
                ev.type = name == "press"  ? ScriptEvent::Type::press
                          : name == "move" ? ScriptEvent::Type::move
                                           : ScriptEvent::Type::release;
            }
        } else if (name == "key") {
            if (args != 1 || !parse_number(w[2], ev.key))
                return fail("expected 'key CODE' with a whole number");
            ev.type = ScriptEvent::Type::key;
        } else if (name == "spawn") {
            auto kind = args == 1 ? KindName::parse(w[2]) : std::nullopt;
            if (!kind) return fail("expected 'spawn KIND' or 'spawn KIND:SLOT'");
            ev.type = ScriptEvent::Type::spawn;
            ev.kind = *kind;
        } else if (name == "scroll") {
            // The desktop's wheel and keys: "scroll rows N", "scroll pages N", "scroll top",
            // "scroll bottom".
            const std::string_view by = args >= 1 ? w[2] : std::string_view{};
            ev.type = ScriptEvent::Type::scroll;
            if ((by == "rows" || by == "pages") && args == 2 &&
                parse_number(w[3], ev.scroll.amount)) {
                ev.scroll.by = by == "rows" ? ScrollBy::rows : ScrollBy::pages;
            } else if ((by == "top" || by == "bottom") && args == 1) {
                ev.scroll.by = by == "top" ? ScrollBy::top : ScrollBy::bottom;
            } else {
                return fail(
                    "expected 'scroll rows N', 'scroll pages N', 'scroll top' or "
                    "'scroll bottom'");
            }
        } else {
            return fail("unknown event '" + std::string(name) +
                        "' (expected press, move, release, tap, key, scroll or spawn)");
        }
        result.events.push_back(ev);
    }
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return result;
}

}  // namespace lirik::headless
