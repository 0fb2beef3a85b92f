// PNG writing: what is written reads back pixel for pixel, and bad input or paths fail cleanly.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace {

using engine::write_png;

std::string temp_png(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) / ("deadeye_png_" + name + ".png")).string();
}

std::vector<std::uint8_t> read_back(const std::string& path, int& w, int& h) {
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return {};
    std::vector<std::uint8_t> out(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return out;
}

TEST(WritePng, ReadsBackPixelForPixel) {
    struct Case {
        const char* name;
        int width, height;
    };
    // One pixel (no left neighbour at all), odd sizes, and a frame-sized image.
    for (const Case c :
         {Case{"one", 1, 1}, Case{"odd", 3, 5}, Case{"wide", 257, 2}, Case{"frame", 320, 180}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.width) * c.height * 4);
        unsigned seed = 7;
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            // Runs of flat colour broken by noise and wrapping differences.
            seed = seed * 1103515245u + 12345u;
            rgba[i] =
                (i / 64) % 3 == 0 ? static_cast<std::uint8_t>(seed >> 16) : static_cast<std::uint8_t>(i * 37);
        }
        const std::string path = temp_png(c.name);
        ASSERT_TRUE(write_png(path, rgba.data(), c.width, c.height));
        int w = 0, h = 0;
        const std::vector<std::uint8_t> back = read_back(path, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(back, rgba);
        std::filesystem::remove(path);
    }
}

TEST(WritePng, RefusesBadInputAndUnwritablePaths) {
    engine::set_log_console(false);
    const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
    EXPECT_FALSE(write_png(temp_png("null"), nullptr, 1, 1));
    EXPECT_FALSE(write_png(temp_png("zero"), pixel.data(), 0, 1));
    EXPECT_FALSE(write_png("", pixel.data(), 1, 1));
    const std::string missing_dir = temp_png("no_such_dir/inner");
    EXPECT_FALSE(write_png(missing_dir, pixel.data(), 1, 1));
    EXPECT_FALSE(std::filesystem::exists(missing_dir));
    // An image that holds fewer pixels than its size says.
    engine::PixelImage short_image;
    short_image.width = 2;
    short_image.height = 2;
    short_image.rgba = pixel;
    EXPECT_FALSE(write_png(temp_png("short"), short_image));
}

}  // namespace
