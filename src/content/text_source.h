// Reading the pack's text files safely: size and line caps, UTF-8 validation, line splitting
// and the number forms of the tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/pack.h"

namespace lirik::content::text {

inline constexpr std::size_t k_max_line_bytes = 1u << 20;

// Takes the bytes read from a text file of the pack: drops a byte-order mark and checks the
// encoding, control characters and line lengths. The first problem goes to `errors`.
bool take_text(const std::filesystem::path& file, std::string& bytes,
               std::vector<LoadError>& errors);

// One line of a file with its 1-based number. CR LF, LF and a lone CR each end a line.
struct Line {
    int number = 0;
    std::string_view text;
};

std::vector<Line> split_lines(std::string_view bytes);

// The lines of a table file that hold entries: blank lines and '#' comments left out.
std::vector<Line> table_lines(std::string_view bytes);

// Splits a table line at tabs, trimming spaces around each field.
std::vector<std::string_view> split_fields(std::string_view line, char separator = '\t');
// The same into `fields`, whose room is kept from line to line.
void split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields);

// Every number of the pack is non-negative; these return an explanation on failure.
struct Parsed {
    std::int64_t value = 0;  // the number itself, or hundredths for a time
    std::string problem;     // empty when the text was well formed
};

Parsed parse_whole(std::string_view field);
Parsed parse_hundredths(std::string_view field);  // "16.37" -> 1637; at most two decimals

// Quotes a piece of a line for a message: short, with unprintable bytes escaped.
std::string quoted(std::string_view text);

// Quotes a file or folder name whole, escaping what would split or muddle a message.
std::string quoted_name(std::string_view name);
// A path as a message shows it: as it stands when plain, quoted when it holds anything else.
std::string shown_path(const std::filesystem::path& path);

// Converts LF and lone CR to CR LF, leaving CR LF as it stands.
std::string to_crlf(std::string_view bytes);

// Number of code points in valid UTF-8.
std::size_t code_points(std::string_view text);

// The code point of valid UTF-8 that starts at text[i]; advances i past it.
char32_t next_code_point(std::string_view text, std::size_t& i);

}  // namespace lirik::content::text
