// A file that appears at its path only when it is complete: it is written
// under a temporary name in the same folder and renamed into place.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // Creates the temporary file beside `path`; on failure `error` says why.
    bool Open(const std::string& path, std::string& error);
    FILE* Stream() const { return stream_; }
    // Flushes, syncs and renames the file into place.
    bool Commit(std::string& error);
    // Removes the temporary file, if any.
    void Abandon();

  private:
    std::string path_;
    std::string temporary_;
    FILE* stream_ = nullptr;
};

// The one-line message of every failure to write an output:
// "cannot write PATH: reason".
std::string CannotWrite(const std::string& path, const std::string& reason);

// Removes an unfinished temporary file when the process is interrupted.
void RemoveUnfinishedOutputOnSignals();
