// Opening a file of the pack under the loader's rules: a regular file that resolves inside its
// folder, opened without waiting on it. Everything that reads the pack (the loader, the
// renderer, the fonts, the mixer) opens its files through here, each time, and reads what was
// checked through the descriptor: a path swapped after the check opens nothing else.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lirik::content {

enum class Presence { ok, missing, refused };

class PackFile {
  public:
    // Opens `file` for reading when it is a regular file that resolves inside `folder` (a
    // resolved folder, named `folder_name` in messages). A named pipe or a device is never
    // waited on. An empty `folder` refuses every file: the file belongs to no loaded pack.
    static PackFile open(const std::filesystem::path& file, const std::filesystem::path& folder,
                         std::string_view folder_name = "the pack folder");
    PackFile() = default;  // no file: missing
    ~PackFile();
    PackFile(PackFile&& other) noexcept;
    PackFile& operator=(PackFile&& other) noexcept;
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    Presence presence() const { return m_presence; }
    bool ok() const { return m_presence == Presence::ok; }
    // Why the file was refused, as the rest of a sentence about it ("expected a regular file,
    // got a named pipe"); empty when it opened.
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& path() const { return m_path; }
    int fd() const { return m_fd; }
    std::uintmax_t size() const { return m_size; }

    // Reads the whole file from its start; a problem naming the file, or empty. A file larger
    // than `max_bytes` is refused, however it grew since it was opened.
    std::string read_all(std::uintmax_t max_bytes, std::string& bytes) const;
    // Reads up to `n` bytes at `offset`; the count read, or -1 on an error.
    long read_at(std::uint64_t offset, void* out, std::size_t n) const;

  private:
    friend class PackFolder;
    void close();
    void refuse(std::string problem);
    // Opens the regular file `before` describes, `name` in the folder `at` (a descriptor, or
    // AT_FDCWD for a path), and checks the descriptor is that file.
    void open_checked(int at, const char* name, const struct stat& before);

    std::filesystem::path m_path;
    Presence m_presence = Presence::missing;
    std::string m_problem;
    int m_fd = -1;
    std::uintmax_t m_size = 0;
};

// A folder of the pack held open while its files are read, so that each opens by name through
// the folder's descriptor instead of being resolved again from the root: a name that is no link
// is the file it names inside the folder. A link, or anything the folder cannot tell, goes the
// whole way through PackFile::open, which says what is wrong with it: a file opened here is
// refused or taken with the same words.
class PackFolder {
  public:
    // Holds `dir` when it is a folder that resolves inside `folder` (resolved); otherwise
    // nothing, and each file goes the whole way.
    static PackFolder open(const std::filesystem::path& dir, const std::filesystem::path& folder,
                           std::string_view folder_name = "the pack folder");
    PackFolder() = default;
    ~PackFolder();
    PackFolder(PackFolder&& other) noexcept;
    PackFolder& operator=(PackFolder&& other) noexcept;
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;

    // True when the folder is held: resolved inside the pack and open.
    bool held() const { return m_fd >= 0; }
    const std::filesystem::path& path() const { return m_dir; }
    // Opens `dir / name` as PackFile::open(dir / name, folder) does.
    PackFile file(std::string_view name) const;
    // Holds `dir / name` as PackFolder::open(dir / name, folder) does.
    PackFolder folder(std::string_view name) const;

  private:
    void close();

    std::filesystem::path m_dir;
    std::filesystem::path m_folder;
    std::string m_folder_name;
    int m_fd = -1;
};

// The size a reader allows itself, by kind of file.
inline constexpr std::uintmax_t k_max_text_bytes = 16u << 20;
inline constexpr std::uintmax_t k_max_binary_bytes = 64u << 20;

// "file 'x' larger than 64 MiB": what read_all says of a file past `max_bytes`.
std::string too_large(const std::filesystem::path& file, std::uintmax_t max_bytes);

}  // namespace lirik::content
