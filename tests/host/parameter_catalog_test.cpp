// Covers: host/parameter_catalog.cpp.
#include "host/parameter_catalog.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// The shape of the plugin's list as a host sees it, enough to exercise
// every kind of value.
ParameterCatalog makeCatalog() {
    // The indices have gaps on purpose useful to the tests: Tile Color is third in the list but
    // has index 7, so returning a list position in place of the index fails. For options, the
    // position of a text in its list is the host value, Red being 0 and Green 4.
    return ParameterCatalog({
        {0, "Tile Size", ffgl::kParamStandard, {}},
        {4, "Beat Flip", ffgl::kParamBoolean, {}},
        {7, "Tile Color", ffgl::kParamOption, {"Red", "Blue", "Black", "Yellow", "Green"}},
        {10, "Mix", ffgl::kParamStandard, {}},
        {11, "Person", ffgl::kParamOption, {"Auto", "AI Person", "Input Alpha", "Whole Frame"}},
        {13, "Trigger", ffgl::kParamEvent, {}},
        {14, "Caption", ffgl::kParamText, {}},
    });
}

// Shared by the plain and the display-scale suites; expected pairs the parameter's index with its
// host value.
struct ResolveCase {
    const char* name;
    const char* value;
    ParameterSetting expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << '"' << c.name << '=' << c.value << "\" -> index " << c.expected.index << ", "
        << c.expected.value;
}

// Separate from the other fixtures because GoogleTest ties a set of parameters to the fixture's
// name, and the suites run against different catalogs.
class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, GivesIndexAndHostValue) {
    std::string error;
    const auto setting = makeCatalog().resolve(GetParam().name, GetParam().value, error);
    ASSERT_TRUE(setting) << error;
    EXPECT_EQ(setting->index, GetParam().expected.index);
    // Compares within a few float steps, since parsed or scaled decimals need not match the
    // literal bit for bit.
    EXPECT_FLOAT_EQ(setting->value, GetParam().expected.value);
}

// Names and option texts match in any case, so "green" gives 4. An option may also be given as its
// number: "3" picks Yellow and yields 3. An event accepts the same "on" as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTest,
    ::testing::Values(
        ResolveCase{"Tile Color", "Blue", {7, 1.0f}}, ResolveCase{"Tile Color", "green", {7, 4.0f}},
        ResolveCase{"tile color", "Red", {7, 0.0f}}, ResolveCase{"Tile Color", "3", {7, 3.0f}},
        ResolveCase{"Person", "AI Person", {11, 1.0f}},
        ResolveCase{"Person", "Whole Frame", {11, 3.0f}}, ResolveCase{"Beat Flip", "on", {4, 1.0f}},
        ResolveCase{"Beat Flip", "OFF", {4, 0.0f}}, ResolveCase{"Beat Flip", "true", {4, 1.0f}},
        ResolveCase{"Beat Flip", "false", {4, 0.0f}}, ResolveCase{"Beat Flip", "1", {4, 1.0f}},
        ResolveCase{"Beat Flip", "0", {4, 0.0f}}, ResolveCase{"Trigger", "on", {13, 1.0f}},
        ResolveCase{"Tile Size", "0.3", {0, 0.3f}}, ResolveCase{"Mix", "0", {10, 0.0f}},
        ResolveCase{"Mix", "1", {10, 1.0f}}, ResolveCase{"Mix", ".5", {10, 0.5f}}));

// Holds fragments the message must contain, so its remaining wording can change without breaking
// these cases.
struct RejectCase {
    const char* name;
    const char* value;
    std::vector<const char*> messageParts;
};

void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << '"' << c.name << '=' << c.value << '"';
}

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, ExplainsWhatIsValidOnOneLine) {
    std::string error;
    EXPECT_FALSE(makeCatalog().resolve(GetParam().name, GetParam().value, error));
    for (const char* part : GetParam().messageParts) {
        EXPECT_NE(error.find(part), std::string::npos)
            << "missing \"" << part << "\" in: " << error;
    }
    // The message has to stay on one line even when it lists all names or options.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Five options make 0 to 4 the valid numbers, so "5" and "-1" fall just outside, and "1.5" is not
// a whole position. "0.5x" checks that trailing characters are refused, and "nan" that a parsed
// value is really in range. Caption is a text parameter and has no numeric host value to resolve
// to.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectTest,
    ::testing::Values(
        RejectCase{"Tile Colour",
                   "Blue",
                   {"unknown parameter \"Tile Colour\"", "Tile Size, Beat Flip, Tile Color, Mix"}},
        RejectCase{"Tile Color", "Purple", {"\"Purple\"", "Red, Blue, Black, Yellow, Green"}},
        RejectCase{"Tile Color", "5", {"Red, Blue"}},
        RejectCase{"Tile Color", "1.5", {"Red, Blue"}},
        RejectCase{"Tile Color", "-1", {"Red, Blue"}},
        RejectCase{"Beat Flip", "yes", {"on, off, true, false, 1, 0"}},
        RejectCase{"Mix", "1.5", {"a number from 0 to 1"}},
        RejectCase{"Mix", "-0.1", {"a number from 0 to 1"}},
        RejectCase{"Mix", "half", {"a number from 0 to 1"}},
        RejectCase{"Mix", "0.5x", {"a number from 0 to 1"}},
        RejectCase{"Mix", "nan", {"a number from 0 to 1"}},
        RejectCase{"Caption", "hello", {"\"Caption\""}}));

// The sliders as an instance of the plugin displays them (code 7 at 0 and 1).
ParameterCatalog makeShownCatalog() {
    ParameterCatalog catalog({
        {0, "Tile Size", ffgl::kParamStandard, {}},
        {1, "Show", ffgl::kParamStandard, {}},
        {3, "Flip Speed", ffgl::kParamStandard, {}},
        {5, "Threshold", ffgl::kParamStandard, {}},
        {8, "Grid Lines", ffgl::kParamStandard, {}},
    });
    // The first argument is the parameter's index, not its place in the list: index 8 is used
    // below with five entries. A scale holds the values at host 0 and 1, the unit, and both end
    // texts as displayed, which keeps "0.0" distinct from "0" in messages.
    catalog.setDisplayScale(0, DisplayScale{40, 240, "px", "40", "240"});
    catalog.setDisplayScale(1, DisplayScale{0, 100, "%", "0", "100"});
    catalog.setDisplayScale(3, DisplayScale{0, 8, "/s", "0.0", "8.0"});
    // An empty unit means the display shows a bare number, so any unit typed by the user is
    // refused for this parameter.
    catalog.setDisplayScale(5, DisplayScale{0, 100, "", "0", "100"});
    catalog.setDisplayScale(8, DisplayScale{0, 8, "px", "0.0", "8.0"});
    return catalog;
}

class ShownResolveTest : public ::testing::TestWithParam<ResolveCase> {};

// A whole number or any number with the unit is in display units; a decimal
// point, an exponent or a leading '=' make it the host value.
TEST_P(ShownResolveTest, TakesTheValueAsShownOrTheHostValue) {
    std::string error;
    const auto setting = makeShownCatalog().resolve(GetParam().name, GetParam().value, error);
    ASSERT_TRUE(setting) << error;
    EXPECT_EQ(setting->index, GetParam().expected.index);
    EXPECT_FLOAT_EQ(setting->value, GetParam().expected.value);
}

// Shown values map linearly: 130 px gives (130 - 40) / (240 - 40) = 0.45, and 4.5 px gives 4.5 / 8
// = 0.5625. The form decides the meaning: for Show, "1" is one percent and gives 0.01, while for
// Tile Size "1.0" and "=1" are the host's maximum. Units match in any case and with or without a
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownResolveTest,
    ::testing::Values(
        ResolveCase{"Tile Size", "130", {0, 0.45f}}, ResolveCase{"Tile Size", "130 px", {0, 0.45f}},
        ResolveCase{"Tile Size", "130PX", {0, 0.45f}}, ResolveCase{"Tile Size", "40", {0, 0.0f}},
        ResolveCase{"Tile Size", "240 px", {0, 1.0f}}, ResolveCase{"Tile Size", "0.45", {0, 0.45f}},
        ResolveCase{"Tile Size", "=0.45", {0, 0.45f}}, ResolveCase{"Tile Size", "=1", {0, 1.0f}},
        ResolveCase{"Tile Size", "1.0", {0, 1.0f}}, ResolveCase{"Tile Size", "5e-1", {0, 0.5f}},
        ResolveCase{"Show", "50%", {1, 0.5f}}, ResolveCase{"Show", "85 %", {1, 0.85f}},
        ResolveCase{"Show", "1", {1, 0.01f}}, ResolveCase{"Show", "0", {1, 0.0f}},
        ResolveCase{"Show", ".5", {1, 0.5f}}, ResolveCase{"Flip Speed", "3.2 /s", {3, 0.4f}},
        ResolveCase{"Flip Speed", "8/s", {3, 1.0f}}, ResolveCase{"Flip Speed", "2", {3, 0.25f}},
        ResolveCase{"Threshold", "45", {5, 0.45f}}, ResolveCase{"Grid Lines", "4 px", {8, 0.5f}},
        ResolveCase{"Grid Lines", "4.5 px", {8, 0.5625f}}));

// Holds the whole message, unlike RejectCase, because the range, unit and hint must appear exactly
// as written.
struct ShownRejectCase {
    const char* name;
    const char* value;
    std::string message;
};

void PrintTo(const ShownRejectCase& c, std::ostream* os) {
    *os << '"' << c.name << '=' << c.value << '"';
}

class ShownRejectTest : public ::testing::TestWithParam<ShownRejectCase> {};

TEST_P(ShownRejectTest, GivesTheRangeInTheDisplaysUnits) {
    std::string error;
    EXPECT_FALSE(makeShownCatalog().resolve(GetParam().name, GetParam().value, error));
    EXPECT_EQ(error, GetParam().message);
}

// Must be a std::string, as the cases below append it to string literals with +, which two
// literals do not allow.
const std::string kHostValueHint =
    " (or a host value from 0 to 1 with a decimal point or after '=': \"0.45\", \"=1\")";

// "1.5" for Tile Size counts as a host value and is above 1; it gets the general hint. "3.2" for
// Flip Speed is also above 1, but it lies within the shown range of 0 to 8, so the message
// suggests adding the unit. "39" is one below the lower end, and "130 %" has a fitting number with
// the wrong unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownRejectTest,
    ::testing::Values(
        ShownRejectCase{"Tile Size", "300",
                        "Tile Size takes 40 to 240 px, not \"300\"" + kHostValueHint},
        ShownRejectCase{"Tile Size", "39",
                        "Tile Size takes 40 to 240 px, not \"39\"" + kHostValueHint},
        ShownRejectCase{"Tile Size", "130 %",
                        "Tile Size takes 40 to 240 px, not \"130 %\"" + kHostValueHint},
        ShownRejectCase{"Tile Size", "1.5",
                        "Tile Size takes 40 to 240 px, not \"1.5\"" + kHostValueHint},
        ShownRejectCase{"Tile Size", "=2",
                        "Tile Size takes 40 to 240 px, not \"=2\"" + kHostValueHint},
        ShownRejectCase{"Show", "-5", "Show takes 0 to 100 %, not \"-5\"" + kHostValueHint},
        ShownRejectCase{"Show", "half", "Show takes 0 to 100 %, not \"half\"" + kHostValueHint},
        ShownRejectCase{"Show", "50 px", "Show takes 0 to 100 %, not \"50 px\"" + kHostValueHint},
        ShownRejectCase{"Threshold", "45 %",
                        "Threshold takes 0 to 100, not \"45 %\"" + kHostValueHint},
        ShownRejectCase{
            "Flip Speed", "3.2",
            "Flip Speed takes 0.0 to 8.0 /s, not \"3.2\": a number with a decimal "
            "point is a host value from 0 to 1 (write \"3.2 /s\" for the value shown)"}));

// The scale is read off the texts a host would show at 0, 0.5 and 1.
TEST(DisplayScaleTest, ReadFromTheTextsAtBothEndsAndTheMiddle) {
    // The middle text is there to prove the scale is linear: 140 is halfway between 40 and 240.
    // The end texts are kept as given, without their unit.
    EXPECT_EQ(scaleFromTexts("40 px", "140 px", "240 px"),
              (DisplayScale{40, 240, "px", "40", "240"}));
    EXPECT_EQ(scaleFromTexts("0 %", "50 %", "100 %"), (DisplayScale{0, 100, "%", "0", "100"}));
    EXPECT_EQ(scaleFromTexts("0.0 /s", "4.0 /s", "8.0 /s"),
              (DisplayScale{0, 8, "/s", "0.0", "8.0"}));
    EXPECT_EQ(scaleFromTexts("0", "50", "100"), (DisplayScale{0, 100, "", "0", "100"}));
    EXPECT_EQ(scaleFromTexts("0.00", "0.50", "1.00"), (DisplayScale{0, 1, "", "0.00", "1.00"}));
    // The middle rounded to the digits shown: 0..5 shows 2.5 as "2" or "3".
    EXPECT_TRUE(scaleFromTexts("0", "3", "5"));
    // A linear scale from 0 to 100 would show 50 in the middle, so 10 means that typed values
    // could not be converted by a straight line.
    EXPECT_FALSE(scaleFromTexts("0", "10", "100")) << "not linear";
    EXPECT_FALSE(scaleFromTexts("0 px", "50 %", "100 px")) << "units differ";
    // Equal ends would make the conversion divide by a range of zero.
    EXPECT_FALSE(scaleFromTexts("7", "7", "7")) << "no range";
    EXPECT_FALSE(scaleFromTexts("low", "mid", "high")) << "no numbers";
    EXPECT_FALSE(scaleFromTexts("", "", "")) << "no display";
}

TEST(ParameterCatalog, ExactNameWinsOverOneDifferingInCase) {
    const ParameterCatalog catalog(
        {{0, "gain", ffgl::kParamStandard, {}}, {1, "Gain", ffgl::kParamStandard, {}}});
    ASSERT_NE(catalog.find("Gain"), nullptr);
    // The lower-case entry comes first and also matches when case is ignored, so an exact match
    // has to be preferred over list order.
    EXPECT_EQ(catalog.find("Gain")->index, 1u);
    // Neither spelling matches exactly, so the first entry in the list that matches without regard
    // to case is taken.
    EXPECT_EQ(catalog.find("GAIN")->index, 0u);
    EXPECT_EQ(catalog.find("Loss"), nullptr);
}

// Entries are descriptions as the plugin's tables write them, viewing texts
// the entry keeps: a copy stays whole after its catalog is gone.
TEST(ParameterCatalog, EntriesDescribeTheirParameterAfterTheCatalogIsGone) {
    std::vector<ParameterInfo> kept;
    {
        const ParameterCatalog catalog = makeCatalog();
        // Copies the entries out; the catalog is destroyed at the closing brace, before any of the
        // copies is read.
        kept = catalog.parameters();
    }
    ASSERT_EQ(kept.size(), 7u);
    // Position 2 in the list, not index 2: this is the entry with index 7.
    const fx::ParamDesc& color = kept[2].desc;
    EXPECT_STREQ(color.name, "Tile Color");
    EXPECT_EQ(color.kind, fx::ParamKind::Option);
    ASSERT_EQ(color.options.size(), 5u);
    // The first and last option are read through their pointers, which would dangle if the copied
    // description still pointed at the destroyed catalog's texts.
    EXPECT_STREQ(color.options[0], "Red");
    EXPECT_STREQ(color.options[4], "Green");
    EXPECT_EQ(kept[1].desc.kind, fx::ParamKind::Boolean);
    EXPECT_EQ(kept[5].desc.kind, fx::ParamKind::Event);
    EXPECT_STREQ(kept[6].desc.name, "Caption");
    EXPECT_EQ(kept[6].type, ffgl::kParamText) << "the module's code tells text apart";
}

} // namespace
} // namespace host
