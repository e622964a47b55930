// The settings as the manuals, the README's table, xscreensaver's settings
// page and the screensaver's dialog write them: every range and default
// there is the settings table's, so that one changed alone fails here; and
// the host's steps that the README and the man page both give, line for
// line the same.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/settings.h"

namespace {

std::string Source(const std::string& path) {
    return std::string(ORVELIX_SOURCE_DIR) + "/" + path;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(Source(path));
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Low(const SettingRow& row, SettingHost host) {
    return SettingValueText(row, RangeOn(row, host).low);
}

std::string High(const SettingRow& row, SettingHost host) {
    return SettingValueText(row, RangeOn(row, host).high);
}

std::string Default(const SettingRow& row) {
    return SettingValueText(row, row.defaultValue);
}

// The first "A to B" of whole or decimal numbers in `text`, as "A to B";
// empty when there is none.
std::string FirstRange(const std::string& text) {
    const auto number = [&](size_t at) {
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at) return at;
        if (end + 1 < text.size() && text[end] == '.' &&
            std::isdigit(static_cast<unsigned char>(text[end + 1]))) {
            ++end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        }
        return end;
    };
    for (size_t at = 0; at < text.size(); ++at) {
        if (at > 0 &&
            (std::isdigit(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '.'))
            continue;
        const size_t low = number(at);
        if (low == at || text.compare(low, 4, " to ") != 0) continue;
        const size_t high = number(low + 4);
        if (high == low + 4) continue;
        return text.substr(at, high - at);
    }
    return "";
}

// `text` without roff's font changes (\fB, \fI, \fR, \fP) and escapes.
std::string WithoutEscapes(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == 'f') {
            i += 2;
        }
    }
    return plain;
}

// The value of attribute `name` in an element's text, or "".
std::string Attribute(const std::string& element, const std::string& name) {
    const std::string start = " " + name + "=\"";
    const size_t at = element.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return element.substr(from, element.find('"', from) - from);
}

// A man page's paragraph for --NAME: the text after its .TP heading line,
// up to the next heading, with the escapes a reader does not see removed.
std::string ManParagraph(const std::vector<std::string>& page, const SettingRow& row) {
    std::string escaped;
    for (const char* c = row.name; *c != '\0'; ++c)
        escaped += *c == '-' ? "\\-" : std::string(1, *c);
    const std::string heading = ".BI \\-\\-" + escaped + " \"";
    for (size_t i = 1; i < page.size(); ++i) {
        if (page[i - 1] != ".TP" || page[i].rfind(heading, 0) != 0) continue;
        std::string text;
        for (size_t j = i + 1; j < page.size() && page[j].rfind(".TP", 0) != 0 &&
                               page[j].rfind(".SH", 0) != 0 && page[j].rfind(".PP", 0) != 0;
             ++j)
            text += (page[j][0] == '.' ? page[j].substr(page[j].find(' ') + 1) : page[j]) + " ";
        return WithoutEscapes(text);
    }
    return "";
}

void CheckManPage(const char* path, SettingHost host) {
    const std::vector<std::string> page = Lines(path);
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & host) == 0) continue;
        SCOPED_TRACE(std::string(path) + ": --" + row.name);
        const std::string text = ManParagraph(page, row);
        ASSERT_FALSE(text.empty()) << "no paragraph for --" << row.name;
        if (row.kind == SettingKind::Colour) continue;
        EXPECT_EQ(FirstRange(text), Low(row, host) + " to " + High(row, host)) << text;
        if (row.defaultText == nullptr) {
            EXPECT_NE(text.find("(default " + Default(row)), std::string::npos) << text;
        }
    }
}

// Every host finds a setting's value at its id, and its option by its name.
TEST(SettingsTable, EachRowStandsAtItsIdUnderANameOfItsOwn) {
    for (int i = 0; i < SETTING_COUNT; ++i) {
        EXPECT_EQ(SETTINGS[i].id, i) << SETTINGS[i].name;
        for (int j = 0; j < i; ++j) EXPECT_STRNE(SETTINGS[i].name, SETTINGS[j].name);
    }
}

TEST(SettingsInTheDocuments, ManPagesGiveTheTablesRangesAndDefaults) {
    CheckManPage("docs/orvelix.6", ON_DESKTOP);
    CheckManPage("docs/orvelix-render.1", ON_RENDER);
}

// | `--stars N` | 1 to 100000 | 4028 | the first N stars ... |
TEST(SettingsInTheDocuments, ReadmeTableGivesTheTablesRangesAndDefaults) {
    // Each row of the table: the option's name, its range and its default.
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : Lines("README.md")) {
        if (line.rfind("| `--", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream cellsOf(line.substr(1));
        for (std::string cell; std::getline(cellsOf, cell, '|');)
            cells.push_back(cell.substr(1, cell.size() - 2));
        if (cells.size() < 3) continue;
        rows[cells[0].substr(3, cells[0].find(' ') - 3)] = cells;
    }
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & ON_DESKTOP) == 0) continue;
        SCOPED_TRACE(std::string("README.md: --") + row.name);
        ASSERT_EQ(rows.count(row.name), 1u) << "no row for --" << row.name;
        const std::vector<std::string>& cells = rows[row.name];
        if (row.kind != SettingKind::Colour) {
            EXPECT_EQ(FirstRange(cells[1]), Low(row, ON_DESKTOP) + " to " + High(row, ON_DESKTOP))
                << cells[1];
        }
        if (row.defaultText == nullptr) {
            EXPECT_EQ(cells[2], Default(row));
        }
        rows.erase(row.name);
    }
    for (const auto& named : rows)
        ADD_FAILURE() << "README.md: --" << named.first << " is no setting";
}

// <number id="stars" ... arg="--stars %" ... low="100" high="12000" default="4028"/>
// or a menu, <option ... arg-set="--pixel-size 2"/>, one a value and the
// default's with none. A slider's ends are the page's range, with the
// default between them and at neither, so that it can be moved either way.
TEST(SettingsInTheDocuments, XscreensaverSettingsPageGivesTheTablesRanges) {
    std::stringstream whole;
    whole << std::ifstream(Source("docs/orvelix.xml")).rdbuf();
    const std::string xml = whole.str();
    // Each control that sets an option, by the option's name; a menu's
    // values, by the option's name.
    std::map<std::string, std::string> offered;
    std::map<std::string, std::vector<std::string>> menus;
    int unsetOptions = 0;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::string element = xml.substr(at, xml.find('>', at) - at);
        if (element.rfind("<option", 0) == 0) {
            const std::string set = Attribute(element, "arg-set");
            const size_t space = set.find(' ');
            if (set.empty()) ++unsetOptions;
            if (set.rfind("--", 0) == 0 && space != std::string::npos)
                menus[set.substr(2, space - 2)].push_back(set.substr(space + 1));
            continue;
        }
        const std::string arg = Attribute(element, "arg");
        if (arg.rfind("--", 0) != 0 || arg.size() < 5 || arg.compare(arg.size() - 2, 2, " %") != 0)
            continue;
        offered[arg.substr(2, arg.size() - 4)] = element;
    }
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & ON_SETTINGS_PAGE) == 0) continue;
        SCOPED_TRACE(std::string("docs/orvelix.xml: --") + row.name);
        const SettingRange& page = RangeOn(row, ON_SETTINGS_PAGE);
        if (menus.count(row.name) == 1) {
            // Every value from the first to the last, the default's unset.
            std::vector<std::string> expected;
            for (uint64_t v = page.low; v <= page.high; ++v)
                if (v != row.defaultValue) expected.push_back(SettingValueText(row, v));
            EXPECT_EQ(menus[row.name], expected);
            EXPECT_EQ(unsetOptions, 1) << "the default's entry, with no value";
            menus.erase(row.name);
            continue;
        }
        ASSERT_EQ(offered.count(row.name), 1u) << "no control for --" << row.name;
        const std::string& control = offered[row.name];
        if (control.rfind("<number", 0) == 0) {
            EXPECT_EQ(Attribute(control, "low"), Low(row, ON_SETTINGS_PAGE));
            EXPECT_EQ(Attribute(control, "high"), High(row, ON_SETTINGS_PAGE));
            EXPECT_EQ(Attribute(control, "default"), Default(row));
            EXPECT_LT(page.low, row.defaultValue);
            EXPECT_GT(page.high, row.defaultValue);
            EXPECT_GE(page.low, row.range.low);
            EXPECT_LE(page.high, row.range.high);
        }
        offered.erase(row.name);
    }
    for (const auto& named : offered)
        ADD_FAILURE() << "docs/orvelix.xml: --" << named.first << " is no setting";
    for (const auto& named : menus)
        ADD_FAILURE() << "docs/orvelix.xml: --" << named.first << " is no setting";
    // The hacks' own box.
    EXPECT_NE(xml.find("<boolean id=\"showfps\" _label=\"Show frame rate\" arg-set=\"-fps\"/>"),
              std::string::npos);
}

// LTEXT "&Stars (1 to 100000):", ... then EDITTEXT IDC_STARS, ...
TEST(SettingsInTheDocuments, SaverDialogGivesTheTablesRanges) {
    std::map<int, std::string> controls;  // number -> name
    for (const std::string& line : Lines("display/resources/saver_dialog.h")) {
        std::stringstream words(line);
        std::string define, name;
        int number = 0;
        if (words >> define >> name >> number && define == "#define" && name.rfind("IDC_", 0) == 0)
            controls[number] = name;
    }
    const std::vector<std::string> script = Lines("display/resources/orvelix_scr.rc");
    for (const SettingRow& row : SETTINGS) {
        if ((row.hosts & IN_SAVER) == 0) continue;
        SCOPED_TRACE(std::string("orvelix_scr.rc: ") + row.dialogName);
        ASSERT_EQ(controls.count(row.dialogControl), 1u);
        std::string label;
        for (size_t i = 1; i < script.size(); ++i) {
            std::stringstream words(script[i]);
            std::string statement, control;
            if (words >> statement >> control && statement == "EDITTEXT" &&
                control == controls[row.dialogControl] + "," &&
                script[i - 1].find("LTEXT") != std::string::npos)
                label = script[i - 1];
        }
        ASSERT_FALSE(label.empty()) << "no labelled field " << controls[row.dialogControl];
        // The seed's label says what an empty field means instead.
        if (row.id != SETTING_SEED) {
            EXPECT_EQ(FirstRange(label), Low(row, IN_SAVER) + " to " + High(row, IN_SAVER))
                << label;
        }
    }
}

// The lines of the first block that follows `heading`: between the README's
// ``` fences, or the man page's .nf and .fi with its escapes undone.
std::vector<std::string> BlockAfter(const std::string& path, const std::string& heading) {
    std::vector<std::string> block;
    bool under = false, inside = false;
    for (std::string line : Lines(path)) {
        if (line == heading) {
            under = true;
            continue;
        }
        if (!under) continue;
        const bool fence = line == "```" || line == ".nf" || line == ".fi";
        if (fence && inside) return block;
        if (fence) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
        block.push_back(line);
    }
    return block;
}

// A user who follows the man page on a stock sway gets what the README's
// user gets: the wallpaper program kept off, the wallpaper and the saver.
TEST(HostStepsInTheDocuments, SwayLinesAreTheSameInTheReadmeAndTheManPage) {
    const std::vector<std::string> readme =
        BlockAfter("README.md", "## On sway: a live wallpaper and a screensaver");
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(readme.front(), "swaybg_command -");
    EXPECT_EQ(BlockAfter("docs/orvelix.6", ".SH WAYLAND"), readme);
}

}  // namespace
