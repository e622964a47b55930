/*
 * Fills closed standard descriptors with /dev/null at the start of a program, and writes text to
 * standard output with failures reported.
 */
#include "hosts/common/standard_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void OpenClosedStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, the ones below being open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

bool WriteStandardOutput(const std::string& text, std::string& reason) {
    // Cleared so that an older error is not reported as the reason; EIO stands in when none was
    // set.
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
}
