// Covers: ffgl/instances.cpp, ffgl/plug_main.cpp (deletes racing other threads' calls).
// Hosts send tempo, time and parameter codes from their audio or UI thread
// while the GL thread creates and deletes instances. Each round here deletes
// an instance (code 19) while another thread's calls are running in it: the
// delete must wait for them, and a call that comes after it must not reach
// the instance. Under AddressSanitizer and ThreadSanitizer any touch of a
// deleted instance is reported as well.
#include "ffgl/abi.h"
#include "ffgl/instances.h"
#include "ffgl/plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" ffgl::FFMixed FFGL_CALL plugMain(ffgl::FFUInt32 functionCode, ffgl::FFMixed inputValue,
                                            ffgl::FFInstanceID instanceID);

namespace {

using namespace ffgl;

// What the instances of one test saw, kept outside them so that it outlives them.
struct Witness {
    std::atomic<int> callsRunning{0};
    std::atomic<int> calls{0};
    std::atomic<int> deletedDuringACall{0};
    std::atomic<int> callsAfterDelete{0};
};

// An instance without GL whose calls take a while, so that a delete that does
// not wait for them lands in the middle of one.
class SlowInstance final : public CFFGLPlugin {
public:
    explicit SlowInstance(Witness& witness) : CFFGLPlugin(false), witness_(witness) {}
    ~SlowInstance() override {
        gone_.store(true);
        if (witness_.callsRunning.load() > 0) {
            witness_.deletedDuringACall.fetch_add(1);
        }
    }

    FFUInt32 initGL(const FFGLViewportStruct*) override { return kSuccess; }
    FFUInt32 releaseGL() override { return kSuccess; }
    const char* parameterDisplay(FFUInt32) override {
        call();
        return "";
    }
    FFUInt32 setParameter(FFUInt32, float) override {
        call();
        return kSuccess;
    }
    FFUInt32 setParameterText(FFUInt32, const char*) override { return kFail; }
    float parameter(FFUInt32) override {
        call();
        return 0.0f;
    }
    const char* parameterText(FFUInt32) override { return nullptr; }
    FFUInt32 processFrame(const ProcessOpenGLStruct*) override { return kSuccess; }
    void setTempo(float newBpm, float newPhase) override {
        call();
        CFFGLPlugin::setTempo(newBpm, newPhase);
    }

private:
    void call() {
        if (gone_.load()) {
            witness_.callsAfterDelete.fetch_add(1);
        }
        witness_.callsRunning.fetch_add(1);
        witness_.calls.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        witness_.callsRunning.fetch_sub(1);
    }

    Witness& witness_;
    std::atomic<bool> gone_{false};
};

// The codes hosts send from other threads, in turn.
void sendOneOfEach(FFInstanceID handle) {
    SetBeatinfoStruct beat{128.0f, 0.25f};
    plugMain(kSetBeatInfo, mixedPointer(&beat), handle);
    double time = 1.0;
    plugMain(kSetTime, mixedPointer(&time), handle);
    SetParameterStruct set{0, mixedUInt(floatBits(0.5f))};
    plugMain(kSetParameter, mixedPointer(&set), handle);
    plugMain(kGetParameter, mixedUInt(0), handle);
    plugMain(kGetParameterDisplay, mixedUInt(0), handle);
}

TEST(InstanceLifetime, ADeleteWaitsForCallsFromOtherThreadsAndNoneReachesADeletedInstance) {
    Witness witness;
    std::atomic<FFInstanceID> current{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread audio([&] {
        while (!stop.load()) {
            FFInstanceID handle = current.load();
            if (handle != nullptr) {
                sendOneOfEach(handle);
            }
            sent.fetch_add(1);
        }
    });

    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        auto* instance = new SlowInstance(witness);
        ASSERT_TRUE(Instances::get().add(instance));
        const int before = witness.calls.load();
        current.store(instance);
        // Delete only once the other thread is in the instance's calls.
        while (witness.calls.load() < before + 2) {
            std::this_thread::yield();
        }
        ASSERT_EQ(plugMain(kDeinstantiateGL, mixedUInt(0), instance).UIntValue, kSuccess);
        // The other thread goes on sending to the deleted handle for a while.
        const int sentBefore = sent.load();
        while (sent.load() < sentBefore + 2) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    audio.join();

    EXPECT_EQ(witness.deletedDuringACall.load(), 0)
        << "instances deleted while another thread's call was running in them";
    EXPECT_EQ(witness.callsAfterDelete.load(), 0);
}

TEST(InstanceLifetime, AStaleOrDoubleDeleteFailsAndCallsOnItFail) {
    Witness witness;
    auto* instance = new SlowInstance(witness);
    ASSERT_TRUE(Instances::get().add(instance));
    EXPECT_EQ(plugMain(kDeinstantiateGL, mixedUInt(0), instance).UIntValue, kSuccess);
    EXPECT_EQ(plugMain(kDeinstantiateGL, mixedUInt(0), instance).UIntValue, kFail);
    SetBeatinfoStruct beat{128.0f, 0.25f};
    EXPECT_EQ(plugMain(kSetBeatInfo, mixedPointer(&beat), instance).UIntValue, kFail);
    EXPECT_EQ(plugMain(kGetParameterDisplay, mixedUInt(0), instance).PointerValue, nullptr);
    EXPECT_EQ(witness.calls.load(), 0);
}

} // namespace
