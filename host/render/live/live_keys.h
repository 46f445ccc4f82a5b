// What the live window's keys do, apart from the toolkit that reports them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

// A key as the window reports it: a named key, or the character typed.
enum class NamedKey { None, Left, Right, Up, Down, PageUp, PageDown, Tab, Space, Enter, Escape };

struct KeyPress {
    NamedKey key = NamedKey::None;
    char character = 0; // printable ASCII typed, when key is None
    bool shift = false;
};

enum class LiveAction {
    SelectPrevious,
    SelectNext,
    Step,   // change the selected parameter by `steps`
    Toggle, // flip a toggle, cycle an option
    TapTempo,
    Snapshot,
    ToggleStats,
    ToggleHelp,
    Quit,
};

struct LiveCommand {
    LiveAction action;
    int steps = 0; // Step only

    bool operator==(const LiveCommand&) const = default;
};

// Page Up and Page Down move this many steps.
inline constexpr int kPageSteps = 10;

// Empty for keys that do nothing.
std::optional<LiveCommand> commandFor(const KeyPress& press);

// The key list the help overlay and --help show, one line each.
std::vector<std::string> keyHelpLines();

} // namespace host
