/*
 * Reads hand-written song and pack files into plain structs and stops at the first mistake. A
 * LineReader hands out one line at a time and is passed down to the value parsers, so that their
 * failures name the file and line. read_song works in two phases: settings up to a '---' line,
 * then a body that holds captions for slots above 25 and lyrics for the rest. read_pack reads
 * settings alone. The checks cover form, such as value counts and number syntax, not whether cues
 * and targets agree.
 */
#include "cueauthor/song_source.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace cueauthor {
namespace {

// Owns the open file and the count of lines read so far. fail() reports that count, so a line must
// be judged before the next one is fetched.
class LineReader final {
  public:
    explicit LineReader(const std::filesystem::path& file) : m_file(file), m_in(file) {
        if (!m_in) throw SourceError{file.string() + ": cannot open"};
    }

    bool next(std::string& line) {
        if (!std::getline(m_in, line)) return false;
        ++m_line;
        // getline strips only '\n', so a file with CR LF endings would otherwise keep a '\r' on
        // its lines, and '---' or a blank line would no longer match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw SourceError{m_file.string() + ":" + std::to_string(m_line) + ": " + what};
    }

    int line() const { return m_line; }

  private:
    std::filesystem::path m_file;
    std::ifstream m_in;
    int m_line = 0;
};

std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

int parse_int(const LineReader& reader, const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: ec catches text that does not start with a number or a value too big
    // for int, while end catches a tail, as in '12x', where 12 parses and 'x' is left over. A
    // leading '-' is accepted.
    if (ec != std::errc{} || end != text.data() + text.size())
        reader.fail("expected a whole number, got '" + text + "'");
    return value;
}

Centis parse_time(const LineReader& reader, const std::string& text) {
    try {
        return parse_centis(text);
    } catch (const SourceError& e) {
        reader.fail(e.message);
    }
}

void expect_count(const LineReader& reader, const std::vector<std::string>& values, std::size_t low,
                  std::size_t high, const std::string& key) {
    if (values.size() < low || values.size() > high)
        reader.fail("'" + key + "' takes " + std::to_string(low) + " to " + std::to_string(high) +
                    " values");
}

bool parse_yes_no(const LineReader& reader, const std::string& text) {
    if (text == "yes") return true;
    if (text == "no") return false;
    reader.fail("expected yes or no, got '" + text + "'");
}

// Applies one setting to the song. Pins, fixed gaps, row sizes and the page lists add up over
// repeated lines, while the other settings replace what an earlier line with the same key set.
void read_setting(SongSource& song, const LineReader& reader, const std::string& key,
                  const std::vector<std::string>& v) {
    // These convert the k-th value on demand. Each fixed-length setting calls expect_count first,
    // so a short line gets the count message and not the exception of at().
    const auto i = [&](std::size_t k) { return parse_int(reader, v.at(k)); };
    const auto t = [&](std::size_t k) { return parse_time(reader, v.at(k)); };
    if (key == "row") {
        song.row.clear();
        for (const auto& w : v) {
            if (!song.row.empty()) song.row += ' ';
            song.row += w;
        }
    } else if (key == "form") {
        expect_count(reader, v, 4, 4, key);
        song.form = BlockForm{i(0), i(1), i(2), parse_yes_no(reader, v[3])};
    } else if (key == "line_cues") {
        expect_count(reader, v, 3, 3, key);
        song.line_targets = LineTargets{i(0), t(1), t(2)};
    } else if (key == "line_pin") {
        expect_count(reader, v, 2, 2, key);
        song.line_pins.emplace_back(i(0), t(1));
    } else if (key == "line_gap") {
        expect_count(reader, v, 2, 2, key);
        song.line_fixed_gaps.emplace_back(i(0), t(1));
    } else if (key == "word_cues") {
        expect_count(reader, v, 7, 7, key);
        song.word_targets = WordTargets{i(0), t(1), t(2), i(3), i(4), i(5), i(6)};
    } else if (key == "word_pin") {
        expect_count(reader, v, 4, 5, key);
        // The fifth value is optional and can only be 'late', so its mere presence serves as the
        // flag in the next step.
        if (v.size() == 5 && v[4] != "late") reader.fail("a word pin ends with 'late' or nothing");
        song.word_pins.push_back(WordPin{i(0), t(1), i(2), i(3), v.size() == 5});
    } else if (key == "row_size") {
        expect_count(reader, v, 2, 2, key);
        song.row_sizes.emplace_back(i(0), i(1));
    } else if (key == "page_steps") {
        expect_count(reader, v, 1, 3, key);
        song.page_targets = PageTargets{i(0), v.size() > 1 ? i(1) : 0, v.size() > 2 ? i(2) : 0};
    } else if (key == "page_list") {
        for (std::size_t k = 0; k < v.size(); ++k)
            song.page_list.push_back(i(k));
    } else if (key == "page_pair") {
        expect_count(reader, v, 1, 1, key);
        song.page_pairs.push_back(i(0));
    } else if (key == "whole_seconds") {
        expect_count(reader, v, 3, 4, key);
        song.whole_targets = WholeSecondTargets{i(0), i(1), i(2), std::nullopt};
        if (v.size() == 4) song.whole_targets->extra = i(3);
    } else if (key == "captions") {
        expect_count(reader, v, 9, 9, key);
        song.caption_targets = CaptionTargets{i(0), i(1), i(2), i(3), t(4), t(5), i(6), i(7), i(8)};
    } else if (key == "line_tempo") {
        expect_count(reader, v, 1, 1, key);
        song.line_tempo = t(0) / 100.0;
    } else if (key == "word_tempo") {
        expect_count(reader, v, 1, 1, key);
        song.word_tempo = t(0) / 100.0;
    } else {
        reader.fail("unknown setting '" + key + "'");
    }
}

// The text after the first bar keeps its inner and trailing spaces, and a further '|' is part of
// it. Nothing before the bar gives a caption with no windows, which passes here.
void read_caption(SongSource& song, const LineReader& reader, const std::string& line) {
    const auto bar = line.find('|');
    if (bar == std::string::npos) reader.fail("a caption reads 'windows | text'");
    CaptionSource caption;
    // Windows are separated by spaces, so none may stand around the dash: '12.5-14 20-21.75' gives
    // 1250..1400 and 2000..2175.
    for (const auto& w : split_words(line.substr(0, bar))) {
        const auto dash = w.find('-');
        if (dash == std::string::npos) reader.fail("a window reads 'lower-upper', got '" + w + "'");
        caption.windows.emplace_back(parse_time(reader, w.substr(0, dash)),
                                     parse_time(reader, w.substr(dash + 1)));
    }
    auto text = line.substr(bar + 1);
    const auto start = text.find_first_not_of(' ');
    caption.text = start == std::string::npos ? "" : text.substr(start);
    song.captions.push_back(std::move(caption));
}

}  // namespace

Centis parse_centis(const std::string& text) {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // A dot must have digits on both sides, so '5.' and '.5' are refused, and so are signs, since
    // only digits pass.
    if (!digits(whole) || (dot != std::string::npos && !digits(frac)) || frac.size() > 2)
        throw SourceError{"expected a time with at most two decimals, got '" + text + "'"};
    // Padding to two digits gives the fraction its place value: '20.7' becomes 20 and '70', thus
    // 2070, where a bare 7 would give 2007.
    while (frac.size() < 2)
        frac += '0';
    return std::stoi(whole) * 100 + std::stoi(frac);
}

std::string format_centis(Centis value) {
    std::string out = std::to_string(value / 100);
    const int frac = value % 100;
    if (frac == 0) return out;
    if (frac % 10 == 0) return out + "." + std::to_string(frac / 10);
    // A fraction below 10 needs its zero kept: 1605 gives '16.05', not '16.5'.
    out += frac < 10 ? ".0" : ".";
    return out + std::to_string(frac);
}

SongSource read_song(const std::filesystem::path& file) {
    SongSource song;
    song.file = file;
    const auto stem = file.stem().string();
    // atoi gives 7 for '07' and 0 for a name that does not begin with a number, which the range
    // check then refuses.
    song.slot = std::atoi(stem.c_str());
    if (song.slot < 1 || song.slot > 30) throw SourceError{file.string() + ": name is not NN.song"};

    LineReader reader(file);
    std::string line;
    bool in_body = false;
    bool pending_break = false;
    while (reader.next(line)) {
        if (!in_body) {
            if (line == "---") {
                in_body = true;
                continue;
            }
            if (line.empty() || line[0] == '#') continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos) reader.fail("expected 'key: values' or '---'");
            read_setting(song, reader, line.substr(0, colon), split_words(line.substr(colon + 1)));
            continue;
        }
        // In a caption body blank lines and lines starting with '#' are skipped; in lyrics a blank
        // line has a meaning and '#' is ordinary text.
        if (song.slot > 25) {
            if (!line.empty() && line[0] != '#') read_caption(song, reader, line);
            continue;
        }
        if (line.empty()) {
            // A break is held back until the next lyric line takes it as starts_stanza, so a
            // second blank line, or one before the first lyric, is an error.
            if (pending_break || song.lines.empty())
                reader.fail("a stanza break is one blank line");
            pending_break = true;
            continue;
        }
        LyricLine lyric;
        lyric.ghost = line[0] == '~';
        lyric.text = lyric.ghost ? line.substr(1) : line;
        lyric.starts_stanza = pending_break;
        pending_break = false;
        // Tested after the '~' is removed, so '~ oh' fails for its leading space and a lone '~'
        // fails as empty.
        if (lyric.text.empty() || lyric.text.front() == ' ' || lyric.text.back() == ' ')
            reader.fail("a lyric line has no leading or trailing spaces");
        song.lines.push_back(std::move(lyric));
    }
    if (pending_break) reader.fail("the lyrics end with a blank line");
    return song;
}

// 'font' lines add up, while a later 'totals' or 'line_gaps' replaces the earlier one. A key that
// does not appear leaves its fields at their defaults, without an error.
PackSource read_pack(const std::filesystem::path& file) {
    PackSource pack;
    LineReader reader(file);
    std::string line;
    while (reader.next(line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) reader.fail("expected 'key: values'");
        const auto key = line.substr(0, colon);
        const auto v = split_words(line.substr(colon + 1));
        if (key == "font") {
            expect_count(reader, v, 4, 4, key);
            pack.fonts.push_back({v[0], v[1], parse_int(reader, v[2]), v[3]});
        } else if (key == "totals") {
            expect_count(reader, v, 3, 3, key);
            pack.line_cue_total = parse_int(reader, v[0]);
            pack.word_cue_total = parse_int(reader, v[1]);
            pack.page_step_total = parse_int(reader, v[2]);
        } else if (key == "line_gaps") {
            expect_count(reader, v, 2, 2, key);
            pack.shortest_line_gap = parse_time(reader, v[0]);
            pack.longest_line_gap = parse_time(reader, v[1]);
        } else {
            reader.fail("unknown setting '" + key + "'");
        }
    }
    return pack;
}

}  // namespace cueauthor
