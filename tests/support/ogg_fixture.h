// Small Ogg Vorbis tracks made in the test (chained and damaged ones too), and their full decode
// to compare the mixer with.
#pragma once

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace lirik::testing {

// A signal that never repeats within a track, so a shifted copy never matches by chance.
inline std::vector<float> test_signal(int rate, double seconds, double amplitude,
                                      std::uint32_t seed) {
    std::vector<float> out(static_cast<std::size_t>(std::lround(rate * seconds)));
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        s = s * 1664525U + 1013904223U;
        const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        out[i] = static_cast<float>(amplitude *
                                    (0.6 * std::sin(2 * M_PI * (220 + 200 * t) * t) + 0.4 * noise));
    }
    return out;
}

using SetupEdit = std::function<void(std::vector<unsigned char>& setup_packet)>;

// One channel a plane; every link of a chained track is a stream of its own serial number.
// `edit` may change the setup header (the codebooks) before it is written.
inline std::vector<std::uint8_t> encode_ogg(const std::vector<std::vector<float>>& planes, int rate,
                                            int serial = 1234, const SetupEdit& edit = {}) {
    const auto channels = static_cast<int>(planes.size());
    const std::size_t length = planes.at(0).size();
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4F);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&dsp, &comment, &h0, &h1, &h2);
    std::vector<unsigned char> setup(h2.packet, h2.packet + h2.bytes);
    if (edit) edit(setup);
    h2.packet = setup.data();
    h2.bytes = static_cast<long>(setup.size());
    ogg_stream_packetin(&stream, &h0);
    ogg_stream_packetin(&stream, &h1);
    ogg_stream_packetin(&stream, &h2);
    ogg_page page;
    auto write = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&stream, &page) != 0)
        write(page);
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    write(page);
            }
        }
    };
    for (std::size_t at = 0; at < length; at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, length - at);
        float** buf = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (int c = 0; c < channels; ++c)
            std::memcpy(buf[c], planes[static_cast<std::size_t>(c)].data() + at, n * sizeof(float));
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        write(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

inline std::vector<std::uint8_t> encode_ogg(const std::vector<float>& mono, int rate) {
    return encode_ogg(std::vector<std::vector<float>>{mono}, rate);
}

// Reads a packet's bits as the codec packs them: least significant bit first.
class PacketBits {
  public:
    explicit PacketBits(const std::vector<unsigned char>& packet) : m_packet(packet) {}
    std::uint32_t read(int bits) {
        std::uint32_t v = 0;
        for (int b = 0; b < bits; ++b, ++m_at)
            v |= static_cast<std::uint32_t>((m_packet.at(m_at / 8) >> (m_at % 8)) & 1U) << b;
        return v;
    }
    std::size_t at() const { return m_at; }
    void skip(std::size_t bits) { m_at += bits; }

  private:
    const std::vector<unsigned char>& m_packet;
    std::size_t m_at = 8 * 8;  // past the packet type, "vorbis" and the count of books
};

// Makes codebook `book` of the setup header describe no whole code (its first codeword one bit
// longer or shorter): the header still reads, but no decoder can be built from it. The books
// before it are walked as the encoder writes them (a length of five bits for each entry, or
// for each entry flagged as used); false when a book is written otherwise.
inline bool break_codebook(std::vector<unsigned char>& setup, int book) {
    PacketBits bits(setup);
    for (int b = 0;; ++b) {
        if (bits.read(24) != 0x564342) return false;
        const std::uint32_t dim = bits.read(16);
        const std::uint32_t entries = bits.read(24);
        if (bits.read(1) != 0) return false;  // lengths in runs
        const bool sparse = bits.read(1) != 0;
        for (std::uint32_t e = 0; e < entries; ++e) {
            if (sparse && bits.read(1) == 0) continue;
            if (b == book) {
                setup.at(bits.at() / 8) ^= static_cast<unsigned char>(1U << (bits.at() % 8));
                return true;
            }
            bits.skip(5);
        }
        const std::uint32_t lookup = bits.read(4);
        if (lookup == 0) continue;
        if (lookup > 2 || dim == 0) return false;
        bits.skip(64);
        const std::uint32_t value_bits = bits.read(4) + 1;
        bits.skip(1);
        std::uint64_t values = std::uint64_t{entries} * dim;
        if (lookup == 1) {  // the largest v with v^dim <= entries
            values = 0;
            auto power = [dim](std::uint64_t v) {
                std::uint64_t p = 1;
                for (std::uint32_t d = 0; d < dim && p <= (1U << 24); ++d)
                    p *= v;
                return p;
            };
            while (power(values + 1) <= entries)
                ++values;
        }
        bits.skip(static_cast<std::size_t>(values * value_bits));
    }
}

// The book the encoder's floors stop at: the decoder built for a link whose book 19 fails has
// its floors' books and none of its residue's.
inline void break_book_19(std::vector<unsigned char>& setup) {
    if (!break_codebook(setup, 19)) std::abort();
}

// Where the last page of an Ogg stream begins.
inline std::size_t last_page_at(const std::vector<std::uint8_t>& ogg) {
    for (std::size_t at = ogg.size() - 27;; --at) {
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0) return at;
        if (at == 0) return 0;
    }
}

// The stream with its last page claiming `granule` frames, its checksum made good again.
inline std::vector<std::uint8_t> with_last_granule(std::vector<std::uint8_t> ogg,
                                                   std::int64_t granule) {
    const std::size_t at = last_page_at(ogg);
    ogg_page page{};
    page.header = ogg.data() + at;
    page.header_len = 27 + ogg[at + 26];
    page.body = page.header + page.header_len;
    page.body_len = static_cast<long>(ogg.size() - at) - page.header_len;
    for (int b = 0; b < 8; ++b)
        ogg[at + 6 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(granule >> (8 * b));
    ogg_page_checksum_set(&page);
    return ogg;
}

// A chained track: the links one after another, each a whole stream.
inline std::vector<std::uint8_t> chain(std::vector<std::uint8_t> a,
                                       const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole track decoded from its first sample, first channel.
inline std::vector<float> decode_all(const std::filesystem::path& file) {
    std::vector<float> out;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return out;
    float** pcm = nullptr;
    int section = 0;
    long n = 0;
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0)
        out.insert(out.end(), pcm[0], pcm[0] + n);
    ov_clear(&vf);
    return out;
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& b) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace lirik::testing
