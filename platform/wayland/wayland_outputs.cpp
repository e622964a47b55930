// The compositor's outputs for the layers: a connection of the host's own
// that binds each wl_output as it appears, learns its name ("HDMI-A-1")
// where the compositor gives one, and hands over those wanted once the
// compositor has said all it says of them.
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/display_names.h"
#include "platform/posix/printable.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_window_system.h"

namespace {

// Names as a line shows them: each escaped as the command line's messages
// escape what they quote, and cut, so that the line stays one line of
// sensible length however many and however long.
std::string ShownNames(const std::vector<std::string>& names) {
    constexpr size_t MOST_NAMES = 5, LONGEST_NAME = 40;
    std::string shown;
    for (size_t i = 0; i < names.size() && i < MOST_NAMES; ++i) {
        std::string name = Printable(names[i]);
        if (name.size() > LONGEST_NAME) name = name.substr(0, LONGEST_NAME) + "...";
        shown += (i == 0 ? "" : ", ") + name;
    }
    if (names.size() > MOST_NAMES)
        shown += " and " + std::to_string(names.size() - MOST_NAMES) + " more";
    return shown;
}

// wl_output's version with the name event.
constexpr uint32_t NAMED_OUTPUT_VERSION = 4;
// wl_output's version with the done event: before it, an output is
// complete once bound.
constexpr uint32_t DONE_OUTPUT_VERSION = 2;

struct Output {
    uint32_t global = 0;
    wl_output* proxy = nullptr;
    std::string name;
    bool complete = false;
    bool handedOver = false;
};

class WaylandOutputWatch : public window_system::OutputWatch {
  public:
    explicit WaylandOutputWatch(const std::vector<std::string>& wanted) : wanted_(wanted) {}
    ~WaylandOutputWatch() override {
        for (Output& o : outputs_) wl_output_destroy(o.proxy);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        if (display_ != nullptr) wl_display_disconnect(display_);
    }

    // Connects and learns the outputs there now; one line and false when
    // the layers cannot be drawn here.
    bool Start() {
        display_ = wayland::ConnectToCompositor();
        if (display_ == nullptr) {
            const std::string named = WaylandCompositorNamed();
            std::fprintf(
                stderr, "orvelix: --layer draws on a Wayland compositor: %s\n",
                named.empty() ? "WAYLAND_DISPLAY is not set" : ("cannot reach " + named).c_str());
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
        // The globals, then what each output says of itself.
        if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
            return Fail("the connection to the Wayland compositor was lost");
        if (!layerShell_)
            return Fail(
                "this Wayland compositor has no layer shell (zwlr_layer_shell_v1), which --layer "
                "draws on");
        if (outputs_.empty()) return Fail("the Wayland compositor has no output to draw on");
        const bool anyWanted = std::any_of(outputs_.begin(), outputs_.end(),
                                           [&](const Output& o) { return Wanted(o); });
        if (!anyWanted) {
            std::vector<std::string> names;
            for (const Output& o : outputs_) names.push_back(o.name.empty() ? "(unnamed)" : o.name);
            return Fail("the Wayland compositor has no output named " + ShownNames(wanted_) +
                        " (its outputs: " + ShownNames(names) + ")");
        }
        return true;
    }

    int Fd() const override { return wl_display_get_fd(display_); }

    bool Dispatch() override {
        if (wl_display_dispatch(display_) < 0) return false;
        // Requests made for new outputs go out before the next wait.
        return wl_display_flush(display_) >= 0 || errno == EAGAIN;
    }

    std::vector<unsigned> TakeNew() override {
        std::vector<unsigned> fresh;
        for (Output& o : outputs_) {
            if (!o.complete || o.handedOver || !Wanted(o)) continue;
            o.handedOver = true;
            fresh.push_back(o.global);
        }
        return fresh;
    }

    std::string NameOf(unsigned output) const override {
        for (const Output& o : outputs_)
            if (o.global == output) return o.name;
        return "";
    }

  private:
    bool Fail(const std::string& why) {
        std::fprintf(stderr, "orvelix: %s\n", why.c_str());
        return false;
    }

    bool Wanted(const Output& o) const {
        return wanted_.empty() ||
               std::find(wanted_.begin(), wanted_.end(), o.name) != wanted_.end();
    }

    Output* Find(wl_output* proxy) {
        for (Output& o : outputs_)
            if (o.proxy == proxy) return &o;
        return nullptr;
    }

    static WaylandOutputWatch* Of(void* data) { return static_cast<WaylandOutputWatch*>(data); }

    void Global(uint32_t name, const char* interface, uint32_t version) {
        if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
            version >= wayland::LAYER_SHELL_VERSION)
            layerShell_ = true;
        if (std::strcmp(interface, wl_output_interface.name) != 0) return;
        const uint32_t bound = std::min(version, NAMED_OUTPUT_VERSION);
        Output o;
        o.global = name;
        o.proxy =
            static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, bound));
        o.complete = bound < DONE_OUTPUT_VERSION;
        wl_output_add_listener(o.proxy, &OUTPUT_LISTENER, this);
        outputs_.push_back(o);
    }

    // The output's own process sees it go through its surface's close.
    void GlobalRemoved(uint32_t name) {
        for (auto at = outputs_.begin(); at != outputs_.end(); ++at) {
            if (at->global != name) continue;
            wl_output_destroy(at->proxy);
            outputs_.erase(at);
            return;
        }
    }

    // The compositor's events, defined below the class.
    static const wl_registry_listener REGISTRY_LISTENER;
    static const wl_output_listener OUTPUT_LISTENER;

    std::vector<std::string> wanted_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    bool layerShell_ = false;
    std::vector<Output> outputs_;
};

const wl_registry_listener WaylandOutputWatch::REGISTRY_LISTENER = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
        Of(data)->Global(name, interface, version);
    },
    [](void* data, wl_registry*, uint32_t name) { Of(data)->GlobalRemoved(name); },
};

const wl_output_listener WaylandOutputWatch::OUTPUT_LISTENER = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},
    [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    [](void* data, wl_output* proxy) {
        if (Output* o = Of(data)->Find(proxy)) o->complete = true;
    },
    [](void*, wl_output*, int32_t) {},
    [](void* data, wl_output* proxy, const char* name) {
        if (Output* o = Of(data)->Find(proxy)) o->name = name;
    },
    [](void*, wl_output*, const char*) {},
};

}  // namespace

std::unique_ptr<window_system::OutputWatch> WatchWaylandOutputs(
    const std::vector<std::string>& wanted) {
    auto watch = std::make_unique<WaylandOutputWatch>(wanted);
    if (!watch->Start()) return nullptr;
    return watch;
}
