#include "hosts/desktop/xscreensaver_entry.h"

#include <pwd.h>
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

// The lines [first, last] that hold the `programs:` resource (`*programs:`
// as the app-defaults write it): the line naming it and the lines that
// continue it with a backslash at the end. False when there is none.
bool FindPrograms(const std::vector<std::string>& lines, size_t& first, size_t& last) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = Trimmed(lines[i]);
        if (!line.empty() && line[0] == '*') line.erase(0, 1);
        if (line.compare(0, 9, "programs:") != 0) continue;
        first = last = i;
        while (last + 1 < lines.size() && EndsWith(lines[last], "\\")) ++last;
        return true;
    }
    return false;
}

// The resource's value: its lines joined where the backslashes continue them.
std::string ValueOf(const std::vector<std::string>& lines, size_t first, size_t last) {
    std::string value;
    for (size_t i = first; i <= last; ++i) {
        std::string line = i == first ? lines[i].substr(lines[i].find(':') + 1) : lines[i];
        if (i < last && EndsWith(line, "\\")) line.pop_back();
        value += line;
    }
    return value;
}

// Adds the entry as the last of the resource at [first, last], keeping the
// others' numbers (a user's `selected:` counts them).
void AppendEntry(std::vector<std::string>& lines, size_t first, size_t last) {
    std::string& end = lines[last];
    const std::string kept = TrimmedRight(end);
    if (last == first && Trimmed(ValueOf(lines, first, last)).empty())
        end = kept + "\t\\";
    else if (EndsWith(kept, "\\n"))
        end = kept + "\\";
    else
        end = kept + " \\n\\";
    lines.insert(lines.begin() + static_cast<long>(last) + 1,
                 "\t\t\t\t" + std::string(XSCREENSAVER_ENTRY) + "\t\t\t\t    \\n");
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The whole file, or false with errno set; a file that is not there is
// empty.
bool ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT;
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
        const std::string command = entry.substr(0, entry.find_first_of(BLANKS));
        const size_t slash = command.rfind('/');
        if (command.substr(slash == std::string::npos ? 0 : slash + 1) == "orvelix") return true;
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
    // The list the user runs now is xscreensaver's own: it comes first.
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
    if (!ReadWhole(path, userFile)) {
        std::fprintf(stderr, "orvelix: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return EXIT_FAILED;
    }
    // Without xscreensaver's defaults the list starts with the program alone.
    if (!ReadWhole(XSCREENSAVER_DEFAULTS, defaults)) defaults.clear();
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
