// Files checked when the pack loads and opened again later: each later open goes through the
// same vetting, so a file swapped after the load for a link out of the pack, a named pipe or a
// folder is refused at once instead of read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "content/pack_file.h"
#include "content/png_image.h"
#include "lirik_video/film.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/sdl/surface_target.h"
#include "support/pack_files.h"

#include <SDL.h>

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

// Runs `body` in a child process: true when it returned within a few seconds (a read of a
// named pipe with no writer never does).
bool returns_promptly(const std::function<void()>& body) {
    // The child gets a copy of the parent's memory, so neither what `body` changes nor a gtest
    // failure it records reaches the parent. A body with something to report therefore ends with
    // its own `_exit` code. The 0 below is for a body that simply returns, and `_exit` skips the
    // exit handlers copied from the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended,
        // so `status` is read only after a match. A child killed by a signal fails WIFEXITED and
        // counts as false, like a non-zero exit code.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // Reached only past the deadline. The wait after SIGKILL has collected the child by now, so a
    // hung body leaves no process behind for the next case.
    return false;
}

// A folder with one entry of each kind a pack may hold by mistake: a file, a link to it, a link
// out of the folder, a named pipe and a folder.
fs::path folder_of_every_kind(const TempDir& dir, const TempDir& outside) {
    // Links in the temporary folder's own path are resolved first, which leaves the links made
    // below as the ones under test.
    const fs::path folder = fs::canonical(dir.path());
    write_bytes(folder / "plain.txt", "plain");
    write_bytes(outside.path() / "away.txt", "away");
    // A relative target is looked up from the link's own folder, so this one stays inside.
    fs::create_symlink("plain.txt", folder / "inner_link");
    fs::create_symlink(outside.path() / "away.txt", folder / "outer_link");
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait
    // forever.
    EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    fs::create_directory(folder / "folder");
    return folder;
}

TEST(PackFile, opens_a_regular_file_inside_its_folder_and_refuses_anything_else_unopened) {
    TempDir dir, outside;
    const fs::path folder = folder_of_every_kind(dir, outside);
    const struct {
        const char* file;
        Presence presence;
        const char* problem;
    } cases[] = {
        {"plain.txt", Presence::ok, ""},
        {"inner_link", Presence::ok, ""},
        {"missing", Presence::missing, ""},
        {"outer_link", Presence::refused, "resolves outside the pack folder, to '"},
        {"pipe", Presence::refused, "expected a regular file, got a named pipe"},
        {"folder", Presence::refused, "expected a regular file, got a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PackFile f = PackFile::open(folder / c.file, folder);
        EXPECT_EQ(f.presence(), c.presence);
        // A piece of the message is enough: the one for `outer_link` goes on with a path that
        // differs from run to run.
        EXPECT_NE(f.problem().find(c.problem), std::string::npos) << f.problem();
        // A descriptor is held exactly when the file is ok; missing and refused files must leave
        // `fd()` negative.
        EXPECT_EQ(f.fd() >= 0, c.presence == Presence::ok);
    }
    std::string bytes;
    EXPECT_EQ(PackFile::open(folder / "inner_link", folder).read_all(16, bytes), "");
    EXPECT_EQ(bytes, "plain");
    // The file holds five bytes, so a limit of 4 is one too few and gives an error, while the
    // limit of 16 above lets it through.
    EXPECT_NE(PackFile::open(folder / "plain.txt", folder).read_all(4, bytes).find("larger than"),
              std::string::npos);
    // With an empty pack folder even a plain file is refused.
    EXPECT_EQ(PackFile::open(folder / "plain.txt", {}).presence(), Presence::refused)
        << "a file of no loaded pack";
}

// The loader reads a folder's files through the folder held open: each is taken or refused as
// the whole way from the root takes or refuses it, in the same words.
TEST(PackFolder, opens_each_file_as_the_whole_way_does) {
    TempDir dir, outside;
    const fs::path folder = folder_of_every_kind(dir, outside);
    // `gone.txt` is never written, so this link leads out of the folder and to nothing at the same
    // time.
    fs::create_symlink(outside.path() / "gone.txt", folder / "dangling_link");
    const PackFolder held = PackFolder::open(folder, folder);
    ASSERT_TRUE(held.held());
    for (const char* name : {"plain.txt", "inner_link", "missing", "outer_link", "dangling_link",
                             "pipe", "folder", ".", "folder/../plain.txt"}) {
        SCOPED_TRACE(name);
        const PackFile whole = PackFile::open(folder / name, folder);
        const PackFile near = held.file(name);
        EXPECT_EQ(near.presence(), whole.presence());
        EXPECT_EQ(near.problem(), whole.problem());
        EXPECT_EQ(near.path(), whole.path());
        EXPECT_EQ(near.fd() >= 0, whole.ok());
        std::string near_bytes, whole_bytes;
        // Read for the refused and missing names too: both ways must then give the same error and
        // leave the same bytes.
        EXPECT_EQ(near.read_all(16, near_bytes), whole.read_all(16, whole_bytes));
        EXPECT_EQ(near_bytes, whole_bytes);
    }
}

TEST(PackFolder, holds_only_a_folder_inside_the_pack_and_keeps_to_it_once_held) {
    TempDir dir, outside;
    const fs::path pack = fs::canonical(dir.path());
    fs::create_directories(pack / "slots/01");
    write_bytes(pack / "slots/01/row.txt", "inside");
    write_bytes(outside.path() / "row.txt", "outside");
    fs::create_directory_symlink(outside.path(), pack / "slots/02");
    // A regular file where a folder is expected.
    write_bytes(pack / "slots/03", "a file");  // 04: nothing

    fs::create_directory(pack / "kept05");
    // Looked up from `slots`, the target is `kept05` directly under the pack: outside `slots` but
    // inside the pack. It must be held, so the boundary is the pack folder and not the folder
    // above.
    fs::create_directory_symlink("../kept05", pack / "slots/05");
    const PackFolder slots = PackFolder::open(pack, pack).folder("slots");
    ASSERT_TRUE(slots.held());
    const struct {
        const char* name;
        bool held;
    } cases[] = {
        {"01", true}, {"02", false}, {"03", false}, {"04", false}, {"05", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackFolder::open(pack / "slots" / c.name, pack).held(), c.held);
        EXPECT_EQ(slots.folder(c.name).held(), c.held) << "held through the folder above";
    }
    // A folder that was not held can still be asked for a file, and the answer carries the reason
    // the folder was refused.
    EXPECT_NE(slots.folder("02").file("row.txt").problem().find("resolves outside the pack folder"),
              std::string::npos);
    EXPECT_FALSE(PackFolder::open(pack / "slots/01", {}).held()) << "no loaded pack";

    // Swapped for a link out after it was held, the folder still reads as the one checked.
    const PackFolder held = PackFolder::open(pack / "slots/01", pack);
    ASSERT_TRUE(held.held());
    // Both folders have a `row.txt`, so the bytes tell which was read: "inside" comes from the
    // folder held before the rename, "outside" from following the path anew.
    fs::rename(pack / "slots/01", pack / "kept");
    fs::create_directory_symlink(outside.path(), pack / "slots/01");
    std::string bytes;
    EXPECT_EQ(held.file("row.txt").read_all(16, bytes), "");
    EXPECT_EQ(bytes, "inside");
}

// The tiny pack loaded, with its image named as the list title so that a film draws it.
struct Loaded {
    TempDir dir;
    TempDir outside;
    Pack pack;
    Loaded() {
        copy_pack(k_tiny_pack, dir.path(), true);
        // Must come before `load_pack`, which reads the list from this folder.
        write_bytes(dir.path() / "images.tsv", "sprite4\tdots.png\t1\t0\t0\n");
        LoadResult loaded = load_pack(dir.path(), testing::vorbis_probe());
        // A constructor cannot use ASSERT_TRUE, which returns from the function; the check below
        // keeps a failed load from being dereferenced and leaves `pack` empty.
        EXPECT_TRUE(loaded.pack);
        if (loaded.pack) pack = std::move(*loaded.pack);
    }
    fs::path file(const std::string& name) const { return dir.path() / name; }
    // A valid PNG outside the pack, far larger than the one checked.
    void link_out(const std::string& name) {
        // Without an overwrite option `copy_file` throws if `big.png` exists, so `link_out` can be
        // called once for each `Loaded`.
        const fs::path big = outside.path() / "big.png";
        fs::copy_file(k_shipped_pack / "images" / "background0.png", big);
        fs::remove(file(name));
        fs::create_symlink(big, file(name));
    }
};

TEST(CheckedAtLoad, an_image_swapped_after_the_load_is_refused_when_drawn_and_said_once) {
    const struct {
        const char* what;
        std::function<void(Loaded&)> swap;
        const char* problem;
    } cases[] = {
        {"a link to a large image outside the pack",
         [](Loaded& l) { l.link_out("images/dots.png"); }, "resolves outside the pack folder"},
        {"a named pipe",
         [](Loaded& l) {
             fs::remove(l.file("images/dots.png"));
             ASSERT_EQ(::mkfifo(l.file("images/dots.png").c_str(), 0644), 0);
         },
         "expected a regular file, got a named pipe"},
        {"an image of another size",
         [](Loaded& l) {
             // Still a regular file inside the pack, so the path checks let it through and only
             // the comparison with the size noted at load can refuse it.
             fs::copy_file(k_shipped_pack / "images" / "sprite2.png", l.file("images/dots.png"),
                           fs::copy_options::overwrite_existing);
         },
         "changed size since the pack was loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case swaps files on disk, so each starts from a freshly copied and loaded pack.
        Loaded l;
        c.swap(l);
        // Fonts and target are created inside the child, and the verdict comes back as its exit
        // code: 0 only if the image is absent and the failure is named.
        ASSERT_TRUE(returns_promptly([&] {
            std::string error;
            auto fonts = fonts::TtfFonts::open(l.pack.fonts, error);
            auto target = sdl::SurfaceTarget::create(850, 500, l.pack, *fonts, error);
            FrameDrawing frame;
            frame.clear_colour = 0x102030;
            frame.ops.push_back(DrawOp{ImageOp{"sprite4", 0, 0, 0}, "probe"});
            // Three paints with one failure expected show that the refusal is not repeated for
            // every frame.
            for (int n = 0; n < 3; ++n)
                target->paint(frame);
            const auto& failures = target->renderer().failures();
            const auto* px = static_cast<const std::uint32_t*>(target->surface()->pixels);
            // The image is placed at 0,0, so the first pixel still showing the backdrop means it
            // was not drawn. The mask drops the top byte, which is no part of the colour.
            const bool absent = (px[0] & 0xFFFFFF) == 0x102030;
            const bool named = failures.size() == 1 &&
                               failures[0].message.find(c.problem) != std::string::npos &&
                               failures[0].message.find("dots.png") != std::string::npos;
            ::_exit(absent && named ? 0 : 1);
        }));
    }
}

TEST(CheckedAtLoad, a_film_stops_at_the_first_frame_drawn_without_an_image_of_the_pack) {
    Loaded l;
    film::FilmOptions options;
    options.script = {};
    std::string error;
    // The film is created while the image is still good; the swap comes after, so the refusal has
    // to arise while frames are drawn.
    auto film = film::Film::create(l.pack, options, error);
    ASSERT_TRUE(film) << error;
    l.link_out("images/dots.png");
    // Ends at the first frame that reports a missing image, or when `next` returns false. If the
    // film ran out with nothing reported, the text would be empty and the checks below would fail.
    while (film->next(error) && film->missing_image().empty()) {
    }
    EXPECT_NE(film->missing_image().find("is drawn without image sprite4"), std::string::npos)
        << film->missing_image();
    EXPECT_NE(film->missing_image().find("resolves outside the pack folder"), std::string::npos)
        << film->missing_image();
}

TEST(CheckedAtLoad, a_track_or_a_font_swapped_for_a_named_pipe_is_refused_without_waiting) {
    Loaded l;
    const content::TrackDef& track = l.pack.tracks.at(0);
    // mkfifo fails on a name already taken, so the file goes first.
    fs::remove(track.file);
    ASSERT_EQ(::mkfifo(track.file.c_str(), 0644), 0);
    EXPECT_TRUE(returns_promptly([&] {
        // The bank is built inside the child as well, so a wait on the pipe there or in `play`
        // runs into the time limit instead of hanging the test.
        mixer::TrackBank bank(l.pack.tracks);
        mixer::VirtualMixerAudio audio(bank, mixer::OutputFormat{22050, 1}, false);
        audio.play(track.name);
        ::_exit(audio.is_playing(track.name) ? 1 : 0);
    })) << "the track";

    TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    fs::copy_file(testing::k_dejavu, folder / "face.ttf");
    std::vector<FontDef> fonts = {{"font0", folder / "face.ttf", 20, Hinting::light, 1, folder}};
    fs::remove(folder / "face.ttf");
    ASSERT_EQ(::mkfifo((folder / "face.ttf").c_str(), 0644), 0);
    EXPECT_TRUE(returns_promptly([&] {
        std::string error;
        // Both parts count: a font refused for some other reason would exit with 1.
        const bool opened = fonts::TtfFonts::open(fonts, error) != nullptr;
        ::_exit(!opened && error.find("got a named pipe") != std::string::npos ? 0 : 1);
    })) << "the font";
}

}  // namespace
}  // namespace lirik::content
