// The frame planner: turns a RenderFrame into instance arrays, batches and vertex lists.
//
// Both renderers run this, so what NullRenderer reports is what GlRenderer draws. Draw calls are
// what costs on phones and on llvmpipe, so mesh draws are grouped by (texture, mesh) and drawn
// instanced, with colour, emissive and the unlit flag carried per instance; transparent draws
// are sorted back to front and only neighbours that share mesh and texture merge. Draws whose
// bounding sphere is outside the view are dropped before anything is uploaded, and so are
// shadow casters whose shadow cannot fall inside it.
//
// Lines are expanded on the CPU into screen-facing quads (clip-space vertices offset by pixels
// times w, so depth stays perspective-correct); segments crossing the near plane are clipped
// first. Each segment is lengthened by half its width at both ends, which closes the joints of
// a gently curving path without miter maths.
//
// UI quads keep list order; consecutive quads merge into one draw while they can share the
// bound image, font atlas and scissor box.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <numeric>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine::render_detail {
namespace {

// Rebuilds one FramePlan per call of plan_frame. setup_view supplies the camera matrices, then
// meshes are culled, sorted and emitted as shadow, opaque and transparent batches over one
// instance array, and lines and UI quads follow into vertex lists of their own. Batches point into
// those arrays by index, so the order of appending is part of the result. Resources carries the
// flags that stop a warning from repeating every frame, and the helpers largely replace or skip
// unusable numbers instead of passing them on.
bool finite(float v) {
    return std::isfinite(v);
}
bool finite(glm::vec3 v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}

bool same(TextureId a, TextureId b) {
    return a.index == b.index && a.generation == b.generation;
}

// Sort key with the texture in the high 32 bits and the mesh in the low 32, so draws group by
// texture first. No texture gives 0 in the high half; the + 1 keeps slot 0 apart from that, so
// texture slot 0 with mesh 5 becomes (1 << 32) | 5.
std::uint64_t key_of(TextureId t, std::uint32_t mesh) {
    return (static_cast<std::uint64_t>(t.generation ? t.index + 1 : 0) << 32) | mesh;
}

void fill_instance(InstanceData& out, const glm::mat4& world, const Material& m) {
    std::copy_n(glm::value_ptr(world), 16, out.world);
    glm::mat3 n(world);
    const float det = glm::determinant(n);
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling. A matrix
    // flattened along an axis has no inverse, so a determinant near zero keeps the plain 3 x 3
    // part; for a tiny uniform scale that still gives the right direction.
    n = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(n)) : n;
    std::copy_n(glm::value_ptr(n), 9, out.normal);
    const glm::vec3 c = glm::clamp(m.base_colour, glm::vec3(0.0f), glm::vec3(64.0f));
    out.colour[0] = c.r;
    out.colour[1] = c.g;
    out.colour[2] = c.b;
    out.colour[3] = std::clamp(m.alpha, 0.0f, 1.0f);
    // One non-finite channel turns the whole emissive colour off. Unlike the base colour it has no
    // upper limit.
    const glm::vec3 e = finite(m.emissive) ? glm::max(m.emissive, glm::vec3(0.0f)) : glm::vec3(0.0f);
    out.emissive[0] = e.r;
    out.emissive[1] = e.g;
    out.emissive[2] = e.b;
    // The unlit flag travels in the spare fourth emissive component.
    out.emissive[3] = m.unlit ? 1.0f : 0.0f;
}

// A point is in view when -w <= x, y, z <= w in clip space, and each of those six inequalities is
// a sum or difference of matrix rows. glm stores columns, hence the transpose to reach the rows.
// The normals point inwards, and dividing by their length makes dot(normal, point) + w a true
// distance that can be compared with a sphere's radius.
std::array<glm::vec4, 6> frustum_planes(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    std::array<glm::vec4, 6> p{t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (glm::vec4& q : p) q /= glm::length(glm::vec3(q));
    return p;
}

// Whether the shadow of a sphere, swept `length` m along the light, can fall inside the view:
// a capsule wholly behind any one plane cannot. A caster whose shadow misses the view changes
// no pixel; on a software rasteriser the shadow pass costs about as much per triangle as the
// main one.
bool shadow_reaches_view(const std::array<glm::vec4, 6>& planes, glm::vec3 centre, float radius,
                         glm::vec3 light, float length) {
    for (const glm::vec4& p : planes) {
        // Signed distances of the sphere's centre from the plane at the start and end of the
        // sweep, which needs a unit light vector. With radius 1, near = -5 and a light closing on
        // the plane at 0.5 per metre, a length of 4 gives far = -3 and the caster is rejected; a
        // length of 10 gives far = 0 and it stays.
        const float near = glm::dot(glm::vec3(p), centre) + p.w;
        const float far = near + length * glm::dot(glm::vec3(p), light);
        if (std::max(near, far) < -radius) return false;
    }
    // Passing every plane does not prove that the shadow is visible, since a capsule beyond a
    // corner of the view can pass too. The test errs towards keeping casters.
    return true;
}

std::array<std::uint8_t, 4> to_u8(glm::vec4 c) {
    std::array<std::uint8_t, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const float v = finite(c[k]) ? std::clamp(c[k], 0.0f, 1.0f) : 0.0f;
        // Rounds to nearest instead of truncating: 0.5 gives 127.5 and is stored as 128.
        out[k] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
    }
    return out;
}

// Appends UI quads to the plan and decides whether each extends the last batch or opens a new one.
// Only the last batch is considered, because joining an earlier one would draw the quad beneath
// things listed before it.
struct UiBuilder {
    FramePlan& plan;
    RenderStats& stats;

    void quad(const glm::vec2 (&pos)[4], const glm::vec2 (&uv)[4], glm::vec4 colour, float mode,
              TextureId image, int font, bool scissor, glm::ivec4 box) {
        const auto rgba = to_u8(colour);
        for (int k = 0; k < 4; ++k) {
            plan.ui_vertices.push_back(
                {pos[k].x, pos[k].y, uv[k].x, uv[k].y, {rgba[0], rgba[1], rgba[2], rgba[3]}, mode});
        }
        ++stats.ui_quads;
        if (!plan.ui_batches.empty()) {
            UiBatch& b = plan.ui_batches.back();
            const bool clip_ok = b.scissor == scissor && (!scissor || b.scissor_box == box);
            // An unset image or font matches anything, so a batch can hold one image and one atlas
            // together. A plain rectangle followed by text in atlas 2 stays one draw; a rectangle
            // with a different texture after that starts another.
            const bool image_ok = !image || !b.image || same(b.image, image);
            const bool font_ok = font < 0 || b.font_atlas < 0 || b.font_atlas == font;
            if (clip_ok && image_ok && font_ok) {
                // Fills the batch's empty slot, so later quads are compared with the image or
                // atlas now bound.
                if (image) b.image = image;
                if (font >= 0) b.font_atlas = font;
                ++b.quad_count;
                return;
            }
        }
        UiBatch b;
        b.image = image;
        b.font_atlas = font;
        b.scissor = scissor;
        b.scissor_box = box;
        // The four vertices were pushed above, so the count already includes this quad: for the
        // third quad, 12 / 4 - 1 = 2.
        b.first_quad = static_cast<int>(plan.ui_vertices.size() / 4) - 1;
        b.quad_count = 1;
        plan.ui_batches.push_back(b);
    }
};

// Rounds outwards so that partly covered pixels stay inside the box. With x = 3, width = 5 and
// scale 1.5 the edges are 4.5 and 12, giving x0 = 4 and a width of 8. Negative sizes count as
// zero.
glm::ivec4 scissor_box(const Rect& r, float scale) {
    const int x0 = static_cast<int>(std::floor(r.x * scale)), y0 = static_cast<int>(std::floor(r.y * scale));
    const int x1 = static_cast<int>(std::ceil((r.x + std::max(r.width, 0.0f)) * scale));
    const int y1 = static_cast<int>(std::ceil((r.y + std::max(r.height, 0.0f)) * scale));
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// Chooses a source in the order texture, sprite, plain white, then emits one quad or up to nine
// for a sliced sprite. A missing texture or sprite leaves the white reference in place, so the
// rectangle still appears in its own colour.
void plan_rect(const UiQuad& r, float scale, Resources& res, UiBuilder& ui) {
    // Written as !(x > 0) so that NaN is rejected along with zero and negative values.
    if (!(r.rect.width > 0.0f) || !(r.rect.height > 0.0f) || !(r.colour.a > 0.0f)) return;
    if (!finite(r.rect.x) || !finite(r.rect.y) || !finite(r.rect.width) || !finite(r.rect.height)) return;
    // The fallback is needed even for textured rectangles: without a live "white" sprite nothing
    // is drawn.
    const SpriteRef* white = res.sprite("white");
    if (!white) return;
    SpriteRef ref = *white;
    if (r.texture) {
        if (const TextureRecord* t = res.texture(r.texture)) {
            // The whole texture with a border of 0, so the sliced path below is not taken for it.
            ref = SpriteRef{
                r.texture, {0.0f, 0.0f, static_cast<float>(t->width), static_cast<float>(t->height)}, 0.0f};
        } else if (res.warned_sprites.insert("#texture").second) {
            log_warning("Renderer::render: a UI rectangle names a destroyed texture; drawing it plain");
        }
    } else if (!r.sprite.empty()) {
        // Also null for a sprite whose texture has been destroyed. Each name warns once, while all
        // destroyed textures share the single "#texture" entry.
        if (const SpriteRef* s = res.sprite(r.sprite)) {
            ref = *s;
        } else if (res.warned_sprites.insert(r.sprite).second) {
            log_warning("Renderer::render: unknown sprite '" + r.sprite + "'; drawing a plain rectangle");
        }
    }
    const TextureRecord* tex = res.texture(ref.texture);
    if (!tex) return;
    const glm::vec2 size(static_cast<float>(tex->width), static_cast<float>(tex->height));
    const glm::vec4 tx = ref.texels;      // x0, y0 (top), x1, y1 (bottom)
    auto uv_at = [&](float u, float v) {  // u, v in the sprite, v up
        // Flips v, because texel rows count downwards. For rows 0 to 32 of a texture 64 high, v =
        // 0 samples at 0.5 and v = 1 at 0.
        return glm::vec2((tx.x + u * (tx.z - tx.x)) / size.x, (tx.w - v * (tx.w - tx.y)) / size.y);
    };
    const glm::vec2 origin(r.rect.x * scale, r.rect.y * scale);
    const glm::vec2 extent(r.rect.width * scale, r.rect.height * scale);
    const glm::vec2 centre = origin + extent * 0.5f;
    const float angle = finite(r.rotation_degrees) ? glm::radians(r.rotation_degrees) : 0.0f;
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto place = [&](glm::vec2 p) {
        // Skipping the arithmetic at zero rotation leaves the corner positions exactly as
        // computed.
        if (angle == 0.0f) return p;
        const glm::vec2 d = p - centre;
        return centre + glm::vec2(d.x * ca - d.y * sa, d.x * sa + d.y * ca);
    };
    // The box comes from the clip rectangle alone and does not turn with the quad.
    const glm::ivec4 box = r.clip ? scissor_box(r.clip_rect, scale) : glm::ivec4(0);
    auto emit = [&](glm::vec2 p0, glm::vec2 p1, glm::vec2 t0, glm::vec2 t1) {
        // Corners run from (p0.x, p0.y) through (p1.x, p0.y) and p1 to (p0.x, p1.y). The uv list
        // must keep the same order or the image would be twisted.
        const glm::vec2 pos[4] = {place(p0), place({p1.x, p0.y}), place(p1), place({p0.x, p1.y})};
        const glm::vec2 uv[4] = {uv_at(t0.x, t0.y), uv_at(t1.x, t0.y), uv_at(t1.x, t1.y), uv_at(t0.x, t1.y)};
        ui.quad(pos, uv, r.colour, 0.0f, ref.texture, -1, r.clip, box);
    };
    if (r.sliced && ref.border > 0.0f) {
        const float bs = finite(r.border_scale) ? std::max(r.border_scale, 0.0f) : 1.0f;
        // Limited to half the rectangle so that opposite borders meet instead of overlapping. A
        // border of 8 on a rectangle 10 pixels high shrinks to 5, which leaves no middle row.
        const float b = std::min({ref.border * bs * scale, extent.x * 0.5f, extent.y * 0.5f});
        // The border as a fraction of the sprite: 8 texels of a 32 texel width is 0.25. It ignores
        // border_scale, which changes the drawn size and not the texels sampled.
        const float bu = ref.border / (tx.z - tx.x), bv = ref.border / (tx.w - tx.y);
        const float xs[4] = {origin.x, origin.x + b, origin.x + extent.x - b, origin.x + extent.x};
        const float ys[4] = {origin.y, origin.y + b, origin.y + extent.y - b, origin.y + extent.y};
        // Texel spans of the three columns and rows: border, middle, border. A middle drawn
        // shorter than its texels (a pill's few straight pixels) would squeeze the whole middle
        // into them and be sampled from a far-off mip level, a faint seam at both ends; it samples
        // the central texels instead, at most one a pixel.
        auto middle = [](float lo, float hi, float pixels, float texels) {
            // With lo = 0.25, hi = 0.75 and 32 texels the middle spans 16 texels. Drawn 4 pixels
            // wide, half is 0.0625 and the result is 0.4375 to 0.5625, exactly 4 texels; drawn 16
            // pixels or wider, the full span is kept.
            const float span = (hi - lo) * texels;
            if (!(pixels < span) || !(texels > 0.0f)) return glm::vec2(lo, hi);
            const float half = 0.5f * std::max(pixels, 0.0f) / texels;
            const float c = 0.5f * (lo + hi);
            return glm::vec2(c - half, c + half);
        };
        const glm::vec2 um = middle(bu, 1.0f - bu, xs[2] - xs[1], tx.z - tx.x);
        const glm::vec2 vm = middle(bv, 1.0f - bv, ys[2] - ys[1], tx.w - tx.y);
        const glm::vec2 u_span[3] = {{0.0f, bu}, um, {1.0f - bu, 1.0f}};
        const glm::vec2 v_span[3] = {{0.0f, bv}, vm, {1.0f - bv, 1.0f}};
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                // Drops columns and rows with no area, such as the middle when the borders have
                // been cut to half the extent.
                if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
                emit({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {u_span[i].x, v_span[j].x},
                     {u_span[i].y, v_span[j].y});
            }
        }
        return;
    }
    // A sub-rectangle of the chosen sprite or texture, with 0 to 1 covering all of it. The sliced
    // path does not use it.
    const glm::vec4 uv = r.uv;
    emit(origin, origin + extent, {uv.x, uv.y}, {uv.z, uv.w});
}

// Lays the text out in unscaled units and applies the canvas scale to each glyph afterwards, so
// the arrangement agrees with what measure_text reports. Glyphs without an atlas, an entry or a
// visible box are passed over; their places in the layout stay as they were.
void plan_text(const UiText& t, float scale, Resources& res, FontCache& fonts, UiBuilder& ui) {
    if (t.text.empty()) return;
    if (!fonts.ok(false)) {
        if (!res.warned_font) log_warning("Renderer::render: no font could be read; text is not drawn");
        res.warned_font = true;
        return;
    }
    const TextLayout layout = layout_text(fonts, t);
    ++ui.stats.texts;
    const glm::ivec4 box = t.clip ? scissor_box(t.clip_rect, scale) : glm::ivec4(0);
    for (const PlacedGlyph& g : layout.glyphs) {
        if (!(g.colour.a > 0.0f)) continue;
        const float pixel_em = g.size * scale;
        // Picked per glyph from its final pixel size and weight, so one text can use several
        // atlases and be split over several batches.
        const int index = fonts.pick_atlas(g.bold, pixel_em);
        FontAtlas* atlas = fonts.atlas(index);
        if (!atlas) continue;
        const auto it = atlas->glyphs.find(g.codepoint);
        if (it == atlas->glyphs.end()) continue;
        const GlyphBox& gb = it->second;
        if (gb.x1 <= gb.x0 || gb.y1 <= gb.y0) continue;
        // Converts atlas units to target pixels: an atlas em of 32 drawn at 16 pixels gives 0.5.
        const float k = pixel_em / atlas->em;
        const glm::vec2 pen = g.pen * scale;
        const float x0 = pen.x + gb.x0 * k, x1 = pen.x + gb.x1 * k;
        // Glyph boxes count y downwards from the baseline while the canvas counts upwards, hence
        // the subtraction. With y0 = -20 and k = 0.5 the top lies 10 pixels above the pen.
        const float top = pen.y - gb.y0 * k, bottom = pen.y - gb.y1 * k;
        const float shear = g.italic ? 0.2f : 0.0f;
        // Slants about the baseline: a point 10 pixels above it moves 2 to the right, and
        // descenders move left.
        auto sx = [&](float x, float y) { return x + (y - pen.y) * shear; };
        const glm::vec2 pos[4] = {
            {sx(x0, bottom), bottom}, {sx(x1, bottom), bottom}, {sx(x1, top), top}, {sx(x0, top), top}};
        const glm::vec2 uv[4] = {{gb.s0, gb.t1}, {gb.s1, gb.t1}, {gb.s1, gb.t0}, {gb.s0, gb.t0}};
        ui.quad(pos, uv, g.colour, 1.0f, TextureId{}, index, t.clip, box);
        // Counts glyphs that produced a quad, whereas texts counts every text that reached layout.
        ++ui.stats.glyphs;
    }
}

// Turns one clip-space segment into two triangles. Widths are in pixels of the given viewport, and
// a segment that cannot be drawn adds no vertices, which plan_lines relies on to tell whether a
// line showed.
struct LineBuilder {
    FramePlan& plan;
    glm::vec2 viewport;

    void segment(glm::vec4 a, glm::vec4 b, float wa, float wb, glm::vec4 ca, glm::vec4 cb) {
        // Clip to the near plane (z >= -w in GL clip space).
        const float da = a.z + a.w, db = b.z + b.w;
        if (da < 0.0f && db < 0.0f) return;
        if (da < 0.0f) {
            // The crossing point as a fraction from a to b: da = -1 and db = 3 give 0.25. Width
            // and colour are mixed by the same fraction, so a tapering line looks the same where
            // it is cut. This has to come before the divide by w, which is meaningless behind the
            // eye.
            const float t = da / (da - db);
            a = glm::mix(a, b, t);
            wa = glm::mix(wa, wb, t);
            ca = glm::mix(ca, cb, t);
        } else if (db < 0.0f) {
            const float t = db / (db - da);
            b = glm::mix(b, a, t);
            wb = glm::mix(wb, wa, t);
            cb = glm::mix(cb, ca, t);
        }
        const float eps = 1e-6f;
        if (a.w < eps || b.w < eps) return;
        const glm::vec2 pa = (glm::vec2(a) / a.w * 0.5f + 0.5f) * viewport;
        const glm::vec2 pb = (glm::vec2(b) / b.w * 0.5f + 0.5f) * viewport;
        const glm::vec2 d = pb - pa;
        const float len = glm::length(d);
        // Points that land on the same pixel position give no direction to widen across. The
        // negated test also drops NaN.
        if (!(len > 1e-4f)) return;
        const glm::vec2 u = d / len, n(-u.y, u.x);
        auto corner = [&](glm::vec4 c, glm::vec2 px_offset) {
            // The viewport spans 2 units in normalised coordinates, so 10 pixels of 1000 are 0.02.
            // Multiplying by w cancels the later perspective divide and keeps the width constant
            // on screen.
            const glm::vec2 ndc = px_offset * 2.0f / viewport;
            return glm::vec4(c.x + ndc.x * c.w, c.y + ndc.y * c.w, c.z, c.w);
        };
        // Each end has its own half width, which is what makes tapered lines possible.
        const float ha = wa * 0.5f, hb = wb * 0.5f;
        const glm::vec4 a0 = corner(a, -u * ha - n * ha), a1 = corner(a, -u * ha + n * ha);
        const glm::vec4 b0 = corner(b, u * hb - n * hb), b1 = corner(b, u * hb + n * hb);
        const LineVertex quad[6] = {{a0, ca}, {a1, ca}, {b1, cb}, {a0, ca}, {b1, cb}, {b0, cb}};
        plan.line_vertices.insert(plan.line_vertices.end(), std::begin(quad), std::end(quad));
    }
};

// Writes depth-tested lines in the first pass and the others in the second, so a single count
// splits the vertex list into two draws.
void plan_lines(const RenderFrame& f, float scale, FramePlan& plan, RenderStats& stats) {
    LineBuilder lb{plan, glm::vec2(plan.viewport.z, plan.viewport.w)};
    for (int pass = 0; pass < 2; ++pass) {
        const bool depth = pass == 0;
        for (const Line& line : f.lines) {
            if (line.depth_test != depth || line.points.size() < 2) continue;
            // A negative end_width means the same width throughout. Zero is a real value: a line
            // from 4 to 0 ends in a point.
            const float w0 = line.width, w1 = line.end_width < 0.0f ? line.width : line.end_width;
            if (!(w0 > 0.0f || w1 > 0.0f) || !finite(w0) || !finite(w1)) continue;
            // One negative channel marks the end colour as unset, and the line keeps its start
            // colour.
            const bool has_end = line.end_colour.r >= 0 && line.end_colour.g >= 0 && line.end_colour.b >= 0 &&
                                 line.end_colour.a >= 0;
            const glm::vec4 c0 = line.colour, c1 = has_end ? line.end_colour : line.colour;
            const float last = static_cast<float>(line.points.size() - 1);
            bool drawn = false;
            for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
                if (!finite(line.points[i]) || !finite(line.points[i + 1])) continue;
                // Width and colour progress by point index, not by distance. With 5 points, the
                // second segment runs from 0.25 to 0.5 however long it is.
                const float t0 = static_cast<float>(i) / last, t1 = static_cast<float>(i + 1) / last;
                const std::size_t before = plan.line_vertices.size();
                lb.segment(plan.view_projection * glm::vec4(line.points[i], 1.0f),
                           plan.view_projection * glm::vec4(line.points[i + 1], 1.0f),
                           glm::mix(w0, w1, t0) * scale, glm::mix(w0, w1, t1) * scale, glm::mix(c0, c1, t0),
                           glm::mix(c0, c1, t1));
                drawn = drawn || plan.line_vertices.size() != before;
            }
            if (drawn) ++stats.lines;
        }
        if (depth) plan.depth_tested_line_vertices = static_cast<int>(plan.line_vertices.size());
    }
}

}  // namespace

// A sprite entry can outlast its texture, so the texture handle is checked on every lookup and a
// dead one is reported as no sprite.
const SpriteRef* Resources::sprite(std::string_view name) const {
    const auto it = sprites.find(name);
    if (it == sprites.end()) return nullptr;
    return textures.get(it->second.texture.index, it->second.texture.generation) ? &it->second : nullptr;
}

// Checks the pointer and the dimensions only. The length of the buffer cannot be seen from here,
// so supplying enough pixels for width x height is up to the caller.
bool validate_texture(const std::uint8_t* rgba, int width, int height, const char* who) {
    if (!rgba || width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        log_error(std::string(who) + ": a texture needs pixels and a size of 1 to 8192 a side; got " +
                  std::to_string(width) + " x " + std::to_string(height) + (rgba ? "" : " with no pixels"));
        return false;
    }
    return true;
}

}  // namespace engine::render_detail

namespace engine {

// Scales both sides by a factor held between 0.25 and 1: 1280 x 720 at 0.5 gives 640 x 360, and at
// 0.1 it gives 320 x 180. A non-finite scale means full size. A positive side never falls below 1,
// and a side of zero or less becomes 0.
glm::ivec2 scaled_target_size(glm::ivec2 target, float scale) {
    const float s = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
    const auto side = [s](int n) {
        return n <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(static_cast<float>(n) * s)));
    };
    return {side(target.x), side(target.y)};
}

}  // namespace engine

namespace engine::render_detail {

ViewSetup setup_view(const CameraView& cam, glm::ivec2 target_size, bool left_handed) {
    // Anything unusable is replaced by something drawable.
    ViewSetup out;
    const glm::vec2 target(glm::max(target_size, glm::ivec2(1)));
    glm::vec4 vp = cam.viewport;
    // Each component falls back by itself to the full target: 0 for the origin, 1 for the size.
    for (int k = 0; k < 4; ++k) vp[k] = finite(vp[k]) ? std::clamp(vp[k], 0.0f, 1.0f) : (k < 2 ? 0.0f : 1.0f);
    const int tx = static_cast<int>(target.x), ty = static_cast<int>(target.y);
    const int vx = static_cast<int>(std::lround(vp.x * target.x)),
              vy = static_cast<int>(std::lround(vp.y * target.y));
    // Cuts the viewport at the target's edge: on a target 100 wide, x = 0.75 with width 0.5 starts
    // at 75 and keeps 25 of its 50 pixels. The minimum of 1 keeps the aspect ratio below finite
    // and non-zero.
    const int vw = std::max(1, std::min(static_cast<int>(std::lround(vp.z * target.x)), tx - vx));
    const int vh = std::max(1, std::min(static_cast<int>(std::lround(vp.w * target.y)), ty - vy));
    out.viewport = {vx, vy, vw, vh};
    out.fov_y_degrees = finite(cam.fov_y_degrees) ? std::clamp(cam.fov_y_degrees, 1.0f, 179.0f) : 60.0f;
    out.near_plane = finite(cam.near_plane) && cam.near_plane > 1e-4f ? cam.near_plane : 0.3f;
    // A far plane at or barely beyond the near one would break the projection, so it becomes 1000
    // times the near distance, for example 300 for 0.3.
    out.far_plane = finite(cam.far_plane) && cam.far_plane > out.near_plane * 1.001f
                        ? cam.far_plane
                        : out.near_plane * 1000.0f;
    glm::quat rot = cam.rotation;
    const float qlen = glm::length(rot);
    // A rotation matrix needs a unit quaternion; one of near-zero length has no direction and
    // becomes the identity.
    rot = finite(qlen) && qlen > 1e-6f ? rot / qlen : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    out.eye = finite(cam.position) ? cam.position : glm::vec3(0.0f);
    out.aspect = static_cast<float>(vw) / static_cast<float>(vh);
    out.view = glm::inverse(glm::translate(glm::mat4(1.0f), out.eye) * glm::mat4_cast(rot));
    // A left-handed world looks along +z: mirroring z turns that into GL's -z view direction and
    // keeps +x on the right; the mirror reverses screen winding, which the backend undoes.
    if (left_handed) out.view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * out.view;
    out.projection =
        glm::perspective(glm::radians(out.fov_y_degrees), out.aspect, out.near_plane, out.far_plane);
    // Has to match the mirror applied above, since depth sorting and the placement of the shadow
    // map both follow this vector.
    out.forward = rot * glm::vec3(0.0f, 0.0f, left_handed ? 1.0f : -1.0f);
    return out;
}

// Clears the previous frame's results first, so a target without area yields empty lists and zero
// stats. The matrices and viewport are not reset in that case, so drawable must be checked before
// they are used.
void plan_frame(const RenderFrame& f, Resources& res, FontCache& fonts, FramePlan& plan, RenderStats& stats) {
    stats = {};
    plan.instances.clear();
    plan.shadow_batches.clear();
    plan.opaque_batches.clear();
    plan.transparent_batches.clear();
    plan.line_vertices.clear();
    plan.depth_tested_line_vertices = 0;
    plan.ui_vertices.clear();
    plan.ui_batches.clear();
    plan.shadows = false;
    plan.drawable = f.target_size.x > 0 && f.target_size.y > 0;
    if (!plan.drawable) return;
    plan.scene_size = scaled_target_size(f.target_size, f.resolution_scale);
    stats.scene_size = plan.scene_size;

    const ViewSetup view = setup_view(f.camera, plan.scene_size, f.left_handed);
    plan.viewport = view.viewport;
    plan.view = view.view;
    plan.projection = view.projection;
    plan.view_projection = plan.projection * plan.view;
    const float fov = view.fov_y_degrees, far_plane = view.far_plane, aspect = view.aspect;
    const glm::vec3 eye = view.eye, forward = view.forward;
    const auto planes = frustum_planes(plan.view_projection);

    // Shadow map from the first light.
    const DirectionalLight& sun = f.lights[0];
    plan.shadows = f.shadows.quality != ShadowQuality::off && sun.intensity > 0.0f && finite(sun.direction);
    glm::mat4 light_view(1.0f);
    glm::vec3 light_dir(0.0f, -1.0f, 0.0f);
    float shadow_r = 0.0f, shadow_margin = 0.0f;
    if (plan.shadows) {
        plan.shadow_size = f.shadows.quality == ShadowQuality::high ? 2048 : 1024;
        const float len = glm::length(sun.direction);
        const glm::vec3 l = len > 1e-6f ? sun.direction / len : glm::vec3(0, -1, 0);
        light_dir = l;
        const float dist =
            std::clamp(finite(f.shadows.distance) ? f.shadows.distance : 40.0f, 1.0f, far_plane);
        // The shadow map is centred halfway along the shadow distance in front of the eye.
        const glm::vec3 centre = eye + forward * (dist * 0.5f);
        // Reaches from that centre to the far edge of the slice in its wider direction. For 40 m,
        // 60 degrees and a square view this is the length of (20, 23.1), about 30.6. It does not
        // depend on where the camera looks, so the texel size stays constant as it turns.
        shadow_r = glm::length(
            glm::vec2(dist * 0.5f, dist * std::tan(glm::radians(fov) * 0.5f) * std::max(aspect, 1.0f)));
        // lookAt fails when up is parallel to the view direction, so a nearly vertical light uses
        // z instead.
        const glm::vec3 up = std::abs(l.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // The light's eye sits two radii back and the depth range is four, which puts the centre
        // in the middle of it.
        light_view = glm::lookAt(centre - l * (shadow_r * 2.0f), centre, up);
        glm::mat4 proj = glm::ortho(-shadow_r, shadow_r, -shadow_r, shadow_r, 0.0f, shadow_r * 4.0f);
        // Snap to whole texels so the map does not shimmer as the camera moves.
        glm::vec4 o = proj * light_view * glm::vec4(0, 0, 0, 1);
        // Half the map size converts the world origin's position to texels. With 1024 texels an
        // origin at 0.1001 is 51.25 texels, rounds to 51, and the projection shifts by about
        // -0.0005 to match.
        const float half = static_cast<float>(plan.shadow_size) * 0.5f;
        const glm::vec2 snapped = glm::round(glm::vec2(o) * half) / half;
        proj[3][0] += snapped.x - o.x;
        proj[3][1] += snapped.y - o.y;
        plan.light_view_projection = proj * light_view;
        // The filtered, offset taps reach under two texels from a receiver's own.
        shadow_margin = 4.0f * shadow_r / static_cast<float>(plan.shadow_size);
    }

    // Meshes.
    struct Item {
        const MeshDraw* draw;
        std::uint32_t mesh;
        TextureId texture;
        float depth;
    };
    std::vector<Item> opaque, transparent, casters;
    for (const MeshDraw& d : f.meshes) {
        const MeshRecord* m = res.meshes.get(d.mesh.index, d.mesh.generation);
        if (!m) {
            ++stats.invalid_meshes;
            if (!res.warned_mesh)
                log_warning("Renderer::render: a mesh draw names a destroyed or unknown mesh; skipped");
            res.warned_mesh = true;
            continue;
        }
        // Fully transparent draws, and a NaN alpha, are left out without being counted as culled.
        if (!(d.material.alpha > 0.0f)) continue;
        const glm::vec4 c4 = d.world * glm::vec4(m->centre, 1.0f);
        const glm::vec3 c(c4);
        const float radius = m->radius * max_scale(d.world);
        if (!finite(c) || !finite(radius)) continue;
        TextureId tex = d.material.texture;
        // A destroyed texture makes the draw untextured instead of dropping it.
        if (tex && !res.texture(tex)) tex = {};
        const bool is_opaque = d.material.alpha >= 1.0f;
        // Comes before the view test because an object outside the view can still throw a shadow
        // into it.
        if (plan.shadows && is_opaque && d.cast_shadows) {
            // The light looks along -z, so -lc.z is the caster's distance from the light's eye.
            // The sweep covers the depth that remains: with a radius of 30 the range is 120, and a
            // caster at 50 sweeps 70.
            const glm::vec3 lc(light_view * glm::vec4(c, 1.0f));
            if (std::abs(lc.x) <= shadow_r + radius && std::abs(lc.y) <= shadow_r + radius &&
                -lc.z >= -radius && -lc.z <= shadow_r * 4.0f + radius &&
                shadow_reaches_view(planes, c, radius + shadow_margin, light_dir,
                                    std::max(shadow_r * 4.0f + lc.z, 0.0f)))
                casters.push_back({&d, d.mesh.index, {}, 0.0f});
        }
        bool inside = true;
        for (const glm::vec4& p : planes) {
            if (glm::dot(glm::vec3(p), c) + p.w < -radius) {
                inside = false;
                break;
            }
        }
        if (!inside) {
            // Counts draws missing from the main pass; such a mesh may still be in the shadow
            // batches.
            ++stats.culled;
            continue;
        }
        // Distance along the view direction, not to the eye, used to sort transparent draws.
        const float depth = glm::dot(c - eye, forward);
        (is_opaque ? opaque : transparent).push_back({&d, d.mesh.index, tex, depth});
    }

    // Appends one instance per item and extends the last batch while mesh and texture stay the
    // same. The instances of a batch are therefore contiguous, and the items must be sorted
    // beforehand for grouping to work. Shadow casters pass count = false, so mesh_draws and
    // triangles describe the main pass.
    auto emit = [&](std::vector<Item>& items, std::vector<MeshBatch>& batches, bool count) {
        for (const Item& it : items) {
            InstanceData inst;
            fill_instance(inst, it.draw->world, it.draw->material);
            plan.instances.push_back(inst);
            const int index = static_cast<int>(plan.instances.size()) - 1;
            if (!batches.empty() && batches.back().mesh == it.mesh &&
                same(batches.back().texture, it.texture)) {
                ++batches.back().instance_count;
            } else {
                batches.push_back({it.mesh, it.texture, index, 1});
            }
            if (count) {
                ++stats.mesh_draws;
                // Reading the slot directly is possible because the handle was found alive earlier
                // in this call.
                stats.triangles += res.meshes.slots()[it.mesh].value.index_count / 3;
            }
        }
    };
    auto by_key = [](const Item& a, const Item& b) {
        return key_of(a.texture, a.mesh) < key_of(b.texture, b.mesh);
    };
    // Casters carry no texture, so their key groups them by mesh alone. Stable sorting keeps
    // submission order among equal keys, and equal input then gives an equal plan.
    std::stable_sort(casters.begin(), casters.end(), by_key);
    std::stable_sort(opaque.begin(), opaque.end(), by_key);
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    emit(casters, plan.shadow_batches, false);
    emit(opaque, plan.opaque_batches, true);
    emit(transparent, plan.transparent_batches, true);
    stats.mesh_batches = static_cast<int>(plan.opaque_batches.size() + plan.transparent_batches.size());
    stats.shadow_draw_calls = static_cast<int>(plan.shadow_batches.size());

    const float scale = finite(f.canvas_scale) && f.canvas_scale > 0.0f ? f.canvas_scale : 1.0f;
    // Line widths are the full target's pixels; the smaller 3D target draws them thinner so they
    // come back to width when scaled up.
    const float scene_scale = static_cast<float>(plan.scene_size.y) / static_cast<float>(f.target_size.y);
    plan_lines(f, scale * scene_scale, plan, stats);

    // UI uses the canvas scale without scene_scale, so a reduced 3D resolution does not shrink it.
    UiBuilder ui{plan, stats};
    for (const UiItem& item : f.ui) {
        if (const auto* r = std::get_if<UiQuad>(&item)) plan_rect(*r, scale, res, ui);
        if (const auto* t = std::get_if<UiText>(&item)) plan_text(*t, scale, res, fonts, ui);
    }
    stats.ui_draw_calls = static_cast<int>(plan.ui_batches.size());

    // At most two line draws, one on each side of the split: 12 depth-tested vertices out of 18
    // make two calls, 18 out of 18 make one.
    const int line_calls =
        (plan.depth_tested_line_vertices > 0 ? 1 : 0) +
        (static_cast<int>(plan.line_vertices.size()) > plan.depth_tested_line_vertices ? 1 : 0);
    stats.draw_calls = (f.sky.enabled ? 1 : 0) + stats.mesh_batches + stats.shadow_draw_calls + line_calls +
                       stats.ui_draw_calls;
}

// The length of the longest axis column, so a bounding radius grows with the largest scale: axes
// scaled by 1, 3 and 2 give 3. Comparing squared lengths leaves a single square root.
float max_scale(const glm::mat4& w) {
    return std::sqrt(
        std::max({glm::dot(glm::vec3(w[0]), glm::vec3(w[0])), glm::dot(glm::vec3(w[1]), glm::vec3(w[1])),
                  glm::dot(glm::vec3(w[2]), glm::vec3(w[2]))}));
}

}  // namespace engine::render_detail
