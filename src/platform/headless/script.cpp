/*
 * Turns a text script of timed input into a list of events sorted by frame. read_script loads the
 * text from a file or standard input within a size cap and passes it to parse_script, which reads
 * it line by line as a frame number, an event name and arguments. The first bad line ends the
 * parse with a message giving source and line number. Both return a ScriptResult, and a refusal
 * carries an error and no events.
 */
#include "platform/headless/script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "content/text_source.h"

namespace lirik::headless {

namespace {

// The words are views into the line, so they last only as long as the script text does. Runs of
// blanks count as one separator and an empty line gives no words.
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
    // The number must fill the whole word, so "12x" is refused; from_chars also takes no leading
    // plus sign.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc{} && end == word.data() + word.size();
}

// A point or a scroll amount: finite, and inside the bounds every display fits in.
bool parse_bounded(std::string_view word, double& out) {
    // from_chars accepts "inf" and "nan" for a double, hence the separate test for a finite value.
    return parse_number(word, out) && std::isfinite(out) &&
           std::abs(out) <= k_max_script_coordinate;
}

// Words of a script go into messages: keep a stray control byte from muddling them.
std::string shown(std::string_view word) {
    std::string out;
    for (const char c : word.substr(0, 60)) {
        const auto byte = static_cast<unsigned char>(c);
        // An escape byte 0x1B comes out as the four characters \x1B. Bytes from 0x80 up pass
        // through, which leaves UTF-8 text readable.
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    if (word.size() > 60) out += "...";
    return out;
}

}  // namespace

// Without a kinds registry, spawn events are checked for form only.
ScriptResult parse_script(std::string_view text, std::string_view source,
                          const KindRegistry* kinds) {
    ScriptResult result;
    int line_number = 0;
    std::size_t pos = 0;
    // Dropping the events collected so far means a refused script never runs in part.
    auto fail = [&](const std::string& what) {
        std::ostringstream msg;
        msg << source << ":" << line_number << ": " << what;
        result.error = msg.str();
        result.events.clear();
        return result;
    };
    // The test is <= so that the text after the last newline is read as a line too. For "a\n" the
    // second pass starts at 2, finds an empty line and sets pos to 3, which ends the loop; an
    // empty text gives no events.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        // Only blanks and tabs separate words, so a carriage return left here would stick to the
        // last word and spoil its number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> w = split_words(line);
        if (w.empty()) continue;

        ScriptEvent ev;
        ev.line = line_number;
        // This test also covers a word that is not a number or does not fit the frame's type.
        if (!parse_number(w[0], ev.frame) || ev.frame < 1 || ev.frame > k_max_script_frame)
            return fail("expected a frame number from 1 to 1000000000, got '" + shown(w[0]) + "'");
        if (w.size() < 2) return fail("expected an event after the frame number");
        const std::string_view name = w[1];
        const std::size_t args = w.size() - 2;

        if (name == "press" || name == "move" || name == "release" || name == "tap") {
            if (args != 2 || !parse_bounded(w[2], ev.x) || !parse_bounded(w[3], ev.y))
                return fail("expected '" + std::string(name) +
                            " X Y' with two finite numbers from -100000 to 100000");
            if (name == "tap") {
                // A tap becomes two events from one line: "10 tap 5 6" presses at frame 10 and
                // releases at frame 11, both at 5, 6.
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
            // With no argument or more than one, kind stays empty and w[2] is not read.
            auto kind = args == 1 ? KindName::parse(w[2]) : std::nullopt;
            if (!kind) return fail("expected 'spawn KIND' or 'spawn KIND:SLOT'");
            // The refusals go from narrow to broad: a per-slot kind with a wrong or absent slot,
            // then a kind that exists only without a slot, then a name not known at all.
            if (kinds && !kinds->knows(*kind)) {
                const std::string name_shown = "'" + shown(kind->name) + "'";
                if (kinds->is_per_slot(kind->name)) {
                    return fail(kind->slot ? "slot " + std::to_string(*kind->slot) +
                                                 " is outside the slots of kind " + name_shown
                                           : "kind " + name_shown + " needs a slot: 'spawn " +
                                                 shown(kind->name) + ":SLOT'");
                }
                if (kinds->knows(KindName{kind->name, std::nullopt})) {
                    return fail("kind " + name_shown + " has no slots");
                }
                return fail("unknown kind " + name_shown);
            }
            ev.type = ScriptEvent::Type::spawn;
            ev.kind = *kind;
        } else if (name == "scroll") {
            // The desktop's wheel and keys: "scroll rows N", "scroll pages N", "scroll top",
            // "scroll bottom".
            const std::string_view by = args >= 1 ? w[2] : std::string_view{};
            ev.type = ScriptEvent::Type::scroll;
            // N may be negative or fractional, within the same bounds as a coordinate.
            if ((by == "rows" || by == "pages") && args == 2 &&
                parse_bounded(w[3], ev.scroll.amount)) {
                ev.scroll.by = by == "rows" ? ScrollBy::rows : ScrollBy::pages;
            } else if ((by == "top" || by == "bottom") && args == 1) {
                ev.scroll.by = by == "top" ? ScrollBy::top : ScrollBy::bottom;
            } else {
                return fail(
                    "expected 'scroll rows N', 'scroll pages N', 'scroll top' or "
                    "'scroll bottom'");
            }
        } else {
            return fail("unknown event '" + shown(name) +
                        "' (expected press, move, release, tap, key, scroll or spawn)");
        }
        result.events.push_back(ev);
    }
    // Lines may come in any frame order. The sort is stable, so events of one frame keep the order
    // they were written in, and a tap's release moves behind later lines that name the tap's own
    // frame.
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return result;
}

ScriptResult read_script(const std::string& path, const KindRegistry& kinds) {
    const bool from_stdin = path == "-";
    const std::string source = from_stdin ? "<stdin>" : content::text::shown_path(path);
    ScriptResult refused;
    auto cannot = [&](const std::string& why) {
        refused.error = "cannot read script " + source + ": " + why;
        return refused;
    };
    std::error_code ec;
    // Opening a folder for reading succeeds on some systems and fails only at the read, so it is
    // refused by name first. The ec overload does not throw; a path that does not exist goes on to
    // fopen, which sets errno for the message.
    if (!from_stdin && std::filesystem::is_directory(path, ec)) return cannot("it is a folder");
    std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) return cannot(std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    bool too_large = false;
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
        text.append(buffer, n);
        // Checked after each chunk, so an endless input stops at most one 64 KiB buffer past the
        // cap.
        too_large = text.size() > k_max_script_bytes;
        if (too_large) break;
    }
    // errno is saved before fclose, which may overwrite it.
    const int read_error = std::ferror(file) ? errno : 0;
    // Standard input is not this function's to close.
    if (!from_stdin) std::fclose(file);
    if (too_large)
        return cannot("larger than " + std::to_string(k_max_script_bytes >> 20) + " MiB");
    if (read_error != 0) return cannot(std::strerror(read_error));
    return parse_script(text, source, &kinds);
}

}  // namespace lirik::headless
