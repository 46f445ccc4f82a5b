// Covers: obs/look_filter.cpp, obs/look_settings.cpp (the filter's picture against the FFGL
//   module's).
// One look in every host: the bundled photo through the FFGL module, loaded
// as an FFGL host loads it and driven through plugMain on a headless context,
// and through the OBS filter inside the real libobs, with the same parameters
// at the same beat. With "Beat Flip" on and the beat standing still (a bar
// phase of 0 from the FFGL host, "BPM" 0 in OBS) the tiles do not depend on
// the clock, and "Whole Frame" needs no analysis result, so both pictures are
// a function of their inputs alone, and come out byte for byte the same.
#include "obs_session.h"
#include "photo_look.h"

#include "effects/mosaic/mosaic.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "obs/look_settings.h"
#include "plugin/effect_shell.h"

#include <obs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace obstest {
namespace {

// A setting as OBS stores it and the same parameter as an FFGL host sends
// it (0..1 for sliders, the element for lists), worked out by hand so that a
// wrong unit in the filter's settings shows here too.
struct SameParameter {
    const char* key;
    double stored;
    float hostValue;
};

constexpr SameParameter kParameters[] = {
    {"tile_size", 85.0, 0.225f}, // px, of 40..240
    {"show", 70.0, 0.7f},        // %
    {"white_tiles", 30.0, 0.3f}, // %
    {"flip_speed", 5.0, 0.625f}, // /s, of 0..8: not used with "Beat Flip" on
    {"beat_flip", 1.0, 1.0f},    // on
    {"threshold", 40.0, 0.4f},   // of 0..100
    {"negative", 0.0, 0.0f},     // off
    {"tile_color", 4.0, 4.0f},   // Green
    {"grid_lines", 2.0, 0.25f},  // px, of 0..8
    {"scanlines", 40.0, 0.4f},   // %
    {"mix", 80.0, 0.8f},         // %: the look over the photo
    {"person", 3.0, 3.0f},       // Whole Frame
    {"edge_soft", 25.0, 0.25f},  // %
};

const std::vector<obsfilter::Setting>& filterSettings() {
    static const std::vector<obsfilter::Setting> settings =
        obsfilter::settingsOf(fx::shellParams(mosaic::kMosaicDesc));
    return settings;
}

// The parameter's index in the module, by its settings key.
int indexOf(const std::string& key) {
    const auto& settings = filterSettings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The value stored as OBS's properties view stores it: an integer for
// integer sliders and lists, a boolean for checkboxes.
void store(obs_data_t* data, const SameParameter& p) {
    const int index = indexOf(p.key);
    ASSERT_GE(index, 0) << p.key;
    switch (filterSettings()[static_cast<std::size_t>(index)].widget) {
    case obsfilter::SettingWidget::IntSlider:
    case obsfilter::SettingWidget::List:
        obs_data_set_int(data, p.key, static_cast<long long>(p.stored));
        break;
    case obsfilter::SettingWidget::FloatSlider:
        obs_data_set_double(data, p.key, p.stored);
        break;
    case obsfilter::SettingWidget::Checkbox:
        obs_data_set_bool(data, p.key, p.stored != 0.0);
        break;
    }
}

// The photo through the FFGL module: code 17 a few times with the bar
// standing still, the last frame read back, rows top-down.
host::Image ffglPicture(const host::Image& photoImage, std::string& reason) {
    const std::unique_ptr<host::GlContext> context = host::GlContext::create(reason);
    if (!context) {
        reason = "no OpenGL 4.1 core context: " + reason;
        return {};
    }
    host::Image picture;
    {
        const std::unique_ptr<host::PluginModule> module =
            host::PluginModule::load(QUILLO_FFGL_MODULE_PATH, reason);
        if (!module) {
            return {};
        }
        {
            const int w = photoImage.width;
            const int h = photoImage.height;
            auto instance = host::Instance::create(*module, w, h, reason);
            if (!instance) {
                return {};
            }
            instance->setBeat(120.0f, 0.0f);
            for (const SameParameter& p : kParameters) {
                const int index = indexOf(p.key);
                if (index < 0 || instance->setParameter(static_cast<ffgl::FFUInt32>(index),
                                                        p.hostValue) != ffgl::kSuccess) {
                    reason = std::string("the FFGL module refused ") + p.key;
                    return {};
                }
            }
            const host::HostTexture input(host::flipRows(photoImage.rgba, w, h),
                                          {.width = w, .height = h});
            const host::HostFramebuffer output({.width = w, .height = h});
            output.clear();
            for (int frame = 0; frame < 3; ++frame) {
                if (instance->process(input.record(), output.name()) != ffgl::kSuccess) {
                    reason = "code 17 failed";
                    return {};
                }
            }
            picture = host::Image(w, h);
            picture.rgba = host::flipRows(output.read(), w, h);
            instance->release();
        }
        module->callValue(ffgl::kDeinitialise, 0);
    }
    return picture;
}

struct LargestDifference {
    int value = 0;
    int pixelsDiffering = 0;
    std::string where; // "(x, y): OBS r g b a, FFGL r g b a"
};

LargestDifference largestDifference(const host::Image& obs, const host::Image& ffgl) {
    LargestDifference d;
    const auto bytes = [](const std::uint8_t* p) {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
               " " + std::to_string(p[3]);
    };
    for (int y = 0; y < obs.height; ++y) {
        for (int x = 0; x < obs.width; ++x) {
            int largest = 0;
            for (int c = 0; c < 4; ++c) {
                largest = std::max(largest, std::abs(obs.pixel(x, y)[c] - ffgl.pixel(x, y)[c]));
            }
            d.pixelsDiffering += largest > 0 ? 1 : 0;
            if (largest > d.value) {
                d.value = largest;
                d.where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): OBS " +
                          bytes(obs.pixel(x, y)) + ", FFGL " + bytes(ffgl.pixel(x, y));
            }
        }
    }
    return d;
}

TEST(SameLook, TheObsFilterGivesTheFfglModulesPictureAtTheSameBeat) {
    std::string reason;
    const auto photoImage = host::loadPng(photo(), reason);
    ASSERT_TRUE(photoImage) << reason;
    const host::Image ffgl = ffglPicture(*photoImage, reason);
    ASSERT_FALSE(ffgl.empty()) << reason;

    auto obs = ObsSession::start(kPhotoSize, kPhotoSize, reason);
    ASSERT_NE(obs, nullptr) << reason;
    obs_source_t* source = obs->addImage("photo", photo());
    obs_data_t* settings = obs_data_create();
    for (const SameParameter& p : kParameters) {
        store(settings, p);
    }
    obs_data_set_double(settings, obsfilter::kBpmKey, 0.0);
    obs_source_t* filter = obs->addFilter(source, "look", settings);
    obs_data_release(settings);
    // OBS's output runs a varying number of frames behind: the first settled
    // frame that is FFGL's picture, or the last one tried.
    const host::Image picture = obs->settledWhen(
        [&ffgl](const host::Image& f) { return f.rgba == ffgl.rgba; }, std::chrono::seconds(30));
    obs_source_release(filter);
    obs_source_release(source);
    ASSERT_FALSE(picture.empty()) << "no program frame";
    if (const char* dir = std::getenv("QUILLO_OBS_TEST_OUT")) {
        host::savePng(std::string(dir) + "/same-look-obs.png", picture, reason);
        host::savePng(std::string(dir) + "/same-look-ffgl.png", ffgl, reason);
    }

    const LargestDifference d = largestDifference(picture, ffgl);
    // One renderer in one process, the same shader and OBS's sRGB textures
    // read and written byte for byte: the same bytes, not merely close ones.
    EXPECT_EQ(d.value, 0) << d.pixelsDiffering << " pixels differ, by up to " << d.value
                          << "/255, the most at " << d.where;
    // And it is the look, not the photo on both sides.
    EXPECT_GT(largestDifference(picture, *photoImage).pixelsDiffering, kPhotoSize * kPhotoSize / 2);
}

} // namespace
} // namespace obstest
