// cueauthor: writes the pack's rows, lyric blocks and cue tables from the sources in songs/.
//
//   cueauthor [--songs DIR] [--content DIR] [--check] [--verbose]
//
// Without --check it rewrites content/fonts.tsv, content/tracks.tsv and every file under
// content/slots/ that it owns; with --check it writes nothing and fails when a file on disk
// differs from what the sources give. Either way it verifies the tables and exits 1 on a fault.
#include "catalogue/catalogue.h"
#include "command_line/command_line.h"
#include "cueauthor/generate.h"
#include "cueauthor/song_source.h"
#include "cueauthor/text_metrics.h"
#include "cueauthor/verify.h"
#include "files/output_file.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace cueauthor;

const fs::path k_system_fonts = "/usr/share/fonts/truetype/dejavu";

// A font file in the pack wins over the system's. The fallback path is returned without checking
// that it exists.
fs::path font_path(const fs::path& content, const std::string& file) {
    const auto own = content / "fonts" / file;
    return fs::exists(own) ? own : k_system_fonts / file;
}

// Slot 7 gives "07" and slot 25 stays "25", matching the names of song files and slot folders.
std::string two_digits(int slot) {
    std::string out = std::to_string(slot);
    if (out.size() < 2) out.insert(out.begin(), '0');
    return out;
}

using Files = std::map<fs::path, std::string>;

// Adds the slot's files to the map as finished bytes and touches no disk, so run can either write
// or compare the same content.
void add_tables(Files& files, const fs::path& dir, const SlotTables& s, const std::string& source) {
    const std::string header = "# written by tools/cueauthor from songs/" + source + "\n";
    // generate fills lyrics for slots up to 25, which makes the dereference below valid. Neither
    // file gets the header line, since the lyric bytes must stay exact.
    if (s.slot <= 25) {
        files[dir / "row.txt"] = s.row + "\n";
        files[dir / "lyrics.txt"] = *s.lyrics;
    }
    if (s.line_cues) {
        std::string text = header;
        for (const auto c : *s.line_cues)
            text += format_centis(c) + "\n";
        files[dir / "line_cues.tsv"] = text;
    }
    if (s.whole_seconds) {
        std::string text = header;
        // An entry with second 12, flag 2 and step 250 becomes "12", "a2" and "250", separated by
        // tabs.
        for (const auto& e : *s.whole_seconds)
            text += std::to_string(e.second) + "\ta" + std::to_string(e.flag) + "\t" +
                    std::to_string(e.step) + "\n";
        files[dir / "whole_seconds.tsv"] = text;
    }
    if (s.word_cues) {
        std::string text = header;
        for (const auto& c : *s.word_cues)
            text += format_centis(c.time) + "\t" + std::to_string(c.x) + "\t" +
                    std::to_string(c.y) + "\n";
        files[dir / "word_cues.tsv"] = text;
    }
    if (s.page_steps) {
        // An empty list still gives a file, with no bytes at all, while a slot without page steps
        // gives none.
        std::string text = s.page_steps->empty() ? "" : header;
        for (const auto sec : *s.page_steps)
            text += std::to_string(sec) + "\n";
        files[dir / "page_steps.txt"] = text;
    }
    if (!s.captions.empty()) {
        std::string text = header;
        for (const auto& c : s.captions) {
            // A caption's time windows share the first column as "from-to" pairs separated by
            // spaces; the text follows after a tab.
            std::string windows;
            for (const auto& [lo, hi] : c.windows) {
                if (!windows.empty()) windows += ' ';
                windows += format_centis(lo);
                windows += '-';
                windows += format_centis(hi);
            }
            text += windows + "\t" + c.text + "\n";
        }
        files[dir / "captions.tsv"] = text;
    }
}

// Binary mode keeps CR LF as it is on disk, without which the comparison with the lyric bytes
// could fail on some platforms.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds all files in memory first, then verifies, then writes or compares. Returns the exit
// status; errors that stop the whole run are thrown to main.
int run(int argc, char** argv) {
    std::string songs_dir = CUEAUTHOR_SONGS_DIR;
    std::string content_dir = CUEAUTHOR_CONTENT_DIR;
    bool check = false;
    bool verbose = false;
    lirik::cli::CommandLine cli("cueauthor", {},
                                "Writes the pack's rows, lyric blocks and cue tables from the "
                                "song sources, and verifies\nthe tables. Exit status 1 on a "
                                "fault, 2 on a usage error.");
    cli.text("--songs", "DIR", "the song sources (default: the tool's songs/)", songs_dir);
    cli.text("--content", "DIR", "the content pack to write (default: the tree's)", content_dir);
    cli.flag("--check", "write nothing; fail when a file differs from what the sources give",
             check);
    cli.flag("--verbose", "print the notes of every slot's tables", verbose);
    // A value here means that parse has already printed the help text or the usage error, and the
    // program just passes the status on.
    if (const auto status = cli.parse(argc, argv)) return *status;
    const fs::path songs_folder = songs_dir;
    const fs::path content = content_dir;

    const auto pack = read_pack(songs_folder / "pack.txt");
    // These point into pack.fonts, so pack must outlive them and stay unchanged. If a name occurs
    // twice, the last entry wins.
    const PackSource::Font* f0 = nullptr;
    const PackSource::Font* f1 = nullptr;
    for (const auto& f : pack.fonts) {
        if (f.name == "font0") f0 = &f;
        if (f.name == "font1") f1 = &f;
    }
    if (f0 == nullptr || f1 == nullptr) throw SourceError{"pack.txt: needs font0 and font1"};
    const TextMetrics font0(font_path(content, f0->file), f0->size);
    const TextMetrics font1(font_path(content, f1->file), f1->size);

    std::vector<SongSource> songs;
    std::vector<SlotTables> tables;
    Files files;
    std::vector<std::string> broken;
    for (int slot = 1; slot <= 30; ++slot) {
        const auto name = two_digits(slot) + ".song";
        // Reading stands outside the try, so an error thrown there ends the run, while a slot that
        // generate refuses is noted and the loop goes on to report others.
        songs.push_back(read_song(songs_folder / name));
        try {
            tables.push_back(generate(songs.back(), font0));
        } catch (const std::runtime_error& e) {
            broken.emplace_back(e.what());
            // Drops the refused song again, so that songs and tables keep matching index for
            // index.
            songs.pop_back();
            continue;
        }
        add_tables(files, content / "slots" / two_digits(slot), tables.back(), name);
        if (verbose)
            for (const auto& note : tables.back().notes)
                std::cout << "slot " << slot << ": " << note << "\n";
    }
    std::string fonts = "# name\tfile\tpoint size\thinting\n";
    for (const auto& f : pack.fonts)
        fonts += f.name + "\t" + f.file + "\t" + std::to_string(f.size) + "\t" + f.hinting + "\n";
    files[content / "fonts.tsv"] = fonts;
    std::string tracks = "# name\tfile\n";
    // Catalogue entries may share a track; it is listed once, at its first place in the catalogue.
    std::set<std::string_view> seen;
    for (const auto& info : lirik::catalogue::k_catalogue)
        if (seen.insert(info.track).second)
            tracks += std::string(info.track) + "\t" + std::string(info.track) + ".ogg\n";
    files[content / "tracks.tsv"] = tracks;

    // With any slot refused, the run ends before verification and before the first write, so the
    // content on disk stays as it was.
    if (!broken.empty()) {
        for (const auto& b : broken)
            std::cerr << b << "\n";
        return 1;
    }
    auto failures = verify(pack, songs, tables, Fonts{font0, font1});
    // The readout's label, centred on x 50, keeps clear of the screen edge and of the minutes.
    const int label = font1.width("Waktu = ");
    const int minutes = font1.width("00");
    // The label reaches half its width either side of 50, and the minutes reach left from 120. A
    // label of 80 with minutes of 24 spans 10 to 90 and stays below 108; a label of 100 would
    // touch the edge at 0 and is reported.
    if (label / 2.0 >= 50 || 50 + label / 2.0 >= 120 - minutes / 2.0)
        failures.push_back("font1: 'Waktu = ' is " + std::to_string(label) + " units wide");

    int stale = 0;
    // Goes through the generated files alone, so a leftover file in the content folder is not
    // noticed.
    for (const auto& [path, bytes] : files) {
        if (check) {
            if (!fs::exists(path) || read_all(path) != bytes) {
                std::cerr << path.string() << ": differs from what the sources give\n";
                ++stale;
            }
            continue;
        }
        fs::create_directories(path.parent_path());
        std::string error;
        // A failed write ends the run at once; files earlier in path order have been written by
        // then.
        if (!lirik::files::write_file(path, bytes, error)) throw SourceError{error};
    }
    for (const auto& f : failures)
        std::cerr << f << "\n";
    // Verification faults do not hold back the writing above: the files are on disk for
    // inspection, but the status is still 1.
    if (!failures.empty() || stale > 0) return 1;
    std::cout << (check ? "checked " : "wrote ") << files.size() << " files, all tables hold\n";
    return 0;
}

}  // namespace

// Both handlers fall through to status 1. Usage errors do not come this way, as parse turns them
// into status 2.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const SourceError& e) {
        std::cerr << e.message << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    return 1;
}
