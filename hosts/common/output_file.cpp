#include "hosts/common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/printable.h"
#include "platform/posix/stop_signals.h"

namespace {

// Ends the name of a temporary file, so that one a crash leaves behind says
// what it is.
constexpr char PARTIAL_MARK[] = ".orvelix-partial-XXXXXX";
constexpr size_t PARTIAL_MARK_LENGTH = sizeof PARTIAL_MARK - 1;

// The temporary file being written, for the signal handler; one at a time.
char unfinishedPath[PATH_MAX + sizeof PARTIAL_MARK];
volatile sig_atomic_t terminalLineOpen = 0;

void RemoveAndExit(int signal) {
    if (unfinishedPath[0] != '\0') unlink(unfinishedPath);
    if (terminalLineOpen) {
        const ssize_t ignored = write(2, "\n", 1);
        (void)ignored;
    }
    _exit(128 + signal);
}

std::string Reason(const std::string& path, int error) {
    return CannotWrite(path, std::strerror(error));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The path with its symbolic links followed, as far as they lead: the link
// of a file that does not exist yet names where it will be. `failure` is
// ELOOP for a loop of links, and EACCES for a link that the kernel would not
// follow for this user either: one in a sticky folder that anyone may write
// to, owned by neither this user nor the folder's owner. A link that only
// the kernel can follow (a descriptor's under /proc, "pipe:[N]") stays as it
// is: opening it reaches what it stands for.
std::string FollowLinks(std::string path, int& failure) {
    failure = 0;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        const std::string folder = FolderOf(path);
        struct stat holder;
        if (stat(folder.empty() ? "." : folder.c_str(), &holder) == 0 &&
            (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0 &&
            link.st_uid != geteuid() && link.st_uid != holder.st_uid) {
            failure = EACCES;
            return path;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return path;
        const std::string named(target, static_cast<size_t>(length));
        const std::string next = named[0] == '/' ? named : folder + named;
        struct stat probe;
        if (lstat(next.c_str(), &probe) != 0 && stat(path.c_str(), &probe) == 0) return path;
        path = next;
    }
    failure = ELOOP;
    return path;
}

// The longest file name the folder takes.
size_t NameMax(const std::string& folder) {
    const long max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

}  // namespace

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write " + Printable(path) + ": " + reason;
}

void RemoveUnfinishedOutputOnSignals() {
    // The stop signals, and a pipe closed under the output.
    InstallStopHandler(RemoveAndExit, true);
    signal(SIGXFSZ, SIG_IGN);
}

void SetTerminalLineOpen(bool open) {
    terminalLineOpen = open ? 1 : 0;
}

bool CheckOutputPath(const std::string& path, std::string& error) {
    int failure = 0;
    const std::string target = FollowLinks(path, failure);
    if (failure != 0) {
        error = Reason(path, failure);
        return false;
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return true;
        error = Reason(path, EISDIR);
        return false;
    }
    const std::string folder = FolderOf(target);
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
        error = Reason(path, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = Reason(path, ENOTDIR);
        return false;
    }
    return true;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Abandon();
    path_ = path;
    int failure = 0;
    target_ = FollowLinks(path, failure);
    if (failure != 0) {
        error = Reason(path, failure);
        return false;
    }
    struct stat existing;
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = Reason(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A FIFO or a device: written in place.
        const int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            error = Reason(path, errno);
            if (fd >= 0) close(fd);
            return false;
        }
        return true;
    }

    const std::string folder = FolderOf(target_);
    std::string base = target_.substr(folder.size());
    // The temporary's name fits wherever the file's own does.
    const size_t nameMax = NameMax(folder);
    const size_t room = nameMax > PARTIAL_MARK_LENGTH + 2 ? nameMax - 1 - PARTIAL_MARK_LENGTH : 1;
    if (base.size() > room) base.resize(room);
    temporary_ = folder + "." + base + PARTIAL_MARK;
    if (temporary_.size() >= sizeof unfinishedPath) {
        temporary_.clear();
        error = Reason(path, ENAMETOOLONG);
        return false;
    }
    // The stop signals wait while the file is made and its name recorded
    // for the handler, so that none can leave it behind.
    sigset_t stops = StopSignalSet(), before;
    sigaddset(&stops, SIGPIPE);
    sigprocmask(SIG_BLOCK, &stops, &before);
    const int fd = mkstemp(&temporary_[0]);
    const int made = errno;
    if (fd >= 0) std::memcpy(unfinishedPath, temporary_.c_str(), temporary_.size() + 1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error = Reason(path, made);
        temporary_.clear();
        return false;
    }
    // mkstemp makes the file private. A file that is replaced keeps its
    // permissions; a new image is as readable as any other file the user
    // creates.
    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        error = Reason(path, errno);
        close(fd);
        Abandon();
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (stream_ == nullptr) {
        error = Reason(path_, EBADF);
        return false;
    }
    const bool inPlace = temporary_.empty();
    errno = 0;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int failure = errno != 0 ? errno : EIO;
    if (ok && !inPlace && fsync(fileno(stream_)) != 0) {
        ok = false;
        failure = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    stream_ = nullptr;
    if (ok && !inPlace && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        error = Reason(path_, failure);
        Abandon();
        return false;
    }
    temporary_.clear();
    unfinishedPath[0] = '\0';
    return true;
}

void OutputFile::Abandon() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    unfinishedPath[0] = '\0';
}
