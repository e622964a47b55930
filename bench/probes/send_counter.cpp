// Counts the frames a Wayland or X11 client sends, from inside its process
// but outside its code: loaded with LD_PRELOAD, it sees every sendmsg()
// (the one way libwayland writes to the compositor) and writev() (the way
// libxcb writes to the X server) and counts bursts of them
// (a burst ends after ORVELIX_SEND_COUNT_GAP_MS, default 20, without any:
// a quarter of the frames' interval counts one burst a frame at any rate)
// into the 8-byte file that ORVELIX_SEND_COUNT_FILE names, which a script
// reads at any moment.
//   ORVELIX_SEND_COUNT_FILE=F [ORVELIX_SEND_COUNT_GAP_MS=G]
//       LD_PRELOAD=liborvelix-send-counter.so PROGRAM
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using SendMessage = ssize_t (*)(int, const msghdr*, int);
using WriteParts = ssize_t (*)(int, const iovec*, int);

int64_t BurstGapNs() {
    const char* gap = std::getenv("ORVELIX_SEND_COUNT_GAP_MS");
    const double ms = gap != nullptr ? std::atof(gap) : 0;
    return static_cast<int64_t>((ms > 0 ? ms : 20) * 1e6);
}

std::atomic<uint64_t>* OpenCount() {
    const char* path = std::getenv("ORVELIX_SEND_COUNT_FILE");
    if (path == nullptr) return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    void* place = nullptr;
    if (ftruncate(fd, sizeof(uint64_t)) == 0)
        place = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return place == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(place);
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// One more write: a new burst when the last write was over the gap ago.
void CountWrite() {
    static std::atomic<uint64_t>* const count = OpenCount();
    static const int64_t gap = BurstGapNs();
    static std::atomic<int64_t> last{INT64_MIN / 2};
    const int64_t now = NowNs();
    if (count != nullptr && now - last.exchange(now) > gap) ++*count;
}

}  // namespace

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto real = reinterpret_cast<SendMessage>(dlsym(RTLD_NEXT, "sendmsg"));
    CountWrite();
    return real(fd, message, flags);
}

extern "C" ssize_t writev(int fd, const iovec* parts, int count) {
    static const auto real = reinterpret_cast<WriteParts>(dlsym(RTLD_NEXT, "writev"));
    CountWrite();
    return real(fd, parts, count);
}
