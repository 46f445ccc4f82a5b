// Supports: tests/unit/shell_test.cpp (a look on fx/effect/pass_effect.cpp).
// The look the shell drives in these tests: a one-pass effect that keeps a
// copy of what the shell handed it.
#pragma once

#include "fx/effect/pass_effect.h"
#include "plugin/effect_desc.h"
#include "plugin/frame_info.h"

#include <vector>

class RecordingLook : public fx::PassEffect {
public:
    explicit RecordingLook(const fx::EffectDesc& desc);
    ~RecordingLook() override;

    void render(const fx::FrameInfo* frame) override;
    void onResume() override { ++resumes; }
    bool wantsAnalysis(const float* values) override;

    std::vector<fx::FrameInfo> frames;
    int resumes = 0;
    int analysisQuestions = 0;

    // The most recently constructed look (tests reach it through the shell).
    static RecordingLook* latest;
};

// A look with two parameters of its own and the person analysis.
extern const fx::EffectDesc kRecordingDesc;
