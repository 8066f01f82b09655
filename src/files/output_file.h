// Files the tools write, whole or not at all: the bytes go to a new temporary file beside the
// target, created afresh (never an existing file, never through a link), and only a file whose
// every write succeeded takes the target's name. A target that exists and is not a regular file
// (a device, a named pipe, a link, a folder) is never replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace lirik::files {

class OutputFile {
  public:
    // Null, with `error` naming the target, when the target may not be replaced or the
    // temporary cannot be made.
    static std::unique_ptr<OutputFile> create(const std::filesystem::path& target,
                                              std::string& error);
    ~OutputFile();  // removes the temporary unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of it; false, and nothing more is written, once any write has failed.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // For a library that positions its own writes (a video muxer): the temporary's descriptor.
    int fd() const { return m_fd; }
    // Records a failure that happened outside write(), so that commit() refuses.
    void fail(std::string why);
    bool failed() const { return !m_failure.empty(); }

    // Closes the temporary and gives it the target's name, if the target is still absent or a
    // regular file (absent only, without `replace`); otherwise removes it. `error` names the
    // target and says why.
    bool commit(std::string& error, bool replace = true);

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporary() const { return m_temp; }

  private:
    OutputFile() = default;
    void drop();

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_committed = false;
    std::string m_failure;
};

// Writes `bytes` as the whole of `target`; false, with `error` naming it, when it could not.
bool write_file(const std::filesystem::path& target, std::string_view bytes, std::string& error);

// Why `target` may not be replaced ("is a named pipe, not a regular file"), or empty when it is
// absent or a regular file.
std::string replace_problem(const std::filesystem::path& target);

// A stream whose bytes go to an OutputFile, buffered; a failed write sets the stream's badbit.
class OutputStream final : public std::ostream {
  public:
    explicit OutputStream(OutputFile& file);
    ~OutputStream() override;

  private:
    class Buffer final : public std::streambuf {
      public:
        explicit Buffer(OutputFile& file);
        int sync() override;
        int_type overflow(int_type c) override;

      private:
        OutputFile& m_file;
        std::vector<char> m_bytes;
    };
    Buffer m_buffer;
};

}  // namespace lirik::files
