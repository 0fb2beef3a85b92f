/*
 * Turns JSON sound recipes into audio clips and keeps finished clips by name. The text is parsed,
 * then read_recipe checks it through a Reader that gathers problems. A recipe with no problems
 * goes to render, which adds its parts into one float buffer and then applies echo, DC removal,
 * gain, the peak limit and the end fade, in that order. Describing a recipe runs the same checks
 * but stops before synthesis, giving a clip with a length and no samples. AudioClipLibrary sits on
 * top: it looks in memory first, then in clip files on disk if a cache folder is set, and
 * synthesises when neither has the clip.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

#include "engine/audio/audio.h"
#include "engine/audio/clip_cache.h"
#include "engine/core/log.h"

// Recipe format (all times in seconds, frequencies in Hz):
//
//   {
//     "duration": 0.4,                 clip length, 0.01..60 (required)
//     "gain": 1.0,                     0..4, applied to the sum of the parts
//     "loop": false,                   true: sound running past the end wraps to the start,
//                                      so the clip loops without a seam
//     "echo": {"delay": 0.375, "feedback": 0.3, "mix": 0.25},
//     "parts": [                       1..64 layers, summed
//       {
//         "wave": "sine" | "square" | "saw" | "triangle" | "noise",
//         "start": 0,                  when the part begins
//         "length": 0.3,               how long it is held before its release (default: to the end)
//         "frequency": 440, "frequency_end": 220, "sweep": "exponential" | "linear",
//         "volume": 1, "pan": 0,       volume 0..4; pan -1 (left) .. 1 (right)
//         "duty": 0.5,                 square only, 0.05..0.95
//         "detune": 0,                 cents, -2400..2400
//         "seed": 1,                   noise only
//         "envelope": {"attack": 0.005, "decay": 0, "sustain": 1, "release": 0.01},
//         "filter": {"type": "lowpass" | "highpass" | "bandpass", "cutoff": 1000,
//                    "cutoff_end": 300, "q": 0.707},
//         "notes": {"step": 0.25, "gate": 0.9, "repeat": 1, "transpose": 0,
//                   "pattern": "A3 C4 E4 _ - A3+C4+E4 x"}    step 0.01..10, gate 0.01..16
//       }
//     ]
//   }
//
// A part without "notes" is one sound: held for `length`, its pitch swept from `frequency` to
// `frequency_end` and its filter from `cutoff` to `cutoff_end` over that time. A part with
// "notes" plays its pattern from `start`, one entry per `step`: a note name ("C4", "F#3",
// "Bb2"), a chord ("A3+C4+E4"), "x" (a hit at the part's frequency, swept like a plain part),
// "-" (rest) or "_" (hold the previous entry one more step). Each sounding entry is held for
// `gate` x its steps and has its own envelope and filter sweep. The pattern is a string of
// space-separated entries or an array of such strings; it plays `repeat` times.
//
// Design notes.
//
// Everything is rendered once, at load, into a float buffer at the mixer's rate; the mixer
// never synthesises. Saw and square use PolyBLEP correction, which keeps the arpeggios from
// aliasing into a whistle without the cost of a band-limited table. Filters are RBJ biquads
// whose coefficients follow the sweep every 16 samples. Decay and release are exponential
// curves that reach their target exactly at the segment's end; release never drops below
// 2 ms and attack below 1 ms, so no note starts or stops with a click. A one-pole high-pass
// at 20 Hz takes out the DC that asymmetric sounds leave behind. A clip whose peak would
// exceed 0.99 is scaled down to it, so a recipe can never produce out-of-range samples; a
// clip that is not made to loop fades out over its last 5 ms.
//
// Loop clips write sample i of a voice at (start + i) mod length, and the echo runs twice
// over the wrapped buffer keeping the second pass, so tails of the last bar sound over the
// first one exactly as they would when the loop plays on.
//
// The loader checks every field, names unknown ones (typos), and reports every problem it
// finds as "<file>: <json path>: <what>", e.g. "star.json: parts[1].envelope.sustain: must be
// between 0 and 1, got 1.5".

namespace engine {
namespace {

using nlohmann::json;

// The order must match the list of names read_recipe passes to Reader::choice, because the index
// found there is cast straight to this type.
enum class Wave { sine, square, saw, triangle, noise };
// `none` comes first and has no name in the JSON, so read_recipe adds 1 to the chosen index:
// "highpass" is index 1 in the list and value 2 here.
enum class FilterType { none, lowpass, highpass, bandpass };

// Times are in seconds, sustain is a level. The defaults apply when a part has no "envelope";
// read_recipe repeats the same numbers as fallbacks for single fields left out, so the two sets
// have to change together.
struct Envelope {
    double attack = 0.005;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.01;
};

struct Filter {
    FilterType type = FilterType::none;
    double cutoff = 1000.0;
    // A filter read from JSON gets its own cutoff as the fallback here, not this 1000, so leaving
    // out "cutoff_end" means no sweep.
    double cutoff_end = 1000.0;
    double q = 0.707;
};

// One sounding entry of a pattern: frequencies (empty for noise hits), start step, steps held.
struct NoteEntry {
    // Hz with the part's transpose already applied; detune is not included, render_voice adds it.
    std::vector<double> frequencies;
    bool hit = false;  // "x": the part's own (swept) frequency
    // Counted from the start of the pattern, rests and holds included. "A3 _ - C4" gives A3 step 0
    // with steps 2, and C4 step 3 with steps 1.
    int step = 0;
    int steps = 1;
};

// One layer of the sum, in the form render_part uses. Which fields count depends on has_notes:
// length matters to a plain part only, and step to pattern_steps matter to a pattern only.
struct Part {
    Wave wave = Wave::sine;
    double start = 0.0;
    double length = -1.0;  // < 0: to the end of the clip
    double frequency = 0.0;
    double frequency_end = 0.0;
    // Applies to the pitch sweep; the filter's cutoff sweeps exponentially whatever this says.
    bool exponential = true;
    double volume = 1.0;
    double pan = 0.0;
    double duty = 0.5;
    double detune = 0.0;
    std::uint32_t seed = 1;
    Envelope envelope;
    Filter filter;
    bool has_notes = false;
    double step = 0.25;
    // A fraction of the steps held, not seconds: 0.9 with a step of 0.25 holds a one-step note for
    // 0.225 s. Above 1, a note is still held when the next step begins.
    double gate = 0.9;
    int repeat = 1;
    int transpose = 0;
    // The length of one repeat in steps, with rests and holds counted; render_part multiplies it
    // by the repeat number.
    int pattern_steps = 0;
    std::vector<NoteEntry> notes;
};

// `on` is set when the recipe has an "echo" object, even an empty one, which then uses these
// values. The reader keeps feedback at 0.9 or less, so the repeats die away.
struct Echo {
    bool on = false;
    double delay = 0.3;
    double feedback = 0.3;
    double mix = 0.25;
};

struct Recipe {
    double duration = 0.0;
    double gain = 1.0;
    bool loop = false;
    Echo echo;
    std::vector<Part> parts;
};

// Stream formatting drops trailing zeros, so a limit reads "0.01" in a message where
// std::to_string would give "0.010000".
std::string number_text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Reads fields of one JSON object, collecting problems with their paths.
class Reader {
public:
    // The problem list belongs to the caller and is held by reference, so it has to outlive the
    // reader; make_from_recipe reads it again once reading has failed.
    Reader(std::string file, std::vector<std::string>& problems)
        : file_(std::move(file)), problems_(problems) {}

    // read_recipe compares this before and after its work to learn whether anything was wrong.
    std::size_t count() const { return problems_.size(); }

    void problem(const std::string& path, const std::string& what) {
        // Stops at 50 lines, so a badly broken recipe cannot flood the log; later problems are
        // dropped without a trace.
        if (problems_.size() < 50) problems_.push_back(file_ + ": " + path + ": " + what);
    }

    // The root has an empty path, so its fields get no leading dot: "gain", but "parts[1].gate".
    static std::string join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    // False (and a problem) when `j` is not an object; names fields outside `known`.
    bool object(const json& j, const std::string& path, std::initializer_list<std::string_view> known) {
        // A caller that gets false must not read fields from `j`; an object with unknown fields
        // still returns true, so the rest of it is checked in the same run.
        if (!j.is_object()) {
            problem(path.empty() ? "(root)" : path, std::string("expected an object, got ") + j.type_name());
            return false;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
                problem(join(path, it.key()), "unknown field");
            }
        }
        return true;
    }

    // A number in [lo, hi]; `fallback` when absent and not required.
    double number(const json& obj, const std::string& path, const char* key, double fallback, double lo,
                  double hi, bool required = false) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) problem(path.empty() ? "(root)" : path, std::string("missing \"") + key + "\"");
            // A missing required field also gives the fallback. The caller goes on with a usable
            // value, and the recorded problem is what rejects the recipe in the end. The fallback
            // itself is not checked against the range, which lets a caller pass a marker such as
            // -1.
            return fallback;
        }
        if (!it->is_number()) {
            problem(join(path, key), std::string("expected a number, got ") + it->type_name());
            return fallback;
        }
        double v = it->get<double>();
        // Written as a negated "inside" test so that a NaN, for which both comparisons are false,
        // would be refused too.
        if (!(v >= lo && v <= hi)) {
            problem(join(path, key), "must be between " + number_text(lo) + " and " + number_text(hi) +
                                         ", got " + number_text(v));
            return fallback;
        }
        return v;
    }

    bool boolean(const json& obj, const std::string& path, const char* key, bool fallback) {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        if (!it->is_boolean()) {
            problem(join(path, key), std::string("expected true or false, got ") + it->type_name());
            return fallback;
        }
        return it->get<bool>();
    }

    // Index of the value in `choices`, or -1 (with a problem).
    int choice(const json& obj, const std::string& path, const char* key,
               std::initializer_list<std::string_view> choices, int fallback, bool required = false) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) problem(path.empty() ? "(root)" : path, std::string("missing \"") + key + "\"");
            // -1 with a problem when the field is required, the fallback without one when it is
            // optional.
            return required ? -1 : fallback;
        }
        // Builds the wording for both messages below. Each separator carries the opening quote of
        // the next name, so two choices read "exponential" or "linear", and three read "lowpass",
        // "highpass" or "bandpass".
        std::string list;
        int i = 0;
        for (std::string_view c : choices) {
            list += (i == 0 ? "\"" : i + 1 == static_cast<int>(choices.size()) ? " or \"" : ", \"");
            list += std::string(c) + "\"";
            ++i;
        }
        if (!it->is_string()) {
            problem(join(path, key), "expected " + list + ", got " + it->type_name());
            return -1;
        }
        const std::string value = it->get<std::string>();
        i = 0;
        for (std::string_view c : choices) {
            if (c == value) return i;
            ++i;
        }
        problem(join(path, key), "expected " + list + ", got \"" + value + "\"");
        return -1;
    }

private:
    std::string file_;
    std::vector<std::string>& problems_;
};

// "C4" -> 261.63 Hz; nothing for a malformed name.
std::optional<double> note_frequency(std::string_view name) {
    if (name.size() < 2) return std::nullopt;
    // Semitones above C, because the octave number changes at C and not at A.
    static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char letter = name[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = semitones[letter - 'A'];
    std::size_t i = 1;
    // The length test above makes this index valid. A name such as "C#" passes here and is refused
    // below, where no octave text is left.
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        --semitone;
        ++i;
    }
    std::string_view octave_text = name.substr(i);
    if (octave_text.empty()) return std::nullopt;
    bool negative = octave_text[0] == '-';
    if (negative) octave_text.remove_prefix(1);
    // One digit is allowed, after an optional minus, so octaves run from -9 to 9. Whether the
    // pitch can be used is decided by read_pattern.
    if (octave_text.size() != 1 || octave_text[0] < '0' || octave_text[0] > '9') return std::nullopt;
    int octave = (octave_text[0] - '0') * (negative ? -1 : 1);
    // MIDI numbering, with A4 = 69 = 440 Hz. "Bb2" has semitone 11 - 1 = 10, so 12 * 3 + 10 = 46
    // and about 116.5 Hz. The semitone may leave 0..11: "Cb4" is -1, giving 59, the same pitch as
    // B3.
    int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Fills part.notes and part.pattern_steps from the "pattern" field. The part's wave, frequency and
// transpose must be read before the call, since the entries are checked against them. A bad entry
// is reported and skipped, so one run can name several.
void read_pattern(Reader& r, const json& notes, const std::string& path, Part& part) {
    auto it = notes.find("pattern");
    if (it == notes.end()) {
        r.problem(path, "missing \"pattern\"");
        return;
    }
    std::vector<std::string> tokens;
    // Splits on any white space, so runs of spaces used to line up bars count as one separator.
    auto split = [&](const std::string& text) {
        std::istringstream in(text);
        std::string token;
        while (in >> token) tokens.push_back(token);
    };
    const std::string pattern_path = Reader::join(path, "pattern");
    if (it->is_string()) {
        split(it->get<std::string>());
    } else if (it->is_array()) {
        // The strings join into one sequence: step numbers run on from line to line, and a "_"
        // that opens a line can extend the last entry of the line before.
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& line = (*it)[i];
            if (!line.is_string()) {
                r.problem(pattern_path + "[" + std::to_string(i) + "]",
                          std::string("expected a string, got ") + line.type_name());
                return;
            }
            split(line.get<std::string>());
        }
    } else {
        r.problem(pattern_path,
                  std::string("expected a string or an array of strings, got ") + it->type_name());
        return;
    }
    if (tokens.empty()) {
        r.problem(pattern_path, "is empty");
        return;
    }
    // Twelve semitones double the frequency, so a transpose of 12 gives 2.0 and -12 gives 0.5.
    const double shift = std::pow(2.0, part.transpose / 12.0);
    for (std::size_t step = 0; step < tokens.size(); ++step) {
        const std::string& token = tokens[step];
        const std::string where = pattern_path + ": entry " + std::to_string(step + 1) + " \"" + token + "\"";
        if (token == "-") continue;
        if (token == "_") {
            // The last sounding entry has to end exactly where this step begins. In "C4 - _" the
            // note covers step 0 only, 0 + 1 is not 2, and the hold is reported; in "C4 _ _" each
            // hold extends the same note.
            if (part.notes.empty() ||
                part.notes.back().step + part.notes.back().steps != static_cast<int>(step)) {
                r.problem(where, "holds nothing (no sounding entry just before it)");
            } else {
                ++part.notes.back().steps;
            }
            continue;
        }
        NoteEntry entry;
        entry.step = static_cast<int>(step);
        if (token == "x") {
            entry.hit = true;
            // Zero stands for "not given", as the smallest frequency accepted is 8. The field is
            // optional for a part with notes, so this is where a hit without a pitch is found.
            if (part.wave != Wave::noise && part.frequency <= 0.0) {
                r.problem(where, "a hit needs the part's \"frequency\"");
            }
        } else {
            if (part.wave == Wave::noise) {
                r.problem(where, "noise plays hits (\"x\") only");
                continue;
            }
            std::istringstream chord(token);
            std::string name;
            bool ok = true;
            // Each name between plus signs becomes one frequency. An empty name, as in "A3++C4",
            // is too short for note_frequency and is reported like a misspelt one.
            while (std::getline(chord, name, '+')) {
                auto f = note_frequency(name);
                if (!f) {
                    r.problem(where, "\"" + name + "\" is not a note (C4, F#3, Bb2 ...)");
                    ok = false;
                    break;
                }
                double hz = *f * shift;
                // Tested after the shift, because a valid name can be moved out of range: "A9" is
                // 14080 Hz, and a transpose of 12 makes it 28160.
                if (hz > 20000.0 || hz < 8.0) {
                    r.problem(where, "is outside 8..20000 Hz after transposing");
                    ok = false;
                    break;
                }
                entry.frequencies.push_back(hz);
            }
            if (!ok || entry.frequencies.empty()) continue;
        }
        part.notes.push_back(std::move(entry));
    }
    // Counts all tokens and not just the stored entries, so rests at the end of a pattern still
    // delay the next repeat.
    part.pattern_steps = static_cast<int>(tokens.size());
}

// Reads and checks the whole recipe, and returns nothing if any problem was added on the way. It
// does not stop at the first one: a bad field takes its fallback and reading continues. The values
// it holds may therefore be placeholders until the count is compared at the end.
std::optional<Recipe> read_recipe(const json& root, Reader& r) {
    const std::size_t problems_before = r.count();
    Recipe recipe;
    // "comment" is accepted here and in each part, and its value is not looked at.
    if (!r.object(root, "", {"duration", "gain", "loop", "echo", "parts", "comment"})) return std::nullopt;
    // A bad or missing duration becomes 0, below the allowed minimum, and the check of each part's
    // start uses that as a sign to skip.
    recipe.duration = r.number(root, "", "duration", 0.0, 0.01, 60.0, true);
    recipe.gain = r.number(root, "", "gain", 1.0, 0.0, 4.0);
    recipe.loop = r.boolean(root, "", "loop", false);
    if (auto echo = root.find("echo"); echo != root.end()) {
        if (r.object(*echo, "echo", {"delay", "feedback", "mix"})) {
            recipe.echo.on = true;
            recipe.echo.delay = r.number(*echo, "echo", "delay", 0.3, 0.01, 2.0);
            recipe.echo.feedback = r.number(*echo, "echo", "feedback", 0.3, 0.0, 0.9);
            recipe.echo.mix = r.number(*echo, "echo", "mix", 0.25, 0.0, 1.0);
        }
    }
    auto parts = root.find("parts");
    if (parts == root.end()) {
        r.problem("(root)", "missing \"parts\"");
    } else if (!parts->is_array()) {
        r.problem("parts", std::string("expected an array, got ") + parts->type_name());
    } else if (parts->empty() || parts->size() > 64) {
        r.problem("parts", "needs 1 to 64 parts, got " + std::to_string(parts->size()));
    } else {
        for (std::size_t i = 0; i < parts->size(); ++i) {
            const json& pj = (*parts)[i];
            const std::string path = "parts[" + std::to_string(i) + "]";
            if (!r.object(pj, path,
                          {"wave", "start", "length", "frequency", "frequency_end", "sweep", "volume", "pan",
                           "duty", "detune", "seed", "envelope", "filter", "notes", "comment"})) {
                continue;
            }
            Part part;
            int wave = r.choice(pj, path, "wave", {"sine", "square", "saw", "triangle", "noise"}, 0, true);
            // With no valid wave the part stays a sine, so its other fields are still checked as
            // those of a pitched sound.
            if (wave >= 0) part.wave = static_cast<Wave>(wave);
            part.start = r.number(pj, path, "start", 0.0, 0.0, 60.0);
            // Without the first condition a bad duration would also be reported as a start after
            // the end, once for each part.
            if (recipe.duration > 0.0 && part.start >= recipe.duration) {
                r.problem(Reader::join(path, "start"),
                          "is at or after the clip's end (" + number_text(recipe.duration) + ")");
            }
            // -1 lies outside the accepted range, so a negative length can only mean that the
            // field was not used.
            part.length = r.number(pj, path, "length", -1.0, 0.001, 60.0);
            bool has_notes = pj.contains("notes");
            if (part.wave == Wave::noise) {
                // Pitch fields on noise are errors and not ignored, so a setting without effect is
                // noticed when the recipe loads.
                for (const char* key : {"frequency", "frequency_end", "sweep", "duty", "detune"}) {
                    if (pj.contains(key)) r.problem(Reader::join(path, key), "noise takes no pitch settings");
                }
            } else {
                bool needs_frequency = !has_notes;
                part.frequency = r.number(pj, path, "frequency", 0.0, 8.0, 20000.0, needs_frequency);
                // Falling back to the start frequency makes both ends equal, and sweep() then
                // returns a constant pitch.
                part.frequency_end = r.number(pj, path, "frequency_end", part.frequency, 8.0, 20000.0);
                if (pj.contains("frequency_end") && !pj.contains("frequency")) {
                    r.problem(Reader::join(path, "frequency_end"), "needs \"frequency\" to sweep from");
                }
                part.exponential = r.choice(pj, path, "sweep", {"exponential", "linear"}, 0) != 1;
                part.duty = r.number(pj, path, "duty", 0.5, 0.05, 0.95);
                if (pj.contains("duty") && part.wave != Wave::square) {
                    r.problem(Reader::join(path, "duty"), "only a square wave has a duty cycle");
                }
                part.detune = r.number(pj, path, "detune", 0.0, -2400.0, 2400.0);
            }
            part.volume = r.number(pj, path, "volume", 1.0, 0.0, 4.0);
            part.pan = r.number(pj, path, "pan", 0.0, -1.0, 1.0);
            if (auto seed = pj.find("seed"); seed != pj.end()) {
                // Negative numbers and numbers written with a decimal point are refused. The
                // comparison is made at 64 bits, before the cast, so 4294967296 is reported and
                // does not wrap to 0.
                if (!seed->is_number_unsigned() || seed->get<std::uint64_t>() > 0xffffffffu) {
                    r.problem(Reader::join(path, "seed"), "expected a whole number 0..4294967295");
                } else {
                    part.seed = static_cast<std::uint32_t>(seed->get<std::uint64_t>());
                }
            }
            if (auto env = pj.find("envelope"); env != pj.end()) {
                const std::string ep = Reader::join(path, "envelope");
                if (r.object(*env, ep, {"attack", "decay", "sustain", "release"})) {
                    part.envelope.attack = r.number(*env, ep, "attack", 0.005, 0.0, 30.0);
                    part.envelope.decay = r.number(*env, ep, "decay", 0.0, 0.0, 30.0);
                    part.envelope.sustain = r.number(*env, ep, "sustain", 1.0, 0.0, 1.0);
                    part.envelope.release = r.number(*env, ep, "release", 0.01, 0.0, 30.0);
                }
            }
            if (auto filter = pj.find("filter"); filter != pj.end()) {
                const std::string fp = Reader::join(path, "filter");
                if (r.object(*filter, fp, {"type", "cutoff", "cutoff_end", "q"})) {
                    int type = r.choice(*filter, fp, "type", {"lowpass", "highpass", "bandpass"}, 0, true);
                    // The names start at the enum's second value, hence the 1; a bad name gives -1
                    // and leaves the type at `none`.
                    if (type >= 0) part.filter.type = static_cast<FilterType>(type + 1);
                    part.filter.cutoff = r.number(*filter, fp, "cutoff", 1000.0, 10.0, 22000.0, true);
                    part.filter.cutoff_end =
                        r.number(*filter, fp, "cutoff_end", part.filter.cutoff, 10.0, 22000.0);
                    part.filter.q = r.number(*filter, fp, "q", 0.707, 0.1, 20.0);
                }
            }
            if (has_notes) {
                const json& nj = pj["notes"];
                const std::string np = Reader::join(path, "notes");
                part.has_notes = true;
                if (pj.contains("length"))
                    r.problem(Reader::join(path, "length"), "a part with notes takes its lengths from them");
                if (r.object(nj, np, {"step", "gate", "repeat", "transpose", "pattern"})) {
                    part.step = r.number(nj, np, "step", 0.25, 0.01, 10.0, true);
                    part.gate = r.number(nj, np, "gate", 0.9, 0.01, 16.0);
                    // The cast would quietly turn 2.5 into 2; the loop below refuses such a value.
                    // It looks at the JSON number's type, so 2.0 is refused as well.
                    part.repeat = static_cast<int>(r.number(nj, np, "repeat", 1.0, 1.0, 256.0));
                    part.transpose = static_cast<int>(r.number(nj, np, "transpose", 0.0, -48.0, 48.0));
                    for (const char* key : {"repeat", "transpose"}) {
                        if (nj.contains(key) && !nj[key].is_number_integer()) {
                            r.problem(Reader::join(np, key), "expected a whole number");
                        }
                    }
                    // Has to come last, because the entries depend on the transpose read above as
                    // well as on the part's wave and frequency.
                    read_pattern(r, nj, np, part);
                }
            }
            recipe.parts.push_back(std::move(part));
        }
    }
    if (r.count() != problems_before) return std::nullopt;
    return recipe;
}

// ---- Synthesis --------------------------------------------------------------------------

constexpr double two_pi = 2.0 * std::numbers::pi;

// The correction for a jump in a waveform, spread over the sample on either side of it. `t` is the
// phase since the jump, 0..1, and `dt` the phase step per sample. It rises from 0 to 1 just before
// the jump, continues from -1 to 0 just after, and is 0 elsewhere. Added to a rise from -1 to 1,
// it brings both sides to 0 at the edge.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Decay and release follow exp(-k x) for x = 0..1, rescaled to end exactly at 0.
constexpr double fall_k = 5.0;

// Gives 1 at x = 0 and 0 at x = 1; the bare exponential would still stand at about 0.0067 there,
// an audible step. It drops quickly at first: halfway along, about 0.076 is left.
double fall(double x) {
    static const double floor = std::exp(-fall_k);
    return (std::exp(-fall_k * x) - floor) / (1.0 - floor);
}

// The same curve stepped one sample at a time, without an exp per sample.
struct Fall {
    double value = 1.0;  // exp(-k x) so far
    double ratio = 1.0;
    void begin(double seconds, double rate) {
        value = 1.0;
        // Multiplying by this once per sample reaches exp(-k) after seconds * rate samples. The
        // lower bound of one sample avoids a division by zero when the decay is 0.
        ratio = std::exp(-fall_k / std::max(seconds * rate, 1.0));
    }
    // Returns the current level and then steps, so the first call after begin() gives 1. It has to
    // be called once per sample to stay in time.
    double next() {
        static const double floor = std::exp(-fall_k);
        double v = (value - floor) / (1.0 - floor);
        value *= ratio;
        // A voice's sample count is rounded up, so it can ask for a value past the end of the
        // curve, where the formula turns slightly negative.
        return std::max(v, 0.0);
    }
};

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs. set() leaves them alone, so the cutoff can move during a
    // sound without restarting the filter.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void set(FilterType type, double cutoff, double q, double rate) {
        // Keeps the cutoff below half the sample rate, where the formulas stop making sense. At
        // 8000 Hz the ceiling is 3600, so a recipe asking for 22000 gets 3600.
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        double w = two_pi * cutoff / rate;
        double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + alpha;
        switch (type) {
            // The scaling gives a gain of 1 at 0 Hz, so bass below the cutoff keeps its level.
            case FilterType::lowpass:
                b0 = (1.0 - cw) / 2.0;
                b1 = 1.0 - cw;
                b2 = b0;
                break;
            case FilterType::highpass:
                b0 = (1.0 + cw) / 2.0;
                b1 = -(1.0 + cw);
                b2 = b0;
                break;
            // This form has a gain of 1 at the cutoff itself; a higher q narrows the band without
            // making its centre louder.
            case FilterType::bandpass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                break;
            case FilterType::none:
                b0 = a0;
                b1 = b2 = 0.0;
                break;
        }
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
        // run() assumes a leading feedback coefficient of 1, so all five are divided by a0. This
        // has to follow the switch, which sets the undivided values.
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }

    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Moves from `from` to `to` as x goes 0..1. The exponential form covers equal musical intervals in
// equal times: 440 to 220 stands at about 311 halfway, where the linear form gives 330. It needs
// both ends above zero, which the reader's ranges ensure for pitch and cutoff.
double sweep(double from, double to, double x, bool exponential) {
    if (from == to) return from;
    return exponential ? from * std::pow(to / from, x) : from + (to - from) * x;
}

// What the synthesis steps write into. `samples` refers to the clip's own buffer, interleaved and
// holding frames * channels values; that size must not change while a Target is in use. `wrap` is
// the recipe's loop flag.
struct Target {
    std::vector<float>& samples;
    int channels;
    std::int64_t frames;
    bool wrap;
    double rate;
};

// Renders one held sound of a part into the target.
void render_voice(const Part& p, double start, double gate, double f0, double f1, std::uint32_t seed,
                  Target& out) {
    const Envelope& e = p.envelope;
    const double attack = std::max(e.attack, 0.001);
    const double release = std::max(e.release, 0.002);
    const double rate = out.rate;
    // Gives the level at any time while the sound is held, but is used just once, for the moment
    // of release. The loop below works out the same shape sample by sample.
    auto held_level = [&](double t) {
        if (t < attack) return t / attack;
        t -= attack;
        if (e.decay > 0.0 && t < e.decay) return e.sustain + (1.0 - e.sustain) * fall(t / e.decay);
        return e.sustain;
    };
    // A sound can be let go before its attack or decay is over, and the release then starts from
    // the level reached: with an attack of 0.1 s and a gate of 0.05 s that is 0.5. Starting from
    // the sustain level would click.
    const double gate_level = held_level(gate);
    const std::int64_t attack_end = static_cast<std::int64_t>(attack * rate);
    const std::int64_t decay_end = attack_end + static_cast<std::int64_t>(e.decay * rate);
    const std::int64_t gate_end = static_cast<std::int64_t>(gate * rate);
    Fall decay, fade;
    decay.begin(e.decay, rate);
    fade.begin(release, rate);
    // The release is added after the gate, so a voice lasts longer than its written length.
    const std::int64_t count = static_cast<std::int64_t>(std::ceil((gate + release) * rate));
    const std::int64_t first = static_cast<std::int64_t>(std::llround(start * rate));
    // 1200 cents are an octave, so a detune of 1200 doubles the pitch.
    const double cents = std::pow(2.0, p.detune / 1200.0);
    // Pan only lowers the far side: 0.5 gives left 0.5 and right 1. A centred sound plays at full
    // level in both channels.
    const double gl = p.pan > 0.0 ? 1.0 - p.pan : 1.0;
    const double gr = p.pan < 0.0 ? 1.0 + p.pan : 1.0;

    Biquad filter;
    double phase = 0.0;
    // The generator below would produce nothing but zeros from a zero state, so a seed of 0 is
    // replaced by a fixed other value.
    std::uint32_t noise = seed ? seed : 0x9e3779b9u;
    for (std::int64_t n = 0; n < count; ++n) {
        std::int64_t index = first + n;
        if (index >= out.frames) {
            // Later samples lie further past the end, so nothing is left to write. With wrap on, a
            // voice longer than the clip goes round as often as needed and adds to itself.
            if (!out.wrap) break;
            index %= out.frames;
        }
        const double t = static_cast<double>(n) / rate;
        // Progress of both sweeps: it reaches 1 when the gate ends and stays there, so pitch and
        // cutoff hold their end values during the release. The gate must be above zero.
        const double x = std::min(t / gate, 1.0);
        double level;
        // Tested first, so a gate that ends during the attack or decay goes straight to the
        // release. Each curve advances once per sample spent in its segment, so no path through
        // this loop may skip a sample.
        if (n >= gate_end) {
            level = gate_level * fade.next();
        } else if (n < attack_end) {
            level = t / attack;
        } else if (n < decay_end) {
            level = e.sustain + (1.0 - e.sustain) * decay.next();
        } else {
            level = e.sustain;
        }
        // True for n = 0 as well, which sets the coefficients before the first sample is filtered.
        if (p.filter.type != FilterType::none && n % 16 == 0) {
            filter.set(p.filter.type, sweep(p.filter.cutoff, p.filter.cutoff_end, x, true), p.filter.q, rate);
        }

        double s = 0.0;
        if (p.wave == Wave::noise) {
            // A 32-bit xorshift step. The same seed repeats the same noise, so a recipe sounds
            // alike each time it is rendered.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Maps the 32-bit value to between -1 and 1.
            s = static_cast<double>(noise) / 2147483648.0 - 1.0;
        } else {
            const double freq = sweep(f0, f1, x, p.exponential) * cents;
            // No more than half a cycle per sample. Detune can push 20000 Hz up to 80000, and the
            // cap keeps the phase below 1.5, so the single subtraction after the switch is enough
            // to bring it back under 1.
            const double dt = std::min(freq / rate, 0.5);
            switch (p.wave) {
                case Wave::sine:
                    s = std::sin(two_pi * phase);
                    break;
                case Wave::saw:
                    // The saw falls from 1 to -1 where the phase wraps, so the correction is
                    // subtracted.
                    s = 2.0 * phase - 1.0 - poly_blep(phase, dt);
                    break;
                case Wave::square: {
                    // Two jumps per cycle: the rise at phase 0 is corrected by adding, the fall at
                    // `duty` by subtracting. The fall's phase is shifted so that it reads 0 at the
                    // jump: with a duty of 0.25 and a phase of 0.25, the sum is 1.0 and fmod gives
                    // 0.
                    s = phase < p.duty ? 1.0 : -1.0;
                    s += poly_blep(phase, dt);
                    s -= poly_blep(std::fmod(phase + 1.0 - p.duty, 1.0), dt);
                    break;
                }
                case Wave::triangle:
                    // Runs from 1 at phase 0 to -1 at 0.5 and back. It has corners but no jumps,
                    // so it takes no correction.
                    s = 4.0 * std::abs(phase - 0.5) - 1.0;
                    break;
                case Wave::noise:
                    break;
            }
            phase += dt;
            if (phase >= 1.0) phase -= 1.0;
        }
        if (p.filter.type != FilterType::none) s = filter.run(s);
        // The envelope comes after the filter, so a resonant filter's ringing fades out with the
        // note.
        s *= level * p.volume;
        if (out.channels == 1) {
            // Adds to what is there, which is how parts, chords and overlapping notes are mixed;
            // render must clear the buffer first.
            out.samples[static_cast<std::size_t>(index)] += static_cast<float>(s);
        } else {
            out.samples[static_cast<std::size_t>(index) * 2] += static_cast<float>(s * gl);
            out.samples[static_cast<std::size_t>(index) * 2 + 1] += static_cast<float>(s * gr);
        }
    }
}

void render_part(const Part& p, std::uint32_t part_index, Target& out, double duration) {
    if (!p.has_notes) {
        // With no length given the sound is held to the clip's end. Its release then falls past
        // the end, where a one-shot clip cuts it and a loop wraps it to the start. The lower bound
        // keeps the gate above zero for the division in render_voice.
        double gate = p.length > 0.0 ? p.length : std::max(duration - p.start, 0.001);
        // The part's index is mixed into the seed, so two noise parts left at the same seed do not
        // play identical noise.
        render_voice(p, p.start, gate, p.frequency, p.frequency_end, p.seed + part_index * 7919u, out);
        return;
    }
    // Runs on through the repeats, so successive hits of a noise pattern differ from each other.
    std::uint32_t voice = 0;
    for (int r = 0; r < p.repeat; ++r) {
        for (const NoteEntry& note : p.notes) {
            // With a step of 0.25 and a pattern of 4 steps, the entry at step 1 in the third
            // repeat starts (2 * 4 + 1) * 0.25 = 2.25 s after the part does.
            const double at = p.start + (static_cast<double>(r) * p.pattern_steps + note.step) * p.step;
            // Entries are stored in order of time, so once one starts past the end the rest do
            // too. In a loop they are still played and wrap round.
            if (at >= duration && !out.wrap) return;
            const double gate = p.gate * note.steps * p.step;
            const std::uint32_t seed = p.seed + part_index * 7919u + (voice++) * 104729u;
            if (note.hit) {
                render_voice(p, at, gate, p.frequency, p.frequency_end, seed, out);
            } else {
                // Each chord note is a voice of its own at the part's full volume, so chords come
                // out louder than single notes. Equal ends mean named notes do not sweep.
                for (double f : note.frequencies) render_voice(p, at, gate, f, f, seed, out);
            }
        }
    }
}

void apply_echo(const Echo& echo, Target& out) {
    // At least one frame, so the ring buffer is not empty and the modulo below has a divisor.
    const std::int64_t delay = std::max<std::int64_t>(1, std::llround(echo.delay * out.rate));
    std::vector<float> line(static_cast<std::size_t>(delay * out.channels), 0.0f);
    std::vector<float> dry = out.samples;
    const int passes = out.wrap ? 2 : 1;
    // The position in the delay line, counted in frames. It is not reset between passes, and
    // neither is the line, so the second pass begins with the echoes left by the first.
    std::size_t w = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::int64_t n = 0; n < out.frames; ++n) {
            for (int c = 0; c < out.channels; ++c) {
                std::size_t i = static_cast<std::size_t>(n * out.channels + c);
                std::size_t li = w * static_cast<std::size_t>(out.channels) + static_cast<std::size_t>(c);
                // Read before being overwritten: the slot still holds what was stored one full
                // delay earlier.
                float delayed = line[li];
                line[li] = dry[i] + static_cast<float>(echo.feedback) * delayed;
                // Written in the last pass only; the first pass of a loop serves to fill the delay
                // line.
                if (pass + 1 == passes) out.samples[i] = dry[i] + static_cast<float>(echo.mix) * delayed;
            }
            w = (w + 1) % static_cast<std::size_t>(delay);
        }
    }
}

// Removes any DC offset (a one-pole high-pass near 20 Hz) left by asymmetric sounds such as
// a kick's first half-cycle. Loop clips run it twice over the wrapped buffer, like the echo.
void remove_dc(Target& out) {
    // How much of the previous output is kept, about 0.9974 at 48000 Hz. Closer to 1 would lower
    // the corner frequency.
    const double r = 1.0 - two_pi * 20.0 / out.rate;
    std::vector<double> last_in(static_cast<std::size_t>(out.channels), 0.0), last_out(last_in);
    std::vector<float> dry = out.samples;
    const int passes = out.wrap ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::int64_t n = 0; n < out.frames; ++n) {
            for (int c = 0; c < out.channels; ++c) {
                const auto i = static_cast<std::size_t>(n * out.channels + c);
                const auto ci = static_cast<std::size_t>(c);
                // A constant input cancels in the difference, so its share of the output shrinks
                // by `r` each sample, while fast changes pass nearly untouched. Each channel keeps
                // its own history.
                const double y = dry[i] - last_in[ci] + r * last_out[ci];
                last_in[ci] = dry[i];
                last_out[ci] = y;
                if (pass + 1 == passes) out.samples[i] = static_cast<float>(y);
            }
        }
    }
}

// "sounds/star.json" becomes "star", which names the clip.
std::string stem_of(std::string_view label) {
    std::filesystem::path p{std::string(label)};
    return p.stem().string();
}

// Synthesises a checked recipe. The order of the steps matters: echo needs the complete sum, DC
// removal changes the peak, the peak is measured with the gain applied, and the fade comes last so
// that the final frame is exactly silent.
AudioClip render(const Recipe& recipe, std::string name, int sample_rate) {
    auto clip = std::make_shared<AudioClipData>();
    clip->name = std::move(name);
    clip->sample_rate = sample_rate;
    clip->made_to_loop = recipe.loop;
    clip->channels = 1;
    // One part off centre makes the whole clip stereo; otherwise a single channel holds
    // everything.
    for (const Part& p : recipe.parts) {
        if (p.pan != 0.0) clip->channels = 2;
    }
    // The lower bound of one frame keeps the wrap's modulo valid for any length.
    const std::int64_t frames = std::max<std::int64_t>(1, std::llround(recipe.duration * sample_rate));
    clip->samples.assign(static_cast<std::size_t>(frames * clip->channels), 0.0f);
    Target out{clip->samples, clip->channels, frames, recipe.loop, static_cast<double>(sample_rate)};
    for (std::size_t i = 0; i < recipe.parts.size(); ++i)
        render_part(recipe.parts[i], static_cast<std::uint32_t>(i), out, recipe.duration);
    if (recipe.echo.on) apply_echo(recipe.echo, out);
    remove_dc(out);

    float peak = 0.0f;
    for (float& s : clip->samples) {
        s *= static_cast<float>(recipe.gain);
        peak = std::max(peak, std::abs(s));
    }
    // Quieter clips are left as they are. A peak of 1.98 gives a scale of 0.5, applied to the
    // whole clip so the balance between its parts stays the same.
    if (peak > 0.99f) {
        const float scale = 0.99f / peak;
        for (float& s : clip->samples) s *= scale;
    }
    if (!recipe.loop) {
        // 240 frames at 48000 Hz, but no more than a quarter of the clip: one of 0.01 s has 480
        // frames and fades over 120.
        const std::int64_t fade = std::min<std::int64_t>(frames / 4, sample_rate / 200);
        for (std::int64_t n = 0; n < fade; ++n) {
            // `n` counts back from the end, so the last frame is multiplied by 0 and the gain
            // grows towards the start of the fade.
            const float g = static_cast<float>(n) / static_cast<float>(fade);
            for (int c = 0; c < clip->channels; ++c) {
                clip->samples[static_cast<std::size_t>((frames - 1 - n) * clip->channels + c)] *= g;
            }
        }
    }
    return clip;
}

// Joins the problems into one text with a line for each, logs it, and copies it out if the caller
// passed a string. It returns a null clip so that a caller can fail in one statement. On success
// the caller's string is left untouched.
AudioClip fail(const std::vector<std::string>& problems, std::string* error) {
    std::string text;
    for (const std::string& line : problems) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    log_error("load_recipe: " + text);
    if (error) *error = text;
    return nullptr;
}

}  // namespace

// Wraps samples that were made elsewhere. Unlike render it applies no gain, peak limit or fade, so
// the values are kept as given.
AudioClip make_clip(std::string name, int sample_rate, int channels, std::vector<float> samples) {
    if (channels < 1 || channels > 2 || sample_rate <= 0) {
        log_error("make_clip: " + name + ": needs 1 or 2 channels and a positive rate, got " +
                  std::to_string(channels) + " channels at " + std::to_string(sample_rate) + " Hz");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClipData>();
    clip->name = std::move(name);
    clip->sample_rate = sample_rate;
    clip->channels = channels;
    clip->samples = std::move(samples);
    // Drops an incomplete last frame: five stereo samples become four.
    clip->samples.resize(clip->samples.size() - clip->samples.size() % static_cast<std::size_t>(channels));
    return clip;
}

namespace {

// Shared by the two functions below, so a recipe is accepted or refused alike whether or not it is
// to be heard. A null result comes with the problems logged and, if asked for, in `error`.
AudioClip make_from_recipe(std::string_view json_text, std::string_view file_label, int sample_rate,
                           std::string* error, bool synthesise) {
    std::vector<std::string> problems;
    const std::string file(file_label);
    if (sample_rate < 8000 || sample_rate > 192000) {
        problems.push_back(file + ": sample rate " + std::to_string(sample_rate) +
                           " is outside 8000..192000");
        return fail(problems, error);
    }
    json root;
    try {
        // The parser reports bad syntax by throwing; the catch turns that into an ordinary problem
        // line, so callers deal with null clips and not with this exception.
        root = json::parse(json_text.begin(), json_text.end());
    } catch (const json::parse_error& e) {
        problems.push_back(file + ": not valid JSON: " + e.what());
        return fail(problems, error);
    }
    Reader reader(file, problems);
    auto recipe = read_recipe(root, reader);
    if (!recipe) return fail(problems, error);
    if (synthesise) return render(*recipe, stem_of(file_label), sample_rate);
    auto clip = std::make_shared<AudioClipData>();
    clip->name = stem_of(file_label);
    clip->sample_rate = sample_rate;
    clip->made_to_loop = recipe->loop;
    for (const Part& p : recipe->parts)
        if (p.pan != 0.0) clip->channels = 2;
    // The same formula as in render, so a described clip is as many frames long as the synthesised
    // one would be. The two have to change together, as does the stereo rule above.
    clip->silent_frames = std::max<std::int64_t>(1, std::llround(recipe->duration * sample_rate));
    return clip;
}

}  // namespace

AudioClip synthesise_recipe(std::string_view json_text, std::string_view file_label, int sample_rate,
                            std::string* error) {
    return make_from_recipe(json_text, file_label, sample_rate, error, true);
}

// Gives the name, rate, loop flag and length without the cost of synthesis.
AudioClip describe_recipe(std::string_view json_text, std::string_view file_label, int sample_rate,
                          std::string* error) {
    return make_from_recipe(json_text, file_label, sample_rate, error, false);
}

// Binary mode passes the bytes on unchanged, so the cache key made from the text does not depend
// on line-ending conversion. `text` is left alone if the file cannot be opened.
bool read_recipe_file(const std::string& path, std::string& text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail({path + ": cannot open the file"}, error);
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

AudioClip load_recipe(const std::string& path, int sample_rate, std::string* error) {
    std::string text;
    if (!read_recipe_file(path, text, error)) return nullptr;
    return synthesise_recipe(text, path, sample_rate, error);
}

std::string default_sound_folder() {
    // The same content folder the scene files come from, wherever the game was started.
    return (ContentLibrary::default_root() / "sounds").string();
}

AudioClipLibrary::AudioClipLibrary(std::string folder, int sample_rate, ClipLibraryDef def)
    : folder_(std::move(folder)), sample_rate_(sample_rate), def_(std::move(def)) {}

// Described clips hold no sound, so they are dropped and get() builds each one again at its next
// request. Clips handed out earlier are not changed; their users have to ask again.
void AudioClipLibrary::make_audible() {
    if (!def_.silent) return;
    def_.silent = false;
    cache_.clear();
}

// Looks a sound up by its name without the extension, loading it on first use. The result is null
// for a bad name, an unreadable file or a faulty recipe.
AudioClip AudioClipLibrary::get(std::string_view name) {
    for (const auto& [cached, clip] : cache_) {
        if (cached == name) return clip;
    }
    AudioClip clip;
    // A name stands for one file directly in the sound folder, so an empty one or one with a path
    // separator is refused before a path is built from it.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos) {
        log_error("AudioClipLibrary::get: \"" + std::string(name) + "\" is not a sound name");
    } else {
        const std::string path = folder_ + "/" + std::string(name) + ".json";
        std::string text;
        if (read_recipe_file(path, text)) {
            // Tested before the cache folder, so silent use neither reads nor writes clip files.
            if (def_.silent) {
                clip = describe_recipe(text, path, sample_rate_);
            } else if (def_.cache_folder.empty()) {
                clip = synthesise_recipe(text, path, sample_rate_);
            } else {
                // A recipe is cheap to check against its cached clip: the key is its text.
                const std::uint64_t key = clip_cache::key_of(text, sample_rate_);
                // The file is chosen by name and rate, while the key tells whether its content
                // belongs to the present recipe text.
                const auto file = clip_cache::path_of(def_.cache_folder, name, sample_rate_);
                clip = clip_cache::read(file, name, key, sample_rate_);
                if (!clip) {
                    clip = synthesise_recipe(text, path, sample_rate_);
                    // A faulty recipe gives no clip and so leaves no file behind.
                    if (clip) clip_cache::write(file, *clip, key);
                }
            }
        }
    }
    // Failures are stored as well: a missing sound is logged once and later calls return null at
    // once, without touching the disk. A recipe repaired while the program runs is therefore not
    // seen until the cache is cleared.
    cache_.emplace_back(std::string(name), clip);
    return clip;
}

std::vector<std::string> AudioClipLibrary::recipe_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified, so the names are sorted to give the same list on each
    // system.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes 16-bit PCM at the clip's own rate and channel count. A clip without samples, such as a
// described one, gives a header with an empty data chunk.
bool save_wav(const AudioClipData& clip, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        log_error("save_wav: cannot write " + path);
        return false;
    }
    // WAV fields are little-endian; writing byte by byte gives that order on any machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    const auto channels = static_cast<std::uint16_t>(clip.channels);
    const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    out.write("RIFF", 4);
    // The size that follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's header make 36, plus the samples.
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(static_cast<std::uint32_t>(clip.sample_rate));
    // Bytes per second, two for each sample: 48000 Hz in stereo gives 192000.
    u32(static_cast<std::uint32_t>(clip.sample_rate) * channels * 2);
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (float s : clip.samples) {
        // Clamped first, since samples given to make_clip may lie outside -1..1 and would overflow
        // 16 bits. Full scale maps to 32767 and -32767, so both signs are scaled alike.
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    }
    if (!out) {
        log_error("save_wav: writing " + path + " failed");
        return false;
    }
    return true;
}

}  // namespace engine
