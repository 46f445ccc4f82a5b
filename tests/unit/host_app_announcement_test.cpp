// Covers: ffgl/host_app_announcement.cpp, ffgl/plug_main.cpp.
// Hosts that announce their name, version and audio rate (codes 39 and 40)
// right after loading, before any instance exists: the library keeps what
// they said, and every instance made afterwards knows it.
#include "ffgl/abi.h"
#include "ffgl/plugin.h"
#include "gl_fixture.h"

#include <string>

extern "C" ffgl::FFMixed FFGL_CALL plugMain(ffgl::FFUInt32 functionCode, ffgl::FFMixed inputValue,
                                            ffgl::FFInstanceID instanceID);

namespace {

using ffgl::FFMixed;

class HostAnnouncementTest : public GlTest {
protected:
    // The handle is the instance's address; only this library's own tests may look inside.
    static ffgl::CFFGLPlugin* instantiate() {
        const ffgl::FFGLViewportStruct viewport{0, 0, 8, 8};
        const FFMixed made = plugMain(ffgl::kInstantiateGL, ffgl::mixedPointer(&viewport), nullptr);
        return static_cast<ffgl::CFFGLPlugin*>(made.PointerValue);
    }
    static ffgl::FFUInt32 release(ffgl::CFFGLPlugin* plugin) {
        return plugMain(ffgl::kDeinstantiateGL, ffgl::mixedUInt(0), plugin).UIntValue;
    }
    static ffgl::FFUInt32 announce(const char* name, const char* version,
                                   ffgl::FFInstanceID to = nullptr) {
        const ffgl::SetHostinfoStruct info{name, version};
        return plugMain(ffgl::kSetHostInfo, ffgl::mixedPointer(&info), to).UIntValue;
    }
    static ffgl::FFUInt32 announceRate(ffgl::FFUInt32 rate, ffgl::FFInstanceID to = nullptr) {
        return plugMain(ffgl::kSetSampleRate, ffgl::mixedUInt(rate), to).UIntValue;
    }
};

TEST_F(HostAnnouncementTest, WhatAHostSaysBeforeAnyInstanceReachesTheInstancesMadeLater) {
    ASSERT_EQ(announce("Stage Host", "4.2"), ffgl::kSuccess);
    ASSERT_EQ(announceRate(48000), ffgl::kSuccess);
    ffgl::CFFGLPlugin* first = instantiate();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->hostAppName(), "Stage Host");
    EXPECT_EQ(first->hostAppVersion(), "4.2");
    EXPECT_EQ(first->audioRate(), 48000u);

    // Said to one instance, it stays that instance's; the library's record is unchanged.
    EXPECT_EQ(announce("Other", "1", first), ffgl::kSuccess);
    EXPECT_EQ(announceRate(44100, first), ffgl::kSuccess);
    ffgl::CFFGLPlugin* second = instantiate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->hostAppName(), "Other");
    EXPECT_EQ(first->audioRate(), 44100u);
    EXPECT_EQ(second->hostAppName(), "Stage Host");
    EXPECT_EQ(second->audioRate(), 48000u);

    // A new announcement is what later instances get; long texts are cut as an instance cuts them.
    const std::string longName(300, 'n');
    ASSERT_EQ(announce(longName.c_str(), nullptr), ffgl::kSuccess);
    ffgl::CFFGLPlugin* third = instantiate();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->hostAppName(), std::string(256, 'n'));
    EXPECT_EQ(third->hostAppVersion(), "");

    EXPECT_EQ(announce(nullptr, nullptr), ffgl::kSuccess) << "null texts are empty ones";
    EXPECT_EQ(plugMain(ffgl::kSetHostInfo, ffgl::mixedPointer(nullptr), nullptr).UIntValue,
              ffgl::kFail);
    for (ffgl::CFFGLPlugin* plugin : {first, second, third}) {
        EXPECT_EQ(release(plugin), ffgl::kSuccess);
    }
}

} // namespace
