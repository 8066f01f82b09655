// lyricpack: loads a content pack and checks it against the catalogue's promises.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/command_line.h"
#include "content/check.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "content/png_image.h"
#include "content/text_source.h"
#include "export.h"
#include "platform/mixer/track_probe.h"

namespace {

// The results of check and same-pixels. A usage error has its own status, which comes from the
// command line parser.
enum class Exit { clean = 0, failures = 1 };

// An enum class does not turn into an int by itself, and main has to return one.
int code(Exit e) {
    return static_cast<int>(e);
}

std::string summary(const lirik::content::Pack& pack) {
    int slots = 0, rows = 0, line_cues = 0, whole_seconds = 0, word_cues = 0, page_steps = 0,
        captions = 0;
    // Index 0 is passed over, so counting starts with slot 1. With no slots at all the loop does
    // not run.
    for (std::size_t n = 1; n < pack.slots.size(); ++n) {
        const auto& s = pack.slots[n];
        // A list that is present but empty still makes its slot count, though it adds nothing to
        // its own total. A slot with a row and 40 line cues adds 1 slot, 1 row and 40 line cues.
        const bool any = !s.row.empty() || s.lyrics || s.line_cues || s.whole_seconds ||
                         s.word_cues || s.page_steps || s.captions;
        slots += any ? 1 : 0;
        rows += s.row.empty() ? 0 : 1;
        line_cues += s.line_cues ? static_cast<int>(s.line_cues->size()) : 0;
        whole_seconds += s.whole_seconds ? static_cast<int>(s.whole_seconds->size()) : 0;
        word_cues += s.word_cues ? static_cast<int>(s.word_cues->size()) : 0;
        page_steps += s.page_steps ? static_cast<int>(s.page_steps->size()) : 0;
        captions += s.captions ? static_cast<int>(s.captions->size()) : 0;
    }
    // The ending tells whether the audio was really opened, so a run with --no-tracks cannot be
    // mistaken for a full check.
    return "ok: " + std::to_string(slots) + " slots, " + std::to_string(rows) + " rows, " +
           std::to_string(line_cues) + " line cues, " + std::to_string(whole_seconds) +
           " whole-second entries, " + std::to_string(word_cues) + " word cues, " +
           std::to_string(page_steps) + " page steps, " + std::to_string(captions) + " captions, " +
           std::to_string(pack.fonts.size()) + " fonts, " + std::to_string(pack.images.size()) +
           " images, " + std::to_string(pack.tracks.size()) +
           (pack.tracks_read ? " tracks" : " tracks (not opened)");
}

int check(const std::string& dir, bool require_tracks) {
    const lirik::mixer::VorbisTrackProbe probe;
    // Both ways give the same kind of result, so the rest need not know which was taken. Without
    // tracks the probe is not used, and the tables are loaded and checked alone.
    const auto result = require_tracks
                            ? lirik::content::load_checked(dir, probe)
                            : lirik::content::checked(lirik::content::load_pack_tables(dir));
    const std::vector<lirik::content::LoadError>& errors = result.errors;
    // The problems go to standard output, one a line, and the count to standard error, so the list
    // can be piped without it.
    for (const auto& e : errors)
        std::printf("%s\n", e.to_string().c_str());
    if (!errors.empty()) {
        std::fprintf(stderr, "lyricpack: %zu problem%s in %s\n", errors.size(),
                     errors.size() == 1 ? "" : "s", lirik::content::text::shown_path(dir).c_str());
        return code(Exit::failures);
    }
    // The pack is dereferenced only here, after the error list has proved empty.
    std::printf("%s\n", summary(*result.pack).c_str());
    return code(Exit::clean);
}

// Whether two PNG files decode to the same pixels, as the app decodes them: a recompressed copy
// of an image may stand in for it only then.
int same_pixels(const std::string& a, const std::string& b, int frames) {
    // Both files are decoded before anything is compared, and the first that fails ends the run
    // with its own message.
    lirik::content::png::Decoded decoded[2];
    const std::string* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Binary mode keeps every byte as it is on disk, where text mode may translate line ends
        // on some systems.
        std::ifstream in(*names[i], std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Reading through a stream buffer iterator does not set the stream's end or fail flags, so
        // the stream still tests true after the whole file is read. It tests false when the file
        // could not be opened, and decoding is then skipped.
        decoded[i] =
            in ? lirik::content::png::decode(bytes, frames) : lirik::content::png::Decoded{};
        if (!in) decoded[i].problem = "cannot read the file";
        if (!decoded[i].problem.empty()) {
            std::printf("%s: %s\n", names[i]->c_str(), decoded[i].problem.c_str());
            return code(Exit::failures);
        }
    }
    const lirik::content::png::Image& x = decoded[0].image;
    const lirik::content::png::Image& y = decoded[1].image;
    // The sizes are compared as well as the pixels, because images of 2 x 8 and 4 x 4 hold the
    // same number of pixels and could have equal data.
    if (x.width != y.width || x.height != y.height || x.pixels != y.pixels) {
        std::printf("%s: pixels unlike those of %s\n", b.c_str(), a.c_str());
        return code(Exit::failures);
    }
    return code(Exit::clean);
}

}  // namespace

int main(int argc, char** argv) {
    // export has a parser and options of its own, so it is sent off with the line untouched before
    // the parser below could refuse them.
    if (argc > 1 && std::string_view(argv[1]) == "export") return lyricpack::run_export(argc, argv);
    std::string dir = LIRIK_CONTENT_DIR;
    bool require_tracks = true;
    // The help text is put together while dir still holds the default, so it names the build's
    // folder and not one given on the line.
    lirik::cli::CommandLine cli("lyricpack",
                                {"check [DIR] [--no-tracks]",
                                 "same-pixels A.png B.png [--frames N]", lyricpack::k_export_form},
                                "Loads the content pack in DIR (default: " + dir +
                                    ") and checks it.\nExit status 0 when it holds, 1 on a "
                                    "problem, 2 on a usage error.\n'same-pixels' exits 0 when "
                                    "two PNG files decode to the same pixels.\n"
                                    "'lyricpack export --help' "
                                    "tells how to write a song's lyric timings.");
    // The flag stores false when it is given; without it the tracks are opened.
    cli.flag("--no-tracks", "skip opening the audio tracks (before they are generated)",
             require_tracks, false);
    int frames = 1;
    cli.whole("--frames", "N", "the frames an image of same-pixels holds side by side (default 1)",
              frames, 1, 64);
    std::vector<std::string> words;
    // The three names serve both commands: the second word is the folder for check and A.png for
    // same-pixels. At least one word is required, which is why words[0] can be read below without
    // a test.
    cli.operands(words, {"check", "DIR", "B.png"}, 1);
    // The number of words depends on the command, so it is checked here: three for same-pixels,
    // one or two for check. An unknown command is refused before its words are counted.
    const auto status = cli.parse(argc, argv, [&] {
        if (words[0] == "same-pixels") {
            if (words.size() != 3) throw lirik::cli::UsageError{"same-pixels takes two files"};
        } else if (words[0] != "check") {
            throw lirik::cli::UsageError{"unknown command " + lirik::cli::shown(words[0])};
        } else if (words.size() == 3) {
            throw lirik::cli::UsageError{"check takes one folder"};
        }
        // Without a folder on the line, dir keeps the default.
        if (words[0] == "check" && words.size() == 2) dir = words[1];
    });
    // A status means the parser has already dealt with the run, and its value is the exit status.
    if (status) return *status;
    // The check above guarantees three words here, so both file names exist.
    if (words[0] == "same-pixels") return same_pixels(words[1], words[2], frames);
    return check(dir, require_tracks);
}
