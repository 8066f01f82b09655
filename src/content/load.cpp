// Reads a content pack folder into a Pack; every problem becomes a LoadError with file and line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "content/binary_files.h"
#include "content/pack.h"
#include "content/pack_file.h"
#include "content/png_image.h"
#include "content/text_source.h"
#include "content/track_probe.h"

namespace lirik::content {

namespace fs = std::filesystem;
using text::Line;

namespace {

// Turns a pack folder into a Pack, gathering problems in a list rather than stopping at the first
// bad row. Loader works in parts, one for each step() call, and its parts share m_pack and
// m_errors. The folder has to be opened first, because that part resolves m_base and opens m_top,
// which the later parts read through. finish() then hands the pack over only if no error was
// recorded. PackLoading lets a caller run the parts one by one, while the load_pack functions run
// them all in one call; both turn exceptions into load errors.
constexpr std::string_view k_system_font_dir = "/usr/share/fonts/truetype/dejavu";
// Quoted in the message for a track file that is missing, so that the reader knows how to make it.
constexpr std::string_view k_tracks_command = "cmake --build --preset release --target tracks";

// "01 to 30": the slot folders the catalogue has.
std::string slot_folder_range() {
    // Right for 0 to 99 only: 7 gives "07" and 30 gives "30".
    auto two_digits = [](int n) { return std::string{char('0' + n / 10), char('0' + n % 10)}; };
    return two_digits(catalogue::k_first_slot) + " to " + two_digits(catalogue::k_last_slot);
}

// The order matters: load_slot() pairs each name with the parser at the same index of its `parts`
// table. The list also decides which entries a slot folder may hold.
constexpr std::array<std::string_view, 7> k_slot_files = {
    "row.txt",       "lyrics.txt",     "line_cues.tsv", "whole_seconds.tsv",
    "word_cues.tsv", "page_steps.txt", "captions.tsv"};

// Asset names are plain identifiers (sound10, sprite5, font0).
bool valid_asset_name(std::string_view name) {
    // all_of() is true for an empty range, so the empty name needs its own test. The ranges are
    // spelt out so that the locale has no say in what counts as a letter.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// A file named in a table must stay inside its folder: a bare name, nothing that climbs out.
std::string bare_file_problem(std::string_view file) {
    // An empty name joined to a folder would give the folder itself, so it is refused before the
    // search for separators.
    if (file.empty()) return "expected a file name, got an empty column";
    // Both slashes and the colon are refused on each platform, so a pack is judged alike
    // everywhere. ".." is refused anywhere in the name, so "a..b.png" is turned away too.
    const bool leaves =
        file.find('/') != std::string_view::npos || file.find('\\') != std::string_view::npos ||
        file.find("..") != std::string_view::npos || file.find(':') != std::string_view::npos;
    if (leaves) {
        return "file name " + text::quoted(file) +
               " leaves its folder: expected a bare file name (no '/', '\\', ':' or '..')";
    }
    return {};
}

// What the layout can show: past these a block costs many frames' time to lay out.
constexpr std::size_t k_max_lyric_lines = 128;  // the player's area holds 126 lines of 50 units
// The text limits count bytes, not characters, because they are compared with the size() of the
// text.
constexpr std::size_t k_max_lyric_line_bytes = 256;
constexpr std::size_t k_max_row_bytes = 128;  // one row of the 850-unit list
constexpr std::size_t k_max_caption_lines = 4;
constexpr std::size_t k_max_caption_line_bytes = 128;

// `real` is a canonical path; so is `base`.
bool lies_within(const fs::path& real, const fs::path& base) {
    // Paths are compared by component, not by character, so "/packs/one-old" does not lie within
    // "/packs/one". With both ends given, mismatch() stops at the shorter path; a `real` shorter
    // than `base` leaves b before the end and gives false. A path equal to `base` counts as
    // within.
    const auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return b == base.end();
}

// The article is part of each answer, because callers put it straight after "got ".
std::string kind_of(fs::file_type type) {
    switch (type) {
        case fs::file_type::regular:
            return "a file";
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        default:
            return "a special file";
    }
}

// Times stay whole hundredths until this one division, so no rounding adds up while parsing: 6250
// becomes 62.5.
double seconds_of(std::int64_t hundredths) {
    return static_cast<double>(hundredths) / 100.0;
}

// Good for one load: finish() moves the pack and the errors out. The TrackProbe is borrowed and
// must outlive the loader; a null one means that track files are not opened.
class Loader final {
  public:
    Loader(fs::path root, const TrackProbe* tracks, ImageCheck images = ImageCheck::decoded)
        : m_root(std::move(root)), m_tracks(tracks), m_image_check(images) {
        // Copied from the member, since the parameter `root` has already been moved from.
        m_pack.root = m_root;
        // Each slot gets its number up front, so index and number agree and a slot without a
        // folder still knows which one it is. load_slot() is later handed the entry at the
        // folder's number.
        for (int n = 0; n < static_cast<int>(m_pack.slots.size()); ++n) {
            m_pack.slots[static_cast<std::size_t>(n)].slot = n;
        }
    }

    LoadResult run() {
        // The work is done in the condition; the loop ends with the step that reports nothing
        // left.
        while (step()) {
        }
        return finish();
    }

    // Reads the next part of the pack: the folder and its fonts, the image table, each image,
    // the icon and the tracks, then the slots a folder at a time. False once nothing is left.
    bool step() {
        // Listed images go before the next part, so the tracks wait until each image is checked.
        // With three images listed, calls 1 and 2 read the folder and the table, calls 3 to 5
        // check one image each, and call 6 goes on to the icon and tracks.
        if (m_next_image < m_listed_images.size()) {
            check_image(m_listed_images[m_next_image++]);
            // The last image closes the image part in the same call, which releases the images
            // folder before the tracks are begun.
            if (m_next_image == m_listed_images.size()) images_checked();
            return true;
        }
        // m_part moves on before the part runs, so a part that fails or throws is not run again by
        // a later call.
        switch (m_part++) {
            case k_folder:
                // Without the folder there is no m_base or m_top for the other parts, so loading
                // ends here with the one error that open_folder() recorded.
                if (!open_folder()) return false;
                load_fonts();
                return true;
            case k_images:
                load_images();
                // With nothing listed the branch for waiting images is not entered, so the closing
                // step has to be taken here.
                if (m_listed_images.empty()) images_checked();
                return true;
            case k_tracks:
                load_icon();
                load_tracks();
                return true;
            case k_slots:
                list_slots();
                // With no slot folder to read, this is already the last part.
                return !m_slot_dirs.empty();
            default:
                // Once past k_slots, each call lands here and takes one folder. The test covers a
                // call made after the last folder was read.
                if (m_next_slot >= m_slot_dirs.size()) return false;
                {
                    SlotDir& slot = m_slot_dirs[m_next_slot++];
                    load_slot(m_pack.slots[static_cast<std::size_t>(slot.n)], slot.folder);
                    // Lets go of the folder as soon as it is read, so folders already done are not
                    // held until the loader ends.
                    slot.folder = {};
                }
                // Answers false along with the last folder, which saves the caller an empty call.
                return m_next_slot < m_slot_dirs.size();
        }
    }

    LoadResult finish() {
        LoadResult result;
        // One error is enough to withhold the pack, so a caller does not get one with rows left
        // out.
        if (m_errors.empty()) {
            // Tells a pack whose track lengths were measured from one whose lengths are still the
            // 0.0 set in load_tracks().
            m_pack.tracks_read = m_tracks != nullptr;
            result.pack = std::move(m_pack);
        }
        result.errors = std::move(m_errors);
        return result;
    }

    void error(const fs::path& file, int line, std::string message) {
        m_errors.push_back({file, line, std::move(message)});
    }

  private:
    // The order of the names is the order of the work, as step() counts m_part up through them.
    enum Part { k_folder, k_images, k_tracks, k_slots };

    bool open_folder() {
        std::error_code ec;
        // status() follows links, so a link to a folder is accepted as the pack folder.
        const fs::file_status status = fs::status(m_root, ec);
        // Tested before ec, because a missing path may set ec as well and would then get the
        // vaguer message below.
        if (status.type() == fs::file_type::not_found) {
            error(m_root, 0, "pack folder not found");
            return false;
        }
        if (ec) {
            error(m_root, 0, "cannot read the pack folder: " + ec.message());
            return false;
        }
        if (!fs::is_directory(status)) {
            error(m_root, 0, "expected the pack folder, got " + kind_of(status.type()));
            return false;
        }
        // Links are resolved once here; lies_within() compares components and needs a canonical
        // base.
        m_base = fs::canonical(m_root, ec);
        // weakly_canonical() accepts a path that does not exist, so a machine without the system
        // font folder can still load a pack that brings its own fonts.
        if (!ec) m_system_fonts = fs::weakly_canonical(fs::path(k_system_font_dir), ec);
        // Catches a failure of either call above, since the second one runs only if the first
        // succeeded.
        if (ec) {
            error(m_root, 0, "cannot read the pack folder: " + ec.message());
            return false;
        }
        m_top = PackFolder::open(m_root, m_base);
        return true;
    }

    using Fields = std::vector<std::string_view>;
    // Parses the fields of one entry; returns a problem, or an empty string when it took them.
    using EntryParser = std::function<std::string(const Fields&, int line)>;

    // Reads the file `name` of a folder of the pack. Returns false when it is missing or
    // unreadable.
    bool read(const PackFolder& folder, std::string_view name, std::string& bytes, bool required) {
        // The file is opened once, and its presence, size and bytes all come from that one
        // PackFile rather than from looking the path up again.
        const PackFile opened = folder.file(name);
        const fs::path& file = opened.path();
        switch (opened.presence()) {
            case Presence::ok:
                break;
            case Presence::missing:
                // Slot files are optional and pass false for `required`, so their absence is
                // silent. A file that is there but refused is an error either way.
                if (required) error(file, 0, "missing file");
                return false;
            case Presence::refused:
                error(file, 0, opened.problem());
                return false;
        }
        // Tested before reading, so an oversized file costs no memory and gets a message that
        // names the limit.
        if (opened.size() > k_max_text_bytes) {
            error(file, 0, "file larger than 16 MiB");
            return false;
        }
        // The limit is passed again, so the read itself is bounded and does not rest on the size
        // reported at opening.
        if (auto p = opened.read_all(k_max_text_bytes, bytes); !p.empty()) {
            error(file, 0, std::move(p));
            return false;
        }
        // take_text() is given m_errors to report into, so nothing is added here when it returns
        // false.
        return text::take_text(file, bytes, m_errors);
    }

    // Walks the entries of a table file; `form` names the columns for messages. Returns the
    // number of entries.
    std::size_t parse_table(const fs::path& file, std::string_view bytes, std::string_view form,
                            std::size_t columns, const EntryParser& parse) {
        const std::vector<Line> lines = text::table_lines(bytes);
        // One vector is reused for all rows. Its fields are views, not copies, so a parser must
        // copy whatever it keeps, as the ones below do with std::string.
        Fields fields;
        for (const Line& line : lines) {
            text::split_fields(line.text, '\t', fields);
            // The count must match exactly. Parsers rely on this when they index f[0] up to the
            // last column without a check.
            if (fields.size() != columns) {
                error(file, line.number,
                      "expected '" + std::string(form) + "', got " + text::quoted(line.text) +
                          " (" + std::to_string(columns) +
                          (columns == 1 ? " column)" : " columns separated by tabs)"));
                // A bad row is reported and skipped, so one load shows the problems of the whole
                // table.
                continue;
            }
            std::string problem = parse(fields, line.number);
            if (!problem.empty()) error(file, line.number, std::move(problem));
        }
        // Rows that failed are counted too, so zero means a table without entries, not a table
        // without good ones.
        return lines.size();
    }

    static std::string column_problem(std::size_t column, std::string_view what,
                                      const std::string& problem) {
        // Indexes count from 0 but messages from 1: index 2 of fonts.tsv is shown as "column 3
        // (point size)".
        return "column " + std::to_string(column + 1) + " (" + std::string(what) + "): " + problem;
    }

    // Checks the name column of an asset table and that the name is new.
    std::string name_problem(std::string_view name, std::set<std::string, std::less<>>& seen) {
        if (!valid_asset_name(name)) {
            return column_problem(
                0, "name", "expected a name of letters, digits and '_', got " + text::quoted(name));
        }
        // The name is taken before the rest of the row is checked. A second row of the same name
        // is therefore called a duplicate even if the first one failed in a later column.
        if (!seen.insert(std::string(name)).second) {
            return "duplicate asset name " + text::quoted(name);
        }
        return {};
    }

    void load_fonts() {
        const fs::path file = m_root / "fonts.tsv";
        std::string bytes;
        if (!read(m_top, "fonts.tsv", bytes, true)) return;
        std::set<std::string, std::less<>> seen;
        parse_table(
            file, bytes, "name file point_size hinting", 4,
            [&](const Fields& f, int line) -> std::string {
                // The parser returns at the first problem, so a row gives at most one error and is
                // added to the pack only when all its checks have passed.
                if (auto p = name_problem(f[0], seen); !p.empty()) return p;
                if (auto p = bare_file_problem(f[1]); !p.empty()) {
                    return column_problem(1, "file", p);
                }
                const auto size = text::parse_whole(f[2]);
                if (!size.problem.empty()) {
                    return column_problem(2, "point size", size.problem);
                }
                // The range is tested on the parsed value, before it is narrowed to int below.
                if (size.value < 1 || size.value > 500) {
                    return column_problem(2, "point size",
                                          "expected 1 to 500, got " + text::quoted(f[2]));
                }
                Hinting hinting = Hinting::light;
                if (f[3] == "none") {
                    hinting = Hinting::none;
                } else if (f[3] != "light") {
                    return column_problem(3, "hinting",
                                          "expected 'light' or 'none', got " + text::quoted(f[3]));
                }
                // The file is left empty here, because it is not yet known which of the two
                // folders has the font.
                FontDef font{std::string(f[0]), {}, static_cast<int>(size.value), hinting, line};
                const fs::path own = m_root / "fonts" / std::string(f[1]);
                const fs::path system = fs::path(k_system_font_dir) / std::string(f[1]);
                // The pack's own fonts folder comes first, so a pack can bring its own copy of a
                // system font.
                PackFile opened = PackFile::open(own, m_base);
                font.file = own;
                font.folder = m_base;
                // Only a missing file leads on to the system folder. A refused one in the pack is
                // reported instead of being hidden by a system font of the same name. font.file
                // and font.folder change together, so the folder recorded is the one the file was
                // opened against.
                if (opened.presence() == Presence::missing) {
                    opened = PackFile::open(system, m_system_fonts, "the system font folder");
                    font.file = system;
                    font.folder = m_system_fonts;
                }
                // Read after the possible second opening, so it speaks for the file that was tried
                // last.
                const Presence found = opened.presence();
                if (found == Presence::missing) {
                    return "font file " + text::quoted(f[1]) + " found neither in " +
                           text::quoted_name((m_root / "fonts").generic_string() + "/") +
                           " nor in " + text::quoted_name(std::string(k_system_font_dir) + "/") +
                           " (install the Debian package fonts-dejavu-core)";
                }
                const std::string shown = text::quoted_name(font.file.generic_string());
                if (found == Presence::refused) {
                    return "font file " + shown + " " + opened.problem();
                }
                // The bytes serve only this check and are dropped afterwards; the pack keeps the
                // path, not the contents.
                std::string font_bytes;
                if (auto p = opened.read_all(k_max_binary_bytes, font_bytes); !p.empty()) return p;
                if (auto p = binary::check_font(font_bytes); !p.empty()) return shown + ": " + p;
                m_pack.fonts.push_back(std::move(font));
                return {};
            });
        // Said only when nothing else went wrong, since rows that were rejected also leave the
        // list empty and have their own errors.
        if (m_pack.fonts.empty() && m_errors.empty()) error(file, 0, "no fonts listed");
    }

    // Opens an image or a track of the pack, a file of `folder`; why it cannot be opened, or
    // empty.
    std::string open_asset(PackFile& opened, const PackFolder& folder, const fs::path& file,
                           std::string_view what, std::string_view when_missing = {}) {
        const std::string shown = text::quoted_name(file.generic_string());
        // Only the last component is looked up, in the folder already opened. Table names have
        // passed bare_file_problem(), so nothing of them is lost by that.
        opened = folder.file(file.filename().native());
        switch (opened.presence()) {
            case Presence::ok:
                return {};
            case Presence::missing:
                return "missing " + std::string(what) + " file " + shown +
                       std::string(when_missing);
            case Presence::refused:
                return std::string(what) + " file " + shown + " " + opened.problem();
        }
        return {};
    }

    // Width and height of a PNG file that decodes whole, as the renderer will decode it.
    std::string png_size(const fs::path& file, int frames, int& width, int& height) {
        PackFile opened;
        if (auto p = open_asset(opened, m_images, file, "image"); !p.empty()) return p;
        const std::string shown = text::quoted_name(file.generic_string());
        std::string bytes;
        if (auto p = opened.read_all(k_max_binary_bytes, bytes); !p.empty()) return p;
        // Images checked at the build are sized from the header alone, which skips decoding the
        // pixels while loading. `frames` plays no part on that path; check_image() still tests
        // that the width divides.
        if (m_image_check == ImageCheck::checked_at_build)
            return header_size(bytes, shown, width, height);
        const png::Decoded decoded = png::decode(bytes, frames);
        if (!decoded.problem.empty()) return shown + ": " + decoded.problem;
        width = decoded.image.width;
        height = decoded.image.height;
        return {};
    }

    void load_images() {
        const fs::path file = m_root / "images.tsv";
        std::string bytes;
        // Without the table no image is listed, and step() goes straight to images_checked().
        if (!read(m_top, "images.tsv", bytes, true)) return;
        std::set<std::string, std::less<>> seen;
        parse_table(file, bytes, "name file frames origin_x origin_y", 5,
                    [&](const Fields& f, int line) -> std::string {
                        if (auto p = name_problem(f[0], seen); !p.empty()) return p;
                        if (auto p = bare_file_problem(f[1]); !p.empty()) {
                            return column_problem(1, "file", p);
                        }
                        // Indexed by column, like `numbers`, so that c serves for the field, its
                        // name and its value. The first two places are fillers for the name and
                        // file columns.
                        constexpr std::array<std::string_view, 5> names = {"", "", "frames",
                                                                           "origin_x", "origin_y"};
                        std::array<int, 5> numbers{};
                        for (std::size_t c = 2; c < 5; ++c) {
                            const auto n = text::parse_whole(f[c]);
                            if (!n.problem.empty()) return column_problem(c, names[c], n.problem);
                            numbers[c] = static_cast<int>(n.value);
                        }
                        // Later code divides by the frame count in check_image(), so zero has to
                        // stop here.
                        if (numbers[2] < 1) {
                            return column_problem(2, "frames", "expected at least 1, got 0");
                        }
                        if (numbers[2] > binary::k_max_frames) {
                            return column_problem(2, "frames",
                                                  "expected at most " +
                                                      std::to_string(binary::k_max_frames) +
                                                      ", got " + text::quoted(f[2]));
                        }
                        // Decoded one a part (check_image): each is the most of a part's work.
                        m_listed_images.push_back(
                            ImageDef{std::string(f[0]), m_root / "images" / std::string(f[1]),
                                     numbers[2], 0, 0, numbers[3], numbers[4], line, m_base});
                        return {};
                    });
        // Opened only when there is an image to check, and held across the steps that check them,
        // until images_checked() lets it go.
        if (!m_listed_images.empty()) m_images = PackFolder::open(m_root / "images", m_base);
    }

    // The size in a PNG file's header chunk.
    static std::string header_size(std::string_view bytes, const std::string& shown, int& width,
                                   int& height) {
        // The signature takes bytes 0 to 7, the first chunk's length 8 to 11, its type 12 to 15,
        // the width 16 to 19 and the height 20 to 23. Hence the least size of 24 bytes and the
        // offsets used below.
        constexpr std::string_view signature = "\x89PNG\r\n\x1A\n";
        if (bytes.size() < 24 || !bytes.starts_with(signature) || bytes.substr(12, 4) != "IHDR")
            return shown + ": not a PNG image";
        // PNG stores numbers with the high byte first: 00 00 03 52 gives 3 * 256 + 82 = 850. The
        // cast to unsigned char keeps a byte of 0x80 or more from being widened as a negative
        // number.
        const auto be32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        // Each side may be 1 to 65536 pixels, which also keeps the casts to int below in range.
        if (be32(16) == 0 || be32(20) == 0 || be32(16) > (1U << 16) || be32(20) > (1U << 16))
            return shown + ": a PNG image of no pixels or too many";
        width = static_cast<int>(be32(16));
        height = static_cast<int>(be32(20));
        return {};
    }

    // An image the table lists, decoded whole as the renderer will decode it.
    void check_image(ImageDef& image) {
        int width = 0;
        // The height goes straight into the image, but the width stays local, because the pack
        // keeps the width of one frame and not of the whole strip.
        std::string problem = png_size(image.file, image.frames, width, image.height);
        // A strip of 480 pixels with 4 frames gives frames of 120. One of 450 leaves a rest of 2
        // and is refused, as the frames could not all be equally wide.
        if (problem.empty() && width % image.frames != 0) {
            problem = "image width " + std::to_string(width) + " does not divide into " +
                      std::to_string(image.frames) + " frames";
        }
        if (!problem.empty()) {
            // Blames the table row rather than the PNG, since the row is what ties the file to its
            // frame count.
            error(m_root / "images.tsv", image.line, std::move(problem));
            return;
        }
        image.frame_width = width / image.frames;
        // Moved out of m_listed_images, whose size stays as it was, because step() still compares
        // m_next_image with it. Good images keep the order of the table.
        m_pack.images.push_back(std::move(image));
    }

    void images_checked() {
        // Runs once, after the last image or at once when none is listed. Assigning an empty
        // PackFolder releases the images folder.
        m_images = {};
        // A table that could not be read, or rows that failed, have already left an error, so the
        // message is kept for a table that is merely empty.
        if (m_pack.images.empty() && m_errors.empty())
            error(m_root / "images.tsv", 0, "no images listed");
    }

    // The window's icon is optional, but a file there is vetted and decoded like the images.
    void load_icon() {
        const fs::path file = m_root / "icon.png";
        const PackFile opened = m_top.file("icon.png");
        // No icon is a valid state: m_pack.icon stays unset and no error is recorded.
        if (opened.presence() == Presence::missing) return;
        if (!opened.ok()) {
            error(file, 0, opened.problem());
            return;
        }
        std::string bytes;
        if (auto p = opened.read_all(k_max_binary_bytes, bytes); !p.empty()) {
            error(file, 0, std::move(p));
            return;
        }
        // Checked at the build, it is sized from its header as the images are.
        if (m_image_check == ImageCheck::checked_at_build) {
            // The icon is a single picture, so it is checked as one frame.
            const binary::PngSize size = binary::check_png(bytes, 1);
            if (!size.problem.empty()) {
                error(file, 0, size.problem);
                return;
            }
            // The zeros are the origin and the line: the icon has no table row to point to.
            m_pack.icon = ImageDef{"icon", file, 1, size.width, size.height, 0, 0, 0, m_base};
            return;
        }
        const png::Decoded decoded = png::decode(bytes, 1);
        if (!decoded.problem.empty()) {
            error(file, 0, decoded.problem);
            return;
        }
        m_pack.icon =
            ImageDef{"icon", file, 1, decoded.image.width, decoded.image.height, 0, 0, 0, m_base};
    }

    std::string track_length(const PackFolder& folder, const fs::path& file, double& seconds) {
        // Added only to the message for a missing file; a refused or unreadable track gets its own
        // problem text.
        const std::string hint =
            "; the tracks are generated: run `" + std::string(k_tracks_command) + "`";
        PackFile opened;
        if (auto p = open_asset(opened, folder, file, "track", hint); !p.empty()) return p;
        // Uses m_tracks without a test, so this may be called only when a probe was given;
        // load_tracks() sees to that.
        const TrackLength length = m_tracks->measure(opened);
        if (!length.problem.empty()) return length.problem;
        seconds = length.seconds;
        return {};
    }

    void load_tracks() {
        const fs::path file = m_root / "tracks.tsv";
        std::string bytes;
        if (!read(m_top, "tracks.tsv", bytes, true)) return;
        std::set<std::string, std::less<>> seen;
        // Without a probe the tracks folder is not opened at all, so a pack whose tracks do not
        // exist yet can be loaded.
        const PackFolder folder =
            m_tracks ? PackFolder::open(m_root / "tracks", m_base) : PackFolder{};
        parse_table(file, bytes, "name file", 2, [&](const Fields& f, int line) -> std::string {
            if (auto p = name_problem(f[0], seen); !p.empty()) return p;
            if (auto p = bare_file_problem(f[1]); !p.empty()) return column_problem(1, "file", p);
            // The length starts at 0.0 and stays there unless a probe measures it below.
            TrackDef track{std::string(f[0]), m_root / "tracks" / std::string(f[1]), 0.0, line,
                           m_base};
            if (m_tracks) {
                // A track that cannot be measured is left out of the pack, and its error is put on
                // the table row.
                if (auto p = track_length(folder, track.file, track.seconds); !p.empty()) return p;
            }
            m_pack.tracks.push_back(std::move(track));
            return {};
        });
        if (m_pack.tracks.empty() && m_errors.empty()) error(file, 0, "no tracks listed");
    }

    // Sorted names of a folder's entries, so that errors come in a stable order; `whole` is
    // false when the folder could not be read to its end.
    std::vector<fs::directory_entry> entries_of(const fs::path& dir, bool* whole = nullptr) {
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        // increment(ec) is used because ++ would throw on a read error. The loop ends on that
        // error too, and the entries read so far are still returned.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            entries.push_back(*it);
        if (ec) error(dir, 0, "cannot read the folder: " + ec.message());
        if (whole) *whole = !ec;
        // The order in which a directory lists its entries is unspecified, so it is sorted.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path() < b.path(); });
        return entries;
    }

    // The slot folders to read, in order; what is not a slot folder is said at once.
    void list_slots() {
        const fs::path slots = m_root / "slots";
        std::error_code ec;
        // symlink_status() does not follow links, so a link that leads nowhere is not called
        // missing here but goes on to folder_inside(), which reports what is wrong with it.
        if (fs::symlink_status(slots, ec).type() == fs::file_type::not_found) {
            error(slots, 0, "missing folder: expected slot folders " + slot_folder_range());
            return;
        }
        if (!folder_inside(slots)) return;
        const PackFolder slots_held = m_top.folder("slots");
        for (const auto& entry : entries_of(slots)) {
            const std::string name = entry.path().filename().string();
            // Exactly two ASCII digits are wanted: "07" is slot 7, while "7" and "007" are not
            // slot names.
            const bool two_digits = name.size() == 2 && name[0] >= '0' && name[0] <= '9' &&
                                    name[1] >= '0' && name[1] <= '9';
            // A name of another form gives 0, the same as "00", and leaves the decision to
            // valid_slot() below.
            const int n = two_digits ? (name[0] - '0') * 10 + (name[1] - '0') : 0;
            if (!catalogue::valid_slot(n) || !entry.is_directory(ec)) {
                error(slots / name, 0,
                      "unexpected entry: expected slot folders " + slot_folder_range());
                // An odd entry does not end the listing, so the other slots are still read and
                // their errors shown too.
                continue;
            }
            // A folder held is one folder_inside() takes without a word.
            PackFolder held = slots_held.folder(name);
            // folder_inside() is asked only when the folder could not be held, mainly to say why.
            // If it finds nothing wrong, the folder is listed all the same.
            if (!held.held() && !folder_inside(slots / name)) continue;
            m_slot_dirs.push_back({n, std::move(held)});
        }
    }

    // A folder of the pack that is a folder and resolves inside it; otherwise says why not.
    bool folder_inside(const fs::path& dir) {
        std::error_code ec;
        const fs::file_status status = fs::status(dir, ec);
        // With ec set the status says nothing useful, so that case is left to the message about
        // reading below.
        if (!ec && !fs::is_directory(status)) {
            error(dir, 0,
                  std::string("expected a folder, got ") +
                      (fs::exists(status) ? "a file" : "nothing"));
            return false;
        }
        // canonical() runs only if status() succeeded, and both failures share the test that
        // follows.
        const fs::path real = ec ? fs::path() : fs::canonical(dir, ec);
        if (ec) {
            error(dir, 0, "cannot read: " + ec.message());
            return false;
        }
        // Compared after links are resolved, so a link inside the pack that points elsewhere is
        // caught.
        if (!lies_within(real, m_base)) {
            error(dir, 0,
                  "resolves outside the pack folder, to " +
                      text::quoted_name(real.generic_string()) +
                      ": the pack's files must lie inside it");
            return false;
        }
        return true;
    }

    using SlotPart = void (Loader::*)(SlotContent&, const fs::path&, std::string_view);

    void load_slot(SlotContent& slot, const PackFolder& folder) {
        // A reference into `folder`, which step() keeps until this method has returned.
        const fs::path& dir = folder.path();
        bool whole = false;
        // One flag for each name of k_slot_files, at the same index.
        std::array<bool, k_slot_files.size()> listed{};
        for (const auto& entry : entries_of(dir, &whole)) {
            const std::string name = entry.path().filename().string();
            const auto known = std::find(k_slot_files.begin(), k_slot_files.end(), name);
            if (known == k_slot_files.end()) {
                // Stray files are errors, so a misspelt name is noticed instead of being taken for
                // an optional file left out.
                error(dir / name, 0,
                      "unexpected file: a slot folder holds row.txt, lyrics.txt, line_cues.tsv, "
                      "whole_seconds.tsv, word_cues.tsv, page_steps.txt and captions.tsv");
            } else {
                listed[static_cast<std::size_t>(known - k_slot_files.begin())] = true;
            }
        }
        // In the order of k_slot_files.
        static constexpr std::array<SlotPart, k_slot_files.size()> parts = {
            &Loader::load_row,           &Loader::load_lyrics,    &Loader::load_line_cues,
            &Loader::load_whole_seconds, &Loader::load_word_cues, &Loader::load_page_steps,
            &Loader::load_captions};
        // One buffer serves all the files of the slot, so the parsers must copy what they keep of
        // it.
        std::string bytes;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // A file the folder's listing lacks is not looked for: on the page each look-up
            // is a walk of the path in its script, for the most part of a file not there.
            if (whole && !listed[i]) continue;
            // Not required, so a slot may lack any of these files. The matching part of the slot
            // then stays unset.
            if (read(folder, k_slot_files[i], bytes, false))
                (this->*parts[i])(slot, dir / k_slot_files[i], bytes);
        }
    }

    // Tables other than page steps always hold entries; an empty one is a broken file.
    void parse_entries(const fs::path& file, std::string_view bytes, std::string_view form,
                       std::size_t columns, const EntryParser& parse) {
        // The count includes rows that failed, so a file of bad rows gets their errors and not
        // this one as well.
        if (parse_table(file, bytes, form, columns, parse) == 0)
            error(file, 0, "empty file: expected one '" + std::string(form) + "' a line");
    }

    void load_row(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        // "\r\n" is tested first, as dropping only the '\n' would leave a '\r' that the next test
        // takes for a second line. Only one line end is dropped: "A\n\n" is refused as more lines.
        if (bytes.ends_with("\r\n")) {
            bytes.remove_suffix(2);
        } else if (bytes.ends_with('\n') || bytes.ends_with('\r')) {
            bytes.remove_suffix(1);
        }
        if (bytes.find_first_of("\r\n") != std::string_view::npos) {
            error(file, 2, "expected the row on one line, got more lines");
        } else if (bytes.find_first_not_of(' ') == std::string_view::npos) {
            error(file, 1, "expected one line 'singer - title' or a title, got an empty file");
        } else if (bytes.find('\t') != std::string_view::npos) {
            error(file, 1, "expected a row without tabs, got " + text::quoted(bytes));
        } else if (bytes.size() > k_max_row_bytes) {
            error(file, 1,
                  "row of " + std::to_string(bytes.size()) + " bytes: a list row shows at most " +
                      std::to_string(k_max_row_bytes));
        } else {
            slot.row = std::string(bytes);
        }
    }

    void load_lyrics(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        if (bytes.empty()) {
            error(file, 0, "empty file: expected a lyric block");
            return;
        }
        const std::vector<Line> lines = text::split_lines(bytes);
        // The error points to the first line too many, 129 for a limit of 128.
        if (lines.size() > k_max_lyric_lines) {
            error(file, static_cast<int>(k_max_lyric_lines) + 1,
                  "lyric block of " + std::to_string(lines.size()) +
                      " lines: the player shows at most " + std::to_string(k_max_lyric_lines));
            return;
        }
        for (const Line& line : lines) {
            // Stops at the first line that is too long, since one such line already keeps the
            // whole block out.
            if (line.text.size() > k_max_lyric_line_bytes) {
                error(file, line.number,
                      "lyric line of " + std::to_string(line.text.size()) +
                          " bytes: the player shows at most " +
                          std::to_string(k_max_lyric_line_bytes) + " on a line");
                return;
            }
        }
        // Converted last, so the limits above are measured on the text as the file has it.
        slot.lyrics = text::to_crlf(bytes);
    }

    // Only for a value whose problem is empty; callers test that first.
    static double as_seconds(const text::Parsed& p) { return seconds_of(p.value); }

    void load_line_cues(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        // Made before parsing, so a file that was read counts as present even if its rows fail;
        // the errors then withhold the pack.
        auto& cues = slot.line_cues.emplace();
        parse_entries(file, bytes, "time", 1, [&](const Fields& f, int line) -> std::string {
            const auto time = text::parse_hundredths(f[0]);
            if (!time.problem.empty()) return time.problem;
            cues.push_back(as_seconds(time));
            // Pushed together with the cue, so entry i here is the file line of cue i. The other
            // tables below keep the same pairing, and a row that fails must add to neither list.
            slot.lines.line_cues.push_back(line);
            return {};
        });
    }

    void load_whole_seconds(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        auto& entries = slot.whole_seconds.emplace();
        parse_entries(
            file, bytes, "second flag step", 3, [&](const Fields& f, int line) -> std::string {
                const auto second = text::parse_whole(f[0]);
                if (!second.problem.empty()) {
                    return column_problem(0, "second", second.problem);
                }
                // The leading 'a' is cut off and the rest read as a number: "a2" gives 2. Without
                // it a Parsed with a problem stands in; its text "x" is not shown, as the message
                // below replaces it.
                const auto flag = f[1].starts_with('a') ? text::parse_whole(f[1].substr(1))
                                                        : text::Parsed{0, "x"};
                // Flags count from 1, so "a0" is refused along with text that is no number.
                if (!flag.problem.empty() || flag.value < 1) {
                    return column_problem(1, "flag",
                                          "expected a flag such as a2, got " + text::quoted(f[1]));
                }
                const auto step = text::parse_whole(f[2]);
                if (!step.problem.empty()) return column_problem(2, "step", step.problem);
                entries.push_back({static_cast<int>(second.value), static_cast<int>(flag.value),
                                   static_cast<double>(step.value)});
                slot.lines.whole_seconds.push_back(line);
                return {};
            });
    }

    void load_word_cues(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        auto& cues = slot.word_cues.emplace();
        parse_entries(file, bytes, "time x y", 3, [&](const Fields& f, int line) -> std::string {
            const auto time = text::parse_hundredths(f[0]);
            if (!time.problem.empty()) return column_problem(0, "time", time.problem);
            const auto x = text::parse_whole(f[1]);
            if (!x.problem.empty()) return column_problem(1, "x", x.problem);
            const auto y = text::parse_whole(f[2]);
            if (!y.problem.empty()) return column_problem(2, "y", y.problem);
            // All three columns are parsed before anything is pushed, so a bad y leaves no
            // half-filled cue behind.
            cues.push_back(
                {as_seconds(time), static_cast<int>(x.value), static_cast<int>(y.value)});
            slot.lines.word_cues.push_back(line);
            return {};
        });
    }

    void load_page_steps(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        auto& seconds = slot.page_steps.emplace();
        // Uses parse_table() rather than parse_entries(), because an empty file is allowed here.
        // It gives a list that is present but empty, unlike a missing file, which leaves
        // page_steps unset.
        parse_table(file, bytes, "second", 1, [&](const Fields& f, int line) -> std::string {
            const auto second = text::parse_whole(f[0]);
            if (!second.problem.empty()) return second.problem;
            seconds.push_back(static_cast<int>(second.value));
            slot.lines.page_steps.push_back(line);
            return {};
        });
    }

    void load_captions(SlotContent& slot, const fs::path& file, std::string_view bytes) {
        auto& captions = slot.captions.emplace();
        parse_entries(
            file, bytes, "windows text", 2, [&](const Fields& f, int line) -> std::string {
                Caption caption;
                // Windows are separated by spaces: "62-70 80-85" gives two, 62 to 70 and 80 to 85.
                for (const std::string_view window : text::split_fields(f[0], ' ')) {
                    // Doubled, leading or trailing spaces yield empty pieces, which are passed
                    // over.
                    if (window.empty()) continue;
                    // Exactly one dash, with something before it: "-70", "62" and "62-70-80" are
                    // all refused here. What stands after the dash is left to parse_hundredths().
                    const std::size_t dash = window.find('-');
                    if (dash == 0 || dash == std::string_view::npos ||
                        window.find('-', dash + 1) != std::string_view::npos) {
                        return column_problem(
                            0, "windows",
                            "expected 'lower-upper' such as 62-70, got " + text::quoted(window));
                    }
                    const auto lower = text::parse_hundredths(window.substr(0, dash));
                    const auto upper = text::parse_hundredths(window.substr(dash + 1));
                    if (!lower.problem.empty()) return column_problem(0, "windows", lower.problem);
                    if (!upper.problem.empty()) return column_problem(0, "windows", upper.problem);
                    caption.windows.push_back({as_seconds(lower), as_seconds(upper)});
                }
                // Reached with no window when the column is empty or holds only spaces.
                if (caption.windows.empty()) {
                    return column_problem(0, "windows",
                                          "expected at least one window 'lower-upper'");
                }
                if (f[1].empty()) return column_problem(1, "text", "expected a caption text");
                // '#' parts the lines of a caption, so "one#two" is two lines. The split serves
                // only the limits.
                const std::vector<std::string_view> caption_lines = text::split_fields(f[1], '#');
                if (caption_lines.size() > k_max_caption_lines) {
                    return column_problem(1, "text",
                                          "caption of " + std::to_string(caption_lines.size()) +
                                              " lines: a caption shows at most " +
                                              std::to_string(k_max_caption_lines));
                }
                for (const std::string_view part : caption_lines) {
                    if (part.size() > k_max_caption_line_bytes) {
                        return column_problem(1, "text",
                                              "caption line of " + std::to_string(part.size()) +
                                                  " bytes: a caption shows at most " +
                                                  std::to_string(k_max_caption_line_bytes) +
                                                  " on a line");
                    }
                }
                // Kept whole, with its '#' marks, so whoever shows the caption has to split it
                // again.
                caption.text = std::string(f[1]);
                captions.push_back(std::move(caption));
                slot.lines.captions.push_back(line);
                return {};
            });
    }

    fs::path m_root;
    fs::path m_base;          // the pack folder, resolved
    fs::path m_system_fonts;  // the system font folder, resolved
    PackFolder m_top;         // the pack folder, held while the loader reads it
    PackFolder m_images;      // its images folder, held while the images are checked
    // Borrowed, and null when the track files are not to be opened.
    const TrackProbe* m_tracks;
    ImageCheck m_image_check;
    Pack m_pack;
    std::vector<LoadError> m_errors;
    // An int and not a Part, because step() counts it on past k_slots while the slot folders are
    // read.
    int m_part = k_folder;
    // The rows of images.tsv that passed the table checks. Each becomes part of m_pack only once
    // check_image() has accepted its file.
    std::vector<ImageDef> m_listed_images;
    std::size_t m_next_image = 0;
    struct SlotDir {
        int n = 0;
        PackFolder folder;  // held from when the slots were listed to when this one is read
    };
    std::vector<SlotDir> m_slot_dirs;
    std::size_t m_next_slot = 0;
};

LoadResult load(const fs::path& dir, const TrackProbe* tracks) {
    try {
        // The Loader lives only for this expression, so an exception loses the errors it had
        // gathered and the handlers start a new result. PackLoading::step() keeps them instead.
        return Loader(dir, tracks).run();
    } catch (const std::exception& e) {
        LoadResult result;
        result.errors.push_back({dir, 0, std::string("cannot load the pack: ") + e.what()});
        return result;
    } catch (...) {
        LoadResult result;
        result.errors.push_back({dir, 0, "cannot load the pack"});
        return result;
    }
}

}  // namespace

// Holds its own copy of the folder's path, since the loader's is private and step() needs one to
// name when an exception is caught.
struct PackLoading::State {
    State(const fs::path& folder, const TrackProbe* tracks, ImageCheck images)
        : dir(folder), loader(folder, tracks, images) {}
    fs::path dir;
    Loader loader;
    // Set when the loader has no more parts or has thrown; from then on step() does nothing.
    bool done = false;
};

PackLoading::PackLoading(const fs::path& dir, const TrackProbe* tracks, ImageCheck images)
    : m_state(std::make_unique<State>(dir, tracks, images)) {}

// Defined here, where State is a complete type, because unique_ptr needs that to delete it.
PackLoading::~PackLoading() = default;

bool PackLoading::step() {
    if (m_state->done) return false;
    try {
        // The loader answers whether more is left, and `done` holds the opposite.
        m_state->done = !m_state->loader.step();
    } catch (const std::exception& e) {
        // The exception ends the loading but goes in with the errors already found, and having it
        // there makes finish() withhold the pack.
        m_state->loader.error(m_state->dir, 0, std::string("cannot load the pack: ") + e.what());
        m_state->done = true;
    } catch (...) {
        m_state->loader.error(m_state->dir, 0, "cannot load the pack");
        m_state->done = true;
    }
    return !m_state->done;
}

LoadResult PackLoading::result() {
    // Runs whatever parts are left, so a caller may stop stepping early and still get a full
    // result. finish() moves everything out, so this is to be called once.
    while (step()) {
    }
    return m_state->loader.finish();
}

// Takes a reference, so there is a probe here and each track gets measured.
LoadResult load_pack(const fs::path& dir, const TrackProbe& tracks) {
    return load(dir, &tracks);
}

// No probe: the images are still decoded and the slots read, but a track gives only its name and
// path, with a length of 0.0 and tracks_read false.
LoadResult load_pack_tables(const fs::path& dir) {
    return load(dir, nullptr);
}

// The same load as load_pack_tables(), so missing track files are no error here either.
LoadResult load_pack_tracks_to_come(const fs::path& dir) {
    return load(dir, nullptr);
}

std::string LoadError::to_string() const {
    std::string out = text::shown_path(file);
    if (line > 0) out += ":" + std::to_string(line);
    out += ": " + message;
    return out;
}

// The pointer leads into the pack's own vector, so it holds only while the pack lives and the list
// is not changed. Null means that there is no such name. Names are unique in a loaded pack, so the
// first match is the only one.
const FontDef* Pack::font(std::string_view name) const {
    const auto it =
        std::find_if(fonts.begin(), fonts.end(), [&](auto& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

// Same search and same lifetime as font(). The window's icon is kept apart from this list and is
// not found here.
const ImageDef* Pack::image(std::string_view name) const {
    const auto it =
        std::find_if(images.begin(), images.end(), [&](auto& i) { return i.name == name; });
    return it == images.end() ? nullptr : &*it;
}

// Same search and same lifetime as font(). The track found has a length of 0.0 if the pack was
// loaded without a probe.
const TrackDef* Pack::track(std::string_view name) const {
    const auto it =
        std::find_if(tracks.begin(), tracks.end(), [&](auto& t) { return t.name == name; });
    return it == tracks.end() ? nullptr : &*it;
}

}  // namespace lirik::content
