// A file that appears at its path only when it is complete: it is written
// under a temporary name in the same folder and renamed into place. A path
// that is a symbolic link stands for the file the link points to, which is
// the one replaced (the link stays); a file that is replaced keeps its
// permission bits. A path that names a FIFO, a device or anything else that
// is not a regular file is written to directly, since no temporary can
// replace it.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // Opens the file to write for `path`; on failure `error` says why.
    bool Open(const std::string& path, std::string& error);
    FILE* Stream() const { return stream_; }
    // The path the stream writes to now: the temporary, or the file itself
    // when it is written in place.
    const std::string& WrittenPath() const { return temporary_.empty() ? target_ : temporary_; }
    // Flushes, syncs and renames the file into place.
    bool Commit(std::string& error);
    // Removes the temporary file, if any.
    void Abandon();

  private:
    std::string path_;
    // The file `path_` stands for, once symbolic links are followed.
    std::string target_;
    std::string temporary_;
    FILE* stream_ = nullptr;
};

// Checks, before any work, what can be checked of writing `path`: that it
// is not a folder and that its folder exists. On failure `error` says why.
bool CheckOutputPath(const std::string& path, std::string& error);

// The one-line message of every failure to write an output:
// "cannot write PATH: reason".
std::string CannotWrite(const std::string& path, const std::string& reason);

// From now on an interrupting signal removes an unfinished temporary file
// and ends an open terminal line before the process exits. Signals that
// were ignored when the process started stay ignored, and so is SIGXFSZ, so
// that a file-size limit fails the write instead of killing the process.
void RemoveUnfinishedOutputOnSignals();

// Whether stderr holds a line that is not yet ended (a progress line).
void SetTerminalLineOpen(bool open);
