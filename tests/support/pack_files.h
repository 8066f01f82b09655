// Helpers for the content tests: a temporary pack folder and small file edits.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "content/pack.h"
#include "packs.h"
#include "temp_dir.h"

namespace lirik::content::pack_testing {

namespace fs = std::filesystem;

// Both roots come from macros that the build must define.
inline const fs::path k_tiny_pack = fs::path(LIRIK_TEST_DATA_DIR) / "packs" / "tiny";
inline const fs::path k_shipped_pack = fs::path(LIRIK_CONTENT_DIR);

using lirik::testing::TempDir;

// A file that cannot be opened reads as an empty string; no error is raised here.
inline std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the parent folders first, since an output stream does not make them. Binary mode keeps
// "\r\n" as given.
inline void write_bytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies a pack, leaving out the generated tracks unless asked for.
inline void copy_pack(const fs::path& from, const fs::path& to, bool with_tracks) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path name = entry.path().filename();
        // Only a top-level "tracks" is left out; the name is not checked inside subfolders.
        if (name == "tracks" && !with_tracks) continue;
        // The target folder must already exist. Files already there are overwritten, and files the
        // source lacks stay.
        fs::copy(entry.path(), to / name,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

// The lines of a table file that hold entries (not blank, not '#' comments), with their
// 1-based line numbers; an independent reading of the table rules, to edit fixtures.
struct EntryLine {
    int number;
    std::string text;
};

// Ends a line at CR, LF or CRLF and keeps blank lines, so index + 1 is the line number.
inline std::vector<std::string> file_lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::string bytes = read_bytes(file);
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // CRLF counts once: "a\r\nb" gives two lines, where a missed skip would add an empty
            // one and shift later numbers.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += bytes[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline std::vector<EntryLine> entry_lines(const fs::path& file) {
    std::vector<EntryLine> entries;
    const std::vector<std::string> lines = file_lines(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i];
        // The blank test comes first, so front() never sees an empty string. An indented '#' still
        // counts as an entry.
        if (text.find_first_not_of(" \t") == std::string::npos || text.front() == '#') continue;
        entries.push_back({static_cast<int>(i) + 1, text});
    }
    return entries;
}

// Ends every line with "\n", whatever ending the file had before.
inline void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    write_bytes(file, bytes);
}

// Replaces entry `index` (0-based) of a table file; returns its line number.
inline int replace_entry(const fs::path& file, std::size_t index, const std::string& text) {
    const EntryLine entry = entry_lines(file).at(index);
    std::vector<std::string> lines = file_lines(file);
    lines.at(static_cast<std::size_t>(entry.number - 1)) = text;
    write_lines(file, lines);
    return entry.number;
}

// Keeps empty fields between separators ("a\t\tb" gives three) but drops one after a final
// separator ("a\t" gives one).
inline std::vector<std::string> fields_of(const std::string& line, char separator = '\t') {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

inline std::string joined(const std::vector<LoadError>& errors) {
    std::string out;
    for (const LoadError& e : errors)
        out += e.to_string() + "\n";
    // The placeholder keeps a failure message from being blank.
    return out.empty() ? "(no errors)\n" : out;
}

}  // namespace lirik::content::pack_testing
