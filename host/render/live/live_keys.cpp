/*
 * Maps a key press to at most one command and holds the text that explains the keys. Named keys
 * are decided first, and only a press without one reaches the characters. The help text is
 * separate from the two switches, so a changed key needs both edited. The live overlay splits each
 * help line at its first pair of spaces, so a new line needs such a gap between key and meaning.
 */
#include "host/render/live/live_keys.h"

#include <cctype>

namespace host {

std::optional<LiveCommand> commandFor(const KeyPress& press) {
    switch (press.key) {
    case NamedKey::Left:
        return LiveCommand{LiveAction::SelectPrevious};
    case NamedKey::Right:
        return LiveCommand{LiveAction::SelectNext};
    case NamedKey::Tab:
        return LiveCommand{press.shift ? LiveAction::SelectPrevious : LiveAction::SelectNext};
    case NamedKey::Up:
        return LiveCommand{LiveAction::Step, 1};
    case NamedKey::Down:
        return LiveCommand{LiveAction::Step, -1};
    case NamedKey::PageUp:
        return LiveCommand{LiveAction::Step, kPageSteps};
    case NamedKey::PageDown:
        return LiveCommand{LiveAction::Step, -kPageSteps};
    case NamedKey::Space:
    case NamedKey::Enter:
        return LiveCommand{LiveAction::Toggle};
    case NamedKey::Escape:
        return LiveCommand{LiveAction::Quit};
    case NamedKey::None:
        break;
    }
    // The cast matters because tolower is undefined for negative values other than EOF. B and b
    // both tap the tempo, and a press with no character (0) falls through to the default.
    switch (std::tolower(static_cast<unsigned char>(press.character))) {
    case 'b':
        return LiveCommand{LiveAction::TapTempo};
    case 's':
        return LiveCommand{LiveAction::Snapshot};
    case 'i':
        return LiveCommand{LiveAction::ToggleStats};
    case 'h':
    case '?':
        return LiveCommand{LiveAction::ToggleHelp};
    case 'q':
        return LiveCommand{LiveAction::Quit};
    default:
        return std::nullopt;
    }
}

std::vector<std::string> keyHelpLines() {
    return {
        "Left/Right, Tab      choose the parameter",
        "Up/Down              change it by a step (a hundredth)",
        "Page Up/Page Down    change it by ten steps",
        "Space, Enter         flip a toggle, next option",
        "b                    tap the tempo",
        "s                    save the output as a PNG",
        "i                    show or hide the stats",
        "h                    show or hide these keys",
        "q, Esc               quit (closing the window too)",
    };
}

} // namespace host
