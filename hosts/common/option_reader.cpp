/*
 * Turns a table of option rows into the tables getopt_long takes, answers the command line item by
 * item, and words getopt's errors itself. ReadCommandLine joins the host's rows and the settings'
 * rows into one table, loops over OptionReader::Next, and passes each item to a callback or to
 * ReadSettingOption until the end, a stop or a failure. The scan's position lives in getopt's
 * global optind, so two readers cannot be read in turns: one must finish before the next is built.
 */
#include "hosts/common/option_reader.h"

#include <getopt.h>

#include <string>
#include <vector>

#include "display/settings.h"
#include "hosts/common/settings.h"
#include "platform/posix/printable.h"

namespace {

// What getopt_long answers for an argument that is not an option (with "-"
// first in the short options), for a missing value (with ":" next), and for
// anything it does not know. Long options answer their row after FIRST_ROW.
constexpr int NOT_AN_OPTION = 1;
constexpr int MISSING_VALUE = ':';
// Above every character code, so that a long option's answer cannot be taken for a short name,
// NOT_AN_OPTION or MISSING_VALUE.
constexpr int FIRST_ROW = 256;

}  // namespace

OptionReader::OptionReader(int argc, const char* const* argv, const OptionRow* rows, int count,
                           Dashes dashes)
    : argc_(argc),
      argv_(const_cast<char* const*>(argv)),
      rows_(rows),
      count_(count),
      dashes_(dashes) {
    shortOptions_ = "-:";
    for (int i = 0; i < count; ++i) {
        longOptions_.push_back(option{rows[i].name, rows[i].hasArgument, nullptr, FIRST_ROW + i});
        // No colon follows the letter, so a short name is read without a value even where its
        // row's long name takes one.
        if (rows[i].shortName != 0) shortOptions_ += rows[i].shortName;
    }
    longOptions_.push_back(option{nullptr, 0, nullptr, 0});
    opterr = 0;  // the errors are ours to word
    optind = 0;  // a fresh scan: each reader reads a new command line
}

OptionReader::Item OptionReader::Next(int& row, const char*& value, std::string& error) {
    row = -1;
    value = nullptr;
    if (optionsEnded_) {
        if (optind >= argc_) return Item::End;
        value = argv_[optind++];
        return Item::Argument;
    }
    // Before the first call optind is 0 and getopt starts at argument 1. The argument is copied
    // now because getopt moves optind on, and the errors below have to quote it.
    const int at = optind == 0 ? 1 : optind;
    const std::string given = at < argc_ ? argv_[at] : "";
    const int c =
        dashes_ == Dashes::OneOrTwo
            ? getopt_long_only(argc_, argv_, shortOptions_.c_str(), longOptions_.data(), nullptr)
            : getopt_long(argc_, argv_, shortOptions_.c_str(), longOptions_.data(), nullptr);
    if (c == -1) {
        // After "--" every argument is one that is not an option.
        optionsEnded_ = true;
        // optind now stands after "--" or at argc, so this one nested call takes the branch at the
        // top.
        return Next(row, value, error);
    }
    if (c == NOT_AN_OPTION) {
        value = optarg;
        return Item::Argument;
    }
    if (c >= FIRST_ROW && c < FIRST_ROW + count_) {
        const OptionRow& found = rows_[c - FIRST_ROW];
        const std::string written = given.substr(0, given.find('='));
        // getopt accepts any unambiguous start of a name, so "--hel" can arrive here as a row
        // named help; comparing what was written with the full name refuses it.
        if (found.wholeNameOnly && written != "--" + std::string(found.name) &&
            !(dashes_ == Dashes::OneOrTwo && written == "-" + std::string(found.name))) {
            error = Quoted(written) + " is short for --" + found.name +
                    ", which runs only when written in full";
            return Item::Error;
        }
        row = c - FIRST_ROW;
        value = optarg;
        return Item::Option;
    }
    for (int i = 0; i < count_; ++i) {
        if (rows_[i].shortName != 0 && rows_[i].shortName == c) {
            row = i;
            value = optarg;
            return Item::Option;
        }
    }
    // An error: the argument it was found in names it.
    const std::string name = given.substr(0, given.find('='));
    const std::string shown = Printable(name);
    const OptionRow* named = nullptr;
    for (int i = 0; i < count_; ++i) {
        const std::string full = rows_[i].name;
        if (name == "--" + full || (dashes_ == Dashes::OneOrTwo && name == "-" + full))
            named = &rows_[i];
    }
    // What a shortened name could stand for, written with the dashes given.
    const size_t dashes = name.rfind("--", 0) == 0 ? 2 : name.rfind('-', 0) == 0 ? 1 : 0;
    const std::string stem = name.substr(dashes);
    std::vector<std::string> meant;
    // Searched only when no row matches exactly. With rows install and interval, "--in" collects
    // both. An empty stem would match every row, so it is left out.
    for (int i = 0; i < count_ && named == nullptr && !stem.empty(); ++i)
        if (std::string(rows_[i].name).rfind(stem, 0) == 0)
            meant.push_back(name.substr(0, dashes) + rows_[i].name);
    if (c == MISSING_VALUE && named != nullptr) {
        error = shown + " needs " + (named->valueName != nullptr ? named->valueName : "a value");
    } else if (named != nullptr && named->hasArgument == no_argument) {
        error = shown + " takes no value";
    } else if (meant.size() > 1) {
        error = Quoted(name) + " is short for more than one option: ";
        for (size_t i = 0; i < meant.size(); ++i)
            error += (i == 0 ? "" : i + 1 == meant.size() ? " and " : ", ") + meant[i];
        error += "; write the one meant in full";
    } else {
        error = "unknown option " + Quoted(name);
    }
    return Item::Error;
}

std::vector<OptionRow> SettingOptions(const std::vector<const SettingRow*>& rows) {
    std::vector<OptionRow> options;
    for (const SettingRow* row : rows)
        options.push_back(OptionRow{row->name, required_argument, 0, "a value"});
    return options;
}

bool ReadCommandLine(const CommandLine& line, const std::vector<const SettingRow*>& settings,
                     SettingHost host, Settings& values,
                     const std::function<Taken(int row, const char* value)>& option,
                     const std::function<Taken(const char* value)>& argument, std::string& error) {
    // The host's rows come first: an index below line.count is the host's own, and index
    // line.count + n is settings[n]. The reader keeps a pointer into this vector, so it must not
    // grow once the reader is built.
    std::vector<OptionRow> rows(line.rows, line.rows + line.count);
    for (const OptionRow& row : SettingOptions(settings)) rows.push_back(row);
    OptionReader reader(line.argc, line.argv, rows.data(), static_cast<int>(rows.size()),
                        line.dashes);
    for (;;) {
        int row = -1;
        const char* value = nullptr;
        Taken taken = Taken::Next;
        switch (reader.Next(row, value, error)) {
            case OptionReader::Item::End:
                return true;
            case OptionReader::Item::Error:
                return false;
            case OptionReader::Item::Argument:
                taken = argument(value);
                break;
            case OptionReader::Item::Option:
                if (row < line.count) {
                    taken = option(row, value);
                } else if (!ReadSettingOption(*settings[static_cast<size_t>(row - line.count)],
                                              host, value, values, error)) {
                    taken = Taken::Fail;
                }
                break;
        }
        // Stop counts as success and leaves the rest of the line unread, so a mistake there goes
        // unreported.
        if (taken == Taken::Stop) return true;
        if (taken == Taken::Fail) return false;
    }
}

std::string HelpLine(const std::string& usage, const std::string& help, size_t column) {
    std::string line = "  " + usage;
    // At least two spaces part usage and help. With column 19, a usage of 15 characters fills 17
    // places and is padded by two; one of 16 gets a line of its own.
    if (line.size() + 1 >= column)
        line += "\n" + std::string(column, ' ');
    else
        line.resize(column, ' ');
    return line + help + "\n";
}
