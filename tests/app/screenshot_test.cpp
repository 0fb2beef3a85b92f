// The executable's screenshots of the showcase scene, judged in broad strokes: sky at the top,
// lit ground below, the label's text where the label is, the game's -x on the left, not a
// uniform picture. The label's box comes from the same scene laid out headless at the same size.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/runtime/runtime.h"
#include "engine/core/log.h"

namespace {

constexpr int width = 640;
constexpr int height = 360;

struct Outcome {
    int code;
    std::string out;
};

Outcome run(const std::string& args) {
    const std::string cmd = std::string(DEADEYE_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    Outcome r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

/// A decoded PNG; pixel (x, y) with the origin bottom-left, as the screen counts.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string& path) {
        int n = 0;
        unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<std::size_t>(w) * h * 3);
        stbi_image_free(data);
        return true;
    }
    glm::ivec3 at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * w + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

glm::vec3 mean(const Picture& p, int x0, int y0, int x1, int y1) {
    glm::vec3 sum(0.0f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += glm::vec3(p.at(x, y));
    return sum / float((x1 - x0) * (y1 - y0));
}

TEST(Screenshot, ShowcaseLooksLikeTheSceneInBroadStrokes) {
    const std::string dir = ::testing::TempDir() + "deadeye_shot";
    std::filesystem::remove_all(dir);
    const std::string png = dir + "/showcase.png";
    const Outcome r = run("--scene Showcase --screenshot " + png +
                          " --frames 3 --size 640x360 --offscreen "
                          "--data-dir " +
                          dir + "/data");
    if (r.code != 0 && r.out.find("no window or GLES 3 context") != std::string::npos)
        GTEST_SKIP() << "no GLES 3 context on SDL's offscreen driver here: " << r.out;
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("deadeye: wrote " + png + " (640x360, 3 frames of 'Showcase')"), std::string::npos)
        << r.out;
    Picture pic;
    ASSERT_TRUE(pic.load(png));
    ASSERT_EQ(pic.w, width);
    ASSERT_EQ(pic.h, height);

    // Sky along the top, between the label and the badge: blue over red.
    const glm::vec3 sky = mean(pic, 300, height - 8, 560, height - 2);
    EXPECT_GT(sky.b, 150.0f);
    EXPECT_GT(sky.b, sky.r + 40.0f);

    // Lit ground at the bottom: green, and brighter than the ambient term alone gives it.
    const glm::vec3 ground = mean(pic, 20, 40, 200, 90);
    EXPECT_GT(ground.g, ground.r + 25.0f);
    EXPECT_GT(ground.g, ground.b + 25.0f);
    EXPECT_GT(ground.g, 100.0f);

    // The label's text: light glyph pixels on its dark panel, inside the laid-out box.
    engine::set_log_console(false);
    RuntimeDef options;
    options.screen_size = {width, height};
    options.navigation_cache = false;
    GameRuntime rt(options);
    ASSERT_TRUE(rt.load("Showcase"));
    rt.run_frames(1);
    engine::Object* label = rt.world().find("Canvas/Panel/Label");
    ASSERT_NE(label, nullptr);
    const engine::UiBox box = label->get_component<engine::UiRect>()->screen_rect();
    engine::set_log_console(true);
    int light = 0, dark = 0, area = 0;
    for (int y = int(box.min.y); y < int(box.max.y); ++y)
        for (int x = int(box.min.x); x < int(box.max.x); ++x) {
            const glm::ivec3 c = pic.at(x, y);
            light += (c.r > 160 && c.g > 160 && c.b > 160) ? 1 : 0;
            dark += (c.r + c.g + c.b < 200) ? 1 : 0;
            ++area;
        }
    EXPECT_GT(light, area / 40) << "too few text pixels in the label (" << light << " of " << area << ")";
    EXPECT_GT(dark, area / 3) << "the panel behind the label is missing";

    // The red box stands at the game's x = -8: on the left of the picture.
    double red_x = 0;
    int reds = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const glm::ivec3 c = pic.at(x, y);
            if (c.r > 150 && c.g < 90 && c.b < 90) {
                red_x += x;
                ++reds;
            }
        }
    ASSERT_GT(reds, 50);
    EXPECT_LT(red_x / reds, width * 0.4);

    // Not a blank or uniform picture.
    double sum = 0, sq = 0;
    for (std::size_t i = 0; i < pic.rgb.size(); i += 3) {
        const double l = 0.3 * pic.rgb[i] + 0.59 * pic.rgb[i + 1] + 0.11 * pic.rgb[i + 2];
        sum += l;
        sq += l * l;
    }
    const double n = double(pic.rgb.size() / 3);
    EXPECT_GT(std::sqrt(sq / n - (sum / n) * (sum / n)), 20.0);
}

// A test video drawn by our renderer over the scene: the card, its "TEST AD" badge and the close
// button where the layout puts them (640 x 360: the test ads' canvas is at half scale).
TEST(Screenshot, TheTestNetworksVideoIsDrawnOverTheScene) {
    const std::string dir = ::testing::TempDir() + "deadeye_shot_ad";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string png = dir + "/video.png";
    {
        std::FILE* f = std::fopen((dir + "/tap.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"([{"t": 1.0, "type": "tap", "object": "ShowVideo"}])", f);
        std::fclose(f);
    }
    const Outcome r =
        run("--scene AdsTestbed --screenshot " + png + " --frames 150 --size 640x360 --offscreen " +
            "--input-script " + dir + "/tap.json --data-dir " + dir + "/data");
    if (r.code != 0 && r.out.find("no window or GLES 3 context") != std::string::npos)
        GTEST_SKIP() << "no GLES 3 context on SDL's offscreen driver here: " << r.out;
    ASSERT_EQ(r.code, 0) << r.out;
    Picture pic;
    ASSERT_TRUE(pic.load(png));
    const glm::vec3 badge = mean(pic, 290, 262, 300, 270);  // left part of the badge, clear of its text
    EXPECT_GT(badge.r, 200.0f);
    EXPECT_GT(badge.g, 140.0f);
    EXPECT_LT(badge.b, 90.0f);
    const glm::vec3 close = mean(pic, 487, 283, 493, 287);  // the close button's upper part
    EXPECT_GT(close.r, 150.0f);
    EXPECT_LT(close.g, 90.0f);
    const glm::vec3 card = mean(pic, 140, 80, 170, 110);
    EXPECT_GT(card.r, 220.0f);
    EXPECT_GT(card.b, 180.0f);
    const glm::vec3 backdrop = mean(pic, 560, 20, 620, 60);  // outside the card: the dimmed scene
    EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 120.0f);
}

TEST(Screenshot, BadRequestsFailWithOneClearLine) {
    const std::string dir = ::testing::TempDir() + "deadeye_shot_bad";
    const Outcome unknown =
        run("--scene NoSuchScene --screenshot " + dir + "/x.png --offscreen --data-dir " + dir);
    EXPECT_NE(unknown.code, 0);
    EXPECT_NE(unknown.out.find("no scene named 'NoSuchScene'"), std::string::npos) << unknown.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.png"));

    const Outcome size = run("--screenshot " + dir + "/y.png --size 640by360");
    EXPECT_EQ(size.code, 2);
    EXPECT_NE(
        size.out.find("deadeye: --size takes WIDTHxHEIGHT in pixels, 1 to 16384 each (like 1280x720); got "
                      "'640by360'"),
        std::string::npos)
        << size.out;
}

TEST(Window, WithoutADisplayItSaysSoAndSuggestsAScreenshot) {
    const std::string dir = ::testing::TempDir() + "deadeye_nodisplay";
    const std::string cmd =
        "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(DEADEYE_EXE) + " --data-dir " + dir;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t k = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), k);
    const int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(out,
              "deadeye: no display here (DISPLAY and WAYLAND_DISPLAY are unset); try --screenshot FILE.png "
              "[--scene NAME] to render offscreen, or --headless\n");
}

}  // namespace
