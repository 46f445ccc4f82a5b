/*
 * Registers an effect for tests that passes its input through and records how it is driven.
 * Registration runs during static initialisation and hands over a description holding the factory,
 * so whoever creates the effect that way never gives the test a pointer. The constructor therefore
 * publishes the newest instance in `latest`, where a test can read the recorded frames and the
 * count of analysis questions.
 */
#include "recording_look.h"

#include "plugin/effect_desc.h"
#include "plugin/registration.h"

RecordingLook* RecordingLook::latest = nullptr;

// Reads every uniform of the block, so that none is optimised away.
constexpr const char* kRecordingBody = R"(
vec4 effect( vec2 uv ) {
    float sum = uTime + uMix + uBeat + uFrame + uHasFace + uHasPerson + uPerson + person( uv );
    for ( int i = 0; i < FX_PARAM_SLOTS; ++i ) sum += uP[i];
    sum += dot( uBox, vec4( 1.0 ) ) + dot( uFace, vec4( 1.0 ) ) + dot( uHead, vec3( 1.0 ) );
    sum += dot( uPLum, vec3( 1.0 ) ) + dot( uFLum, vec3( 1.0 ) ) + uRes.x;
    return srcPM( uv ) + vec4( sum * 0.0 );
}
)";

RecordingLook::RecordingLook(const fx::EffectDesc& desc) : PassEffect(desc) {
    body = kRecordingBody;
    latest = this;
}

RecordingLook::~RecordingLook() {
    // Destroying an older instance must not clear the pointer to a newer one.
    if (latest == this) {
        latest = nullptr;
    }
}

void RecordingLook::render(const fx::FrameInfo* frame) {
    // Recorded before the base class draws, so the entry does not depend on how drawing goes.
    frames.push_back(*frame);
    PassEffect::render(frame);
}

bool RecordingLook::wantsAnalysis(const float* /*values*/) {
    ++analysisQuestions;
    return true;
}

namespace {

fx::Effect* makeRecordingLook() {
    return new RecordingLook(kRecordingDesc);
}

constexpr const char* kChoices[] = {"A", "B", "C"};

constexpr fx::ParamDesc kParams[] = {
    {.name = "Level", .defaultValue = 0.5f, .group = "Look", .range = {0.0f, 1.0f, "%.2f"}},
    {.name = "Choice",
     .kind = fx::ParamKind::Option,
     .defaultValue = 1.0f,
     .group = "Look",
     .options = kChoices},
};

} // namespace

constexpr fx::EffectDesc kRecordingDesc{
    "Rec1", "Recording Look",   "Keeps what the shell hands it", fx::kFlagPersonAnalysis, kParams,
    2,      &makeRecordingLook,
};

namespace {

const bool kRegistered = fx::registerEffect(kRecordingDesc);

} // namespace
