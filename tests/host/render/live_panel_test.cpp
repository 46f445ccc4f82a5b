// Covers: host/render/live/live_panel.cpp, host/render/live/live_keys.cpp.
// The live window's tuning logic: what each key makes of a value, the
// selection, and the --param words that give the settings back.
#include "host/render/live/live_keys.h"
#include "host/render/live/live_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

// Pins down the arithmetic and wording behind tuning parameters from the keyboard. Key presses
// become commands, a step or toggle turns a current value into a new one, and the panel moves its
// selection among the parameters that can be tuned. The printed texts are checked by reading them
// back, values through the catalog and quoted words through a real shell. The four parameters
// below, one of each kind, are shared by these tests, so changing one shifts expectations in
// several places.
const ParameterInfo kSlider{0, "Tile Size", ffgl::kParamStandard, {}};
const ParameterInfo kToggle{1, "Beat Flip", ffgl::kParamBoolean, {}};
// An option's value is the index of its name held as a float: 0.0 is Red and 2.0 is Black.
const ParameterInfo kOption{2, "Tile Color", ffgl::kParamOption, {"Red", "Blue", "Black"}};
const ParameterInfo kText{3, "Caption", ffgl::kParamText, {}};

struct StepCase {
    const char* label;
    ParameterInfo info;
    float current;
    int steps;
    // Empty when the keys leave this kind of parameter alone.
    std::optional<float> expected;
};

// GoogleTest finds this by the argument's type and prints the label for a failing case instead of
// raw bytes.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.label;
}

class SteppedValueTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppedValueTest, MovesAsAHostPanelDoes) {
    const StepCase& c = GetParam();
    const auto value = steppedValue(c.info, c.current, c.steps);
    // Fatal on a mismatch, so that when there is a value the expected one can be read too.
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (value) {
        EXPECT_FLOAT_EQ(*value, *c.expected);
    }
}

// A slider is first rounded to hundredths and then moved: 0.333 becomes 0.33, and one step up
// gives 0.34. A page is ten hundredths, and results stay within 0 to 1. Toggles take the direction
// as on or off. Options wrap around their three names, 2 + 1 to 0 and 0 - 1 to 2, and a page key
// moves them by one name, not ten.
INSTANTIATE_TEST_SUITE_P(
    Keys, SteppedValueTest,
    ::testing::Values(StepCase{"slider up a hundredth", kSlider, 0.45f, 1, 0.46f},
                      StepCase{"slider down a hundredth", kSlider, 0.45f, -1, 0.44f},
                      StepCase{"slider page up", kSlider, 0.45f, kPageSteps, 0.55f},
                      StepCase{"off the grid joins the nearest hundredth", kSlider, 0.333f, 1,
                               0.34f},
                      StepCase{"clamped at the top", kSlider, 0.95f, kPageSteps, 1.0f},
                      StepCase{"clamped at the bottom", kSlider, 0.02f, -kPageSteps, 0.0f},
                      StepCase{"toggle up is on", kToggle, 0.0f, 1, 1.0f},
                      StepCase{"toggle down is off", kToggle, 1.0f, -1, 0.0f},
                      StepCase{"option up is the next", kOption, 0.0f, 1, 1.0f},
                      StepCase{"option up wraps", kOption, 2.0f, 1, 0.0f},
                      StepCase{"option down wraps", kOption, 0.0f, -1, 2.0f},
                      StepCase{"option page moves one", kOption, 1.0f, kPageSteps, 2.0f},
                      StepCase{"text is not tuned", kText, 0.0f, 1, std::nullopt}));

TEST(ToggledValueTest, FlipsTogglesCyclesOptionsAndLeavesSliders) {
    EXPECT_EQ(toggledValue(kToggle, 0.0f), 1.0f);
    EXPECT_EQ(toggledValue(kToggle, 1.0f), 0.0f);
    EXPECT_EQ(toggledValue(kOption, 1.0f), 2.0f);
    EXPECT_EQ(toggledValue(kOption, 2.0f), 0.0f);
    // No value means there is nothing to set, which differs from a value of 0.
    EXPECT_FALSE(toggledValue(kSlider, 0.5f));
    EXPECT_FALSE(toggledValue(kText, 0.0f));
}

TEST(ParameterPanelTest, SelectsOnlyTunableParametersAndWraps) {
    const ParameterPanel panel(ParameterCatalog({kSlider, kText, kToggle, kOption}));
    // The text parameter is left out, so positions 0 to 2 are the slider, the toggle and the
    // option.
    ASSERT_EQ(panel.size(), 3u);
    ParameterPanel moving = panel;
    EXPECT_STREQ(moving.selected().desc.name, "Tile Size");
    moving.select(1);
    EXPECT_STREQ(moving.selected().desc.name, "Beat Flip");
    // Two on from position 1 is 3, which wraps to 0. One back from there wraps to 2.
    moving.select(2);
    EXPECT_STREQ(moving.selected().desc.name, "Tile Size");
    moving.select(-1);
    EXPECT_STREQ(moving.selected().desc.name, "Tile Color");
    EXPECT_EQ(moving.position(), 2u);
    const ParameterPanel none(ParameterCatalog({kText}));
    EXPECT_TRUE(none.empty());
}

// What is printed must resolve, through the same catalog --param uses (with
// the slider's display known, as the tool has it), to the very value the
// run ended with: "1" would be 1 px there, so a slider's value keeps its point.
TEST(ParameterValueTextTest, ResolvesBackToTheSameValue) {
    ParameterCatalog catalog({kSlider, kToggle, kOption});
    catalog.setDisplayScale(kSlider.index, DisplayScale{40, 240, "px", "40", "240"});
    struct Case {
        // A reference is enough, as the parameters live for the whole program.
        const ParameterInfo& info;
        float value;
        const char* text;
    };
    // The tiny value is written out without an exponent. 0.123456789 gets eight digits, enough to
    // read back as the same float.
    for (const Case& c :
         {Case{kSlider, 0.55f, "0.55"}, Case{kSlider, 1.0f, "1.0"}, Case{kSlider, 0.0f, "0.0"},
          Case{kSlider, 1e-7f, "0.0000001"}, Case{kSlider, 0.123456789f, "0.12345679"},
          Case{kToggle, 1.0f, "on"}, Case{kToggle, 0.0f, "off"}, Case{kOption, 2.0f, "Black"}}) {
        const std::string text = parameterValueText(c.info, c.value);
        EXPECT_EQ(text, c.text) << c.info.desc.name;
        std::string error;
        const auto setting = catalog.resolve(c.info.desc.name, text, error);
        ASSERT_TRUE(setting) << error;
        // Compared exactly, not nearly: a rerun with the printed text must get the same float.
        EXPECT_EQ(setting->value, c.value) << c.info.desc.name << " " << text;
    }
}

// The plugin's own text gives toggles and options as numbers ("1.00",
// "2.00"); the panel names them as the host lists them.
TEST(PanelLineTest, SlidersShowThePluginsTextTogglesAndOptionsTheirNames) {
    struct Case {
        const ParameterInfo& info;
        float value;
        const char* pluginText;
        const char* line;
    };
    // The slider's text matches a 40 to 240 px range: 40 + 0.45 * 200 = 130. For toggles and
    // options the plugin's text is ignored and the name comes from the value.
    for (const Case& c : {Case{kSlider, 0.45f, "130 px", "Tile Size: 130 px"},
                          Case{kToggle, 1.0f, "1.00", "Beat Flip: on"},
                          Case{kToggle, 0.0f, "0.00", "Beat Flip: off"},
                          Case{kOption, 2.0f, "2.00", "Tile Color: Black"},
                          Case{kOption, 0.0f, "0.00", "Tile Color: Red"}}) {
        EXPECT_EQ(panelLine(c.info, c.value, c.pluginText), c.line);
    }
}

#if !defined(_WIN32) // a POSIX shell reads the settings line
TEST(ShellQuotedTest, TheShellReadsBackTheText) {
    // Covers what a shell would otherwise split or expand: spaces, double quotes, a variable,
    // backquotes and a backslash.
    for (const std::string text : {"Tile Size=0.5", "say \"hi\"", "$HOME `x` \\ end"}) {
        // The format %s prints the argument without reading its backslashes and adds no newline,
        // so the output is exactly what the shell passed on.
        const std::string command = "printf %s " + shellQuoted(text);
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string read;
        char buffer[256];
        // Reads to the end before pclose, so the command can finish writing and its exit status is
        // its own.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            read += buffer;
        }
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(read, text);
    }
}
#endif

TEST(LiveKeysTest, KeysMapToCommands) {
    struct Case {
        KeyPress press;
        std::optional<LiveCommand> command;
    };
    // The third member of a key press reverses Tab. Letters arrive as a character with no named
    // key, and b is accepted in either case. A letter without a meaning gives no command rather
    // than a default one.
    const Case cases[] = {
        {{NamedKey::Right}, LiveCommand{LiveAction::SelectNext}},
        {{NamedKey::Left}, LiveCommand{LiveAction::SelectPrevious}},
        {{NamedKey::Tab}, LiveCommand{LiveAction::SelectNext}},
        {{NamedKey::Tab, 0, true}, LiveCommand{LiveAction::SelectPrevious}},
        {{NamedKey::Up}, LiveCommand{LiveAction::Step, 1}},
        {{NamedKey::Down}, LiveCommand{LiveAction::Step, -1}},
        {{NamedKey::PageUp}, LiveCommand{LiveAction::Step, kPageSteps}},
        {{NamedKey::PageDown}, LiveCommand{LiveAction::Step, -kPageSteps}},
        {{NamedKey::Space}, LiveCommand{LiveAction::Toggle}},
        {{NamedKey::Enter}, LiveCommand{LiveAction::Toggle}},
        {{NamedKey::Escape}, LiveCommand{LiveAction::Quit}},
        {{NamedKey::None, 'b'}, LiveCommand{LiveAction::TapTempo}},
        {{NamedKey::None, 'B'}, LiveCommand{LiveAction::TapTempo}},
        {{NamedKey::None, 's'}, LiveCommand{LiveAction::Snapshot}},
        {{NamedKey::None, 'i'}, LiveCommand{LiveAction::ToggleStats}},
        {{NamedKey::None, 'h'}, LiveCommand{LiveAction::ToggleHelp}},
        {{NamedKey::None, 'q'}, LiveCommand{LiveAction::Quit}},
        {{NamedKey::None, 'x'}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandFor(c.press), c.command)
            << static_cast<int>(c.press.key) << " '" << c.press.character << "'";
    }
}

} // namespace
} // namespace host
