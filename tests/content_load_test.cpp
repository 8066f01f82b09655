/*
 * Runs the pack loader over the tiny test pack, the shipped pack and broken copies of them, and
 * checks the tables read and the errors given. Tests that change files do so in a copy inside a
 * TempDir, so each starts from a good pack and only the file it overwrites or removes can be at
 * fault. A load yields a LoadResult, where a refused pack is absent and the errors say why, so the
 * pack is tested before it is dereferenced. The same folder is loaded in several ways, in one go
 * or by parts, with or without a track probe, with images decoded or only sized, and the results
 * are compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "content/check.h"
#include "content/pack.h"
#include "platform/mixer/track_probe.h"
#include "support/pack_files.h"

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

TEST(PackLoader, reads_every_table_of_the_tiny_pack) {
    const LoadResult result = load_pack(k_tiny_pack, testing::vorbis_probe());
    // ASSERT rather than EXPECT, as the lines below dereference the pack; the joined errors show
    // on failure why it was refused.
    ASSERT_TRUE(result.errors.empty()) << joined(result.errors);
    ASSERT_TRUE(result.pack);
    const Pack& pack = *result.pack;

    const SlotContent& one = pack.slot(1);
    EXPECT_EQ(one.row, "Penyanyi - Judul");
    EXPECT_EQ(one.lyrics, "baris satu\r\nbaris dua\r\n");
    // Blank lines and comments are skipped, and each cue remembers its line.
    EXPECT_EQ(one.line_cues, (std::vector<double>{16.37, 20.7, 21.0}));
    EXPECT_EQ(one.lines.line_cues, (std::vector<int>{2, 4, 5}));
    // A slot may lack this table, so presence is asserted before the size, and the size before the
    // index. The captions below are the opposite case: slot 1 has none and the load still
    // succeeds.
    ASSERT_TRUE(one.word_cues);
    ASSERT_EQ(one.word_cues->size(), 2u);
    EXPECT_EQ((*one.word_cues)[1].time, 30.57);
    EXPECT_EQ((*one.word_cues)[1].x, 473);
    EXPECT_EQ((*one.word_cues)[1].y, 88);
    EXPECT_EQ(one.page_steps, (std::vector<int>{12, 48}));
    EXPECT_FALSE(one.captions);

    ASSERT_TRUE(pack.slot(22).whole_seconds);
    const auto& extra = (*pack.slot(22).whole_seconds)[1];
    EXPECT_EQ(extra.second, 57);
    EXPECT_EQ(extra.flag, 30);
    EXPECT_EQ(extra.step, 20.0);

    ASSERT_TRUE(pack.slot(26).captions);
    const Caption& caption = pack.slot(26).captions->front();
    EXPECT_EQ(caption.text, "satu#dua");
    // One caption may carry several windows. The bounds below may hold fractions of a second, and
    // the size is asserted first because the indexes 1 and 2 rely on it.
    ASSERT_EQ(caption.windows.size(), 3u);
    EXPECT_EQ(caption.windows[1].lower, 147.5);
    EXPECT_EQ(caption.windows[2].upper, 186.5);
    // A slot that has no row text is still returned by slot(), with an empty row.
    EXPECT_TRUE(pack.slot(2).row.empty());
}

TEST(PackLoader, resolves_fonts_measures_images_and_tracks) {
    const LoadResult result = load_pack(k_tiny_pack, testing::vorbis_probe());
    ASSERT_TRUE(result.pack) << joined(result.errors);
    const Pack& pack = *result.pack;

    const FontDef* font = pack.font("font0");
    ASSERT_NE(font, nullptr);
    // The table gives a bare file name and the loader turns it into a full path, here in the
    // system's font folder because the tiny pack brings no copy of its own.
    EXPECT_EQ(font->file, fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_EQ(font->point_size, 25);
    EXPECT_EQ(font->hinting, Hinting::light);

    const ImageDef* image = pack.image("sprite5");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frames, 2);
    // The frame width is the image's width divided by its frames: dots.png is 12 pixels wide, so
    // two frames give 6 each. A count that leaves a remainder, such as 5, is refused.
    EXPECT_EQ(image->frame_width, 6);
    EXPECT_EQ(image->height, 5);
    EXPECT_EQ(image->origin_x, 3);
    EXPECT_EQ(image->origin_y, 4);
    EXPECT_EQ(image->line, 2);

    const TrackDef* track = pack.track("sound10");
    ASSERT_NE(track, nullptr);
    // The length is measured from the audio by the probe, not read from a table, hence the
    // tolerance of a hundredth of a second.
    EXPECT_NEAR(track->seconds, 1.5, 0.01);
    EXPECT_TRUE(pack.tracks_read);
    // Looking up a name the pack does not have gives null, so callers must test the pointer before
    // using it.
    EXPECT_EQ(pack.track("sound11"), nullptr);
}

TEST(PackLoader, leaves_the_tracks_unopened_when_they_are_not_required) {
    TempDir dir;
    // The last argument says whether the track files are copied too. With false the table still
    // lists sound10 but its file is absent, so the load can succeed only if it never opens the
    // tracks.
    copy_pack(k_tiny_pack, dir.path(), false);
    const LoadResult result = load_pack_tables(dir.path());
    ASSERT_TRUE(result.pack) << joined(result.errors);
    EXPECT_FALSE(result.pack->tracks_read);
    ASSERT_NE(result.pack->track("sound10"), nullptr);
    // The track is listed but not measured: zero seconds here means no length was read, which
    // tracks_read tells apart from a real one.
    EXPECT_EQ(result.pack->track("sound10")->seconds, 0.0);
}

// The page loads the shipped pack before any track has arrived: the pack must pass every check
// but the tracks' lengths, while the desktop's loader still refuses it without them.
TEST(PackLoader, loads_a_pack_whose_tracks_arrive_later_only_when_asked_to) {
    TempDir dir;
    copy_pack(k_shipped_pack, dir.path(), false);
    const LoadResult later = load_pack_tracks_to_come(dir.path());
    ASSERT_TRUE(later.pack) << joined(later.errors);
    // The checker must accept a pack whose lengths are unknown, or this way of loading would be of
    // no use to the page. It returns the errors found, so an empty list is a pass.
    EXPECT_TRUE(check_pack(*later.pack).empty()) << joined(check_pack(*later.pack));
    EXPECT_EQ(later.pack->tracks.size(), 29U);
    // The path is worked out from the table alone; no such file exists in this copy.
    EXPECT_EQ(later.pack->track("sound10")->file, dir.path() / "tracks" / "sound10.ogg");
    const mixer::VorbisTrackProbe probe;
    // The same folder, unchanged, goes through the strict load, so the refusal can come only from
    // the absent tracks.
    const LoadResult now = load_pack(dir.path(), probe);
    ASSERT_FALSE(now.errors.empty());
    EXPECT_NE(now.errors.front().message.find("track"), std::string::npos) << joined(now.errors);
}

TEST(PackLoader, reads_every_line_break_of_a_lyric_block_as_cr_lf) {
    struct Case {
        std::string file;
        std::string block;
    };
    // CR LF, a lone LF and a lone CR each count as one break. In the fourth case CR LF then LF
    // make two breaks, and so do CR then CR LF, so blank lines survive. The last case shows that
    // no break is added to a text that ends without one.
    const Case cases[] = {
        {"satu\r\ndua", "satu\r\ndua"},
        {"satu\ndua\n", "satu\r\ndua\r\n"},
        {"satu\rdua\r", "satu\r\ndua\r\n"},
        {"satu\r\n\ndua\r\r\n", "satu\r\n\r\ndua\r\n\r\n"},
        {"satu", "satu"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_pack(k_tiny_pack, dir.path(), true);
        write_bytes(dir.path() / "slots/01/lyrics.txt", c.file);
        const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
        ASSERT_TRUE(result.pack) << joined(result.errors);
        // PrintToString escapes the control characters, so a failure shows which breaks the file
        // held.
        EXPECT_EQ(result.pack->slot(1).lyrics, c.block)
            << "file " << ::testing::PrintToString(c.file);
    }
}

TEST(PackLoader, names_the_folder_as_given_in_messages) {
    const LoadError error{fs::path("content") / "slots/07/word_cues.tsv", 12,
                          "expected 'time x y', got 'abc'"};
    EXPECT_EQ(error.to_string(),
              "content/slots/07/word_cues.tsv:12: expected 'time x y', got 'abc'");
    EXPECT_EQ((LoadError{"content/fonts.tsv", 0, "missing file"}.to_string()),
              "content/fonts.tsv: missing file");
}

// One broken file each, written over a copy of the tiny pack. The expected text follows
// "<pack>/" in one of the errors.
struct BadInput {
    // Shown by SCOPED_TRACE, so a failure tells which row of the table it came from.
    const char* what;
    // Relative to the pack folder. It is the file overwritten, which need not be the one the error
    // names: a broken track file is reported at its row in tracks.tsv.
    const char* file;
    // A std::string and not a C string, because some contents hold a NUL byte in the middle.
    std::string bytes;
    // Matched as a substring, so it may stop before the end of the message. It must not start with
    // a slash, since joining an absolute path to the folder would drop the folder.
    const char* expected;
};

const std::string k_huge_line = "16.37\n" + std::string((1u << 20) + 10, '7') + "\n";

// Contents with a NUL byte need their length spelled out, as the string would otherwise end there:
// the binary junk is 13 bytes of good first line and 4 bytes of junk, 17 in all. Change the length
// along with the text. Two tests below walk this table, so a new row is tried both in one go and
// by parts.
const BadInput k_bad_inputs[] = {
    {"a word that is no number", "slots/01/word_cues.tsv", "29.87\tabc\t89\n",
     "slots/01/word_cues.tsv:1: column 2 (x): expected a whole number, got 'abc'"},
    {"a line that is no cue", "slots/01/word_cues.tsv", "29.87\t395\t89\nabc\n",
     "slots/01/word_cues.tsv:2: expected 'time x y', got 'abc'"},
    {"a missing column", "slots/01/word_cues.tsv", "29.87\t395\n",
     "slots/01/word_cues.tsv:1: expected 'time x y', got '29.87\\t395'"},
    {"three decimals", "slots/01/line_cues.tsv", "16.37\n20.705\n",
     "slots/01/line_cues.tsv:2: expected a time with at most two decimals, got '20.705'"},
    {"a negative time", "slots/01/line_cues.tsv", "-16.37\n",
     "slots/01/line_cues.tsv:1: negative time '-16.37'"},
    {"a negative position", "slots/01/word_cues.tsv", "29.87\t-4\t89\n",
     "slots/01/word_cues.tsv:1: column 2 (x): negative number '-4'"},
    {"an exponent", "slots/01/line_cues.tsv", "1e3\n",
     "slots/01/line_cues.tsv:1: expected a time in seconds such as 16.37, got '1e3'"},
    {"a huge line", "slots/01/line_cues.tsv", k_huge_line,
     "slots/01/line_cues.tsv:2: line longer than 1 MiB"},
    {"a huge file", "slots/01/page_steps.txt", std::string((16u << 20) + 1, '\n'),
     "slots/01/page_steps.txt: file larger than 16 MiB"},
    {"binary junk", "slots/01/word_cues.tsv", std::string("29.87\t395\t89\n\x7f\0\x01\x02", 17),
     "slots/01/word_cues.tsv:2: control character 0x7F"},
    {"a NUL byte", "slots/01/line_cues.tsv", std::string("16.37\n\0", 7),
     "slots/01/line_cues.tsv:2: NUL byte: expected text, got binary data"},
    {"Latin-1 instead of UTF-8", "slots/01/lyrics.txt", "baris satu\r\nkata \xe9\r\n",
     "slots/01/lyrics.txt:2: invalid UTF-8 (byte 0xE9)"},
    {"an overlong UTF-8 form", "slots/01/row.txt", "Penyanyi \xc0\xaf Judul\n",
     "slots/01/row.txt:1: invalid UTF-8 (byte 0xC0)"},
    {"a path that climbs out", "images.tsv", "sprite5\t../../etc/passwd\t2\t3\t4\n",
     "images.tsv:1: column 2 (file): file name '../../etc/passwd' leaves its folder"},
    {"an absolute path", "tracks.tsv", "sound10\t/etc/passwd\n",
     "tracks.tsv:1: column 2 (file): file name '/etc/passwd' leaves its folder"},
    {"a backslash path", "fonts.tsv", "font0\tdejavu\\DejaVuSans.ttf\t25\tlight\n",
     "fonts.tsv:1: column 2 (file): file name 'dejavu\\DejaVuSans.ttf' leaves its folder"},
    {"a duplicate asset name", "images.tsv",
     "sprite5\tdots.png\t2\t3\t4\nsprite5\tdots.png\t1\t0\t0\n",
     "images.tsv:2: duplicate asset name 'sprite5'"},
    {"frames that do not divide the width", "images.tsv", "sprite5\tdots.png\t5\t0\t0\n",
     "images.tsv:1: image width 12 does not divide into 5 frames"},
    {"an image that is no PNG", "images/dots.png", "GIF89a and more bytes than a header",
     "images/dots.png': not a PNG image"},
    {"a missing image", "images.tsv", "sprite5\tnone.png\t1\t0\t0\n",
     "images.tsv:1: missing image file"},
    {"a missing font file", "fonts.tsv", "font0\tNoSuchFont.ttf\t25\tlight\n",
     "fonts.tsv:1: font file 'NoSuchFont.ttf' found neither in"},
    {"an unknown hinting", "fonts.tsv", "font0\tDejaVuSans.ttf\t25\tfull\n",
     "fonts.tsv:1: column 4 (hinting): expected 'light' or 'none', got 'full'"},
    {"a missing track file", "tracks.tsv", "sound10\tsound10.ogg\n",
     "tracks.tsv:1: missing track file"},
    {"a track that is no audio", "tracks/beep.ogg", "OggS but nothing more",
     "tracks.tsv:1: track '"},
    {"an empty cue table", "slots/01/line_cues.tsv", "",
     "slots/01/line_cues.tsv: empty file: expected one 'time' a line"},
    {"a table of comments only", "slots/01/word_cues.tsv", "# nothing yet\n\n",
     "slots/01/word_cues.tsv: empty file: expected one 'time x y' a line"},
    {"an empty row", "slots/01/row.txt", "",
     "slots/01/row.txt:1: expected one line 'singer - title' or a title, got an empty file"},
    {"a row of two lines", "slots/01/row.txt", "Penyanyi - Judul\nlagi\n",
     "slots/01/row.txt:2: expected the row on one line"},
    {"an empty lyric block", "slots/01/lyrics.txt", "",
     "slots/01/lyrics.txt: empty file: expected a lyric block"},
    {"a flag without its letter", "slots/22/whole_seconds.tsv", "55\t2\t250\n",
     "slots/22/whole_seconds.tsv:1: column 2 (flag): expected a flag such as a2, got '2'"},
    {"a window without its upper bound", "slots/26/captions.tsv", "62-70 147.5-\tsatu\n",
     "slots/26/captions.tsv:1: column 1 (windows): expected a time in seconds such as 16.37, "
     "got ''"},
    {"a window with a third bound", "slots/26/captions.tsv", "62-70-80\tsatu\n",
     "slots/26/captions.tsv:1: column 1 (windows): expected 'lower-upper' such as 62-70, got "
     "'62-70-80'"},
    {"a caption without windows", "slots/26/captions.tsv", " \tsatu\n",
     "slots/26/captions.tsv:1: column 1 (windows): expected at least one window"},
    {"a stray file in a slot", "slots/01/notes.txt", "catatan\n",
     "slots/01/notes.txt: unexpected file: a slot folder holds row.txt"},
    {"a slot folder past 30", "slots/31/row.txt", "Penyanyi - Judul\n",
     "slots/31: unexpected entry: expected slot folders 01 to 30"},
};

TEST(PackLoader, refuses_each_kind_of_bad_input_naming_file_and_line) {
    for (const BadInput& bad : k_bad_inputs) {
        SCOPED_TRACE(bad.what);
        TempDir dir;
        copy_pack(k_tiny_pack, dir.path(), true);
        // The row for slot 31 names a folder the tiny pack cannot have, as it would be refused, so
        // write_bytes has to make the parent folder as well.
        write_bytes(dir.path() / bad.file, bad.bytes);
        const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
        EXPECT_FALSE(result.pack);
        // Joining puts the text right after the temporary folder's name, so the match proves that
        // the message names the file under the folder given. The generic form keeps forward
        // slashes.
        const std::string expected = (dir.path() / bad.expected).generic_string();
        // Searched for among all the errors, as one broken file may cause more than one.
        EXPECT_NE(joined(result.errors).find(expected), std::string::npos)
            << "expected: " << expected << "\ngot:\n"
            << joined(result.errors);
    }
}

// A page reads the pack a part at a time, giving the browser its thread back between the parts:
// the parts add up to the whole load, its pack and its errors, for a good pack and a broken one.
TEST(PackLoader, reads_a_pack_a_part_at_a_time_as_in_one_go) {
    // Takes the load one part per step() until it returns false, then asks for the result.
    // Counting starts at 1 so that the last call, the one returning false, is included: a load
    // that ends at once gives 1.
    const auto stepped = [](const fs::path& dir, const TrackProbe* probe, int& steps) {
        PackLoading loading(dir, probe);
        for (steps = 1; loading.step(); ++steps) {
        }
        return loading.result();
    };
    int steps = 0;
    const LoadResult whole = load_pack_tables(k_shipped_pack);
    // A null probe leaves the tracks unmeasured, which matches load_pack_tables on the line above.
    const LoadResult parts = stepped(k_shipped_pack, nullptr, steps);
    ASSERT_TRUE(whole.pack && parts.pack) << joined(parts.errors);
    // The folder and fonts, the images, the tracks, the slot list, then a slot at a time.
    EXPECT_GT(steps, 20);
    EXPECT_EQ(parts.pack->images.size(), whole.pack->images.size());
    EXPECT_EQ(parts.pack->tracks.size(), whole.pack->tracks.size());
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(parts.pack->slot(n).row, whole.pack->slot(n).row) << n;
        EXPECT_EQ(parts.pack->slot(n).lyrics, whole.pack->slot(n).lyrics) << n;
        EXPECT_EQ(parts.pack->slot(n).line_cues, whole.pack->slot(n).line_cues) << n;
    }
    for (const BadInput& bad : k_bad_inputs) {
        SCOPED_TRACE(bad.what);
        TempDir dir;
        copy_pack(k_tiny_pack, dir.path(), true);
        write_bytes(dir.path() / bad.file, bad.bytes);
        const LoadResult broken = stepped(dir.path(), &testing::vorbis_probe(), steps);
        EXPECT_FALSE(broken.pack);
        // Both loads read the same folder, so the messages hold the same paths, and comparing the
        // joined text covers the wording, number and order of the errors.
        EXPECT_EQ(joined(broken.errors),
                  joined(load_pack(dir.path(), testing::vorbis_probe()).errors));
    }
    const LoadResult none = stepped(k_tiny_pack / "no such folder", nullptr, steps);
    // With no folder there is nothing more to read, so the very first step ends the load, and the
    // error is still there in the result.
    EXPECT_EQ(steps, 1);
    EXPECT_NE(joined(none.errors).find("pack folder not found"), std::string::npos);
}

// The page's pack was checked file for file when the page was built: the page sizes its images
// from their headers and decodes each when first drawn, and loads the same pack; a file whose
// pixels are broken is refused only by the decoding load.
TEST(PackLoader, takes_images_checked_at_build_by_their_headers) {
    // Asks for the result without calling step() first: result() has to carry out whatever parts
    // are left, so stepping is a choice and not a duty.
    const auto loaded = [](const fs::path& dir, ImageCheck images) {
        PackLoading loading(dir, nullptr, images);
        return loading.result();
    };
    const LoadResult decoded = loaded(k_shipped_pack, ImageCheck::decoded);
    const LoadResult sized = loaded(k_shipped_pack, ImageCheck::checked_at_build);
    ASSERT_TRUE(decoded.pack && sized.pack) << joined(sized.errors);
    ASSERT_EQ(sized.pack->images.size(), decoded.pack->images.size());
    // Images are paired by position, so both loads must keep the same order; the sizes are
    // compared only after the names.
    for (std::size_t i = 0; i < sized.pack->images.size(); ++i) {
        const ImageDef& a = sized.pack->images[i];
        const ImageDef& b = decoded.pack->images[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.frame_width, b.frame_width) << a.name;
        EXPECT_EQ(a.height, b.height) << a.name;
    }
    ASSERT_TRUE(sized.pack->icon && decoded.pack->icon);
    EXPECT_EQ(sized.pack->icon->frame_width, decoded.pack->icon->frame_width);
    EXPECT_EQ(sized.pack->icon->height, decoded.pack->icon->height);
    TempDir dir;
    // The tracks can be left out because the loads below pass no probe and never open them.
    copy_pack(k_tiny_pack, dir.path(), false);
    const fs::path png = dir.path() / "images" / "dots.png";
    std::string bytes = read_bytes(png);
    // A PNG's end chunk takes 12 bytes, so cutting 20 also removes 8 bytes before it, while the
    // header at the start, which gives the size, stays whole. The file must be longer than 20
    // bytes, or the unsigned subtraction would wrap.
    bytes.resize(bytes.size() - 20);  // the pixels and the end chunk cut short
    write_bytes(png, bytes);
    // The same cut file is loaded both ways, so the kind of image check is the only difference
    // between acceptance and refusal.
    EXPECT_TRUE(loaded(dir.path(), ImageCheck::checked_at_build).pack);
    EXPECT_FALSE(loaded(dir.path(), ImageCheck::decoded).pack);
    // Sizing by header still has to recognise the format: a file without the PNG signature is
    // refused in this mode too.
    write_bytes(png, "GIF89a and more bytes than a header");
    EXPECT_NE(joined(loaded(dir.path(), ImageCheck::checked_at_build).errors).find("not a PNG"),
              std::string::npos);
}

TEST(PackLoader, reports_missing_pack_files_and_folders) {
    struct Case {
        const char* removed;
        const char* expected;
    };
    const Case cases[] = {
        {"fonts.tsv", "fonts.tsv: missing file"},
        {"images.tsv", "images.tsv: missing file"},
        {"tracks.tsv", "tracks.tsv: missing file"},
        {"slots", "slots: missing folder: expected slot folders 01 to 30"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_pack(k_tiny_pack, dir.path(), true);
        // remove_all takes a single file as well as a whole folder, so one call serves every case.
        fs::remove_all(dir.path() / c.removed);
        const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
        EXPECT_NE(joined(result.errors).find((dir.path() / c.expected).generic_string()),
                  std::string::npos)
            << joined(result.errors);
    }
    const LoadResult none = load_pack("/nonexistent/lirik-pack", testing::vorbis_probe());
    // The whole text is compared here: a missing pack folder gives this one error and no further
    // ones about the tables inside it.
    EXPECT_EQ(joined(none.errors), "/nonexistent/lirik-pack: pack folder not found\n");
}

TEST(PackLoader, says_how_to_generate_a_missing_track) {
    TempDir dir;
    // Copied without its track files, so the table names a track that is not there.
    copy_pack(k_tiny_pack, dir.path(), false);
    const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
    EXPECT_NE(joined(result.errors).find("run `cmake --build --preset release --target tracks`"),
              std::string::npos)
        << joined(result.errors);
}

TEST(PackLoader, names_the_debian_package_of_a_missing_font) {
    TempDir dir;
    copy_pack(k_tiny_pack, dir.path(), true);
    write_bytes(dir.path() / "fonts.tsv", "font0\tNoSuchFont.ttf\t25\tlight\n");
    const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
    EXPECT_NE(joined(result.errors).find("install the Debian package fonts-dejavu-core"),
              std::string::npos)
        << joined(result.errors);
}

TEST(PackLoader, prefers_a_font_shipped_in_the_pack) {
    TempDir dir;
    copy_pack(k_tiny_pack, dir.path(), true);
    fs::create_directories(dir.path() / "fonts");
    // The same font is also in the system's folder, so both places could supply it and the path
    // below shows which one wins.
    fs::copy_file(testing::k_dejavu, dir.path() / "fonts" / "DejaVuSans.ttf");
    const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
    ASSERT_TRUE(result.pack) << joined(result.errors);
    EXPECT_EQ(result.pack->font("font0")->file, dir.path() / "fonts" / "DejaVuSans.ttf");
}

// Random bytes in every file the loader parses must give errors, never a crash or a throw.
TEST(PackLoader, survives_random_bytes_in_any_file) {
    // Kept by hand: a new kind of file that the loader reads has to be added here to be covered.
    // The image and the track are included because their contents are parsed too.
    const char* files[] = {"fonts.tsv",
                           "images.tsv",
                           "tracks.tsv",
                           "slots/01/row.txt",
                           "slots/01/lyrics.txt",
                           "slots/01/line_cues.tsv",
                           "slots/01/word_cues.tsv",
                           "slots/01/page_steps.txt",
                           "slots/22/whole_seconds.tsv",
                           "slots/26/captions.tsv",
                           "images/dots.png",
                           "tracks/beep.ogg"};
    // The seed is fixed so that a failure can be repeated. One generator serves all the files in
    // turn, so adding a file or a round changes the junk of those after it.
    std::mt19937 random(20260101);
    for (const char* file : files) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(file) + " round " + std::to_string(round));
            TempDir dir;
            copy_pack(k_tiny_pack, dir.path(), true);
            // The length runs from 0 to 4095, so an empty file may come up as well.
            std::string junk(static_cast<std::size_t>(random() % 4096), '\0');
            for (char& c : junk)
                c = static_cast<char>(random() % 256);
            write_bytes(dir.path() / file, junk);
            // Declared outside the macro, whose statement has a scope of its own, so that the
            // result can be looked at afterwards.
            LoadResult result;
            EXPECT_NO_THROW(result = load_pack(dir.path(), testing::vorbis_probe()));
            // Junk may happen to be valid, so a pack is allowed; what must not happen is a refusal
            // that gives no reason.
            EXPECT_TRUE(result.pack || !result.errors.empty());
        }
    }
}

}  // namespace
}  // namespace lirik::content
