// Covers: obs/look_settings.cpp, obs/tap_tempo.cpp, obs/data/locale/en-US.ini.
// The filter's settings table as an OBS user sees it, against the look's
// parameters: keys, widgets, units and defaults; the texts en-US shows; the
// tempo the taps give.
#include "obs/look_settings.h"
#include "obs/tap_tempo.h"

#include "effects/mosaic/mosaic.h"
#include "plugin/effect_shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace obsfilter {
namespace {

std::vector<Setting> lookSettings() {
    return settingsOf(fx::shellParams(mosaic::kMosaicDesc));
}

// lo and hi are compared for the two slider widgets only; in List and Checkbox rows they are
// placeholders.
struct Expected {
    const char* key;
    SettingWidget widget;
    double lo;
    double hi;
    const char* suffix;
    double defaultValue;
};

TEST(ObsSettings, OneSettingAParameterInTheUnitsItsDisplayTextUses) {
    using enum SettingWidget;
    // Compared with the settings by position, so a new parameter needs its row at the same place.
    // Inserting one also shifts the literal indices used further down and in the next test's
    // cases.
    const Expected expected[] = {
        {"tile_size", IntSlider, 40, 240, " px", 130},
        {"show", IntSlider, 0, 100, " %", 85},
        {"white_tiles", IntSlider, 0, 100, " %", 25},
        {"flip_speed", FloatSlider, 0, 8, " /s", 3.2},
        {"beat_flip", Checkbox, 0, 1, "", 0},
        {"threshold", IntSlider, 0, 100, "", 45},
        {"negative", Checkbox, 0, 1, "", 1},
        {"tile_color", List, 0, 1, "", 0},
        {"grid_lines", FloatSlider, 0, 8, " px", 4},
        {"scanlines", IntSlider, 0, 100, " %", 55},
        {"mix", IntSlider, 0, 100, " %", 100},
        {"person", List, 0, 1, "", 0},
        {"edge_soft", IntSlider, 0, 100, " %", 25},
    };
    const std::vector<Setting> settings = lookSettings();
    // Must stop the test on a mismatch: the loop indexes both tables by one counter, and the
    // option checks below read elements 7 and 11.
    ASSERT_EQ(settings.size(), std::size(expected));
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(s.key, e.key);
        EXPECT_EQ(s.widget, e.widget);
        EXPECT_EQ(s.suffix, e.suffix);
        // Tight enough to catch float rounding: a float 0.4 times 8 is about 3.20000005, which
        // would miss 3.2 here.
        EXPECT_NEAR(s.defaultValue, e.defaultValue, 1e-9);
        if (e.widget == IntSlider || e.widget == FloatSlider) {
            EXPECT_EQ(s.lo, e.lo);
            EXPECT_EQ(s.hi, e.hi);
            EXPECT_EQ(s.step, e.widget == IntSlider ? 1.0 : 0.1);
        }
    }
    EXPECT_EQ(settings[7].options,
              (std::vector<std::string>{"Red", "Blue", "Black", "Yellow", "Green"}));
    EXPECT_EQ(settings[11].options,
              (std::vector<std::string>{"Auto", "AI Person", "Input Alpha", "Whole Frame"}));
    // The text key has no space although the option it names, "AI Person", does.
    EXPECT_EQ(settings[11].optionTextKeys[1], "Person.AIPerson");
}

// What OBS stores turns into the shell's 0..1 (options and toggles as they
// are), and the shell's defaults come back as the stored defaults.
TEST(ObsSettings, StoredValuesTurnIntoTheShellsValues) {
    const std::vector<Setting> settings = lookSettings();
    const std::vector<fx::ParamDesc> params = fx::shellParams(mosaic::kMosaicDesc);
    struct Case {
        std::size_t index;
        double stored;
        float shell;
    };
    // Sliders map linearly from their range: tile_size 130 gives (130 - 40) / 200 = 0.45, and
    // flip_speed 3.2 gives 3.2 / 8 = 0.4. Index 7 is a list, so its element 3 stays 3.
    const Case cases[] = {
        {0, 40.0, 0.0f}, {0, 240.0, 1.0f}, {0, 130.0, 0.45f}, {3, 3.2, 0.4f},   {4, 1.0, 1.0f},
        {4, 0.0, 0.0f},  {7, 3.0, 3.0f},   {10, 0.0, 0.0f},   {10, 50.0, 0.5f}, {11, 2.0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(settings[c.index].key + " " + std::to_string(c.stored));
        EXPECT_NEAR(shellValueOf(settings[c.index], c.stored), c.shell, 1e-6);
    }
    // Relies on settings[i] describing params[i]. The expected values come from the look's own
    // parameters, so a changed default is followed here, while the literal table in the test above
    // has to be edited.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        EXPECT_NEAR(shellValueOf(settings[i], settings[i].defaultValue), params[i].defaultValue,
                    1e-6)
            << settings[i].key;
    }
}

// Gives an empty map when the file cannot be opened, which the caller has to check.
std::map<std::string, std::string> englishTexts() {
    std::ifstream file(std::string(QUILLO_OBS_SOURCE_DATA) + "/locale/en-US.ini");
    std::map<std::string, std::string> texts;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        // A usable line has at least two characters after the equals sign, the quotes. Without
        // this check the unsigned length below would wrap, or substr would throw for a start past
        // the end.
        if (equals == std::string::npos || line.size() < equals + 3) {
            continue;
        }
        // Cuts the quotes off: in BPM="BPM" the sign is at 3 and the size is 9, so 3 characters
        // are taken from position 5.
        texts[line.substr(0, equals)] = line.substr(equals + 2, line.size() - equals - 3);
    }
    return texts;
}

// Every label is in en-US.ini, as the look names it everywhere else.
TEST(ObsSettings, EnglishTextsNameEverySettingAsTheLookDoes) {
    const std::map<std::string, std::string> texts = englishTexts();
    ASSERT_FALSE(texts.empty()) << "en-US.ini not read";
    for (const Setting& s : lookSettings()) {
        // Asserted first because at() throws on a missing key.
        ASSERT_TRUE(texts.contains(s.textKey)) << s.textKey;
        EXPECT_EQ(texts.at(s.textKey), s.label);
        for (std::size_t k = 0; k < s.options.size(); ++k) {
            ASSERT_TRUE(texts.contains(s.optionTextKeys[k])) << s.optionTextKeys[k];
            EXPECT_EQ(texts.at(s.optionTextKeys[k]), s.options[k]);
        }
    }
    // These texts belong to no entry of the settings table, so the loop above does not reach them.
    for (const char* key : {"QuilloMosaic", "BPM", "TapTempo", "ModuleDescription"}) {
        EXPECT_TRUE(texts.contains(key)) << key;
    }
    EXPECT_EQ(texts.at("QuilloMosaic"), "Quillo Mosaic");
}

TEST(TapTempo, TheTempoOfTheTapsSoFar) {
    struct Case {
        const char* what;
        std::vector<double> taps;
        std::optional<double> bpm;
    };
    // The tempo is 60 over the mean gap: 10.0 to 11.5 is 1.5 s in three gaps, so 0.5 s and 120. A
    // gap of 2.5 s drops the earlier taps, and the tap after it stands alone until 14.0 gives 1 s
    // and 60.
    const Case cases[] = {
        {"one tap", {10.0}, std::nullopt},
        {"half a second apart", {10.0, 10.5}, 120.0},
        {"uneven taps: the mean", {10.0, 10.4, 11.0, 11.5}, 120.0},
        {"a long pause starts again", {10.0, 10.5, 13.0}, std::nullopt},
        {"after the pause", {10.0, 10.5, 13.0, 14.0}, 60.0},
        {"a clock going back starts again", {10.0, 10.5, 9.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        TapTempo tempo;
        std::optional<double> bpm;
        for (const double at : c.taps) {
            // Overwritten at each tap, so just the answer to the last one is judged.
            bpm = tempo.tap(at);
        }
        // Both sides must agree on having a value before *c.bpm is read below.
        ASSERT_EQ(bpm.has_value(), c.bpm.has_value()) << c.what;
        if (bpm) {
            EXPECT_NEAR(*bpm, *c.bpm, 1e-9) << c.what;
        }
    }
}

TEST(TapTempo, OnlyTheLastTapsCount) {
    TapTempo tempo;
    std::optional<double> bpm;
    // Slow taps, then eight quick ones: the slow ones are forgotten.
    for (double at = 0.0; at < 5.0; at += 1.5) {
        // Taps fall at 0, 1.5, 3 and 4.5 s; the quick ones go on from 4.5.
        bpm = tempo.tap(at);
    }
    for (int i = 1; i <= static_cast<int>(TapTempo::kTapsKept); ++i) {
        bpm = tempo.tap(4.5 + 0.25 * i);
    }
    ASSERT_TRUE(bpm);
    // Gaps of 0.25 s give 60 / 0.25 = 240; a remembered 1.5 s gap would pull the mean tempo below
    // that.
    EXPECT_NEAR(*bpm, 240.0, 1e-9);
}

} // namespace
} // namespace obsfilter
