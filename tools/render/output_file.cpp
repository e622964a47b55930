/*
 * Writes an output under a temporary name and renames it to its path when done, so the path never
 * shows a half-written image. Open creates the file and copies its name into a buffer shared by
 * the whole process, the caller writes through the stream, and Commit or Abandon ends the work and
 * empties the buffer.
 */
#include "tools/render/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file being written, for the signal handler; one at a time.
char unfinishedPath[4096];

// Calls just unlink and _exit, which a signal handler may use; SIGINT, number 2, exits with 130.
void RemoveAndExit(int signal) {
    if (unfinishedPath[0] != '\0') unlink(unfinishedPath);
    _exit(128 + signal);
}

std::string Reason(const std::string& path, int error) {
    return CannotWrite(path, std::strerror(error));
}

}  // namespace

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

void RemoveUnfinishedOutputOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndExit;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Abandon();
    path_ = path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    temporary_ = folder + "." + base + ".XXXXXX";
    // A name of 4095 characters still fits, with its closing zero.
    if (temporary_.size() >= sizeof unfinishedPath) {
        error = Reason(path, ENAMETOOLONG);
        return false;
    }
    // Replaces the X's in place, so temporary_ then holds the real name.
    const int fd = mkstemp(&temporary_[0]);
    if (fd < 0) {
        error = Reason(path, errno);
        temporary_.clear();
        return false;
    }
    std::memcpy(unfinishedPath, temporary_.c_str(), temporary_.size() + 1);
    // mkstemp makes the file private; a finished image is as readable as any
    // other file the user creates.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask goes straight back.
    umask(mask);
    // A mask of 022 gives 0644.
    fchmod(fd, 0666 & ~mask);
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
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int failure = errno != 0 ? errno : EIO;
    // Synced before the rename, so that the final name does not reach the disk ahead of the data.
    if (ok && fsync(fileno(stream_)) != 0) {
        ok = false;
        failure = errno;
    }
    // Closes even after a failure, but keeps the first error.
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    stream_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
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
