// The outputs of a display whose screens are drawn one to a process (the
// layers of a Wayland compositor): those there at the start, then each one
// that appears while the host runs.
#pragma once

#include <string>
#include <vector>

namespace window_system {

class OutputWatch {
  public:
    virtual ~OutputWatch() = default;
    // The descriptor to wait on for news of the outputs.
    virtual int Fd() const = 0;
    // Reads the news that has come; false once the display is lost.
    virtual bool Dispatch() = 0;
    // The outputs wanted that have appeared since the last call, by the
    // names ScreenRequest::output takes.
    virtual std::vector<unsigned> TakeNew() = 0;
    // The output's name for messages, as the display gives it; "" where it
    // gives none.
    virtual std::string NameOf(unsigned output) const = 0;
};

}  // namespace window_system
