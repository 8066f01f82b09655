/*
 * Writes a file under a temporary name beside its target and moves it into place at commit. The
 * first failure is remembered in the OutputFile, so later writes stop and commit() refuses;
 * callers may therefore check only commit's result. OutputStream feeds the same object through a
 * 64 KiB buffer, which has to be flushed, or the stream destroyed, before commit() closes the
 * descriptor.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace lirik::files {

namespace fs = std::filesystem;

namespace {

constexpr int k_name_tries = 64;

// Moves `from` to `to` only if nothing stands at `to`, in one step: a hard link fails with
// EEXIST when the name is taken. renameat2 does it directly where the kernel and the file system
// offer it; the page's file system has neither, and some file systems refuse the flag.
int move_without_replacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is unsupported and lead on to the hard link; others,
    // EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // Once the link exists the target is complete, so a failed unlink of the old name doesn't
    // count as failure.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device";
    return "a special file";
}

// Six letters or digits, different for each temporary and each process.
std::string random_tag() {
    // The process id fills the seed's upper 32 bits, so processes differ even if random_device
    // gives them the same value.
    static thread_local std::mt19937_64 random{std::random_device{}() ^
                                               (static_cast<std::uint64_t>(::getpid()) << 32)};
    constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tag(6, ' ');
    for (char& c : tag)
        c = letters[random() % letters.size()];
    return tag;
}

}  // namespace

std::string replace_problem(const fs::path& target) {
    struct stat st {};
    // lstat judges a link itself rather than the file it points to.
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::string("cannot write: ") + std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return {};
    return "is " + kind_of(st.st_mode) + ", not a regular file: it is left as it is";
}

std::unique_ptr<OutputFile> OutputFile::create(const fs::path& target, std::string& error) {
    const std::string name = target.string();
    if (auto p = replace_problem(target); !p.empty()) {
        error = name + ": " + p;
        return nullptr;
    }
    std::unique_ptr<OutputFile> f(new OutputFile());
    f->m_target = target;
    // A bare name such as "out.txt" has an empty parent, hence ".". Sharing the target's folder
    // lets the later rename or link work without crossing file systems.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int i = 0; i < k_name_tries && f->m_fd < 0; ++i) {
        f->m_temp = folder / (target.filename().string() + "." + random_tag() + ".part");
        f->m_fd =
            ::open(f->m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name collision is worth another tag; errors such as a missing folder would
        // repeat.
        if (f->m_fd < 0 && errno != EEXIST) break;
    }
    if (f->m_fd < 0) {
        error = name + ": cannot write: " + std::strerror(errno);
        // No file was created here, so the destructor must not unlink a name that may belong to
        // someone else.
        f->m_temp.clear();
        return nullptr;
    }
    return f;
}

OutputFile::~OutputFile() {
    drop();
}

void OutputFile::drop() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

void OutputFile::fail(std::string why) {
    // Keeps the first cause; later failures are often just its consequences.
    if (m_failure.empty()) m_failure = std::move(why);
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (failed() || m_fd < 0) return false;
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take only part: of 10 bytes, 4 may go now and the other 6 on the next pass.
        const ssize_t n = ::write(m_fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? std::strerror(errno) : "nothing written");
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error, bool replace) {
    const std::string name = m_target.string();
    // Closing can report a delayed write error, so it comes before the failure check. The
    // descriptor is forgotten either way and never closed twice.
    if (m_fd >= 0 && ::close(m_fd) != 0) fail(std::strerror(errno));
    m_fd = -1;
    if (failed()) {
        error = name + ": cannot write: " + m_failure;
        drop();
        return false;
    }
    // Checked again at the last moment: what stands there now is what the rename replaces.
    if (auto p = replace_problem(m_target); !p.empty()) {
        error = name + ": " + p;
        drop();
        return false;
    }
    // Without leave to replace, a file that appeared at the name meanwhile stays as it is.
    const int moved = replace ? ::rename(m_temp.c_str(), m_target.c_str())
                              : move_without_replacing(m_temp, m_target);
    if (moved != 0) {
        error =
            name + (errno == EEXIST && !replace
                        ? std::string(": is there already; not replaced (--force replaces it)")
                        : ": cannot put the file in place: " + std::string(std::strerror(errno)));
        drop();
        return false;
    }
    m_committed = true;
    m_temp.clear();
    return true;
}

bool write_file(const fs::path& target, std::string_view bytes, std::string& error) {
    auto file = OutputFile::create(target, error);
    if (!file) return false;
    // The result can be ignored because commit() reports the recorded failure.
    file->write(bytes);
    return file->commit(error);
}

OutputStream::Buffer::Buffer(OutputFile& file) : m_file(file), m_bytes(1 << 16) {
    setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
}

int OutputStream::Buffer::sync() {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    // The buffer is emptied even if the write fails; those bytes are dropped and the OutputFile
    // holds the failure.
    setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
    return n == 0 || m_file.write(m_bytes.data(), n) ? 0 : -1;
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
    // The full buffer goes out first, then c becomes the first byte of the empty one. An eof
    // argument only flushes.
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// The base is constructed before m_buffer exists, so it starts with null; rdbuf() then attaches
// the buffer and clears the badbit that null had set.
OutputStream::OutputStream(OutputFile& file) : std::ostream(nullptr), m_buffer(file) {
    rdbuf(&m_buffer);
}

OutputStream::~OutputStream() {
    // Sends the remaining bytes, so the OutputFile must outlive the stream.
    m_buffer.pubsync();
}

}  // namespace lirik::files
