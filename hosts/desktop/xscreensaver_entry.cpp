#include "hosts/desktop/xscreensaver_entry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/common/output_file.h"
#include "platform/exit_codes.h"

namespace {

constexpr char BLANKS[] = " \t";

// A newline ends a line and does not start another, so "a\n" and "a" both give one line, while
// "a\n\nb" gives three, the middle one empty.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string TrimmedRight(const std::string& text) {
    const size_t last = text.find_last_not_of(BLANKS);
    return last == std::string::npos ? "" : text.substr(0, last + 1);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(BLANKS);
    return first == std::string::npos ? "" : TrimmedRight(text.substr(first));
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// A line of a file with CR LF line ends keeps its CR: its text is the line
// without it, and what the line ends in goes with any line added after it.
std::string Content(const std::string& line) {
    return EndsWith(line, "\r") ? line.substr(0, line.size() - 1) : line;
}
std::string CarriageReturn(const std::string& line) {
    return EndsWith(line, "\r") ? "\r" : "";
}

// The lines [first, last] that hold the `programs:` resource (`*programs:`
// as the app-defaults write it): the line naming it and the lines that
// continue it with a backslash at the end. Of several, the last, which is
// the one xscreensaver reads. False when there is none.
bool FindPrograms(const std::vector<std::string>& lines, size_t& first, size_t& last) {
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = Trimmed(lines[i]);
        if (!line.empty() && line[0] == '*') line.erase(0, 1);
        if (line.compare(0, 9, "programs:") != 0) continue;
        found = true;
        first = last = i;
        while (last + 1 < lines.size() && EndsWith(Content(lines[last]), "\\")) ++last;
        i = last;
    }
    return found;
}

// The resource's value: its lines joined where the backslashes continue them.
std::string ValueOf(const std::vector<std::string>& lines, size_t first, size_t last) {
    std::string value;
    for (size_t i = first; i <= last; ++i) {
        std::string line = Content(lines[i]);
        if (i == first) line = line.substr(line.find(':') + 1);
        if (i < last && EndsWith(line, "\\")) line.pop_back();
        value += line;
    }
    return value;
}

// Adds the entry as the last of the resource at [first, last], keeping the
// others' numbers (a user's `selected:` counts them).
void AppendEntry(std::vector<std::string>& lines, size_t first, size_t last) {
    std::string& end = lines[last];
    const std::string cr = CarriageReturn(end);
    const std::string kept = TrimmedRight(Content(end));
    if (last == first && Trimmed(ValueOf(lines, first, last)).empty())
        end = kept + "\t\\" + cr;
    else if (EndsWith(kept, "\\n"))
        end = kept + "\\" + cr;
    else
        end = kept + " \\n\\" + cr;
    lines.insert(lines.begin() + static_cast<long>(last) + 1,
                 "\t\t\t\t" + std::string(XSCREENSAVER_ENTRY) + "\t\t\t\t    \\n" + cr);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The whole file, or false with errno set; a file that is not there is
// empty. Only a regular file is read, or a link to one: a FIFO in its place
// would wait for a writer forever (`notRegular` then says so).
bool ReadWhole(const std::string& path, std::string& text, bool& notRegular) {
    text.clear();
    notRegular = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        notRegular = !S_ISDIR(st.st_mode);
        close(fd);
        errno = EISDIR;
        return false;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    errno = error;
    return !failed;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

}  // namespace

bool ListsOrvelix(const std::string& programsValue) {
    size_t start = 0;
    while (start <= programsValue.size()) {
        size_t end = programsValue.find("\\n", start);
        if (end == std::string::npos) end = programsValue.size();
        // [-] [visual:] ["name"] command, the marks in any order.
        std::string entry = Trimmed(programsValue.substr(start, end - start));
        // Each pass takes one mark off the front: `- GL: "Gears" gears -root` becomes `GL: "Gears"
        // gears -root`, then `"Gears" gears -root`, then `gears -root`, where no branch fits and
        // the loop ends. A first word ending in a colon is no mark when it holds a slash, since it
        // may be a path.
        for (bool marked = true; marked && !entry.empty();) {
            marked = false;
            const size_t word = entry.find_first_of(BLANKS);
            const std::string first = entry.substr(0, word);
            if (entry[0] == '-') {
                entry = Trimmed(entry.substr(1));
                marked = true;
            } else if (entry[0] == '"' && entry.find('"', 1) != std::string::npos) {
                entry = Trimmed(entry.substr(entry.find('"', 1) + 1));
                marked = true;
            } else if (first.size() > 1 && first.back() == ':' &&
                       first.find('/') == std::string::npos) {
                entry = Trimmed(word == std::string::npos ? "" : entry.substr(word));
                marked = true;
            }
        }
        // Only the last part of the path is compared, and as a whole: `/usr/games/orvelix --root`
        // matches, `orvelix2` does not.
        const std::string command = entry.substr(0, entry.find_first_of(BLANKS));
        const size_t slash = command.rfind('/');
        if (command.substr(slash == std::string::npos ? 0 : slash + 1) == "orvelix") return true;
        // Steps past both characters of `\n`; after the last entry this lands beyond the size and
        // ends the loop.
        start = end + 2;
    }
    return false;
}

std::string WithOrvelixListed(const std::string& userFile, const std::string& defaults,
                              bool& alreadyListed) {
    std::vector<std::string> lines = SplitLines(userFile);
    size_t first = 0, last = 0;
    alreadyListed = false;
    if (FindPrograms(lines, first, last)) {
        alreadyListed = ListsOrvelix(ValueOf(lines, first, last));
        if (alreadyListed) return userFile;
        AppendEntry(lines, first, last);
        // A file that ended without a newline gets one.
        return Joined(lines);
    }
    // The list the user runs now is xscreensaver's own: it comes first, with
    // the user's file's line ends.
    const std::vector<std::string> defaultLines = SplitLines(defaults);
    std::vector<std::string> programs;
    if (FindPrograms(defaultLines, first, last)) {
        programs.assign(defaultLines.begin() + static_cast<long>(first),
                        defaultLines.begin() + static_cast<long>(last) + 1);
        alreadyListed = ListsOrvelix(ValueOf(programs, 0, programs.size() - 1));
        if (alreadyListed) return userFile;
        std::string& named = programs[0];
        named = named.substr(named.find("programs:"));
    } else {
        programs.push_back("programs:");
    }
    const std::string cr = lines.empty() ? "" : CarriageReturn(lines[0]);
    for (std::string& line : programs) line = Content(line) + cr;
    AppendEntry(programs, 0, programs.size() - 1);
    lines.insert(lines.end(), programs.begin(), programs.end());
    return Joined(lines);
}

int InstallXscreensaverEntry() {
    const std::string home = HomeFolder();
    if (home.empty()) {
        std::fputs("orvelix: no home folder for ~/.xscreensaver (HOME is not set)\n", stderr);
        return EXIT_FAILED;
    }
    const std::string path = home + "/.xscreensaver";
    std::string userFile, defaults;
    bool notRegular = false;
    if (!ReadWhole(path, userFile, notRegular)) {
        std::fprintf(stderr, "orvelix: cannot read %s: %s\n", path.c_str(),
                     notRegular ? "not a regular file" : std::strerror(errno));
        return EXIT_FAILED;
    }
    // Without xscreensaver's defaults the list starts with the program alone.
    if (!ReadWhole(XSCREENSAVER_DEFAULTS, defaults, notRegular)) defaults.clear();
    // A stop while the new file is written leaves the old one and no part
    // of the new.
    RemoveUnfinishedOutputOnSignals();
    bool alreadyListed = false;
    const std::string text = WithOrvelixListed(userFile, defaults, alreadyListed);
    if (alreadyListed) {
        std::printf("orvelix: %s lists orvelix already\n", path.c_str());
        return EXIT_ENDED;
    }
    OutputFile file;
    std::string error;
    if (!file.Open(path, error) ||
        std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size() ||
        !file.Commit(error)) {
        if (error.empty()) error = CannotWrite(path, std::strerror(errno));
        std::fprintf(stderr, "orvelix: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::printf("orvelix: added \"%s\" to the programs: of %s\n", XSCREENSAVER_ENTRY, path.c_str());
    return EXIT_ENDED;
}
