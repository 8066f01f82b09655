// The lyric timings as lyricpack exports them: the moments against the app's own frames, and
// every format read back by readers written elsewhere (FFmpeg's subtitle demuxers, a published
// LRC parser from npm).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "support/packs.h"
#include "support/temp_dir.h"
#include "timings/formats.h"
#include "timings/song_clock.h"
#include "timings/timed_lyrics.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;
using timings::Format;
using timings::TimedLine;
using timings::TimedLyrics;

const std::string k_lyricpack = std::string(LIRIK_TOOLS_DIR) + "/lyricpack/lyricpack";
const fs::path k_readers = fs::path(LIRIK_TEST_SOURCE_DIR) / "lyric_readers";

struct Ran {
    int status = -1;
    std::string out;
};

// Runs a shell command; standard error is kept apart unless the command sends it along.
Ran run(const std::string& command) {
    Ran r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

const fonts::TtfFonts& metrics() {
    static const std::unique_ptr<fonts::TtfFonts> fonts = [] {
        std::string error;
        auto f = fonts::TtfFonts::open(shipped_pack().pack->fonts, error);
        EXPECT_TRUE(f) << error;
        return f;
    }();
    return *fonts;
}

TimedLyrics timed(int slot) {
    const timings::TimingResult r = timings::time_lyrics(*shipped_pack().pack, slot, metrics());
    EXPECT_TRUE(r.lyrics) << r.error;
    return r.lyrics ? *r.lyrics : TimedLyrics{};
}

long long centis(double s) {
    return std::llround(s * 100);
}
long long millis(double s) {
    return std::llround(s * 1000);
}

// --- the clock's frames -------------------------------------------------------------------

TEST(SongClock, a_cue_shows_on_the_first_frame_whose_clock_exceeds_it) {
    struct Case {
        double cue;
        long frame;
        const char* why;
    };
    const Case cases[] = {
        {0, 2, "frame 1 reads 0, which is not past 0"},
        {16.37, 493, "slot 1's first line: frame 492 reads 16.36994"},
        {33.34, 1002, "slot 20's cue 2, met exactly by frame 1001's clock"},
        {16.67, 502, "slot 24's first word, met exactly by frame 501's clock"},
        {408.85, 12265, "the latest line cue of all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timings::first_frame_past(c.cue), c.frame) << c.why;
        EXPECT_TRUE(gt(timings::clock_in_frame(c.frame), c.cue)) << c.why;
        EXPECT_FALSE(gt(timings::clock_in_frame(c.frame - 1), c.cue)) << c.why;
    }
    EXPECT_DOUBLE_EQ(timings::frame_time(1), 0);
    EXPECT_DOUBLE_EQ(timings::frame_time(493), 16.4);
    EXPECT_EQ(timings::frame_at(0), 1);
    EXPECT_EQ(timings::frame_at(16.4), 493);
    EXPECT_EQ(timings::frame_at(16.39), 493);
}

// --- the moments against the app ---------------------------------------------------------

// The player of a shipped song, frame by frame from its first, with what it draws.
struct PlayedSong {
    std::unique_ptr<headless::Simulator> sim;
    explicit PlayedSong(int slot) {
        headless::SimOptions options;
        std::string error;
        sim = headless::Simulator::create(*shipped_pack().pack, options, error);
        EXPECT_TRUE(sim) << error;
        sim->step();
        sim->open_player(slot);
    }
    const Entity& get(std::string_view kind) const {
        for (const auto& e : sim->world().entities())
            if (e->kind() == kind) return *e;
        throw std::runtime_error("no " + std::string(kind));
    }
    // The sheet's line whose top stands within `near` of y this frame; empty where it draws
    // none.
    TextOp line_at(double y, double near) const {
        for (const DrawOp& op : sim->world().last_drawing().ops) {
            const auto* text = std::get_if<TextOp>(&op.what);
            if (text && op.by == "lyric_sheet" && std::fabs(text->y - y) < near) return *text;
        }
        return {};
    }
};

struct Moment {
    long frame;
    std::string text;
    double left = 0;  // the drawn line's left edge
    double x = 0;     // the cursor's
};

// Every frame in which the marker steps or the cursor jumps, with the sheet's text where it
// lands: a whole line under the marker's band; for the cursor, its line and the word it stands
// over (cut at the spaces round its x).
std::vector<Moment> pointer_moves(int slot, bool cursor) {
    PlayedSong song(slot);
    std::vector<Moment> moves;
    double x = 0, y = 0;
    bool first = true;
    while (song.sim->world().screen_name() == "room3" && !song.sim->ended()) {
        song.sim->step();
        if (song.sim->world().screen_name() != "room3") break;
        const Entity& e = song.get(cursor ? "object100" : "object99");
        if (!first && (e.x != x || e.y != y)) {
            const long frame = song.sim->world().last_frame_screen_frame();
            // The marker's band tops its line; the cursor's rows stand 34 units above the
            // lines, give or take the cues' wobble.
            const TextOp line = cursor ? song.line_at(e.y + 34, 40) : song.line_at(e.y, 0.5);
            // Over a line the sheet does not draw there are no words: the export keeps the
            // cursor's arrival there, not its steps along it.
            if (!(line.text.empty() && std::fabs(e.y - y) < 40 && !moves.empty() &&
                  moves.back().text.empty()))
                moves.push_back({frame, line.text, line.left, e.x});
        }
        first = false;
        x = e.x;
        y = e.y;
    }
    return moves;
}

TEST(TimedLyricsOnContent, each_moment_is_the_frame_in_which_the_app_moves_its_pointer) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    // Line songs (11 wraps two lines, 12 and 21 step onto lines the sheet does not print, 20
    // has a cue met exactly) and cursor songs (24's first word is met exactly).
    for (int slot : {1, 11, 12, 20, 21, 22, 24}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const TimedLyrics t = timed(slot);
        const bool cursor = catalogue::slot_info(slot).layout == catalogue::LayoutGroup::b;
        struct Expected {
            long frame;
            std::string line, before, word;  // the line, its text before the word, the word
        };
        std::vector<Expected> expected;
        for (const TimedLine& line : t.lines) {
            if (!cursor || line.words.empty()) expected.push_back({line.frame, line.text, "", ""});
            std::string before;
            for (const timings::TimedWord& w : line.words) {
                expected.push_back({w.frame, line.text, before, w.text});
                before += w.text + " ";
            }
        }
        const std::vector<Moment> moves = pointer_moves(slot, cursor);
        ASSERT_EQ(moves.size(), expected.size());
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const Expected& e = expected[i];
            EXPECT_EQ(moves[i].frame, e.frame) << "move " << i + 1;
            EXPECT_EQ(moves[i].text, e.line) << "move " << i + 1;
            if (e.word.empty()) continue;
            // The cursor stands over the word group the export names, as the sheet drew it.
            const double from = moves[i].left + metrics().text_width("font0", e.before);
            const double to = moves[i].left + metrics().text_width("font0", e.before + e.word);
            EXPECT_GE(moves[i].x, from) << e.word << " in " << e.line;
            EXPECT_LE(moves[i].x, to) << e.word << " in " << e.line;
        }
    }
}

TEST(TimedLyricsOnContent, the_cursor_songs_time_every_word_and_the_line_songs_none) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    for (int slot = 1; slot <= catalogue::k_last_listed_slot; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const TimedLyrics t = timed(slot);
        const bool cursor = catalogue::slot_info(slot).layout == catalogue::LayoutGroup::b;
        EXPECT_EQ(t.words_timed, cursor) << t.no_words;
        for (const TimedLine& line : t.lines) {
            if (!cursor || line.text.empty()) {
                EXPECT_TRUE(line.words.empty());
                continue;
            }
            // The groups are the line's words, in order, each group once.
            std::string joined;
            for (const timings::TimedWord& w : line.words)
                joined += (joined.empty() ? "" : " ") + w.text;
            EXPECT_EQ(joined, line.text);
            EXPECT_EQ(line.words.front().frame, line.frame);
        }
    }
    // Slot 11 draws its two long lines as four and times each part.
    const TimedLyrics eleven = timed(11);
    EXPECT_EQ(eleven.lines.size(), 23U);
    for (const TimedLine& line : eleven.lines)
        EXPECT_LE(metrics().text_width("font0", line.text), 845) << line.text;
}

// Slot 1's first word cue is listed before four earlier ones and never shows; on a cursor song
// the same order hides it from the export too.
TEST(TimedLyrics, a_word_cue_that_never_shows_is_not_exported) {
    content::Pack pack = minimal_pack();
    pack.slots[22].row = "Lagu Uji";
    pack.slots[22].lyrics = "satu dua\r\ntiga";
    pack.tracks.push_back({"sound33", "", 10});
    std::string error;
    const auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    ASSERT_TRUE(fonts) << error;
    // Where the centred line puts its two words, a unit or two off as authored cues are.
    const double left = 425 - fonts->text_width("font0", "satu dua") / 2;
    const int satu = static_cast<int>(left + fonts->text_width("font0", "satu") / 2) + 2;
    const int dua = static_cast<int>(left + (fonts->text_width("font0", "satu ") +
                                             fonts->text_width("font0", "satu dua")) /
                                                2) -
                    1;
    pack.slots[22].word_cues = std::vector<content::WordCue>{
        {3.0, dua, 86}, {1.0, satu, 86}, {2.0, dua, 86}, {4.0, 425, 166}};
    const timings::TimingResult r = timings::time_lyrics(pack, 22, *fonts);
    ASSERT_TRUE(r.lyrics) << r.error;
    ASSERT_TRUE(r.lyrics->words_timed) << r.lyrics->no_words;
    ASSERT_EQ(r.lyrics->lines.size(), 2U);
    const TimedLine& first = r.lyrics->lines[0];
    ASSERT_EQ(first.words.size(), 2U);
    EXPECT_EQ(first.words[0].text, "satu");
    EXPECT_EQ(first.words[0].cue, 1.0);
    EXPECT_EQ(first.words[1].text, "dua");
    EXPECT_EQ(first.words[1].cue, 2.0);
    EXPECT_EQ(first.end, r.lyrics->lines[1].start);
    EXPECT_EQ(r.lyrics->lines[1].end, 10);
    EXPECT_EQ(r.lyrics->title, "Lagu Uji");
    EXPECT_EQ(r.lyrics->singer, "");

    // Cues that stand nowhere near the words: the words go untimed, and the reason says which
    // line.
    pack.slots[22].word_cues = std::vector<content::WordCue>{{1.0, 100, 86}, {2.0, 800, 86}};
    const timings::TimingResult off = timings::time_lyrics(pack, 22, *fonts);
    ASSERT_TRUE(off.lyrics) << off.error;
    EXPECT_FALSE(off.lyrics->words_timed);
    EXPECT_NE(off.lyrics->no_words.find("line 1 (\"satu dua\")"), std::string::npos)
        << off.lyrics->no_words;
    EXPECT_TRUE(off.lyrics->lines[0].words.empty());
}

// --- read back by outside readers ----------------------------------------------------------

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path exported(const TempDir& dir, int slot, Format format, std::string* err = nullptr) {
    const fs::path out = dir.path() / ("song" + std::to_string(slot) + "." +
                                       std::string(timings::format_name(format)));
    const fs::path errors = dir.path() / "stderr.txt";
    const Ran r = run(k_lyricpack + " export " + std::to_string(slot) + " --format " +
                      std::string(timings::format_name(format)) + " --out " + quoted(out) + " 2>" +
                      quoted(errors));
    EXPECT_EQ(r.status, 0) << read_file(errors);
    if (err) *err = read_file(errors);
    return out;
}

// What the published LRC parser reads: "plain" or "enhanced".
nlohmann::json lrc_read(const fs::path& file, const char* mode) {
    if (!fs::exists(k_readers / "node_modules" / "clrc")) {
        ADD_FAILURE() << "the LRC parser is not installed: run npm ci in " << k_readers
                      << " (scripts/test.sh does)";
        return {};
    }
    const Ran r =
        run("node " + quoted(k_readers / "read_lrc.mjs") + " " + mode + " " + quoted(file));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json{};
}

// What ffprobe finds in a subtitle file: each packet's start and length, in the stream's own
// units (1/1000 s for SubRip and WebVTT, 1/100 s for ASS).
struct Packet {
    long long pts = 0, duration = 0;
};
std::vector<Packet> probed(const fs::path& file) {
    const Ran r =
        run("ffprobe -v error -select_streams s:0 -show_entries packet=pts,duration "
            "-of csv=p=0 " +
            quoted(file));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<Packet> packets;
    std::istringstream in(r.out);
    std::string row;
    while (std::getline(in, row)) {
        Packet p;
        if (std::sscanf(row.c_str(), "%lld,%lld", &p.pts, &p.duration) == 2) packets.push_back(p);
    }
    return packets;
}

fs::path converted(const fs::path& from, const std::string& ext) {
    fs::path to = from;
    to.replace_extension(".from-" + from.extension().string().substr(1) + ext);
    const Ran r = run("ffmpeg -v error -y -i " + quoted(from) + " " + quoted(to) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return to;
}

// The Dialogue lines of an ASS file: start and end in centiseconds and the text as written.
struct Dialogue {
    long long start = 0, end = 0;
    std::string text;
};
long long ass_centis(const std::string& t) {
    int h = 0, m = 0, s = 0, c = 0;
    std::sscanf(t.c_str(), "%d:%d:%d.%d", &h, &m, &s, &c);
    return ((h * 60LL + m) * 60 + s) * 100 + c;
}
std::vector<Dialogue> dialogues(const fs::path& file) {
    std::vector<Dialogue> out;
    std::istringstream in(read_file(file));
    std::string row;
    while (std::getline(in, row)) {
        if (!row.starts_with("Dialogue:")) continue;
        std::vector<std::string> fields;
        std::size_t pos = row.find(':') + 1;
        for (int i = 0; i < 9; ++i) {
            const std::size_t comma = row.find(',', pos);
            fields.push_back(row.substr(pos, comma - pos));
            pos = comma + 1;
        }
        std::string text = row.substr(pos);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        out.push_back({ass_centis(fields[1]), ass_centis(fields[2]), text});
    }
    return out;
}

// The cues of a SubRip file: start and end in milliseconds and the text.
struct Cue {
    long long start = 0, end = 0;
    std::string text;
};
std::vector<Cue> srt_cues(const fs::path& file) {
    std::vector<Cue> out;
    std::istringstream in(read_file(file));
    std::string row;
    while (std::getline(in, row)) {
        int h1, m1, s1, ms1, h2, m2, s2, ms2;
        if (std::sscanf(row.c_str(), "%d:%d:%d,%d --> %d:%d:%d,%d", &h1, &m1, &s1, &ms1, &h2, &m2,
                        &s2, &ms2) != 8)
            continue;
        Cue c;
        c.start = ((h1 * 60LL + m1) * 60 + s1) * 1000 + ms1;
        c.end = ((h2 * 60LL + m2) * 60 + s2) * 1000 + ms2;
        std::getline(in, c.text);
        if (!c.text.empty() && c.text.back() == '\r') c.text.pop_back();
        out.push_back(c);
    }
    return out;
}

std::vector<TimedLine> shown_lines(const TimedLyrics& t) {
    std::vector<TimedLine> out;
    for (const TimedLine& line : t.lines)
        if (!line.text.empty()) out.push_back(line);
    return out;
}

class ExportReadBack : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack()); }
    int slot() const { return GetParam(); }
    TempDir dir;
};

TEST_P(ExportReadBack, lrc_lines_and_tags_as_the_parser_reads_them) {
    const TimedLyrics t = timed(slot());
    const nlohmann::json read = lrc_read(exported(dir, slot(), Format::lrc), "plain");
    ASSERT_TRUE(read.is_object());
    EXPECT_TRUE(read["invalid"].empty()) << read["invalid"];
    EXPECT_EQ(read["tags"]["ti"], t.title);
    if (!t.singer.empty()) {
        EXPECT_EQ(read["tags"]["ar"], t.singer);
    }
    const long long length = std::llround(t.track_seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld", length / 60, length % 60);
    EXPECT_EQ(read["tags"]["length"], text);
    ASSERT_EQ(read["lines"].size(), t.lines.size());
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        EXPECT_EQ(read["lines"][i]["ms"], centis(t.lines[i].start) * 10) << "line " << i + 1;
        EXPECT_EQ(read["lines"][i]["text"], t.lines[i].text) << "line " << i + 1;
    }
    // Against the pack's own cues: a line shows on the first frame past its cue, and frame n
    // stands at (n - 1) / 30 s while the clock reads (n - 1) x 0.03334 s, 0.02 % ahead. So the
    // time read back lies within one frame after the cue taken back by that 0.02 %, give or take
    // the format's half centisecond.
    const content::SlotContent& pack = shipped_pack().pack->slot(slot());
    std::vector<double> cues;
    if (pack.line_cues) {
        cues = *pack.line_cues;
    } else {
        // A cursor song's line starts at a word cue of the pack.
        for (const TimedLine& line : t.lines) {
            EXPECT_TRUE(std::any_of(pack.word_cues->begin(), pack.word_cues->end(),
                                    [&](const content::WordCue& c) { return c.time == line.cue; }));
            cues.push_back(line.cue);
        }
    }
    ASSERT_EQ(cues.size(), t.lines.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const double read_back = read["lines"][i]["ms"].get<double>() / 1000;
        const double on_clock = cues[i] * (1.0 / 30) / 0.03334;
        EXPECT_GT(read_back, on_clock - 0.005) << "cue " << cues[i];
        EXPECT_LE(read_back, on_clock + 1.0 / 30 + 0.005) << "cue " << cues[i];
    }
}

TEST_P(ExportReadBack, enhanced_lrc_words_or_the_line_times_it_falls_back_to) {
    const TimedLyrics t = timed(slot());
    std::string err;
    const nlohmann::json read = lrc_read(exported(dir, slot(), Format::elrc, &err), "enhanced");
    ASSERT_TRUE(read.is_object());
    EXPECT_TRUE(read["invalid"].empty()) << read["invalid"];
    // The fallback is said on standard error, and only then.
    EXPECT_EQ(err.find("Enhanced LRC carries line times instead") != std::string::npos,
              !t.words_timed)
        << err;
    ASSERT_EQ(read["lines"].size(), t.lines.size());
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        const TimedLine& line = t.lines[i];
        const nlohmann::json& got = read["lines"][i];
        EXPECT_EQ(got["ms"], centis(line.start) * 10);
        if (line.text.empty()) {
            EXPECT_TRUE(got["words"].empty());
            continue;
        }
        if (!t.words_timed) {
            ASSERT_EQ(got["words"].size(), 1U);
            EXPECT_EQ(got["words"][0]["ms"], centis(line.start) * 10);
            EXPECT_EQ(got["words"][0]["text"], line.text);
            continue;
        }
        ASSERT_EQ(got["words"].size(), line.words.size()) << line.text;
        std::string joined;
        for (std::size_t w = 0; w < line.words.size(); ++w) {
            EXPECT_EQ(got["words"][w]["ms"], centis(line.words[w].start) * 10) << line.text;
            joined += got["words"][w]["text"].get<std::string>();
        }
        EXPECT_EQ(joined, line.text);
    }
}

TEST_P(ExportReadBack, srt_cues_through_ffprobe_and_a_round_trip_to_ass) {
    const std::vector<TimedLine> lines = shown_lines(timed(slot()));
    const fs::path srt = exported(dir, slot(), Format::srt);
    const std::vector<Packet> packets = probed(srt);
    ASSERT_EQ(packets.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(packets[i].pts, millis(lines[i].start)) << lines[i].text;
        EXPECT_EQ(packets[i].pts + packets[i].duration, millis(lines[i].end)) << lines[i].text;
    }
    const std::vector<Dialogue> ass = dialogues(converted(srt, ".ass"));
    ASSERT_EQ(ass.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // FFmpeg rounds the start and the length to centiseconds apart.
        EXPECT_NEAR(ass[i].start, millis(lines[i].start) / 10.0, 1);
        EXPECT_NEAR(ass[i].end, millis(lines[i].end) / 10.0, 1);
        EXPECT_EQ(ass[i].text, lines[i].text);
    }
}

TEST_P(ExportReadBack, webvtt_cues_through_ffprobe_and_a_round_trip_to_srt) {
    const std::vector<TimedLine> lines = shown_lines(timed(slot()));
    const fs::path vtt = exported(dir, slot(), Format::vtt);
    const std::vector<Packet> packets = probed(vtt);
    ASSERT_EQ(packets.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(packets[i].pts, millis(lines[i].start)) << lines[i].text;
        EXPECT_EQ(packets[i].pts + packets[i].duration, millis(lines[i].end)) << lines[i].text;
    }
    const std::vector<Cue> srt = srt_cues(converted(vtt, ".srt"));
    ASSERT_EQ(srt.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(srt[i].start, millis(lines[i].start));
        EXPECT_EQ(srt[i].end, millis(lines[i].end));
        EXPECT_EQ(srt[i].text, lines[i].text);
    }
}

// Karaoke spans add up from the line's start to each word's.
std::vector<std::pair<long long, std::string>> karaoke_words(const Dialogue& d) {
    std::vector<std::pair<long long, std::string>> words;
    long long at = d.start;
    std::size_t pos = 0;
    while ((pos = d.text.find("{\\k", pos)) != std::string::npos) {
        const std::size_t close = d.text.find('}', pos);
        const long long span = std::stoll(d.text.substr(pos + 3, close - pos - 3));
        const std::size_t next = d.text.find("{\\k", close);
        std::string word =
            d.text.substr(close + 1, next == std::string::npos ? next : next - close - 1);
        if (!word.empty() && word.back() == ' ') word.pop_back();
        words.emplace_back(at, word);
        at += span;
        pos = close;
    }
    EXPECT_EQ(at, d.end) << d.text;
    return words;
}

TEST_P(ExportReadBack, ass_karaoke_through_ffprobe_and_a_round_trip) {
    const TimedLyrics t = timed(slot());
    const std::vector<TimedLine> lines = shown_lines(t);
    const fs::path ass = exported(dir, slot(), Format::ass);
    const std::vector<Packet> packets = probed(ass);
    ASSERT_EQ(packets.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(packets[i].pts, centis(lines[i].start)) << lines[i].text;
        EXPECT_EQ(packets[i].pts + packets[i].duration, centis(lines[i].end)) << lines[i].text;
    }
    const std::vector<Dialogue> again = dialogues(converted(ass, ".ass"));
    ASSERT_EQ(again.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto words = karaoke_words(again[i]);
        if (lines[i].words.empty()) {
            ASSERT_EQ(words.size(), 1U);
            EXPECT_EQ(words[0].first, centis(lines[i].start));
            EXPECT_EQ(words[0].second, lines[i].text);
            continue;
        }
        ASSERT_EQ(words.size(), lines[i].words.size()) << again[i].text;
        for (std::size_t w = 0; w < words.size(); ++w) {
            EXPECT_EQ(words[w].first, centis(lines[i].words[w].start)) << again[i].text;
            EXPECT_EQ(words[w].second, lines[i].words[w].text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySong, ExportReadBack,
                         ::testing::Range(catalogue::k_first_slot,
                                          catalogue::k_last_listed_slot + 1),
                         [](const auto& param) { return "slot" + std::to_string(param.param); });

// --- the command line --------------------------------------------------------------------

TEST(LyricpackExport, refuses_what_it_cannot_do_and_says_what_it_takes) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder.srt");
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"export 3 --format txt", 2, "--format: expected lrc, elrc, srt, vtt or ass, got 'txt'"},
        {"export 26 --format lrc", 2, "SLOT: expected a whole number from 1 to 25, got '26'"},
        {"export 0 --format lrc", 2, "got '0'"},
        {"export --format lrc", 2, "expected export and SLOT"},
        {"export 3 --out " + quoted(dir.path() / "x.txt"), 2,
         "or an --out file ending in .lrc, .srt, .vtt or .ass"},
        {"export 3 --format srt --out " + quoted(dir.path() / "folder.srt"), 1,
         "is a folder, not a regular file: it is left as it is"},
        {"export 3 --format srt --out " + quoted(dir.path() / "none" / "x.srt"), 1, "cannot write"},
        {"export 3 --format srt --content " + quoted(dir.path() / "nothing"), 3, "is not valid"},
    };
    for (const Case& c : cases) {
        const Ran r = run(k_lyricpack + " " + c.args + " 2>&1");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.srt"));
    // Only the folder that was there: no temporary left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(LyricpackExport, the_format_follows_the_extension_and_standard_output_is_the_default) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    TempDir dir;
    const Ran by_name = run(k_lyricpack + " export 22 --out " + quoted(dir.path() / "s.VTT"));
    EXPECT_EQ(by_name.status, 0) << by_name.out;
    EXPECT_TRUE(read_file(dir.path() / "s.VTT").starts_with("WEBVTT\n"));
    const Ran out = run(k_lyricpack + " export 22 --format srt");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, timings::write(timed(22), Format::srt));
    // A file that is there is replaced whole.
    const fs::path lrc = dir.path() / "s.lrc";
    std::ofstream(lrc) << "old text that is longer than nothing";
    EXPECT_EQ(run(k_lyricpack + " export 3 --out " + quoted(lrc)).status, 0);
    EXPECT_EQ(read_file(lrc), timings::write(timed(3), Format::lrc));
}

}  // namespace
}  // namespace lirik::testing
