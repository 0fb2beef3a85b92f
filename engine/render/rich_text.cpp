// Rich-text markup and UTF-8 decoding.
//
// Markup is forgiving on purpose: labels are written by hand in scene files and by code that
// concatenates strings, so anything we do not understand is printed as written rather than
// swallowed. Open tags live on a stack; a closing tag removes the innermost open tag of its
// name even when tags are crossed ("<b><i>x</b>y</i>"), and the style is rebuilt from the stack.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/render/render_internal.h"

namespace engine {
namespace {

// One entry of the open-tag stack. The name is lower case, colour matters only for "color" and
// size only for "size".
struct OpenTag {
    std::string name;
    glm::vec4 colour{1.0f};
    float size = 0.0f;
};

// The cast to unsigned char matters: UTF-8 bytes can be negative as plain char, and tolower is
// undefined for those.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Strips one matching pair of quotes and the space on both sides of them, so '" red "' gives
// 'red'. Mismatched quotes stay in place, and the value then fails to parse. The length test stops
// a single quote mark from counting as both ends.
std::string_view unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return trim(s);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts #rgb, #rgba, #rrggbb, #rrggbbaa or a listed name in any case. Alpha is 1 unless the hex
// form gives it; anything else returns nullopt, which makes the caller print the tag as text.
std::optional<glm::vec4> parse_colour(std::string_view value) {
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') {
        std::string_view h = value.substr(1);
        std::vector<int> d;
        for (char c : h) {
            const int v = hex_digit(c);
            if (v < 0) return std::nullopt;
            d.push_back(v);
        }
        // A single digit is doubled by multiplying by 17: 8 becomes 136, the same as 88 in the
        // long form, and f becomes 255. It indexes d unchecked, so it is called only once the
        // digit count is known.
        auto chan = [&](int i, bool single) {
            return static_cast<float>(single ? d[i] * 17 : d[2 * i] * 16 + d[2 * i + 1]) / 255.0f;
        };
        if (d.size() == 3 || d.size() == 4) {
            return glm::vec4(chan(0, true), chan(1, true), chan(2, true),
                             d.size() == 4 ? chan(3, true) : 1.0f);
        }
        if (d.size() == 6 || d.size() == 8) {
            return glm::vec4(chan(0, false), chan(1, false), chan(2, false),
                             d.size() == 8 ? chan(3, false) : 1.0f);
        }
        return std::nullopt;
    }
    struct Named {
        const char* name;
        int r, g, b;
    };
    static const Named names[] = {
        {"aqua", 0, 255, 255},    {"cyan", 0, 255, 255},     {"black", 0, 0, 0},
        {"blue", 0, 0, 255},      {"brown", 165, 42, 42},    {"darkblue", 0, 0, 160},
        {"fuchsia", 255, 0, 255}, {"magenta", 255, 0, 255},  {"green", 0, 128, 0},
        {"grey", 128, 128, 128},  {"gray", 128, 128, 128},   {"lightblue", 173, 216, 230},
        {"lime", 0, 255, 0},      {"maroon", 128, 0, 0},     {"navy", 0, 0, 128},
        {"olive", 128, 128, 0},   {"orange", 255, 165, 0},   {"purple", 128, 0, 128},
        {"red", 255, 0, 0},       {"silver", 192, 192, 192}, {"teal", 0, 128, 128},
        {"white", 255, 255, 255}, {"yellow", 255, 255, 0},
    };
    const std::string l = lower(value);
    for (const Named& n : names) {
        if (l == n.name) return glm::vec4(n.r / 255.0f, n.g / 255.0f, n.b / 255.0f, 1.0f);
    }
    return std::nullopt;
}

// The number must use up the whole value apart from an optional px: "12.5px" gives 12.5, while
// "12pt" is refused. A bare "px" keeps its letters and fails as a number.
std::optional<float> parse_size(std::string_view value) {
    if (value.size() > 2 && lower(value.substr(value.size() - 2)) == "px") value.remove_suffix(2);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // from_chars also reads "inf" and "nan", hence the finite test; sizes must be above 0 and at
    // most 1000.
    if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(v) || v <= 0.0f ||
        v > 1000.0f)
        return std::nullopt;
    return v;
}

// Parses the text between '<' and '>' as an opening tag we know.
std::optional<OpenTag> parse_open(std::string_view body) {
    // Without '=' the position is npos, and substr then takes the whole body as the name.
    const std::size_t eq = body.find('=');
    const std::string name = lower(body.substr(0, eq));  // "< b >" is prose, not a tag
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : unquote(body.substr(eq + 1));
    const bool has_value = eq != std::string_view::npos;
    OpenTag t;
    t.name = name;
    if (name == "b" || name == "i") {
        // Bold and italic take no value, so "<b=1>" is printed as written.
        if (has_value) return std::nullopt;
        return t;
    }
    if (name == "color" || name == "colour") {
        const auto c = has_value ? parse_colour(value) : std::nullopt;
        if (!c) return std::nullopt;
        // Both spellings are stored as "color", and the closing tag is mapped the same way, so
        // "<colour=red>" can be closed by "</color>".
        t.name = "color";
        t.colour = *c;
        return t;
    }
    if (name == "size") {
        const auto s = has_value ? parse_size(value) : std::nullopt;
        if (!s) return std::nullopt;
        t.size = *s;
        return t;
    }
    return std::nullopt;
}

// Replays the stack from outermost to innermost over the base style, so the inner colour or size
// wins, and removing a tag brings back whatever lies beneath it.
TextRun style_of(const TextRun& base, const std::vector<OpenTag>& stack) {
    TextRun s = base;
    s.text.clear();
    for (const OpenTag& t : stack) {
        if (t.name == "b") s.bold = true;
        if (t.name == "i") s.italic = true;
        // Alpha is scaled by the base alone, not by enclosing colour tags: a tag alpha of 0.5 on a
        // base of 0.5 gives 0.25, however deep the nesting. A faded label therefore keeps its
        // coloured parts faded.
        if (t.name == "color") s.colour = glm::vec4(glm::vec3(t.colour), t.colour.a * base.colour.a);
        if (t.name == "size") s.size = t.size;
    }
    return s;
}

// Exact float comparison is enough, because equal styles are computed from the same base and tag
// values.
bool same_style(const TextRun& a, const TextRun& b) {
    return a.colour == b.colour && a.size == b.size && a.bold == b.bold && a.italic == b.italic;
}

}  // namespace

// Walks the text once, gathering characters in current and cutting a run at each recognised tag.
// The result has no empty runs and no two neighbours of the same style; empty text gives no runs.
// Only the style of base is used, not its text.
std::vector<TextRun> parse_rich_text(std::string_view text, const TextRun& base) {
    std::vector<TextRun> runs;
    std::vector<OpenTag> stack;
    TextRun current = style_of(base, stack);

    // Merging into the previous run means that tags around nothing leave no trace: "a<b></b>c"
    // comes out as the single run "ac".
    auto flush = [&] {
        if (current.text.empty()) return;
        if (!runs.empty() && same_style(runs.back(), current))
            runs.back().text += current.text;
        else
            runs.push_back(current);
        current.text.clear();
    };
    // The flush has to come first, since style_of returns an empty text and would lose what was
    // gathered.
    auto restyle = [&] {
        flush();
        current = style_of(base, stack);
    };

    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch != '<') {
            current.text.push_back(ch);
            ++i;
            continue;
        }
        const std::size_t close = text.find('>', i + 1);
        const std::size_t next_open = text.find('<', i + 1);
        // Another '<' before the next '>' means this one opens nothing. In "a < b <i>c</i>" the
        // first is printed and the "<i>" still works.
        if (close == std::string_view::npos || (next_open != std::string_view::npos && next_open < close)) {
            current.text.push_back(ch);  // a lone '<'
            ++i;
            continue;
        }
        const std::string_view body = text.substr(i + 1, close - i - 1);
        bool handled = false;
        if (!body.empty() && body.front() == '/') {
            std::string name = lower(body.substr(1));
            if (name == "colour") name = "color";
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                if (it->name == name) {
                    flush();
                    // std::next(it).base() is the forward iterator to the very element that it
                    // refers to. Erasing invalidates the reverse iterators, so the loop has to
                    // break straight after.
                    stack.erase(std::next(it).base());
                    restyle();
                    handled = true;
                    break;
                }
            }
        } else if (auto tag = parse_open(body)) {
            flush();
            stack.push_back(std::move(*tag));
            restyle();
            handled = true;
        }
        if (handled) {
            i = close + 1;
        } else {
            // Unknown tags, tags with bad values and closing tags with no open partner are copied
            // whole, brackets included.
            current.text.append(text.substr(i, close - i + 1));
            i = close + 1;
        }
    }
    // Tags still open at the end need no closing: their style applies to the last run.
    flush();
    return runs;
}

namespace render_detail {

// Yields one code point per sequence and puts U+FFFD in place of bad input, so it never fails.
// Each step consumes at least one byte, so the input length is enough to reserve.
std::vector<std::uint32_t> decode_utf8(std::string_view s) {
    std::vector<std::uint32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A continuation byte with no lead, or a byte from 0xF8 up, cannot start a sequence.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so what follows is decoded afresh: E2 41 gives U+FFFD
            // and then 'A'.
            ++i;
            continue;
        }
        static const std::uint32_t min_for[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses values written with more bytes than they need, surrogates and anything past the
        // Unicode range. C0 80 decodes to 0, below the two-byte minimum of 0x80, and becomes one
        // U+FFFD for the whole sequence.
        if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace render_detail
}  // namespace engine
