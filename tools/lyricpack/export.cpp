/*
 * Loads a content pack, times one song's lyrics with the pack's own fonts and writes them as text
 * in the chosen format. The steps run in a fixed order, since timing needs both the pack and its
 * opened fonts, and the writer needs the timed lyrics. The complete text is built before any
 * output is touched, so a bad pack or a failed timing leaves an existing file as it was. Messages
 * go to standard error, which keeps standard output for the lyrics alone.
 */
#include "export.h"

#include <SDL_ttf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "command_line/command_line.h"
#include "content/load_checked.h"
#include "content/pack.h"
#include "files/output_file.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/track_probe.h"
#include "timings/formats.h"
#include "timings/timed_lyrics.h"

namespace lyricpack {

namespace {

using namespace lirik;

// k_bad_pack also covers fonts that do not open and a song that cannot be timed, not just a pack
// that fails its checks.
constexpr int k_write_failed = 1, k_bad_pack = 3;
using timings::Format;

// The format is empty until the option or the file's extension supplies it. Once parse returns no
// status it is set, and run_export dereferences it on that promise.
struct Options {
    int slot = 0;
    std::optional<timings::Format> format;
    std::string out = "-";
    std::string content = LIRIK_CONTENT_DIR;
};

// The whole command line ("lyricpack export ..."); the exit status when that is all the
// program does (--help, a usage error).
std::optional<int> parse(int argc, char** argv, Options& o) {
    cli::CommandLine line(
        "lyricpack", {k_export_form},
        "Writes a song's lyric lines (and its word groups, where the cursor times them) at the\n"
        "times the player shows them, to FILE or to standard output (-). Without --format the\n"
        "format follows FILE's extension (.lrc, .srt, .vtt, .ass).\nExit status 0, 1 when FILE "
        "cannot be written, 2 on a usage error, 3 for an invalid pack.");
    line.choice("--format", "LRC, Enhanced LRC (word times), SubRip, WebVTT, ASS (karaoke)",
                o.format,
                {{"lrc", Format::lrc},
                 {"elrc", Format::elrc},
                 {"srt", Format::srt},
                 {"vtt", Format::vtt},
                 {"ass", Format::ass}});
    line.text("--out", "FILE", "where to write (default: standard output)", o.out);
    line.text("--content", "DIR", "the content pack (default: the build's)", o.content);
    std::vector<std::string> words;
    line.operands(words, {"export", "SLOT"});
    // The last checks are handed over as a function because they need the operands and options
    // already read. words[0] is "export" itself, so the slot is words[1].
    return line.parse(argc, argv, [&] {
        o.slot = cli::whole<int>("SLOT", words[1], catalogue::k_first_slot,
                                 catalogue::k_last_listed_slot);
        // A format given outright wins over the extension. Standard output has no extension, so
        // there the format stays empty and the usage error below follows.
        if (!o.format && o.out != "-") o.format = timings::format_for_file(o.out);
        if (!o.format)
            throw cli::UsageError{"--format: expected one of " + timings::format_names() +
                                  " (or an --out file ending in .lrc, .srt, .vtt or .ass)"};
    });
}

// Writes the whole text or returns false, leaving errno for the caller's message.
bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        // write may take less than it is given. If it takes 4096 of 10,000 bytes, the next round
        // starts at 4096 with 5904 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal that arrives before anything is written is no failure, so the same piece is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, because retrying without progress could loop for ever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int run_export(int argc, char** argv) {
    Options o;
    if (const std::optional<int> status = parse(argc, argv, o)) return *status;

    const mixer::VorbisTrackProbe probe;
    const content::LoadResult loaded = content::load_checked(o.content, probe);
    if (!loaded.pack) {
        std::fputs(content::refusal("lyricpack", o.content, loaded.errors).c_str(), stderr);
        return k_bad_pack;
    }
    std::string error;
    const auto fonts = fonts::TtfFonts::open(loaded.pack->fonts, error);
    if (!fonts) {
        std::fprintf(stderr, "lyricpack: %s\n", error.c_str());
        return k_bad_pack;
    }
    const timings::TimingResult timed = timings::time_lyrics(*loaded.pack, o.slot, *fonts);
    if (!timed.lyrics) {
        std::fprintf(stderr, "lyricpack: %s\n", timed.error.c_str());
        return k_bad_pack;
    }
    // The note is a remark and not an error: the export goes on and the exit status does not
    // change.
    if (const auto note = timings::fallback_note(*timed.lyrics, *o.format))
        std::fprintf(stderr, "lyricpack: %s\n", note->c_str());

    timings::AssStyle style;
    // SDL_ttf returns null when a font carries no family name, and the style then keeps its
    // default. The size is handled the same way when the pack has no "font0".
    if (const char* family = TTF_FontFaceFamilyName(fonts->face("font0"))) style.font = family;
    if (const content::FontDef* font0 = loaded.pack->font("font0")) style.size = font0->point_size;
    const std::string text = timings::write(*timed.lyrics, *o.format, style);

    // "-" stands for standard output, so it must be caught before the name reaches write_file.
    if (o.out == "-") {
        if (!write_all(STDOUT_FILENO, text)) {
            std::fprintf(stderr, "lyricpack: standard output: %s\n", std::strerror(errno));
            return k_write_failed;
        }
        return 0;
    }
    if (!files::write_file(o.out, text, error)) {
        std::fprintf(stderr, "lyricpack: %s\n", error.c_str());
        return k_write_failed;
    }
    return 0;
}

}  // namespace lyricpack
