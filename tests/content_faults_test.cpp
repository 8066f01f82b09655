// Hand-made bad packs: links that leave the pack, special files, images too large to decode,
// files that only look like fonts, images and tracks, blocks past what the layout shows, and
// names that would split a message. Each is refused with the file and a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/binary_files.h"
#include "content/check.h"
#include "content/pack.h"
#include "platform/sdl/window_app.h"
#include "support/ogg_fixture.h"
#include "support/pack_files.h"
#include "support/png_fixture.h"

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

// Gives one line per error, so a failed expectation can print the whole list and a search can look
// through all messages at once.
std::string joined(const std::vector<LoadError>& errors) {
    std::string out;
    for (const LoadError& e : errors)
        out += e.to_string() + "\n";
    return out;
}

using testing::be32;
using testing::png_chunk;
using testing::png_file;
using testing::png_header;
using testing::png_rows;

// A PNG file whose header claims `width` x `height` RGBA pixels; its image data is real only
// when `whole`, so an image refused before decoding is refused whatever its data.
std::string png_claiming(std::uint32_t width, std::uint32_t height, bool whole = false) {
    // The rows are built only when `whole`. A refused header can therefore claim 65535 x 65535
    // pixels, some 17 GB as RGBA, without the test having to make them.
    const std::string data =
        whole ? png_rows(height, 4 * std::size_t{width}) : std::string(16 * 1024, 'x');
    return png_file(png_header(width, height, 8, 6), png_chunk("IDAT", data));
}

// A fresh copy of the tiny pack for each case, with a second folder beside it for files that must
// lie outside the pack.
struct Fixture {
    TempDir dir;
    TempDir outside;
    Fixture() { copy_pack(k_tiny_pack, dir.path(), true); }
    fs::path pack() const { return dir.path(); }
};

LoadResult load(const Fixture& f) {
    return load_pack(f.pack(), testing::vorbis_probe());
}

// Asks for both halves of a refusal: no pack comes back, and one of the messages contains the
// expected text.
void expect_refused(const LoadResult& result, const std::string& expected) {
    EXPECT_FALSE(result.pack);
    EXPECT_NE(joined(result.errors).find(expected), std::string::npos)
        << "expected: " << expected << "\ngot:\n"
        << joined(result.errors);
}

// Moves a file of the pack out of it and leaves a link to it in its place.
void link_out(Fixture& f, const std::string& file) {
    const fs::path away = f.outside.path() / fs::path(file).filename();
    // The rename has to come first, as a link cannot be created under a name still in use. It
    // moves folders as well as files, so whole slots can be linked out.
    fs::rename(f.pack() / file, away);
    fs::create_symlink(away, f.pack() / file);
}

TEST(PackFaults, nothing_the_loader_opens_resolves_outside_the_pack) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> make;
        std::string expected;  // after "<pack>/"
    };
    const Case cases[] = {
        {"lyrics linked to a system file",
         [](Fixture& f) {
             // The link can only be made once the name is free.
             fs::remove(f.pack() / "slots/01/lyrics.txt");
             fs::create_symlink("/etc/passwd", f.pack() / "slots/01/lyrics.txt");
         },
         "slots/01/lyrics.txt: resolves outside the pack folder, to '/etc/passwd'"},
        {"a slot folder linked outside", [](Fixture& f) { link_out(f, "slots/01"); },
         "slots/01: resolves outside the pack folder"},
        {"a track linked outside", [](Fixture& f) { link_out(f, "tracks/beep.ogg"); },
         "tracks.tsv:1: track file '"},
        {"an image linked outside", [](Fixture& f) { link_out(f, "images/dots.png"); },
         "images.tsv:2: image file '"},
        {"a pack font linked outside",
         [](Fixture& f) {
             fs::create_directories(f.outside.path());
             // The font is a real one, copied outside, so its place is the only reason to refuse
             // it.
             fs::copy_file(testing::k_dejavu, f.outside.path() / "DejaVuSans.ttf");
             fs::create_directories(f.pack() / "fonts");
             fs::create_symlink(f.outside.path() / "DejaVuSans.ttf",
                                f.pack() / "fonts/DejaVuSans.ttf");
         },
         "fonts.tsv:1: font file '"},
        {"the slots folder linked outside", [](Fixture& f) { link_out(f, "slots"); },
         "slots: resolves outside the pack folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.make(f);
        const LoadResult result = load(f);
        expect_refused(result, (f.pack() / c.expected).generic_string());
        // For tracks, images and fonts the expected text ends at the opening quote before the
        // file's path, so the reason is checked separately here.
        EXPECT_NE(joined(result.errors).find("resolves outside the pack folder"), std::string::npos)
            << joined(result.errors);
    }
}

TEST(PackFaults, links_that_stay_inside_the_pack_and_the_system_fonts_are_read) {
    Fixture f;
    fs::rename(f.pack() / "images/dots.png", f.pack() / "images/drawn.png");
    // A relative link is resolved from the folder that holds it, so "drawn.png" means the file
    // beside it in images.
    fs::create_symlink("drawn.png", f.pack() / "images/dots.png");
    fs::rename(f.pack() / "slots/01", f.pack() / "slots/01-kept");
    fs::create_directories(f.pack() / "kept");
    fs::rename(f.pack() / "slots/01-kept", f.pack() / "kept/01");
    // Seen from slots, "../kept/01" leads to kept/01 of the same pack: a path with ".." is fine as
    // long as it ends inside.
    fs::create_directory_symlink("../kept/01", f.pack() / "slots/01");
    const LoadResult result = load(f);
    ASSERT_TRUE(result.pack) << joined(result.errors);
    EXPECT_TRUE(result.pack->slot(1).lyrics);
    // The system font folder is the exception to the rule that files must lie within the pack.
    EXPECT_EQ(result.pack->font("font0")->file,
              fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}

TEST(PackFaults, a_named_pipe_or_a_folder_in_place_of_a_file_is_refused_without_opening_it) {
    const struct {
        const char* file;
        std::string expected;
    } cases[] = {
        {"images/dots.png", "images.tsv:2: image file '"},
        {"tracks/beep.ogg", "tracks.tsv:1: track file '"},
        {"slots/01/lyrics.txt", "slots/01/lyrics.txt: expected a regular file, got a named pipe"},
        {"fonts.tsv", "fonts.tsv: expected a regular file, got a named pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f;
        fs::remove(f.pack() / c.file);
        // Opening a pipe for reading waits until someone writes to it, and nobody does here. A
        // loader that opened the file before looking at its type would hang the test instead of
        // failing it.
        ASSERT_EQ(::mkfifo((f.pack() / c.file).c_str(), 0644), 0);
        const LoadResult result = load(f);
        expect_refused(result, (f.pack() / c.expected).generic_string());
        // The image and track cases expect only the start of the message above, so the reason is
        // looked for here.
        EXPECT_NE(joined(result.errors).find("got a named pipe"), std::string::npos);
    }
    Fixture f;
    fs::remove(f.pack() / "images/dots.png");
    fs::create_directory(f.pack() / "images/dots.png");
    expect_refused(load(f), "expected a regular file, got a folder");
}

TEST(PackFaults, an_image_larger_than_the_catalogue_needs_is_refused_before_any_decoding) {
    // The limit is 850 x 500 for each frame, and the cases stand on both sides of it: 7 frames may
    // be 7 * 850 = 5950 wide, but not 5951. 0x7FFFFFFF is the largest width the PNG format allows.
    const struct {
        int frames;
        std::uint32_t width, height;
        bool accepted;
    } cases[] = {
        {1, 65535, 65535, false},  {1, 851, 10, false}, {1, 10, 501, false},  {7, 5951, 124, false},
        {1, 0x7FFFFFFF, 1, false}, {1, 850, 500, true}, {7, 5950, 124, true}, {8, 6800, 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        Fixture f;
        write_bytes(f.pack() / "images.tsv",
                    "sprite5\tdots.png\t" + std::to_string(c.frames) + "\t0\t0\n");
        // Refused images hold filler in place of compressed data. A loader that decoded first
        // would complain about that data, and the message about the size would not appear.
        write_bytes(f.pack() / "images/dots.png", png_claiming(c.width, c.height, c.accepted));
        const LoadResult result = load(f);
        if (c.accepted) {
            ASSERT_TRUE(result.pack) << joined(result.errors);
            // The image is one row of frames side by side: 5950 pixels in 7 frames make each 850
            // wide.
            EXPECT_EQ(result.pack->image("sprite5")->frame_width * c.frames,
                      static_cast<int>(c.width));
        } else {
            expect_refused(result, "PNG image of " + std::to_string(c.width) + " x " +
                                       std::to_string(c.height) +
                                       " pixels: no image of the catalogue is larger than 850 x "
                                       "500 a frame");
        }
    }
    Fixture f;
    // One frame more than the 8 a row of the table may ask for, refused at the column before the
    // picture matters.
    write_bytes(f.pack() / "images.tsv", "sprite5\tdots.png\t9\t0\t0\n");
    expect_refused(load(f), "images.tsv:1: column 3 (frames): expected at most 8, got '9'");
}

// Each of these passed the loader once, and only the app found out, or never did.
struct Broken {
    // One damaged file: `make` spoils a copy of the tiny pack, and `expected` is the part of the
    // message that the loader and the programs must all show.
    const char* what;
    std::function<void(const fs::path& pack)> make;
    std::string expected;
};

// Two seconds of a test signal, one link of the given serial number.
std::vector<std::uint8_t> tone(int rate, int serial) {
    return testing::encode_ogg({testing::test_signal(rate, 2.0, 0.5, 7)}, rate, serial);
}

void write_ogg(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    write_bytes(file, std::string(bytes.begin(), bytes.end()));
}

// The 12 x 5 RGBA dots of the tiny pack, rebuilt with other chunks after its header: checksums
// all valid, so that only a decoder sees what is wrong.
std::string dots_with(std::string_view after_header) {
    return png_file(png_header(12, 5, 8, 6), after_header);
}

// XOR with a value other than zero changes the byte whatever it was, and at() throws if the file
// is shorter than the place asked for.
std::string flipped(std::string bytes, std::size_t at) {
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x55);
    return bytes;
}

const std::vector<Broken>& broken_files() {
    // Built once and shared by two tests. The entries keep no state and get the pack folder as an
    // argument, so each can be used again on another copy.
    static const std::vector<Broken> cases = {
        {"a font that is not a font",
         [](const fs::path& pack) { write_bytes(pack / "fonts/DejaVuSans.ttf", "no glyphs here"); },
         "DejaVuSans.ttf': not a font"},
        {"a font whose tables lie past its end",
         [](const fs::path& pack) {
             // The first 4096 bytes keep the header and the table directory, while tables listed
             // there lie beyond the cut.
             write_bytes(pack / "fonts/DejaVuSans.ttf",
                         read_bytes(testing::k_dejavu).substr(0, 4096));
         },
         "DejaVuSans.ttf': corrupt font: table"},
        {"a PNG with a corrupt body",
         [](const fs::path& pack) {
             // The PNG signature takes 8 bytes and the header chunk 25, so byte 50 falls in the
             // second chunk, whose checksum no longer fits.
             write_bytes(pack / "images/dots.png",
                         flipped(read_bytes(pack / "images/dots.png"), 50));
         },
         "dots.png': corrupt PNG image: chunk 2 fails its checksum"},
        {"a PNG cut short",
         [](const fs::path& pack) {
             write_bytes(pack / "images/dots.png",
                         read_bytes(pack / "images/dots.png").substr(0, 60));
         },
         "dots.png': PNG image cut short"},
        {"a PNG whose compressed data is broken under valid checksums",
         [](const fs::path& pack) {
             // The chunk's checksum matches its text, so the fault shows only when the data is
             // decompressed.
             write_bytes(pack / "images/dots.png", dots_with(png_chunk("IDAT", "not compressed")));
         },
         "dots.png': corrupt PNG image: chunk 'IDAT': incorrect header check"},
        {"a PNG whose image data ends early",
         [](const fs::path& pack) {
             // A row of 12 RGBA pixels takes 48 bytes. Four rows are stored where the header
             // promises five.
             write_bytes(pack / "images/dots.png", dots_with(png_chunk("IDAT", png_rows(4, 48))));
         },
         "dots.png': corrupt PNG image: not enough image data"},
        {"a palette PNG without a palette",
         [](const fs::path& pack) {
             // Colour type 3 means that each byte is an index into a palette, so the rows are 12
             // bytes wide; the PLTE chunk that must come before the data is left out.
             write_bytes(pack / "images/dots.png",
                         png_file(png_header(12, 5, 8, 3), png_chunk("IDAT", png_rows(5, 12))));
         },
         "dots.png': corrupt PNG image: chunk 'IDAT': missing PLTE before IDAT"},
        {"a named pipe as the window's icon",
         [](const fs::path& pack) { ASSERT_EQ(::mkfifo((pack / "icon.png").c_str(), 0644), 0); },
         "icon.png: expected a regular file, got a named pipe"},
        {"a window's icon that does not decode",
         [](const fs::path& pack) {
             write_bytes(pack / "icon.png", dots_with(png_chunk("IDAT", "not compressed")));
         },
         "icon.png: corrupt PNG image: chunk 'IDAT': incorrect header check"},
        {"a track cut in half",
         [](const fs::path& pack) {
             // Four seconds are encoded and half the bytes kept, so the page that marks the end of
             // the stream is gone.
             const std::vector<std::uint8_t> ogg =
                 testing::encode_ogg(testing::test_signal(22050, 4.0, 0.5, 7), 22050);
             write_bytes(pack / "tracks/beep.ogg",
                         std::string(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2)));
         },
         "beep.ogg' is cut short: it ends before the stream's last page"},
        {"a chained track whose second link plays at another rate",
         [](const fs::path& pack) {
             // The links have serial numbers 1 and 2, as the streams of an Ogg chain must differ
             // in them. Each link is sound by itself; only the change from 22050 to 48000 Hz is
             // refused.
             write_ogg(pack / "tracks/beep.ogg",
                       testing::chain(tone(22050, 1),
                                      testing::encode_ogg(
                                          {testing::test_signal(48000, 1.0, 0.5, 8)}, 48000, 2)));
         },
         "beep.ogg' changes its sample rate at link 2, to 48000 Hz from 22050 Hz"},
        {"a chained track whose second link cannot be decoded",
         [](const fs::path& pack) {
             // Only the second link is altered, so a check that decoded just the start of the file
             // would let it pass.
             write_ogg(
                 pack / "tracks/beep.ogg",
                 testing::chain(tone(22050, 1),
                                testing::encode_ogg({testing::test_signal(22050, 1.0, 0.5, 8)},
                                                    22050, 2, testing::break_book_19)));
         },
         "beep.ogg' cannot be decoded from link 2 on"},
        {"a chained track whose second link has a damaged header",
         [](const fs::path& pack) {
             write_ogg(pack / "tracks/beep.ogg",
                       testing::chain(
                           tone(22050, 1),
                           testing::encode_ogg({testing::test_signal(22050, 1.0, 0.5, 8)}, 22050, 2,
                                               [](std::vector<unsigned char>& setup) {
                                                   setup.at(8) ^= 1;  // the first book's sync
                                               })));
         },
         "beep.ogg' cannot be read as OGG Vorbis audio: a later link is damaged"},
        {"a track whose last page claims 2^62 frames",
         [](const fs::path& pack) {
             // The position stored in the last page of a Vorbis stream tells its length in frames.
             // 2^62 is 4611686018427387904, which needs the 64-bit constant here, as a plain int
             // cannot be shifted that far.
             write_ogg(pack / "tracks/beep.ogg",
                       testing::with_last_granule(tone(22050, 1), std::int64_t{1} << 62));
         },
         "beep.ogg' claims 4611686018427387904 frames, more than a file of"},
        {"a chained track whose first link claims 2^62 frames",
         [](const fs::path& pack) {
             // The false length sits in the first link, followed by a good one, so looking at the
             // end of the file alone would not find it. The expected text leaves out the count.
             write_ogg(
                 pack / "tracks/beep.ogg",
                 testing::chain(testing::with_last_granule(tone(22050, 1), std::int64_t{1} << 62),
                                tone(22050, 2)));
         },
         "more than a file of"},
        {"a track followed by other data",
         [](const fs::path& pack) {
             std::vector<std::uint8_t> ogg = tone(22050, 1);
             // resize fills the added 4096 bytes with zeros, which belong to no page.
             ogg.resize(ogg.size() + 4096);
             write_ogg(pack / "tracks/beep.ogg", ogg);
         },
         "beep.ogg' has 4096 bytes after the stream's last page"},
        {"a track with a run of zeros between its pages",
         [](const fs::path& pack) {
             std::vector<std::uint8_t> ogg = tone(22050, 1);
             const std::size_t last = testing::last_page_at(ogg);
             // Puts 2^20 = 1048576 zeros right before the last page, so the stream still ends
             // properly and the gap lies inside it.
             ogg.insert(ogg.begin() + static_cast<long>(last), 1 << 20, 0);
             write_ogg(pack / "tracks/beep.ogg", ogg);
         },
         "beep.ogg' has 1048576 bytes between its pages, from byte "},
        {"a track whose pages lie at both ends of a hole past the size of any pack file",
         [](const fs::path& pack) {
             const std::vector<std::uint8_t> ogg = tone(22050, 1);
             const std::size_t last = testing::last_page_at(ogg);
             const fs::path file = pack / "tracks/beep.ogg";
             // The file is made in three steps whose order matters: the pages before the last, a
             // hole that extends the file to 64 MiB plus their size, and then the last page
             // appended behind it. It ends with a real last page and is still over the limit.
             write_ogg(file, {ogg.begin(), ogg.begin() + static_cast<long>(last)});
             fs::resize_file(file, (std::uintmax_t{64} << 20) + last);  // sparse: costs no disk
             std::ofstream(file, std::ios::binary | std::ios::app)
                 .write(reinterpret_cast<const char*>(ogg.data() + last),
                        static_cast<std::streamsize>(ogg.size() - last));
         },
         "beep.ogg' is larger than 64 MiB"},
    };
    return cases;
}

TEST(PackFaults, fonts_images_and_tracks_that_only_look_whole_are_refused_by_the_loader) {
    for (const Broken& b : broken_files()) {
        SCOPED_TRACE(b.what);
        Fixture f;
        // The damage is done before load reads the copy, and each case has its own copy, so a
        // message cannot come from an earlier fault.
        b.make(f.pack());
        expect_refused(load(f), b.expected);
    }
}

// A chain whose links share a rate is one track however their channels differ: its length is
// that of every link.
TEST(PackFaults, a_chained_track_of_one_rate_loads_with_the_length_of_all_its_links) {
    Fixture f;
    const std::vector<float> mono = testing::test_signal(22050, 2.0, 0.5, 3);
    // The first link has two channels and the second one, at the same rate. The length must be 2.0
    // + 1.5 = 3.5 seconds, not that of the first link alone.
    write_ogg(
        f.pack() / "tracks/beep.ogg",
        testing::chain(testing::encode_ogg({mono, mono}, 22050, 1),
                       testing::encode_ogg({testing::test_signal(22050, 1.5, 0.5, 4)}, 22050, 2)));
    const LoadResult result = load(f);
    ASSERT_TRUE(result.pack) << joined(result.errors);
    EXPECT_NEAR(result.pack->track("sound10")->seconds, 3.5, 1e-3);
}

// The status stays -1 when the command could not be started or did not exit by itself, so it
// cannot be mistaken for an exit code the tests expect.
struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

ToolRun run_tool(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the pipe is closed, so the output is complete and the tool does not block on a
    // full pipe while pclose waits for it.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The app looks for its pack beside itself first: a copy of it beside a broken pack.
TEST(PackFaults, the_checker_lyricsim_and_the_app_refuse_the_same_files_at_start) {
    const fs::path tools = LIRIK_TOOLS_DIR;
    // The app is looked up in the folder next to that of the tools in the build tree.
    const fs::path app = tools.parent_path() / "app" / "lirik";
    for (const Broken& b : broken_files()) {
        SCOPED_TRACE(b.what);
        TempDir dir;
        // The folder must be called "content" and lie beside the copied app, since that is where
        // the app finds it without being told.
        const fs::path pack = dir.path() / "content";
        fs::create_directories(pack);
        copy_pack(k_tiny_pack, pack, true);
        b.make(pack);
        // The three programs must show the same text, but their exit codes differ: 1 from the
        // checker, 3 from the simulator and the app.
        const ToolRun checker =
            run_tool((tools / "lyricpack/lyricpack").string() + " check " + pack.string());
        EXPECT_EQ(checker.status, 1);
        EXPECT_NE(checker.output.find(b.expected), std::string::npos) << checker.output;
        // Even with --no-check the simulator has to refuse the pack, because these faults are
        // found while loading.
        const ToolRun sim = run_tool((tools / "lyricsim/lyricsim").string() +
                                     " --no-check --frames 1 --content " + pack.string());
        EXPECT_EQ(sim.status, 3);
        EXPECT_NE(sim.output.find(b.expected), std::string::npos) << sim.output;
        // Where the app has not been built, its part is skipped and the two tools are still
        // tested.
        if (!fs::exists(app)) continue;
        fs::copy_file(app, dir.path() / "lirik");
        // SDL's dummy video driver lets the app start on a machine without a display.
        const ToolRun started =
            run_tool("SDL_VIDEODRIVER=dummy " + (dir.path() / "lirik").string());
        EXPECT_EQ(started.status, 3);
        EXPECT_NE(started.output.find(b.expected), std::string::npos) << started.output;
    }
}

// Inputs the fuzzers found, and the edges next to them.
TEST(BinaryFiles, a_font_header_that_points_anywhere_is_refused_without_a_crash) {
    // A font header of 12 bytes that announces one table. The length 8 is given because the
    // literal contains zero bytes, at which the string would otherwise end.
    const std::string header = be32(0x00010000) + std::string("\0\1\0\0\0\0\0\0", 8);
    // A collection header with one offset takes 16 bytes, so offset 0 points back to itself and 16
    // to whatever follows it. In the table case 12 + 16 = 28 bytes are present; 28 + 0xFFFFFFFF
    // would wrap to 27 in 32 bits and seem to fit, so the sum must not be taken that way.
    const struct {
        const char* what;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"a collection whose first font is itself", "ttcf" + be32(0x00010000) + be32(1) + be32(0),
         "a collection whose first font lies"},
        {"a collection inside a collection",
         "ttcf" + be32(0x00010000) + be32(1) + be32(16) + "ttcf" + std::string(12, '\0'),
         "a collection whose first font lies"},
        {"a collection past its end", "ttcf" + be32(0x00010000) + be32(1) + be32(0xFFFFFFF0),
         "a collection whose first font lies"},
        {"no fonts in a collection", "ttcf" + be32(0x00010000) + be32(0) + be32(16),
         "a collection without fonts"},
        {"a table past the end", header + "head" + be32(0) + be32(28) + be32(0xFFFFFFFF),
         "table 'head' lies past the end"},
        {"a table directory cut short", header + "he", "table directory is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = binary::check_font(c.bytes);
        EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    }
    // A real font must give an empty text, or a check that refused everything would pass the cases
    // above.
    EXPECT_EQ(binary::check_font(read_bytes(testing::k_dejavu)), "");
}

TEST(PackFaults, blocks_past_what_the_layout_shows_are_refused_with_their_line) {
    std::string many_lines;
    for (int i = 0; i < 129; ++i)
        many_lines += "baris\r\n";
    // Each text goes just past one limit: 257 bytes against 256 on a lyric line, 129 against 128
    // in a row. In captions '#' separates lines, so four of them make five lines.
    const struct {
        const char* file;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"slots/01/lyrics.txt", many_lines,
         "slots/01/lyrics.txt:129: lyric block of 130 lines: the player shows at most 128"},
        {"slots/01/lyrics.txt", "satu\r\n" + std::string(257, 'a') + "\r\n",
         "slots/01/lyrics.txt:2: lyric line of 257 bytes: the player shows at most 256 on a line"},
        {"slots/01/row.txt", std::string(129, 'r') + "\n",
         "slots/01/row.txt:1: row of 129 bytes: a list row shows at most 128"},
        {"slots/26/captions.tsv", "62-70\tsatu#dua#tiga#empat#lima\n",
         "slots/26/captions.tsv:1: column 2 (text): caption of 5 lines: a caption shows at most 4"},
        {"slots/26/captions.tsv", "62-70\tsatu#" + std::string(129, 'c') + "\n",
         "slots/26/captions.tsv:1: column 2 (text): caption line of 129 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Fixture f;
        write_bytes(f.pack() / c.file, c.bytes);
        expect_refused(load(f), (f.pack() / c.expected).generic_string());
    }
    Fixture f;
    // The other side of the limit: exactly 256 bytes must load, here without a final line break.
    write_bytes(f.pack() / "slots/01/lyrics.txt", "satu\r\n" + std::string(256, 'a'));
    EXPECT_TRUE(load(f).pack) << "a line of 256 bytes fits";
}

TEST(PackFaults, a_name_with_a_newline_stays_on_one_line_of_the_message) {
    EXPECT_EQ((LoadError{"pack/slots/01/a\nb.txt", 3, "unexpected file"}.to_string()),
              "'pack/slots/01/a\\nb.txt':3: unexpected file");
    EXPECT_EQ((LoadError{"my pack/fonts.tsv", 0, "missing file"}.to_string()),
              "'my pack/fonts.tsv': missing file");
    Fixture f;
    write_bytes(f.pack() / "slots/01/note\nrm -rf.txt", "x");
    const LoadResult result = load(f);
    // The stray file must be the only error, and the next line needs the list to have an entry.
    ASSERT_EQ(result.errors.size(), 1u) << joined(result.errors);
    const std::string message = result.errors[0].to_string();
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("note\\nrm -rf.txt'"), std::string::npos) << message;
}

TEST(PackFaults, a_pack_folder_that_cannot_be_read_is_not_called_missing) {
    TempDir dir;
    // The link points to itself, so following it fails with an error other than "no such file".
    // The loader must report that error and not say that the folder is missing.
    fs::create_directory_symlink(dir.path() / "loop", dir.path() / "loop");
    const LoadResult result = load_pack(dir.path() / "loop", testing::vorbis_probe());
    EXPECT_EQ(joined(result.errors).find("not found"), std::string::npos) << joined(result.errors);
    EXPECT_NE(joined(result.errors).find("loop: cannot read the pack folder: "), std::string::npos)
        << joined(result.errors);
    // A path that exists but is a plain file gets a reason of its own.
    const LoadResult file = load_pack(k_tiny_pack / "fonts.tsv", testing::vorbis_probe());
    EXPECT_NE(joined(file.errors).find("expected the pack folder, got a file"), std::string::npos)
        << joined(file.errors);
}

TEST(PackFaults, the_app_takes_the_pack_beside_it_even_when_it_cannot_be_read) {
    TempDir dir;
    const fs::path beside = dir.path() / "content";
    const fs::path build = k_tiny_pack;
    // Candidates are tried in order. Nothing exists at `beside` yet, so the second one is taken.
    EXPECT_EQ(sdl::find_pack({beside, build}), build) << "nothing beside the app";
    fs::create_directory(beside);
    // Being there is enough: an empty folder beside the app is chosen, and its faults are left for
    // the loader to report.
    EXPECT_EQ(sdl::find_pack({beside, build}), beside) << "an empty pack beside the app";
    // The empty folder has to go before a link can take its name.
    fs::remove(beside);
    fs::create_directory_symlink(beside, beside);
    // A link to itself cannot be followed, yet it must still be chosen; passing over it would
    // start the app with another pack and hide the trouble.
    EXPECT_EQ(sdl::find_pack({beside, build}), beside) << "a pack beside it that cannot be read";
}

}  // namespace
}  // namespace lirik::content
