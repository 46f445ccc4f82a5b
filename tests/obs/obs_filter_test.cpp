// Covers: obs/look_filter.cpp, obs/look_filter_info.cpp, obs/renderer_bindings.cpp,
//   obs/look_properties.cpp, obs/module.cpp (the module inside the real libobs).
// The filter as OBS Studio runs it: loaded with obs_open_module, put on OBS's
// own image source showing the bundled photo, the program output read back.
// Each case starts libobs and shuts it down with everything still in it.
#include "obs_session.h"
#include "photo_look.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace obstest {
namespace {

using analysis::Region;
constexpr auto kAnalysisBound = std::chrono::seconds(30);

// The part of frame at (x, y), width x height.
host::Image crop(const host::Image& frame, int x, int y, int width, int height) {
    host::Image part(width, height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* from = frame.pixel(x + column, y + row);
            std::copy(from, from + 4, part.pixel(column, row));
        }
    }
    return part;
}

// Pixels that differ between two frames of one size, and the first of them.
struct Difference {
    int pixels = 0;
    std::string first;
};

Difference differenceOf(const host::Image& a, const host::Image& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y))) {
                if (d.pixels++ == 0) {
                    d.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    return d;
}

class ObsFilterTest : public testing::Test {
protected:
    void start(std::uint32_t width = kPhotoSize, std::uint32_t height = kPhotoSize) {
        std::string reason;
        obs_ = ObsSession::start(width, height, reason);
        ASSERT_NE(obs_, nullptr) << reason;
    }

    void TearDown() override {
        for (obs_source_t* source : owned_) {
            obs_source_release(source);
        }
        owned_.clear();
        obs_.reset();
    }

    obs_source_t* own(obs_source_t* source) {
        EXPECT_NE(source, nullptr);
        owned_.push_back(source);
        return source;
    }

    obs_source_t* image(const std::string& name, const std::string& file = photo(),
                        float x = 0.0f) {
        return own(obs_->addImage(name, file, x, 0.0f));
    }

    obs_source_t* lookOn(obs_source_t* source, const std::string& name, obs_data_t* settings) {
        obs_source_t* filter = own(obs_->addFilter(source, name, settings));
        obs_data_release(settings);
        return filter;
    }

    // Each of `count` photos side by side has come through: OBS draws a source
    // only once its image is loaded, and its output runs frames behind.
    static bool photosShown(const host::Image& frame, int count = 1) {
        if (frame.empty()) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = frame.pixel(i * kPhotoSize + kPhotoSize / 2, kPhotoSize / 2);
            if (p[0] + p[1] + p[2] == 0) {
                return false;
            }
        }
        return true;
    }
    host::Image unfilteredFrame(int count = 1) {
        return obs_->settledWhen([count](const host::Image& f) { return photosShown(f, count); },
                                 kAnalysisBound);
    }
    // The first settled frame equal to `expected`, or the last one tried.
    host::Image frameEqualTo(const host::Image& expected) {
        return obs_->settledWhen(
            [&expected](const host::Image& f) {
                return f.width == expected.width && f.height == expected.height &&
                       f.rgba == expected.rgba;
            },
            kAnalysisBound);
    }
    static bool allTileColor(const host::Image& frame, const Region& region,
                             int size = kPhotoSize) {
        const analysis::RegionCount c = count(frame, region, size);
        return c.tile > 0 && c.tile == c.tile + c.tone + c.transparent + c.other;
    }

    host::Image lookFrame() {
        return obs_->frameWhen([](const host::Image& f) { return performerShown(f); },
                               kAnalysisBound);
    }

    static void save(const host::Image& frame, const char* name) {
        if (const char* dir = std::getenv("QUILLO_OBS_TEST_OUT")) {
            std::string error;
            host::savePng(std::string(dir) + "/" + name + ".png", frame, error);
        }
    }

    std::unique_ptr<ObsSession> obs_;
    std::vector<obs_source_t*> owned_;
};

TEST_F(ObsFilterTest, ThePerformerComesOutInTwoTonesOnTheImageSource) {
    start();
    lookOn(image("photo"), "look", everyTileSettings());
    const host::Image frame = lookFrame();
    save(frame, "two-tones");
    ASSERT_FALSE(frame.empty()) << "no program frame";
    expectTheLook(frame);
}

TEST_F(ObsFilterTest, MixZeroGivesTheUnfilteredPictureAndFullMixTheLook) {
    start();
    obs_source_t* source = image("photo");
    const host::Image unfiltered = unfilteredFrame();
    ASSERT_TRUE(photosShown(unfiltered)) << "the photo never came through";
    obs_data_t* settings = everyTileSettings();
    obs_data_set_int(settings, "mix", 100);
    obs_source_t* filter = lookOn(source, "look", settings);
    expectTheLook(lookFrame());

    // From the look, so that no frame from before the filter can pass for one at 0.
    obs_data_t* zero = obs_data_create();
    obs_data_set_int(zero, "mix", 0);
    obs_source_update(filter, zero);
    obs_data_release(zero);
    const Difference d = differenceOf(frameEqualTo(unfiltered), unfiltered);
    EXPECT_EQ(d.pixels, 0) << "first at " << d.first;
}

// Settings changed while the filter runs take effect on the next frames:
// "Show" 0 turns every tile plain, "Tile Color" picks the plain colour.
TEST_F(ObsFilterTest, PropertyChangesTakeEffect) {
    start();
    obs_source_t* filter = lookOn(image("photo"), "look", everyTileSettings());
    ASSERT_TRUE(performerShown(lookFrame())) << "no analysis result";

    obs_data_t* change = obs_data_create();
    obs_data_set_int(change, "show", 0);
    obs_source_update(filter, change);
    const host::Image plain = obs_->settledWhen(
        [](const host::Image& f) {
            return !f.empty() && allTileColor(f, kFace) && allTileColor(f, kSuit);
        },
        kAnalysisBound);
    for (const Region& region : {kFace, kSuit, kFlag, kBackdrop}) {
        expectAllTileColor(plain, region);
    }

    obs_data_set_int(change, "tile_color", 3); // Yellow
    obs_source_update(filter, change);
    obs_data_release(change);
    const auto yellowBackdrop = [](const host::Image& f) {
        return analysis::countRegion(f, kBackdrop, tileSize(), {0.97f, 0.83f, 0.05f});
    };
    const host::Image yellow = obs_->settledWhen(
        [&](const host::Image& f) {
            const analysis::RegionCount c = yellowBackdrop(f);
            return !f.empty() && c.tile > 0 && c.tile == c.tile + c.tone + c.transparent + c.other;
        },
        kAnalysisBound);
    const analysis::RegionCount c =
        analysis::countRegion(yellow, kBackdrop, tileSize(), {0.97f, 0.83f, 0.05f});
    EXPECT_EQ(c.tile, c.tile + c.tone + c.transparent + c.other) << analysis::describe(c);
    EXPECT_GT(c.tile, 0);
}

TEST_F(ObsFilterTest, AFilterRemovedLeavesTheSourceAsItWas) {
    start();
    obs_source_t* source = image("photo");
    const host::Image unfiltered = unfilteredFrame();
    ASSERT_TRUE(photosShown(unfiltered)) << "the photo never came through";
    obs_source_t* filter = lookOn(source, "look", everyTileSettings());
    ASSERT_TRUE(performerShown(lookFrame())) << "no analysis result";
    obs_source_filter_remove(source, filter);
    const host::Image after = frameEqualTo(unfiltered);
    const Difference d = differenceOf(after, unfiltered);
    EXPECT_EQ(d.pixels, 0) << "first at " << d.first;
    // Added again, the same filter draws the look again.
    obs_source_filter_add(source, filter);
    expectTheLook(lookFrame());
}

// Two sources side by side, each with a filter of its own settings, and an
// unfiltered third drawn after them: OBS's renderer must find its state as it
// left it, or the third comes out wrong.
TEST_F(ObsFilterTest, TwoFiltersOnTwoSourcesKeepTheirOwnSettings) {
    start(3 * kPhotoSize, kPhotoSize);
    obs_source_t* left = image("left");
    obs_source_t* middle = image("middle", photo(), kPhotoSize);
    image("right", photo(), 2 * kPhotoSize);
    const host::Image unfiltered = unfilteredFrame(3);
    ASSERT_TRUE(photosShown(unfiltered, 3)) << "the photos never came through";
    lookOn(left, "look left", everyTileSettings());
    obs_data_t* plain = everyTileSettings();
    obs_data_set_int(plain, "show", 0);
    lookOn(middle, "look middle", plain);
    const host::Image frame = obs_->frameWhen(
        [](const host::Image& f) {
            return !f.empty() && performerShown(crop(f, 0, 0, kPhotoSize, kPhotoSize));
        },
        kAnalysisBound);
    save(frame, "two-filters");
    ASSERT_FALSE(frame.empty());
    expectTheLook(crop(frame, 0, 0, kPhotoSize, kPhotoSize));
    const host::Image middlePart = crop(frame, kPhotoSize, 0, kPhotoSize, kPhotoSize);
    for (const Region& region : {kFace, kSuit, kFlag, kBackdrop}) {
        expectAllTileColor(middlePart, region);
    }
    const Difference d = differenceOf(crop(frame, 2 * kPhotoSize, 0, kPhotoSize, kPhotoSize),
                                      crop(unfiltered, 2 * kPhotoSize, 0, kPhotoSize, kPhotoSize));
    EXPECT_EQ(d.pixels, 0) << "unfiltered source changed, first at " << d.first;
}

// The image source switched to a picture of another size: the filter follows.
TEST_F(ObsFilterTest, TheFilterFollowsASourceThatChangesSize) {
    start();
    obs_source_t* source = image("photo");
    lookOn(source, "look", everyTileSettings());
    ASSERT_TRUE(performerShown(lookFrame())) << "no analysis result";

    constexpr int kSmaller = 256;
    std::string error;
    const auto original = host::loadPng(photo(), error);
    ASSERT_TRUE(original) << error;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("quillo-obs-smaller-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(
        host::savePng(file.string(), host::resampleBilinear(*original, kSmaller, kSmaller), error))
        << error;
    obs_data_t* change = obs_data_create();
    obs_data_set_string(change, "file", file.string().c_str());
    obs_source_update(source, change);
    obs_data_release(change);
    const host::Image frame = obs_->frameWhen(
        [](const host::Image& f) {
            return !f.empty() && performerShown(crop(f, 0, 0, kSmaller, kSmaller), kSmaller) &&
                   f.pixel(kSmaller + 10, 10)[3] == 0;
        },
        kAnalysisBound);
    std::filesystem::remove(file);
    save(frame, "resized");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(obs_source_get_width(source), static_cast<std::uint32_t>(kSmaller));
    expectTheLook(crop(frame, 0, 0, kSmaller, kSmaller), kSmaller);
    // Outside the smaller picture nothing is drawn.
    EXPECT_EQ(frame.pixel(kSmaller + 10, kSmaller + 10)[3], 0);
}

// The Filters dialog's view of the filter, as libobs builds it from the
// module: its name, one property a parameter under the name en-US gives it,
// "BPM" and "Tap Tempo" after them, and the defaults.
TEST_F(ObsFilterTest, TheFiltersDialogShowsEveryParameterWithItsDefault) {
    start();
    EXPECT_STREQ(obs_source_get_display_name("quillo_mosaic_filter"), "Quillo Mosaic");
    obs_properties_t* props = obs_get_source_properties("quillo_mosaic_filter");
    ASSERT_NE(props, nullptr);
    const std::pair<const char*, const char*> shown[] = {
        {"tile_size", "Tile Size"},
        {"show", "Show"},
        {"white_tiles", "White Tiles"},
        {"flip_speed", "Flip Speed"},
        {"beat_flip", "Beat Flip"},
        {"threshold", "Threshold"},
        {"negative", "Negative"},
        {"tile_color", "Tile Color"},
        {"grid_lines", "Grid Lines"},
        {"scanlines", "Scanlines"},
        {"mix", "Mix"},
        {"person", "Person"},
        {"edge_soft", "Edge Soft"},
        {"bpm", "BPM"},
        {"tap_tempo", "Tap Tempo"},
    };
    std::size_t at = 0;
    for (obs_property_t* p = obs_properties_first(props); p != nullptr; obs_property_next(&p)) {
        ASSERT_LT(at, std::size(shown));
        EXPECT_STREQ(obs_property_name(p), shown[at].first);
        EXPECT_STREQ(obs_property_description(p), shown[at].second);
        ++at;
    }
    EXPECT_EQ(at, std::size(shown));
    obs_property_t* tileSize = obs_properties_get(props, "tile_size");
    EXPECT_EQ(obs_property_int_min(tileSize), 40);
    EXPECT_EQ(obs_property_int_max(tileSize), 240);
    EXPECT_STREQ(obs_property_int_suffix(tileSize), " px");
    EXPECT_STREQ(obs_property_float_suffix(obs_properties_get(props, "flip_speed")), " /s");
    obs_property_t* person = obs_properties_get(props, "person");
    ASSERT_EQ(obs_property_list_item_count(person), 4u);
    EXPECT_STREQ(obs_property_list_item_name(person, 1), "AI Person");
    obs_properties_destroy(props);

    obs_data_t* defaults = obs_get_source_defaults("quillo_mosaic_filter");
    EXPECT_EQ(obs_data_get_int(defaults, "tile_size"), 130);
    EXPECT_EQ(obs_data_get_int(defaults, "mix"), 100);
    EXPECT_TRUE(obs_data_get_bool(defaults, "negative"));
    EXPECT_DOUBLE_EQ(obs_data_get_double(defaults, "bpm"), 120.0);
    obs_data_release(defaults);
}

// Two taps of "Tap Tempo" set "BPM" from the time between them, whatever
// the machine's speed: the interval lies between what was measured around
// the taps.
TEST_F(ObsFilterTest, TapTempoSetsTheBpmFromTheTaps) {
    start();
    obs_data_t* settings = obs_data_create();
    obs_data_set_double(settings, "bpm", 90.0);
    obs_source_t* filter = lookOn(image("photo"), "look", settings);
    obs_properties_t* props = obs_source_properties(filter);
    obs_property_t* tap = obs_properties_get(props, "tap_tempo");
    ASSERT_NE(tap, nullptr);
    using Clock = std::chrono::steady_clock;
    const auto before1 = Clock::now();
    EXPECT_FALSE(obs_property_button_clicked(tap, filter)) << "one tap gives no tempo";
    const auto after1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto before2 = Clock::now();
    EXPECT_TRUE(obs_property_button_clicked(tap, filter));
    const auto after2 = Clock::now();
    obs_properties_destroy(props);
    const double shortest = std::chrono::duration<double>(before2 - after1).count();
    const double longest = std::chrono::duration<double>(after2 - before1).count();
    obs_data_t* now = obs_source_get_settings(filter);
    const double bpm = obs_data_get_double(now, "bpm");
    obs_data_release(now);
    EXPECT_GE(bpm, 60.0 / longest - 0.1);
    EXPECT_LE(bpm, 60.0 / shortest + 0.1);
}

// The copy path (stage surface, the module's own context, texture update),
// as OBS on Direct3D takes it, forced here beside the shared path on the same
// picture with the same settings: a still look (no flips, the whole frame in
// two tones) comes out the same within 1/255 on both.
TEST_F(ObsFilterTest, TheCopyPathGivesTheSharedPathsPicture) {
    start(2 * kPhotoSize, kPhotoSize);
    obs_source_t* left = image("shared");
    obs_source_t* right = image("copied", photo(), kPhotoSize);
    const host::Image unfiltered = unfilteredFrame(2);
    ASSERT_TRUE(photosShown(unfiltered, 2)) << "the photos never came through";
    const auto stillLook = [](bool copy) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, "person", 3); // Whole Frame
        obs_data_set_double(settings, "flip_speed", 0.0);
        obs_data_set_bool(settings, "force_copy_path", copy);
        return settings;
    };
    lookOn(left, "look shared", stillLook(false));
    lookOn(right, "look copied", stillLook(true));
    // Both halves drawn by their filters: each differs from its photo.
    const host::Image frame = obs_->settledWhen(
        [&](const host::Image& f) {
            for (int x : {0, kPhotoSize}) {
                if (f.empty() || differenceOf(crop(f, x, 0, kPhotoSize, kPhotoSize),
                                              crop(unfiltered, x, 0, kPhotoSize, kPhotoSize))
                                         .pixels < kPhotoSize * kPhotoSize / 2) {
                    return false;
                }
            }
            return true;
        },
        kAnalysisBound);
    save(frame, "copy-path");
    ASSERT_FALSE(frame.empty());
    const host::Image shared = crop(frame, 0, 0, kPhotoSize, kPhotoSize);
    const host::Image copied = crop(frame, kPhotoSize, 0, kPhotoSize, kPhotoSize);
    int largest = 0;
    std::string where;
    for (int y = 0; y < kPhotoSize; ++y) {
        for (int x = 0; x < kPhotoSize; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(shared.pixel(x, y)[c] - copied.pixel(x, y)[c]);
                if (d > largest) {
                    largest = d;
                    where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    EXPECT_LE(largest, 1) << "at " << where;
    // And it is the look, not the photo passed through on both sides.
    EXPECT_GT(differenceOf(shared, crop(unfiltered, 0, 0, kPhotoSize, kPhotoSize)).pixels,
              kPhotoSize * kPhotoSize / 2);
}

// OBS's media source (asynchronous frames, decoded by its own FFmpeg
// module) playing a clip of the photo: the filter draws on what it plays.
TEST_F(ObsFilterTest, ThePerformerComesOutOnTheMediaSource) {
    const std::filesystem::path clip = std::filesystem::temp_directory_path() /
                                       ("quillo-obs-clip-" + std::to_string(::getpid()) + ".mp4");
    const std::string command = "ffmpeg -nostdin -v error -y -loop 1 -i '" + photo() +
                                "' -t 3 -r 30 -pix_fmt yuv420p -c:v libx264 '" + clip.string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    start();
    lookOn(own(obs_->addMedia("clip", clip.string())), "look", everyTileSettings());
    const host::Image frame = lookFrame();
    std::filesystem::remove(clip);
    save(frame, "media");
    ASSERT_FALSE(frame.empty()) << "no program frame";
    expectTheLook(frame);
}

// OBS shut down while the filter draws and analyses: no source released
// first, libobs destroys the filter and frees every allocation it made.
TEST_F(ObsFilterTest, ObsShutsDownWithTheFilterLive) {
    start();
    obs_source_t* source = obs_->addImage("photo", photo());
    obs_data_t* settings = everyTileSettings();
    obs_source_t* filter = obs_->addFilter(source, "look", settings);
    obs_data_release(settings);
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(performerShown(lookFrame())) << "no analysis result";
    // The scene keeps its own references; ours are let go without a frame
    // between, as a user's closing OBS does.
    obs_source_release(filter);
    obs_source_release(source);
    obs_.reset();
    EXPECT_NE(ObsSession::lastLog().find("private source 'look' destroyed"), std::string::npos);
    EXPECT_EQ(ObsSession::allocationsLeft(), 0) << "libobs allocations not freed at shutdown";
}

} // namespace
} // namespace obstest
