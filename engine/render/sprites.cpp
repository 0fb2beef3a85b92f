// Built-in sprites, drawn from signed distance functions at startup into one sheet so that the
// whole UI of a screen batches into a few draws. Colour stays white (tinted when drawn) and only
// alpha carries the shape, so filtering never darkens edges; each cell's border pixels are
// copied into its gutter so mipmaps and bilinear sampling do not pick up neighbours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "engine/render/render_internal.h"

namespace engine::render_detail {
namespace {

constexpr int cell = 128;
constexpr int pad = 4;
// Distance between the starts of neighbouring cells: 128 + 2 * 4 = 136, which makes the sheet 544
// by 408 pixels.
constexpr int stride = cell + 2 * pad;
// The grid has 4 * 3 = 12 cells. The list in shapes() must not outgrow it, because
// build_sprite_sheet sizes the buffer from these constants and not from the list.
constexpr int columns = 4;
constexpr int rows = 3;

float length(glm::vec2 p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// Signed distance to a closed polygon, negative inside. It keeps the smallest squared distance to
// any edge, so one square root at the end is enough, and flips the sign at each crossing. The list
// must not be empty, since v[0] is read at once.
float sd_polygon(glm::vec2 p, const std::vector<glm::vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const glm::vec2 e = v[j] - v[i];
        const glm::vec2 w = p - v[i];
        // The clamp keeps the nearest point on the edge itself; without it the distance would be
        // to the endless line through the edge.
        const glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // All three true or all three false means the edge crosses the height of p on the side
        // being counted. An odd number of flips leaves the sign negative, meaning inside. Pairing
        // >= with < keeps a vertex at exactly that height from counting twice.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// half includes the rounding, so a larger r cuts the corners without growing the box. For half (1,
// 1) and r 0.5, the corner (1, 1) gives q = (0.5, 0.5) and 0.707 - 0.5 = 0.207, which is outside.
float sd_round_box(glm::vec2 p, glm::vec2 half, float r) {
    const glm::vec2 q = glm::abs(p) - half + r;
    return length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

const std::vector<glm::vec2>& star_points() {
    static const std::vector<glm::vec2> pts = [] {
        std::vector<glm::vec2> v;
        for (int i = 0; i < 10; ++i) {
            // Steps of 36 degrees starting at 90, so the first point is a tip facing up and tips
            // alternate with notches.
            const float a = std::numbers::pi_v<float> * (0.5f + 0.2f * static_cast<float>(i));
            const float r = i % 2 == 0 ? 0.98f : 0.40f;
            // The tips reach 0.98 up but only about 0.79 down, so the shift of 0.06 brings the
            // star nearer the middle of its cell.
            v.push_back({r * std::cos(a), r * std::sin(a) - 0.06f});
        }
        return v;
    }();
    return pts;
}

// Turns a distance into alpha with an edge one pixel wide. One unit is 64 pixels, so d = 0 gives
// 0.5, half a pixel outside (1/128) gives 0 and half a pixel inside gives 1.
float coverage(float d) {
    return std::clamp(0.5f - d * static_cast<float>(cell) * 0.5f, 0.0f, 1.0f);
}

struct Shape {
    const char* name;
    float border;  // texels kept when sliced
    // Returns colour (rgb) and alpha at a point in [-1, 1]², y up.
    std::function<glm::vec4(glm::vec2)> paint;
};

glm::vec4 white(float a) {
    return {1.0f, 1.0f, 1.0f, a};
}

// List order decides the cell: left to right, then down. Distances combine as sets: min joins two
// shapes, max keeps their overlap, and negating one before max cuts it out.
std::vector<Shape> shapes() {
    return {
        {"white", 0.0f, [](glm::vec2) { return white(1.0f); }},
        {"circle", 0.0f, [](glm::vec2 p) { return white(coverage(length(p) - 0.94f)); }},
        {"ring", 0.0f, [](glm::vec2 p) { return white(coverage(std::abs(length(p) - 0.82f) - 0.12f)); }},
        {"star", 0.0f, [](glm::vec2 p) { return white(coverage(sd_polygon(p, star_points()))); }},
        {"star_empty", 0.0f,
         [](glm::vec2 p) {
             const float d = sd_polygon(p, star_points());
             // Keeps only the band from the outline to 0.16 inside it. At d = -0.1 the result is
             // -0.06, which is drawn; at d = -0.3 it is 0.14, which is empty.
             return white(coverage(std::max(d, -(d + 0.16f))));
         }},
        {"rounded", 32.0f,
         [](glm::vec2 p) {
             // The radius 0.5 is 32 pixels, the same as the border of 32 texels, so slicing keeps
             // each rounded corner whole. Change both together.
             return white(coverage(sd_round_box(p, {1.0f, 1.0f}, 0.5f)));
         }},
        {"lock", 0.0f,
         [](glm::vec2 p) {
             const float body = sd_round_box(p - glm::vec2(0.0f, -0.3f), {0.72f, 0.55f}, 0.12f);
             const glm::vec2 c(0.0f, 0.25f);
             // A half ring above c.y and two upright bars below it. Both use 0.42 and 0.12, so
             // they meet without a step.
             float shackle = p.y >= c.y ? std::abs(length(p - c) - 0.42f) - 0.12f
                                        : std::abs(std::abs(p.x) - 0.42f) - 0.12f;
             // Ends the bars at y = -0.3, behind the body; otherwise they would show again below
             // its lower edge at -0.85.
             shackle = std::max(shackle, -(p.y + 0.3f));
             const float hole = std::min(length(p - glm::vec2(0.0f, -0.2f)) - 0.14f,
                                         sd_round_box(p - glm::vec2(0.0f, -0.4f), {0.05f, 0.2f}, 0.0f));
             // The body and shackle are joined first and the keyhole is cut last, so it stays open
             // through both.
             return white(coverage(std::max(std::min(body, shackle), -hole)));
         }},
        {"arrow", 0.0f,
         [](glm::vec2 p) {
             static const std::vector<glm::vec2> pts = {{-0.9f, -0.18f}, {0.2f, -0.18f}, {0.2f, -0.6f},
                                                        {0.95f, 0.0f},   {0.2f, 0.6f},   {0.2f, 0.18f},
                                                        {-0.9f, 0.18f}};
             return white(coverage(sd_polygon(p, pts)));
         }},
        {"joystick_base", 0.0f,
         [](glm::vec2 p) {
             const float ring = coverage(std::abs(length(p) - 0.88f) - 0.07f);
             const float fill = coverage(length(p) - 0.95f) * 0.25f;
             return white(std::max(ring, fill));
         }},
        {"joystick_knob", 0.0f,
         [](glm::vec2 p) {
             // Here the grey itself carries shading, from 1 at the centre to 0.75 at the rim, so a
             // tint darkens outwards.
             const float shade = 1.0f - 0.25f * std::min(length(p) / 0.94f, 1.0f);
             return glm::vec4(shade, shade, shade, coverage(length(p) - 0.94f));
         }},
    };
}

}  // namespace

// With pixels false only the sizes and entries are filled in and rgba stays empty; the entries are
// the same either way, so sprites can be laid out without painting.
SpriteSheet build_sprite_sheet(bool pixels) {
    SpriteSheet sheet;
    sheet.width = columns * stride;
    sheet.height = rows * stride;
    if (pixels) sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 0);
    auto put = [&](int x, int y, glm::vec4 c) {
        std::uint8_t* px = &sheet.rgba[(static_cast<std::size_t>(y) * sheet.width + x) * 4];
        for (int k = 0; k < 4; ++k)
            px[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
    };
    const std::vector<Shape> list = shapes();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Start of the drawn area, past the gutter. Shape 5 sits in column 1 of row 1, so ox and
        // oy are both 136 + 4 = 140.
        const int ox = static_cast<int>(i % columns) * stride + pad;
        const int oy = static_cast<int>(i / columns) * stride + pad;
        // pixels is part of the loop condition because put writes into a buffer that was allocated
        // only when it is true.
        for (int y = -pad; pixels && y < cell + pad; ++y) {
            for (int x = -pad; x < cell + pad; ++x) {
                // Gutter pixels repeat the nearest edge pixel.
                const int cx = std::clamp(x, 0, cell - 1), cy = std::clamp(y, 0, cell - 1);
                // Samples at pixel centres and flips y, as row 0 is the top while shapes have y
                // up: column 0 gives x = -0.992 and row 0 gives y = 0.992.
                const glm::vec2 p((static_cast<float>(cx) + 0.5f) / cell * 2.0f - 1.0f,
                                  1.0f - (static_cast<float>(cy) + 0.5f) / cell * 2.0f);
                put(ox + x, oy + y, list[i].paint(p));
            }
        }
        glm::vec4 texels(ox, oy, ox + cell, oy + cell);
        // Plain fills use only the middle 8 by 8 texels, 60 away from the cell's edges, so even
        // strongly reduced mipmaps still sample pure white.
        if (std::string_view(list[i].name) == "white")
            texels = {ox + cell / 2 - 4, oy + cell / 2 - 4, ox + cell / 2 + 4, oy + cell / 2 + 4};
        sheet.entries.push_back({list[i].name, texels, list[i].border});
    }
    return sheet;
}

// Points res.sheet and each sprite name at the given texture. A name already present is
// overwritten. Texel rectangles stay in pixels, so users need the sheet's size to get texture
// coordinates.
void register_sheet(Resources& res, const SpriteSheet& sheet, TextureId id) {
    res.sheet = id;
    for (const SpriteSheet::Entry& e : sheet.entries) res.sprites[e.name] = SpriteRef{id, e.texels, e.border};
}

}  // namespace engine::render_detail
