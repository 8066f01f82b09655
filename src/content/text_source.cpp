/*
 * Turns the raw bytes of a text file into checked lines, fields and numbers, and formats names and
 * values for messages. take_text comes first: it strips the byte order mark and vets the encoding
 * that the code point helpers further down rely on without checking it again. The splitters copy
 * no text; their lines and fields are views into the caller's buffer, which must stay alive and
 * unchanged while they are used. The number parsers return a value or a problem text, and no
 * function here throws for bad input.
 */
#include "content/text_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace lirik::content::text {

namespace fs = std::filesystem;

namespace {

// Largest number any table holds legitimately is far below this; the cap keeps sums and
// products of entries clear of overflow.
constexpr std::int64_t k_max_whole = 1'000'000;

std::string hex_byte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(byte));
    return buffer;
}

// Length of the UTF-8 sequence starting at bytes[i], or 0 when it is malformed (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // Bounds for the second byte only, since that is where overlong forms, surrogates and values
    // past U+10FFFF show. Later bytes need just the plain continuation range 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; 80 to BF are
    // continuation bytes and cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 followed by less than A0 would encode a value below U+0800, which fits in two bytes;
        // ED followed by more than 9F would land in the surrogates from U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 followed by less than 90 would stay below U+10000, and F4 followed by more than 8F
        // would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the bytes past the lead are read: a sequence cut off by the end of the text
    // counts as malformed.
    if (i + length > bytes.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// Checks encoding, control characters and line lengths; reports the first problem only,
// since whatever follows binary junk is noise.
bool validate(const fs::path& file, std::string_view bytes, std::vector<LoadError>& errors) {
    int line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' || c == '\r') {
            // CR LF is one line break, as in split_lines, so that both number lines alike.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            ++i;
            ++line;
            line_start = i;
            continue;
        }
        // Tested after the line break case, so a line of exactly k_max_line_bytes still passes
        // when a break or the end of the text follows it.
        if (i - line_start >= k_max_line_bytes) {
            errors.push_back({file, line, "line longer than 1 MiB"});
            return false;
        }
        if (c == 0) {
            errors.push_back({file, line, "NUL byte: expected text, got binary data"});
            return false;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            errors.push_back(
                {file, line, "control character " + hex_byte(c) + ": expected plain text"});
            return false;
        }
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) {
            errors.push_back({file, line, "invalid UTF-8 (byte " + hex_byte(c) + ")"});
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

// Edits `bytes` in place, and the mark stays removed even when validation fails. Left in, it would
// become part of the first field of the first line.
bool take_text(const fs::path& file, std::string& bytes, std::vector<LoadError>& errors) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom)) bytes.erase(0, bom.size());
    return validate(file, bytes, errors);
}

// Breaks at LF, CR or CR LF. The text after the last break is always a line too, even when empty:
// "a\r\nb\n" gives 1 "a", 2 "b" and 3 "", and empty input gives one empty line.
std::vector<Line> split_lines(std::string_view bytes) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        lines.push_back({number++, bytes.substr(start, i - start)});
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back({number, bytes.substr(start)});
    return lines;
}

// Kept lines carry their number in the whole file, so errors point at the right place. A '#'
// starts a comment only in the first column; after a space it is data.
std::vector<Line> table_lines(std::string_view bytes) {
    std::vector<Line> lines;
    for (const Line& line : split_lines(bytes)) {
        // Also drops empty lines, on which front() below would be undefined.
        if (line.text.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (line.text.front() == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string_view> split_fields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    split_fields(line, separator, fields);
    return fields;
}

// Clears and refills `fields`, so a caller looping over lines can reuse one vector. Empty fields
// are kept, so n separators give n + 1 fields: "a; ;b" split at ';' gives "a", "" and "b". Only
// spaces are trimmed, not tabs.
void split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields) {
    fields.clear();
    const auto trim = [](std::string_view field) {
        const std::size_t first = field.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view{};
        const std::size_t last = field.find_last_not_of(' ');
        return field.substr(first, last - first + 1);
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        // For the last field `end` is npos; the huge count that results is clamped by substr to
        // the rest of the line.
        fields.push_back(trim(line.substr(start, end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// from_chars reports a value too big for 64 bits as an error, so long digit strings end up refused
// like those just over the cap. 1000000 itself is accepted.
std::optional<std::int64_t> whole_value(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value > k_max_whole) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Parsed parse_whole(std::string_view field) {
    if (field.starts_with('-')) return {0, "negative number " + quoted(field)};
    if (!all_digits(field)) return {0, "expected a whole number, got " + quoted(field)};
    const auto value = whole_value(field);
    if (!value) return {0, "number " + quoted(field) + " is larger than 1000000"};
    return {*value, {}};
}

// Works in integers, so no rounding occurs: "16.37" gives 16 * 100 + 3 * 10 + 7 = 1637, and "2.5"
// gives 250. A dot needs digits on both sides, so ".5" and "5." are refused. The cap applies to
// the whole seconds alone.
Parsed parse_hundredths(std::string_view field) {
    if (field.starts_with('-')) return {0, "negative time " + quoted(field)};
    const std::size_t dot = field.find('.');
    const std::string_view whole = field.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : field.substr(dot + 1);
    const bool has_dot = dot != std::string_view::npos;
    if (!all_digits(whole) || (has_dot && !all_digits(fraction))) {
        return {0, "expected a time in seconds such as 16.37, got " + quoted(field)};
    }
    if (fraction.size() > 2) {
        return {0, "expected a time with at most two decimals, got " + quoted(field)};
    }
    const auto seconds = whole_value(whole);
    if (!seconds) return {0, "time " + quoted(field) + " is larger than 1000000 s"};
    std::int64_t hundredths = *seconds * 100;
    if (!fraction.empty()) hundredths += (fraction[0] - '0') * 10;
    if (fraction.size() == 2) hundredths += fraction[1] - '0';
    return {hundredths, {}};
}

std::string quoted(std::string_view text) {
    constexpr std::size_t k_shown = 60;
    std::size_t shown = std::min(text.size(), k_shown);
    // Backs up while the first byte left out is a continuation byte, so the cut never splits a
    // character. With a three-byte character at bytes 59 to 61, `shown` drops from 60 to 59 and
    // the character is left out whole.
    while (shown < text.size() && shown > 0 &&
           (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    std::string out = "'";
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x" + hex_byte(c).substr(2);
        } else {
            out += static_cast<char>(c);
        }
    }
    if (shown < text.size()) out += "...";
    out += "'";
    return out;
}

// Unlike quoted(), shows the name in full and escapes quotes and backslashes, so the closing quote
// can't be mistaken for part of the name.
std::string quoted_name(std::string_view name) {
    std::string out = "'";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\'' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x" + hex_byte(c).substr(2);
        } else {
            out += ch;
        }
    }
    return out + "'";
}

// Leaves a path bare unless it is empty or holds a character that would blur where it ends in a
// message, such as a space, a quote or the colon that callers put after it.
std::string shown_path(const fs::path& path) {
    const std::string name = path.generic_string();
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > 0x20 && c != 0x7F && c != '\'' && c != '"' && c != '\\' && c != ':';
    });
    return plain ? name : quoted_name(name);
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF, so text already converted comes out
// unchanged.
std::string to_crlf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters only for
// valid UTF-8.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Needs `i` below text.size() and on a lead byte; moves `i` past the character. For E2 82 AC the
// length is 3, the mask 0x7F >> 3 keeps 2 from the lead, and six bits from each further byte make
// U+20AC.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end is decoded from the bytes left, so nothing past the text is
    // read and `i` stops at its size.
    if (i + length > text.size()) length = text.size() - i;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += length;
    return cp;
}

}  // namespace lirik::content::text
