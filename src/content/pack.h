// The content pack as plain data: what the loader reads from disk and the entity kinds use.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace lirik::content {

// One entry of a line-marker block of slots 22 to 25: a whole second that moves the marker.
struct WholeSecondEntry {
    int second = 0;
    int flag = 0;       // the fired flag it owns: 2 means `a2`
    double step = 0.0;  // units down
};

struct WordCue {
    double time = 0.0;
    int x = 0;
    int y = 0;
};

struct CaptionWindow {
    double lower = 0.0;
    double upper = 0.0;
};

struct Caption {
    std::string text;  // lines separated by '#'
    std::vector<CaptionWindow> windows;
};

// The line of its file that each entry came from, so that checks can point at it.
struct SourceLines {
    std::vector<int> line_cues;
    std::vector<int> whole_seconds;
    std::vector<int> word_cues;
    std::vector<int> page_steps;
    std::vector<int> captions;
};

// Everything the pack holds for one catalogue slot. A table the slot does not have is
// nullopt; an empty block (slots 17 and 24's page steps) is an empty vector.
struct SlotContent {
    int slot = 0;
    std::string row;                    // "singer - title" or the title alone; empty when unlisted
    std::optional<std::string> lyrics;  // lines separated by CR LF, kept byte for byte
    std::optional<std::vector<double>> line_cues;
    std::optional<std::vector<WholeSecondEntry>> whole_seconds;
    std::optional<std::vector<WordCue>> word_cues;
    std::optional<std::vector<int>> page_steps;
    std::optional<std::vector<Caption>> captions;
    SourceLines lines;
};

enum class Hinting { none, light };

struct FontDef {
    std::string name;  // font0, font1
    std::filesystem::path file;
    int point_size = 0;
    Hinting hinting = Hinting::light;
    int line = 0;                    // in fonts.tsv
    std::filesystem::path folder{};  // resolved: the file is opened only if it resolves inside
};

// An image: a backdrop or a sprite whose frames stand side by side in one file.
struct ImageDef {
    std::string name;  // background0, sprite5, ...
    std::filesystem::path file;
    int frames = 1;
    int frame_width = 0;  // pixels, one frame
    int height = 0;
    int origin_x = 0;  // the point drawn at the drawing position
    int origin_y = 0;
    int line = 0;                    // in images.tsv
    std::filesystem::path folder{};  // resolved: the file is opened only if it resolves inside
};

struct TrackDef {
    std::string name;  // sound10, ...
    std::filesystem::path file;
    double seconds = 0.0;            // length of the audio; 0 when the tracks were not read
    int line = 0;                    // in tracks.tsv
    std::filesystem::path folder{};  // resolved: the file is opened only if it resolves inside
};

struct Pack {
    std::filesystem::path root;
    std::array<SlotContent, catalogue::k_last_slot + 1> slots{};  // by slot; index 0 unused
    std::vector<FontDef> fonts;
    std::vector<ImageDef> images;
    std::vector<TrackDef> tracks;
    std::optional<ImageDef> icon;  // the window's icon, icon.png beside the tables, if there
    bool tracks_read = false;      // the loader opened every track and measured its length

    const SlotContent& slot(int n) const { return slots.at(static_cast<std::size_t>(n)); }
    const FontDef* font(std::string_view name) const;
    const ImageDef* image(std::string_view name) const;
    const TrackDef* track(std::string_view name) const;
};

// A problem found while reading the pack, located in a file and (where it applies) a line.
struct LoadError {
    std::filesystem::path file;
    int line = 0;  // 0 when the error concerns the whole file
    std::string message;

    std::string to_string() const;  // "content/slots/07/word_cues.tsv:12: expected ..."
};

struct LoadResult {
    std::optional<Pack> pack;  // set only when errors is empty
    std::vector<LoadError> errors;
};

class TrackProbe;

// Reads the pack at `dir`. Never throws; every problem becomes a LoadError. Each track is
// opened and measured through `tracks`.
LoadResult load_pack(const std::filesystem::path& dir, const TrackProbe& tracks);
// The same with the tracks listed but not opened: the track generator reads the tables before
// the tracks exist.
LoadResult load_pack_tables(const std::filesystem::path& dir);
// The same for a player whose tracks arrive after the start (the page fetches each one as its
// song opens): everything but the tracks is read and vetted as for `load_pack`; the tracks are
// listed, and their lengths stay 0 until the player measures what arrives.
LoadResult load_pack_tracks_to_come(const std::filesystem::path& dir);

// How the loader takes the images: decoded whole, as the renderer will decode them; or, for a
// pack the checker passed file for file when it was built (the page's), vetted as files and sized
// from their headers, each decoded only when first drawn; the icon too.
enum class ImageCheck { decoded, checked_at_build };

// The same load a part at a time, for a caller that gives its thread back between the parts (a
// page must not hold the browser for long): step() reads the next part and says whether any
// remain, and result() reads what is left and gives what the load gives. `tracks` as for
// load_pack, or null as for load_pack_tables. Never throws.
class PackLoading {
  public:
    PackLoading(const std::filesystem::path& dir, const TrackProbe* tracks,
                ImageCheck images = ImageCheck::decoded);
    ~PackLoading();
    PackLoading(const PackLoading&) = delete;
    PackLoading& operator=(const PackLoading&) = delete;

    bool step();
    LoadResult result();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace lirik::content
