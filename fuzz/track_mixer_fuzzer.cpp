// The decoder and the mixer together: a track played, paused, resumed, stopped and replayed at
// chosen frames through the real mixer, in blocks of chosen sizes.
//
// The input is a track followed by its script: [track][command x n][n][format], a command being
// four bytes (what, then three bytes of argument). The format byte picks the output's rate and
// channels, and whether the pages' checksums are made good before the file is written, so that
// a change inside a page reaches the decoder instead of making the page unreadable.
#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_pack.h"
#include "platform/mixer/decoder.h"
#include "platform/mixer/mixer.h"

namespace {

using namespace lirik;

constexpr std::array<int, 4> k_rates = {8000, 22050, 44100, 48000};
// Enough for a few seconds of sound an input, so that an input costs milliseconds.
constexpr std::int64_t k_frame_budget = std::int64_t{1} << 18;

enum class Op : std::uint8_t { mix, pause, resume, stop, replay, skip, reap, count };

struct Command {
    Op op;
    std::uint32_t arg;  // 24 bits
};

// Every page that lies whole in the bytes gets the checksum of what it holds now.
void make_checksums_good(std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at + 27 <= bytes.size()) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const std::size_t segments = bytes[at + 26];
        if (at + 27 + segments > bytes.size()) break;
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s)
            body += bytes[at + 27 + s];
        if (at + 27 + segments + body > bytes.size()) {
            ++at;
            continue;
        }
        ogg_page page{};
        page.header = bytes.data() + at;
        page.header_len = static_cast<long>(27 + segments);
        page.body = page.header + page.header_len;
        page.body_len = static_cast<long>(body);
        ogg_page_checksum_set(&page);
        at += 27 + segments + body;
    }
}

// Mixes `frames` and checks what came out: every sample a number within the full scale, and
// silence once a pause's fade is through.
void mix_and_check(mixer::Mixer& m, int frames, std::int64_t& paused_for, std::vector<float>& out) {
    const int channels = m.format().channels;
    out.assign(static_cast<std::size_t>(frames * channels), 1.0F);
    m.mix(out.data(), frames);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float v = out[static_cast<std::size_t>(i * channels + c)];
            if (!(std::fabs(v) <= 1.0F)) __builtin_trap();  // past full scale, or not a number
            if (m.paused() && paused_for + i >= m.fade_frames() && v != 0.0F) __builtin_trap();
        }
    }
    if (m.paused()) paused_for += frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lirik::fuzzing;
    if (size < 2) return 0;
    const std::uint8_t format = data[size - 1];
    const std::size_t wanted = data[size - 2] % 33;
    const std::size_t n = std::min(wanted, (size - 2) / 4);
    const std::size_t track_size = size - 2 - 4 * n;
    std::vector<Command> script;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* c = data + track_size + 4 * k;
        script.push_back({static_cast<Op>(c[0] % static_cast<int>(Op::count)),
                          c[1] | (std::uint32_t{c[2]} << 8) | (std::uint32_t{c[3]} << 16)});
    }
    std::vector<std::uint8_t> track(data, data + track_size);
    if ((format & 8) != 0) make_checksums_good(track);

    static const Scratch scratch("lirik-fuzz-mixer");
    const fs::path file = scratch.dir / "track.ogg";
    write_file(file, track.data(), track.size());

    std::string error;
    // Opened as the app opens a track at every play.
    static const fs::path folder = fs::canonical(scratch.dir);
    auto first = mixer::Decoder::open(content::PackFile::open(file, folder), 0, error);
    if (!first) return 0;
    const mixer::TrackFormat track_format = first->format();
    if (track_format.frames < 0 || track_format.rate <= 0) __builtin_trap();
    mixer::Mixer m({k_rates[format & 3], (format & 4) != 0 ? 2 : 1});
    m.add("t", std::move(first), 0);

    std::int64_t budget = k_frame_budget;
    std::int64_t paused_for = 0;
    std::vector<float> out;
    for (const Command& c : script) {
        switch (c.op) {
            case Op::mix: {
                const int frames = 1 + static_cast<int>(c.arg & 0xFFF);
                for (std::uint32_t r = 0; r <= (c.arg >> 12) % 8 && budget > 0; ++r) {
                    mix_and_check(m, frames, paused_for, out);
                    budget -= frames;
                }
                break;
            }
            case Op::pause:
                if (!m.paused()) paused_for = 0;
                m.pause_all();
                break;
            case Op::resume:
                m.resume_all();
                break;
            case Op::stop:
                m.stop("t");
                if (m.is_playing("t")) __builtin_trap();  // a stopped track still plays
                break;
            case Op::replay: {
                // As the app's replay does: a new decoder at the start position, then the voice.
                const std::int64_t start = c.arg % (track_format.frames + 1);
                if (auto d =
                        mixer::Decoder::open(content::PackFile::open(file, folder), start, error))
                    m.add("t", std::move(d), start);
                break;
            }
            case Op::skip:
                m.skip(static_cast<int>(c.arg & 0xFFFF));
                break;
            case Op::reap:
                m.reap();
                break;
            case Op::count:
                break;
        }
        // A pause's fade may run one step past the end, and the voice waits there for the resume.
        const double step = static_cast<double>(track_format.rate) / m.format().rate;
        for (const double p : m.positions("t")) {
            if (!(p >= 0.0) || p > static_cast<double>(track_format.frames) + step) {
                __builtin_trap();  // a voice outside its track
            }
        }
        if (m.voice_count() > 32) __builtin_trap();
    }
    return 0;
}
