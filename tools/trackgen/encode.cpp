/*
 * Encodes mono float samples as a complete Ogg Vorbis stream held in memory. Control runs once
 * through start, feed and take, in that order: start sets up libvorbis and writes the header
 * pages, feed turns samples into packets and pages, and take hands over the bytes. Each finished
 * page is appended to one shared byte vector, so the stream is in file order.
 */
#include "trackgen/encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

namespace lirik::trackgen {

namespace {

// Owns the encoder's C state for one file.
class Encoder final {
  public:
    Encoder() {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~Encoder() {
        // The stream, block and analysis state exist only once start has got past the settings
        // check; a refused encoder has just the info and comment to release.
        if (m_started) {
            ogg_stream_clear(&m_stream);
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
        }
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    // The analysis state points at m_info and the block at m_dsp, so a copy would share and free
    // the same memory.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool start(const EncodeSettings& settings) {
        if (vorbis_encode_init_vbr(&m_info, 1, settings.sample_rate, settings.quality) != 0) {
            return false;
        }
        if (!settings.title.empty()) {
            vorbis_comment_add_tag(&m_comment, "TITLE", settings.title.c_str());
        }
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        ogg_stream_init(&m_stream, settings.serial);
        m_started = true;

        ogg_packet header{};
        ogg_packet comment{};
        ogg_packet codebooks{};
        vorbis_analysis_headerout(&m_dsp, &m_comment, &header, &comment, &codebooks);
        ogg_stream_packetin(&m_stream, &header);
        ogg_stream_packetin(&m_stream, &comment);
        ogg_stream_packetin(&m_stream, &codebooks);
        // Audio starts on a fresh page, as players expect.
        while (ogg_stream_flush(&m_stream, &m_page) != 0)
            write_page();
        return true;
    }

    void feed(std::span<const float> samples) {
        constexpr std::size_t k_chunk = 1024;
        for (std::size_t at = 0; at < samples.size(); at += k_chunk) {
            const std::size_t count = std::min(k_chunk, samples.size() - at);
            float** buffer = vorbis_analysis_buffer(&m_dsp, static_cast<int>(count));
            std::memcpy(buffer[0], samples.data() + at, count * sizeof(float));
            vorbis_analysis_wrote(&m_dsp, static_cast<int>(count));
            drain();
        }
        // A zero count marks the end of the input, so the drain after it yields the last packets
        // and the final, partly filled page. Empty input also comes through here.
        vorbis_analysis_wrote(&m_dsp, 0);
        drain();
    }

    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

  private:
    void drain() {
        ogg_packet packet{};
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            // The packet argument is null because packets come out through the bitrate calls
            // below.
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) != 0) {
                ogg_stream_packetin(&m_stream, &packet);
                while (ogg_stream_pageout(&m_stream, &m_page) != 0)
                    write_page();
            }
        }
    }

    void write_page() {
        // The page only points into the stream's own buffers, so its bytes are copied before the
        // next libogg call can reuse them.
        m_bytes.insert(m_bytes.end(), m_page.header, m_page.header + m_page.header_len);
        m_bytes.insert(m_bytes.end(), m_page.body, m_page.body + m_page.body_len);
    }

    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
    ogg_page m_page{};
    bool m_started = false;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_vorbis(std::span<const float> samples,
                                                       const EncodeSettings& settings) {
    Encoder encoder;
    if (!encoder.start(settings)) return std::nullopt;
    encoder.feed(samples);
    return encoder.take();
}

}  // namespace lirik::trackgen
