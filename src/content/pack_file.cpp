#include "content/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "content/text_source.h"

namespace lirik::content {

namespace fs = std::filesystem;

namespace {

// `real` is a resolved path; so is `base`.
bool lies_within(const fs::path& real, const fs::path& base) {
    const auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return b == base.end();
}

std::string kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device";
    return "a special file";
}

// Only a plain entry of a folder is known to lie inside it.
bool plain_entry(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Opens the folder `before` describes, `name` in the folder `at` (a descriptor, or AT_FDCWD for
// a path): its descriptor, or -1 when it cannot be opened or is not that folder.
int open_folder_checked(int at, const char* name, const struct stat& before) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

PackFile PackFile::open(const fs::path& file, const fs::path& folder,
                        std::string_view folder_name) {
    PackFile f;
    f.m_path = file;
    if (folder.empty()) {
        f.refuse("belongs to no loaded pack");
        return f;
    }
    // The kind first, so that nothing is opened that is not a file (a device may act when
    // opened); then the descriptor, whose file must be the one the check saw.
    struct stat before {};
    if (::stat(file.c_str(), &before) != 0) {
        if (errno != ENOENT) f.refuse(std::string("cannot read: ") + std::strerror(errno));
        return f;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) {
        f.refuse("cannot read: " + ec.message());
    } else if (!lies_within(real, folder)) {
        f.refuse("resolves outside " + std::string(folder_name) + ", to " +
                 text::quoted_name(real.generic_string()) +
                 ": the pack's files must lie inside it");
    } else if (!S_ISREG(before.st_mode)) {
        f.refuse("expected a regular file, got " + kind_of(before.st_mode));
    } else {
        f.open_checked(AT_FDCWD, real.c_str(), before);
    }
    return f;
}

void PackFile::refuse(std::string problem) {
    close();
    m_presence = Presence::refused;
    m_problem = std::move(problem);
}

void PackFile::open_checked(int at, const char* name, const struct stat& before) {
    m_fd = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) return refuse(std::string("cannot read: ") + std::strerror(errno));
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0) {
        return refuse(std::string("cannot read: ") + std::strerror(errno));
    }
    if (!S_ISREG(opened.st_mode)) {
        return refuse("expected a regular file, got " + kind_of(opened.st_mode));
    }
    if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        return refuse("changed while it was opened");
    }
    m_size = static_cast<std::uintmax_t>(opened.st_size);
    m_presence = Presence::ok;
}

PackFile::~PackFile() {
    close();
}

PackFile::PackFile(PackFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_presence(other.m_presence),
      m_problem(std::move(other.m_problem)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_size(other.m_size) {}

PackFile& PackFile::operator=(PackFile&& other) noexcept {
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_presence = other.m_presence;
        m_problem = std::move(other.m_problem);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

void PackFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

long PackFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    for (;;) {
        const ssize_t got = ::pread(m_fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

std::string PackFile::read_all(std::uintmax_t max_bytes, std::string& bytes) const {
    const std::string shown = text::quoted_name(m_path.generic_string());
    if (m_fd < 0) return "cannot read " + shown;
    if (m_size > max_bytes) return too_large(m_path, max_bytes);
    bytes.assign(static_cast<std::size_t>(m_size), '\0');
    std::size_t done = 0;
    // One byte past the size seen at open: a file that grew since is noticed, not cut.
    char past = 0;
    for (;;) {
        char* at = done < bytes.size() ? bytes.data() + done : &past;
        const std::size_t want = done < bytes.size() ? bytes.size() - done : 1;
        const long got = read_at(done, at, want);
        if (got < 0) return "cannot read " + shown + ": " + std::strerror(errno);
        if (got == 0) break;
        if (at == &past) return "file " + shown + " changed while it was read";
        done += static_cast<std::size_t>(got);
    }
    if (done != bytes.size()) return "file " + shown + " changed while it was read";
    return {};
}

PackFolder PackFolder::open(const fs::path& dir, const fs::path& folder,
                            std::string_view folder_name) {
    PackFolder d;
    d.m_dir = dir;
    d.m_folder = folder;
    d.m_folder_name = folder_name;
    if (folder.empty()) return d;
    // As PackFile::open checks a file: the descriptor must be the folder the check saw.
    struct stat before {};
    if (::stat(dir.c_str(), &before) != 0 || !S_ISDIR(before.st_mode)) return d;
    std::error_code ec;
    const fs::path real = fs::canonical(dir, ec);
    if (!ec && lies_within(real, folder))
        d.m_fd = open_folder_checked(AT_FDCWD, real.c_str(), before);
    return d;
}

PackFolder::~PackFolder() {
    close();
}

PackFolder::PackFolder(PackFolder&& other) noexcept
    : m_dir(std::move(other.m_dir)),
      m_folder(std::move(other.m_folder)),
      m_folder_name(std::move(other.m_folder_name)),
      m_fd(std::exchange(other.m_fd, -1)) {}

PackFolder& PackFolder::operator=(PackFolder&& other) noexcept {
    if (this != &other) {
        close();
        m_dir = std::move(other.m_dir);
        m_folder = std::move(other.m_folder);
        m_folder_name = std::move(other.m_folder_name);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void PackFolder::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

PackFolder PackFolder::folder(std::string_view name) const {
    const std::string entry(name);
    const fs::path path = m_dir / entry;
    struct stat before {};
    // A folder of its own that is no link lies inside it; anything else goes the whole way.
    if (m_fd < 0 || !plain_entry(entry) ||
        ::fstatat(m_fd, entry.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(before.st_mode)) {
        return open(path, m_folder, m_folder_name);
    }
    PackFolder d;
    d.m_dir = path;
    d.m_folder = m_folder;
    d.m_folder_name = m_folder_name;
    d.m_fd = open_folder_checked(m_fd, entry.c_str(), before);
    return d;
}

PackFile PackFolder::file(std::string_view name) const {
    const std::string entry(name);
    fs::path path = m_dir / entry;
    if (m_fd < 0 || !plain_entry(entry)) return PackFile::open(path, m_folder, m_folder_name);
    struct stat before {};
    if (::fstatat(m_fd, entry.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        // What else keeps the entry from being seen is said as the whole way says it.
        if (errno != ENOENT) return PackFile::open(path, m_folder, m_folder_name);
        PackFile missing;
        missing.m_path = std::move(path);
        return missing;
    }
    // A link may lead anywhere: it is resolved the whole way.
    if (S_ISLNK(before.st_mode)) return PackFile::open(path, m_folder, m_folder_name);
    PackFile f;
    f.m_path = std::move(path);
    if (!S_ISREG(before.st_mode)) {
        f.refuse("expected a regular file, got " + kind_of(before.st_mode));
    } else {
        f.open_checked(m_fd, entry.c_str(), before);
    }
    return f;
}

std::string too_large(const fs::path& file, std::uintmax_t max_bytes) {
    return "file " + text::quoted_name(file.generic_string()) + " larger than " +
           std::to_string(max_bytes >> 20) + " MiB";
}

}  // namespace lirik::content
