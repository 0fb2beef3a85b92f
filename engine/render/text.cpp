// Fonts and text layout.
//
// Layout works in canvas pixels from the font's own metrics (advances, kerning), never from the
// baked atlases, so measure_text gives the same answer on every renderer and at every canvas
// scale. Atlases are baked per (face, em size) the first time a glyph of that size is drawn;
// the renderer picks the smallest atlas at least as large as the glyph on screen and lets
// mipmaps take it down, which keeps small text crisp without baking every size.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine::render_detail {
namespace {

// Reads a whole font file and prepares info from it. stb_truetype keeps a pointer into data, so
// data must stay alive and unmoved for as long as info is used.
bool load_face(const std::string& path, std::vector<unsigned char>& data, stbtt_fontinfo& info) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A font file opens with a 12-byte table header, so anything shorter is turned away before
    // stb_truetype looks at it.
    if (data.size() < 12) return false;
    // Index 0 also takes the first font of a collection file; the result is negative when the data
    // is no font.
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    return offset >= 0 && stbtt_InitFont(&info, data.data(), offset) != 0;
}

}  // namespace

// The 210 characters each atlas holds: printable ASCII, Latin-1 from the no-break space, and a few
// punctuation marks, arrows, stars and ticks. The order has to stay fixed during a bake, because
// atlas() pairs packed glyphs with this list by index.
const std::vector<int>& atlas_codepoints() {
    static const std::vector<int> cps = [] {
        std::vector<int> v;
        for (int c = 32; c < 127; ++c) v.push_back(c);
        for (int c = 160; c < 256; ++c) v.push_back(c);
        for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191,
                      0x2192, 0x2193, 0x2605, 0x2606, 0x2713, 0x2714, 0x2715, 0xFFFD})
            v.push_back(c);
        return v;
    }();
    return cps;
}

// Loads both faces, then sets up one unbaked atlas per face and size. A font that cannot be read
// is logged and left with loaded false, so construction still completes.
FontCache::FontCache(const RendererDef& def) {
    const std::pair<const std::string*, Face*> faces[] = {{&def.font_regular, &regular_},
                                                          {&def.font_bold, &bold_}};
    for (auto [path, f] : faces) {
        f->loaded = load_face(*path, f->data, f->info);
        if (!f->loaded) {
            log_error("FontCache: cannot read the font '" + *path + "'" +
                      (f == &bold_ ? "; bold text uses the regular face" : "; text is not drawn"));
            continue;
        }
        stbtt_GetFontVMetrics(&f->info, &f->ascent, &f->descent, &f->gap);
        for (int cp : atlas_codepoints()) {
            // Glyph 0 is the font's "missing" glyph, so only characters the face really has are
            // noted; resolve() replaces the rest.
            if (stbtt_FindGlyphIndex(&f->info, cp) != 0) f->carried.insert(static_cast<std::uint32_t>(cp));
        }
    }
    for (float s : def.atlas_sizes) {
        // NaN has no place in an ordering and would upset the sort below, so it is dropped here;
        // finite sizes are held to 8..200.
        if (std::isfinite(s)) sizes_.push_back(std::clamp(s, 8.0f, 200.0f));
    }
    if (sizes_.empty()) sizes_ = {24.0f, 48.0f, 96.0f};
    // pick_atlas walks the sizes upwards and needs them ascending. Duplicates go after the clamp
    // because it can create them: 4 and 6 both become 8.
    std::sort(sizes_.begin(), sizes_.end());
    sizes_.erase(std::unique(sizes_.begin(), sizes_.end()), sizes_.end());
    // All regular atlases come first, then all bold ones in the same size order; pick_atlas relies
    // on this. With sizes 24, 48 and 96, bold 48 is index 4.
    for (bool bold : {false, true}) {
        for (float s : sizes_) {
            FontAtlas a;
            a.bold = bold;
            a.em = s;
            atlases_.push_back(std::move(a));
        }
    }
}

// Gives a character that the atlas can draw: the one asked for, else U+FFFD, else a question mark.
// Layout resolves before it measures, so widths belong to the glyph finally drawn.
std::uint32_t FontCache::resolve(std::uint32_t cp, bool bold) const {
    const Face& f = face(bold);
    if (f.carried.count(cp)) return cp;
    return f.carried.count(0xFFFD) ? 0xFFFD : '?';
}

// Factor from font units to pixels for a given em. It is 0 for a face that did not load, so the
// vertical metrics below come out as 0 too.
float FontCache::scale(bool bold, float em) const {
    const Face& f = face(bold);
    return f.loaded ? stbtt_ScaleForMappingEmToPixels(&f.info, em) : 0.0f;
}

float FontCache::advance(std::uint32_t cp, bool bold, float em) const {
    const Face& f = face(bold);
    if (!f.loaded) return 0.0f;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(cp), &adv, &lsb);
    return static_cast<float>(adv) * scale(bold, em);
}

// Usually negative, pulling the second glyph closer. One face and size apply to both characters,
// so layout_text asks only when the two agree in both.
float FontCache::kern(std::uint32_t a, std::uint32_t b, bool bold, float em) const {
    const Face& f = face(bold);
    if (!f.loaded) return 0.0f;
    return static_cast<float>(
               stbtt_GetCodepointKernAdvance(&f.info, static_cast<int>(a), static_cast<int>(b))) *
           scale(bold, em);
}

float FontCache::ascent(bool bold, float em) const {
    return static_cast<float>(face(bold).ascent) * scale(bold, em);
}
float FontCache::descent(bool bold, float em) const {
    return static_cast<float>(face(bold).descent) * scale(bold, em);
}
// stb_truetype reports descent as a negative number, hence the subtraction. An ascent of 1900,
// descent of -500 and gap of 0 make 2400 units; with 2048 units per em at size 24 that is about
// 28.1 pixels.
float FontCache::line_height(bool bold, float em) const {
    const Face& f = face(bold);
    return static_cast<float>(f.ascent - f.descent + f.gap) * scale(bold, em);
}

int FontCache::pick_atlas(bool bold, float pixel_em) const {
    // Bold text without a bold face is sent to the regular half of the list.
    const bool use_bold = bold && bold_.loaded;
    const int n = static_cast<int>(sizes_.size());
    // For sizes 24, 48 and 96, a glyph of 28 pixels stays with 24, since 28 * 0.85 = 23.8, while
    // one of 30 needs 25.5 and moves on to 48. Anything larger than the last size uses the last.
    int i = 0;
    // A little upscaling looks better than a big step down.
    while (i + 1 < n && sizes_[i] < pixel_em * 0.85f) ++i;
    return (use_bold ? n : 0) + i;
}

// Returns the atlas at an index from pick_atlas, baking it on first use. Null means a bad index, a
// face that is not loaded or a failed bake. Failure is remembered, so later calls neither repeat
// the work nor log again.
FontAtlas* FontCache::atlas(int index) {
    if (index < 0 || index >= static_cast<int>(atlases_.size())) return nullptr;
    FontAtlas& a = atlases_[index];
    if (a.baked) return &a;
    if (a.failed) return nullptr;
    const Face& f = face(a.bold);
    if (!f.loaded) {
        a.failed = true;
        return nullptr;
    }
    const std::vector<int>& cps = atlas_codepoints();
    // Small glyphs are rendered at double horizontal resolution so they stay sharp at fractional
    // pen positions; larger ones do not repay the extra space.
    const int oversample = a.em < 40.0f ? 2 : 1;
    const float cell = a.em * 1.25f + 4.0f;
    // A first guess at the space needed, rounded up to a power-of-two square. For em 24 the cell
    // is 34 and the area about 267000, just over 512 * 512, so w becomes 1024.
    const float area = static_cast<float>(cps.size()) * cell * cell * static_cast<float>(oversample) * 0.55f;
    int w = 128;
    while (static_cast<float>(w) * static_cast<float>(w) < area && w < 4096) w *= 2;
    int h = w;
    std::vector<stbtt_packedchar> chars(cps.size());
    // The guess may be too small, so the height doubles after each failed try: a 1024 wide atlas
    // is tried at heights 1024, 2048, 4096 and 8192.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Cleared on each try, because a failed pack leaves some glyphs behind. One byte per
        // pixel.
        a.pixels.assign(static_cast<std::size_t>(w) * h, 0);
        stbtt_pack_context pc;
        // The 0 means rows without extra bytes between them; the 2 leaves empty pixels between
        // glyphs, so filtering does not mix neighbours.
        if (!stbtt_PackBegin(&pc, a.pixels.data(), w, h, 0, 2, nullptr)) break;
        stbtt_PackSetOversampling(&pc, static_cast<unsigned>(oversample), 1);
        stbtt_pack_range range{};
        // Makes the size mean the em, as in scale(). A bare number would mean the height from
        // ascent to descent, and the drawn glyphs would no longer fit the advances used in layout.
        range.font_size = STBTT_POINT_SIZE(a.em);
        range.array_of_unicode_codepoints = const_cast<int*>(cps.data());
        range.num_chars = static_cast<int>(cps.size());
        range.chardata_for_range = chars.data();
        const int ok = stbtt_PackFontRanges(&pc, f.data.data(), 0, &range, 1);
        stbtt_PackEnd(&pc);
        if (ok) {
            a.width = w;
            a.height = h;
            for (std::size_t i = 0; i < cps.size(); ++i) {
                const stbtt_packedchar& c = chars[i];
                // Offsets stay in pixels at this atlas's em, relative to the pen, and must be
                // scaled for other sizes; the texture rectangle is divided by w and h into 0..1.
                a.glyphs[static_cast<std::uint32_t>(cps[i])] =
                    GlyphBox{c.xoff,
                             c.yoff,
                             c.xoff2,
                             c.yoff2,
                             static_cast<float>(c.x0) / static_cast<float>(w),
                             static_cast<float>(c.y0) / static_cast<float>(h),
                             static_cast<float>(c.x1) / static_cast<float>(w),
                             static_cast<float>(c.y1) / static_cast<float>(h)};
            }
            a.baked = true;
            return &a;
        }
        h *= 2;
    }
    log_error("FontCache::atlas: cannot pack the glyphs of the " + std::to_string(static_cast<int>(a.em)) +
              " px atlas");
    a.pixels.clear();
    a.failed = true;
    return nullptr;
}

// Works in three passes: split the text into positioned characters and lines, measure each line,
// then place the lines from the top down with y pointing up. Glyph positions are absolute baseline
// points in the rect's space. Empty text or a missing regular face gives an empty layout.
TextLayout layout_text(const FontCache& fonts, const UiText& t) {
    TextLayout out;
    if (!fonts.ok(false) || t.text.empty()) return out;
    // Tested for finiteness first because clamp would let NaN through, and it would then spread to
    // each position.
    const float base_size = std::isfinite(t.font_size) ? std::clamp(t.font_size, 1.0f, 1000.0f) : 24.0f;
    const float spacing = std::isfinite(t.line_spacing) ? std::clamp(t.line_spacing, 0.1f, 10.0f) : 1.0f;
    TextRun base;
    base.colour = t.colour;
    base.size = base_size;
    base.bold = t.bold;
    std::vector<TextRun> runs;
    if (t.rich) {
        runs = parse_rich_text(t.text, base);
    } else {
        base.text = t.text;
        runs.push_back(base);
    }

    // x is relative to the start of the line until the last pass adds the alignment offset; run is
    // an index into runs, which holds the style.
    struct Item {
        std::uint32_t cp;
        int run;
        float x;
        float adv;
    };
    std::vector<std::vector<Item>> lines(1);
    float pen = 0.0f;
    // A rect without width cannot be wrapped into, so its text breaks only at newlines.
    const bool wrap = t.wrap && t.rect.width > 0.0f;

    // Decides whether two neighbours may be kerned. Colour and italic do not matter, so a
    // recoloured word keeps its spacing.
    auto same_face = [&](const Item& a, int run) {
        return runs[a.run].bold == runs[run].bold && runs[a.run].size == runs[run].size;
    };
    // Places a line again from x = 0 and returns the pen after it. Needed for characters moved to
    // a new line: their old positions count from the previous line's start and include kerning
    // against a glyph left behind.
    auto relayout = [&](std::vector<Item>& line) {
        float x = 0.0f;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const TextRun& r = runs[line[k].run];
            const float adv = fonts.advance(line[k].cp, r.bold, r.size);
            if (k > 0 && same_face(line[k - 1], line[k].run))
                x += fonts.kern(line[k - 1].cp, line[k].cp, r.bold, r.size);
            line[k].x = x;
            line[k].adv = adv;
            x += adv;
        }
        return x;
    };

    for (int ri = 0; ri < static_cast<int>(runs.size()); ++ri) {
        const TextRun& r = runs[ri];
        for (std::uint32_t cp : decode_utf8(r.text)) {
            // Dropping the carriage return makes a CR LF pair a single line break.
            if (cp == '\r') continue;
            if (cp == '\n') {
                lines.emplace_back();
                pen = 0.0f;
                continue;
            }
            if (cp == '\t') cp = ' ';
            if (cp < 32) continue;
            cp = fonts.resolve(cp, r.bold);
            std::vector<Item>& line = lines.back();
            // A pair's kerning moves the second glyph, so it goes before this glyph's place.
            const float adv = fonts.advance(cp, r.bold, r.size);
            float kern = 0.0f;
            if (!line.empty() && same_face(line.back(), ri))
                kern = fonts.kern(line.back().cp, cp, r.bold, r.size);
            // Spaces never cause a break, so they may hang past the edge. The check for an empty
            // line lets a glyph wider than the rect stand on a line of its own instead of breaking
            // again. At width 100, a pen of 95, kerning of -1 and advance of 8 reach 102 and
            // break.
            if (wrap && cp != ' ' && !line.empty() && pen + kern + adv > t.rect.width) {
                // Break after the last space; a single word longer than the line breaks where it is.
                std::size_t cut = line.size();
                for (std::size_t k = line.size(); k-- > 0;) {
                    if (line[k].cp == ' ') {
                        cut = k;
                        break;
                    }
                }
                std::vector<Item> rest;
                // With "ab cd" on the line and an e that does not fit, cut is 2: "cd" moves down,
                // the space disappears, and the e follows the d. Without a space, rest stays empty
                // and the new line starts with this glyph.
                if (cut < line.size()) {
                    rest.assign(line.begin() + static_cast<std::ptrdiff_t>(cut) + 1, line.end());
                    line.erase(line.begin() + static_cast<std::ptrdiff_t>(cut), line.end());
                }
                // Adding a line can move the storage of lines, so the reference line must not be
                // used after this; next is fetched afresh.
                lines.push_back(std::move(rest));
                pen = relayout(lines.back());
                std::vector<Item>& next = lines.back();
                // The glyph now follows a different neighbour, or none, so the kerning worked out
                // above no longer applies.
                kern = !next.empty() && same_face(next.back(), ri)
                           ? fonts.kern(next.back().cp, cp, r.bold, r.size)
                           : 0.0f;
            }
            pen += kern;
            lines.back().push_back({cp, ri, pen, adv});
            pen += adv;
        }
    }

    struct Metrics {
        float width = 0, ascent = 0, descent = 0, height = 0;
    };
    std::vector<Metrics> ms(lines.size());
    float total = 0.0f;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        Metrics& m = ms[li];
        auto take = [&](bool bold, float size) {
            m.ascent = std::max(m.ascent, fonts.ascent(bold, size));
            m.descent = std::min(m.descent, fonts.descent(bold, size));
            m.height = std::max(m.height, fonts.line_height(bold, size) * spacing);
        };
        // An empty line still takes up the height of the base style, so blank lines stay visible.
        if (lines[li].empty()) take(t.bold, base_size);
        for (const Item& it : lines[li]) {
            take(runs[it.run].bold, runs[it.run].size);
            // Spaces do not widen the line, so trailing ones do not push centred or right-aligned
            // text aside; inner ones count through the x of the glyph after them.
            if (it.cp != ' ') m.width = std::max(m.width, it.x + it.adv);
        }
        total += m.height;
        out.size.x = std::max(out.size.x, m.width);
    }
    out.size.y = total;

    // rect.y is the bottom edge, so top alignment starts at y plus height. For middle, a rect at 0
    // with height 100 and 40 of text starts at 50 + 20 = 70.
    float top = t.rect.y + t.rect.height;
    if (t.valign == TextVAlign::middle) top = t.rect.y + t.rect.height * 0.5f + total * 0.5f;
    if (t.valign == TextVAlign::bottom) top = t.rect.y + total;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Metrics& m = ms[li];
        // Splits the line's spare height evenly above and below the glyphs. With height 30, ascent
        // 19 and descent -5, the spare is 6, so the baseline lies 3 + 19 = 22 below top.
        const float baseline = top - (m.height - (m.ascent - m.descent)) * 0.5f - m.ascent;
        float x = t.rect.x;
        if (t.align == TextAlign::center) x += (t.rect.width - m.width) * 0.5f;
        if (t.align == TextAlign::right) x += t.rect.width - m.width;
        for (const Item& it : lines[li]) {
            // Blanks have already moved the glyphs after them, and there is nothing to draw for
            // them.
            if (it.cp == ' ' || it.cp == 0xA0) continue;
            const TextRun& r = runs[it.run];
            out.glyphs.push_back({it.cp, {x + it.x, baseline}, r.size, r.colour, r.bold, r.italic});
        }
        top -= m.height;
    }
    return out;
}

}  // namespace engine::render_detail
