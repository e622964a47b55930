// The program's entry in ~/.xscreensaver: the text, and the file.
#include "hosts/desktop/xscreensaver_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// xscreensaver's own list, as its app-defaults write it.
const char DEFAULTS[] =
    "*textURL:\t\thttps://example.org/feed\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

// The literal \n ends the command, and the real newline after it has no backslash before it, so
// the continued list stops here. An entry that is followed by another needs the extra backslash.
const char ADDED[] = "\t\t\t\torvelix --root\t\t\t\t    \\n\n";

// Each case gives the user's file and xscreensaver's defaults, and expects the complete text back.
// The defaults matter only when the user's file has no programs: list; otherwise the user's own
// list is extended and the lines around it stay as they were.
TEST(XscreensaverEntry, IsAddedLastKeepingEveryOtherLine) {
    struct Case {
        const char* what;
        const char* userFile;
        const char* defaults;
        std::string expected;
    };
    const std::string userList =
        "mode:\t\tone\n"
        "selected:\t1\n"
        "programs:\t\t\t\t\t\t\t      \\\n"
        "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
        "-\t\t\t\tgrav --root\t\t\t    \\n\n"
        "pointerHysteresis: 10\n";
    const Case cases[] = {
        {"no file: xscreensaver's list, then the entry", "", DEFAULTS,
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
         "\t\t\t\tattraction --root\t\t\t    \\n\\\n" +
             std::string(ADDED)},
        {"a file with other savers", userList.c_str(), DEFAULTS,
         "mode:\t\tone\n"
         "selected:\t1\n"
         "programs:\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "-\t\t\t\tgrav --root\t\t\t    \\n\\\n" +
             std::string(ADDED) + "pointerHysteresis: 10\n"},
        {"a file without programs: and without a last newline", "lock:\tFalse", DEFAULTS,
         "lock:\tFalse\n"
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
         "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
         "\t\t\t\tattraction --root\t\t\t    \\n\\\n" +
             std::string(ADDED)},
        {"one entry on the line of programs:, without its \\n", "programs: maze -root\n", "",
         "programs: maze -root \\n\\\n" + std::string(ADDED)},
        {"an empty list", "programs:\n", "", "programs:\t\\\n" + std::string(ADDED)},
        {"no file and no xscreensaver", "", "", "programs:\t\\\n" + std::string(ADDED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the check for false proves the call wrote the answer itself.
        bool listed = true;
        EXPECT_EQ(WithOrvelixListed(c.userFile, c.defaults, listed), c.expected);
        EXPECT_FALSE(listed);
        // Once there, it is not added again.
        EXPECT_EQ(WithOrvelixListed(c.expected, c.defaults, listed), c.expected);
        // The expected text of the first call was the input of the second, so this also shows that
        // the entry just written is recognised in its own format.
        EXPECT_TRUE(listed);
    }
}

TEST(XscreensaverEntry, FindsTheProgramInEveryFormOfAnEntry) {
    struct Case {
        const char* value;
        bool lists;
    };
    // The command word decides, after an optional "-", visual name and quoted title. A directory
    // before it is accepted, as in /usr/games/orvelix, but orvelix-render and xorvelix are other
    // commands, and in "maze --root -text orvelix" the word is only an argument.
    const Case cases[] = {
        {" orvelix --root \\n", true},
        {"maze -root \\n-  orvelix -root \\n", true},
        {"\"Orvelix\"  /usr/games/orvelix --root\\n", true},
        {"- default: \"Lensing\" orvelix\\n", true},
        {"GL: orvelix --window-id 0x40", true},
        {"orvelix-render --root \\n xorvelix\\n", false},
        {"maze --root -text orvelix\\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListsOrvelix(c.value), c.lists) << c.value;
}

// Binary mode and the stream buffer keep tabs and newlines exactly as stored, so the comparisons
// see the file's real bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file itself: written once, in place of the old one with its mode,
// and left alone when the entry is there.
TEST(XscreensaverEntry, AddsItToTheFileOnceAndSaysWhyItCannot) {
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
    // folder name afterwards.
    std::string pattern = ::testing::TempDir() + "orvelix-home-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string home = pattern, file = home + "/.xscreensaver";
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Later oldHome only tells
    // whether HOME was set at all.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // entry is installed.
    std::ofstream(file) << "lock:\tTrue\nprograms:\tmaze --root \\n\n";
    chmod(file.c_str(), 0600);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(InstallXscreensaverEntry(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "orvelix: added \"orvelix --root\" to the programs: of " + file + "\n");
    const std::string once = ReadAll(file);
    EXPECT_EQ(once, "lock:\tTrue\nprograms:\tmaze --root \\n\\\n" + std::string(ADDED));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. A replacement file created with
    // default permissions would usually fail here.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(InstallXscreensaverEntry(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "orvelix: " + file + " lists orvelix already\n");
    EXPECT_EQ(ReadAll(file), once);

    // A folder where the file should be: one line, exit 1, nothing left.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(InstallXscreensaverEntry(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "orvelix: cannot read " + file + ": Is a directory\n");
    // This remove deletes a directory only when it is empty. The next check then finds any
    // temporary file left beside it in the home folder.
    std::filesystem::remove(file);
    EXPECT_TRUE(std::filesystem::is_empty(home));

    if (oldHome != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove_all(home);
}

}  // namespace
