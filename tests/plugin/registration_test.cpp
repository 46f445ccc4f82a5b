// Covers: ffgl/registry.cpp, ffgl/plugin_manager.cpp, ffgl/fixed_width_text.cpp,
//   plugin/registration.cpp, plugin/descriptor.cpp, effects/mosaic/mosaic.cpp (the descriptor).
// What a host learns about the plugin before drawing anything.
#include "plugin_fixture.h"

#include <cstring>

namespace {

using plugintest::text;
using plugintest::u32;

// Every test shares one loaded module, initialised before the first test and deinitialised after
// the last. Nothing resets it between tests, so a test that creates an instance has to release it
// itself.
class Registration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plugintest::glContext();
        // release() takes the module out of its unique_ptr, so from here the static pointer owns
        // it and TearDownTestSuite has to delete it.
        module = plugintest::loadModule(QUILLO_MODULE_PATH).release();
        module->callValue(ffgl::kInitialiseV2, 0);
    }
    static void TearDownTestSuite() {
        // The deinitialise call goes through the module object, so it has to come before the
        // delete.
        module->callValue(ffgl::kDeinitialise, 0);
        delete module;
        module = nullptr;
    }
    static host::PluginModule* module;
};

host::PluginModule* Registration::module = nullptr;

TEST_F(Registration, InfoRecordIdentifiesTheEffect) {
    const auto* info = static_cast<const ffgl::PluginInfoStruct*>(
        module->callValue(ffgl::kGetInfo, 0).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // Compared as four raw bytes: the identifier fills its field and has no terminator, so a
    // string comparison would run on into the next field.
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, "Kq7t", 4), 0);
    // 13 characters, zero-padded: the 16-byte field keeps a terminator.
    char name[17] = {};
    // Only 16 of the 17 bytes are copied. The last one stays zero, so the string comparison below
    // stops even if the name fills its field.
    std::memcpy(name, info->PluginName, 16);
    EXPECT_STREQ(name, "Quillo Mosaic");
    EXPECT_EQ(info->PluginName[13], '\0');
    EXPECT_EQ(info->PluginName[15], '\0');
    EXPECT_EQ(info->PluginType, ffgl::kTypeEffect);

    const auto* extended = static_cast<const ffgl::PluginExtendedInfoStruct*>(
        module->callValue(ffgl::kGetExtendedInfo, 0).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    ASSERT_NE(extended->Description, nullptr);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". The text after the opening bracket is left unchecked.
    EXPECT_EQ(std::string(extended->Description)
                  .rfind("Tile wall: the black/white performer appears in flipping coloured "
                         "tiles, beat sync (",
                         0),
              0u);
    ASSERT_NE(extended->About, nullptr);
    EXPECT_GT(std::strlen(extended->About), 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

// What a host should be told about one parameter. An empty element list marks a parameter that
// isn't an option.
struct ExpectedParam {
    const char* name;
    ffgl::FFUInt32 type;
    float defaultValue;
    const char* group;
    std::vector<std::string> elements;
};

// A row's position in the table is the index the host uses, so "Tile Color" is 7, "Mix" is 10 and
// "Person" is 11. Later tests use these numbers directly, so inserting or moving a row means
// changing them too.
TEST_F(Registration, ParametersAsTheHostSeesThem) {
    const std::vector<ExpectedParam> expected = {
        {"Tile Size", ffgl::kParamStandard, 0.45f, "Look", {}},
        {"Show", ffgl::kParamStandard, 0.85f, "Look", {}},
        {"White Tiles", ffgl::kParamStandard, 0.25f, "Look", {}},
        {"Flip Speed", ffgl::kParamStandard, 0.40f, "Look", {}},
        {"Beat Flip", ffgl::kParamBoolean, 0.0f, "Look", {}},
        {"Threshold", ffgl::kParamStandard, 0.45f, "Look", {}},
        {"Negative", ffgl::kParamBoolean, 1.0f, "Look", {}},
        {"Tile Color",
         ffgl::kParamOption,
         0.0f,
         "Look",
         {"Red", "Blue", "Black", "Yellow", "Green"}},
        {"Grid Lines", ffgl::kParamStandard, 0.5f, "Look", {}},
        {"Scanlines", ffgl::kParamStandard, 0.55f, "Look", {}},
        {"Mix", ffgl::kParamStandard, 1.0f, "Mix", {}},
        {"Person",
         ffgl::kParamOption,
         0.0f,
         "Person",
         {"Auto", "AI Person", "Input Alpha", "Whole Frame"}},
        {"Edge Soft", ffgl::kParamStandard, 0.25f, "Person", {}},
    };
    // A wrong count stops the test here, because one missing or extra parameter would shift the
    // rows after it and bury the cause in unrelated failures.
    ASSERT_EQ(u32(module->callValue(ffgl::kGetNumParameters, 0)), expected.size());
    for (ffgl::FFUInt32 i = 0; i < expected.size(); ++i) {
        const ExpectedParam& want = expected[i];
        SCOPED_TRACE(want.name);
        ASSERT_NE(text(module->callValue(ffgl::kGetParameterName, i)), nullptr);
        EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterName, i)), want.name);
        EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterType, i)), want.type);
        // The default travels as the bit pattern of a float inside an integer, so it is converted
        // back before comparing. The comparison is exact, with no tolerance.
        EXPECT_EQ(ffgl::bitsFloat(u32(module->callValue(ffgl::kGetParameterDefault, i))),
                  want.defaultValue);
        EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterUsage, i)), 0u);
        EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterVisibility, i)), 1u);

        char group[32] = {};
        // The group name is written into a buffer the caller owns, with its size passed alongside,
        // unlike the parameter name, which comes back as a pointer.
        ffgl::GetStringStruct groupQuery{i, {group, sizeof group}};
        EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &groupQuery)), ffgl::kSuccess);
        EXPECT_STREQ(group, want.group);

        // Starts with limits that differ from the expected 0 and 1, so a call that reports success
        // without writing the range is caught.
        ffgl::GetRangeStruct range{i, {-5.0f, 5.0f}};
        EXPECT_EQ(u32(module->callPointer(ffgl::kGetRange, &range)), ffgl::kSuccess);
        EXPECT_EQ(range.range.min, 0.0f);
        EXPECT_EQ(range.range.max, 1.0f);

        // A parameter without a list still reports one element, not zero: "Tile Size" gives 1,
        // "Tile Color" gives 5.
        const ffgl::FFUInt32 count =
            want.elements.empty() ? 1u : static_cast<ffgl::FFUInt32>(want.elements.size());
        EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameterElements, i)), count);
        for (ffgl::FFUInt32 e = 0; e < want.elements.size(); ++e) {
            const ffgl::ParameterElementQuery query{i, e};
            ASSERT_NE(text(module->callPointer(ffgl::kGetParameterElementName, &query)), nullptr);
            EXPECT_EQ(text(module->callPointer(ffgl::kGetParameterElementName, &query)),
                      want.elements[e]);
            // An element's value is its own index as a float: "Black" is third in "Tile Color", so
            // it gives 2.0. The option's default of 0.0 therefore selects "Red".
            EXPECT_EQ(ffgl::bitsFloat(
                          u32(module->callPointer(ffgl::kGetParameterElementDefault, &query))),
                      static_cast<float>(e));
        }
    }
}

// Hosts of the FFGL 1.x era copy 16 bytes of each name, and the interface
// allows a name that fills all 16 with no terminator: whatever follows a name
// within those 16 bytes must be zero, not the start of the next text.
std::string bytesAfterTerminator(const char* field) {
    std::string rest;
    // For "Mix" this looks at bytes 4 to 15; for a text of 15 characters or more there is nothing
    // left to look at. The field must have 16 readable bytes however short its text is.
    for (std::size_t i = std::strlen(field) + 1; i < 16; ++i) {
        if (field[i] != '\0') {
            rest += field[i];
        }
    }
    return rest;
}

TEST_F(Registration, NamesReadAsSixteenByteFields) {
    const ffgl::FFUInt32 count = u32(module->callValue(ffgl::kGetNumParameters, 0));
    ASSERT_EQ(count, 13u);
    for (ffgl::FFUInt32 i = 0; i < count; ++i) {
        const char* name = text(module->callValue(ffgl::kGetParameterName, i));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(bytesAfterTerminator(name), "") << "parameter " << i << " \"" << name << "\"";
        const ffgl::FFUInt32 elements = u32(module->callValue(ffgl::kGetNumParameterElements, i));
        // The type is part of the condition because other parameters also report one element, and
        // that one must not be asked for a name here.
        for (ffgl::FFUInt32 e = 0;
             ffgl::kParamOption == u32(module->callValue(ffgl::kGetParameterType, i)) &&
             e < elements;
             ++e) {
            const ffgl::ParameterElementQuery query{i, e};
            const char* element = text(module->callPointer(ffgl::kGetParameterElementName, &query));
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(bytesAfterTerminator(element), "")
                << "parameter " << i << " element " << e << " \"" << element << "\"";
        }
    }
    // The same pointer every time: hosts keep it, as they did the static text.
    EXPECT_EQ(text(module->callValue(ffgl::kGetParameterName, 1)),
              text(module->callValue(ffgl::kGetParameterName, 1)));
}

TEST_F(Registration, DisplayTextsReadAsSixteenByteFields) {
    const auto instance = plugintest::instantiate(*module, 32, 18);
    ASSERT_NE(instance, nullptr);
    // A long text first ("100 %" of "Mix"), then shorter ones at the same place.
    const ffgl::FFUInt32 order[] = {10, 1, 4, 0, 3, 8, 7, 12};
    for (ffgl::FFUInt32 i : order) {
        const char* shown = text(module->callValue(ffgl::kGetParameterDisplay, i, instance));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(bytesAfterTerminator(shown), "") << "parameter " << i << " \"" << shown << "\"";
    }
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
}

TEST_F(Registration, Capabilities) {
    // Flags and counts come back in the same integer. A minimum and maximum of 1 mean exactly one
    // input, and the last three rows expect kFalse, not kFail.
    const struct {
        ffgl::FFUInt32 capability;
        ffgl::FFUInt32 answer;
    } cases[] = {
        {ffgl::kCapSetTime, ffgl::kTrue},
        {ffgl::kCapMinInputFrames, 1},
        {ffgl::kCapMaxInputFrames, 1},
        {ffgl::kCapTopLeftTextureOrientation, ffgl::kFalse},
        {0, ffgl::kFalse},
        {7, ffgl::kFalse},
        {0xFFFFFFFFu, ffgl::kFalse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u32(module->callValue(ffgl::kGetPluginCaps, c.capability)), c.answer)
            << "capability " << c.capability;
    }
}

TEST_F(Registration, RetiredAndUnknownCodesFail) {
    // The list mixes gaps between codes in use with numbers far beyond them, up to the largest
    // 32-bit value, so failure has to be the default answer.
    for (ffgl::FFUInt32 code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 60u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(u32(module->callValue(code, 0)), ffgl::kFail) << "code " << code;
    }
}

TEST_F(Registration, QuestionsAboutThingsThatAreNotThere) {
    // Valid indices run from 0 to 12, so 13 is the first one past the end and exposes a bounds
    // check that is off by one. Questions answered with text give null here, the numeric ones
    // kFail.
    const ffgl::FFUInt32 past = 13;
    EXPECT_EQ(text(module->callValue(ffgl::kGetParameterName, past)), nullptr);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterDefault, past)), ffgl::kFail);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterType, past)), ffgl::kFail);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameterElements, past)), ffgl::kFail);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterVisibility, past)), ffgl::kFail);
    EXPECT_EQ(text(module->callValue(ffgl::kGetPluginShortName, 0)), nullptr);

    // "Tile Color" has elements 0 to 4, so 5 is the first missing one on a parameter that does
    // exist.
    const ffgl::ParameterElementQuery pastElement{7, 5};
    EXPECT_EQ(text(module->callPointer(ffgl::kGetParameterElementName, &pastElement)), nullptr);
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParameterElementDefault, &pastElement)),
              ffgl::kFail);

    // The range is the exception: an unknown index still succeeds and gets the usual 0 to 1.
    ffgl::GetRangeStruct unknownRange{past, {-5.0f, 5.0f}};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetRange, &unknownRange)), ffgl::kSuccess);
    EXPECT_EQ(unknownRange.range.min, 0.0f);
    EXPECT_EQ(unknownRange.range.max, 1.0f);

    std::uint32_t pixel = 0;
    // The refused request must also set both sizes to 0, replacing the 64 passed in. One pixel is
    // enough as storage because no image is expected.
    ffgl::GetThumbnailStruct thumbnail{64, 64, &pixel};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetThumbnail, &thumbnail)), ffgl::kFail);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}

TEST_F(Registration, GroupTextIsCutAtTheHostsLimit) {
    char buffer[8];
    // The filler shows exactly where writing stops.
    std::memset(buffer, 'x', sizeof buffer);
    // With a limit of 3 the call still succeeds and writes "Per" with no terminator; the fourth
    // byte keeps its "x". A caller can't count on a terminator when the name reaches the limit.
    ffgl::GetStringStruct query{11, {buffer, 3}}; // "Person"
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &query)), ffgl::kSuccess);
    EXPECT_EQ(std::string(buffer, 4), "Perx");

    // No room and no buffer are both failures, not a successful copy of nothing.
    ffgl::GetStringStruct none{11, {buffer, 0}};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &none)), ffgl::kFail);
    ffgl::GetStringStruct nowhere{11, {nullptr, 8}};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &nowhere)), ffgl::kFail);
    ffgl::GetStringStruct unknown{13, {buffer, 8}};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &unknown)), ffgl::kFail);
}

} // namespace
