/*
 * Turns the level's kill counters into a line of text, a bar fill with its colour and the place of
 * a tick. The static functions do the sums from the kills alone, while Refresh reads the level
 * controller and writes the results to the widgets. Polling compares the counters with the last
 * ones drawn, so an unchanged level costs one comparison a frame.
 */
#include "ui/StarMeter.h"

#include <algorithm>

#include "level/GameManager.h"

namespace {

const char* StarGlyphs(StarsNumber stars) {
    switch (stars) {
        case StarsNumber::THREE:
            return "\u2605\u2605\u2605";
        case StarsNumber::TWO:
            return "\u2605\u2605";
        case StarsNumber::ONE:
            return "\u2605";
        case StarsNumber::ZERO:
            break;
    }
    return "";
}

// The bar's colour says which stars the score is worth so far.
glm::vec4 FillColour(StarsNumber stars) {
    switch (stars) {
        case StarsNumber::THREE:
            return {1.0f, 0.83f, 0.30f, 1.0f};
        case StarsNumber::TWO:
            return {0.80f, 0.84f, 0.90f, 1.0f};
        // One star and no star share this colour.
        default:
            return {0.80f, 0.52f, 0.30f, 1.0f};
    }
}

}  // namespace

// The thresholds depend on the number of zombies, so they are worked out again for each line
// rather than kept.
std::string StarMeter::MeterText(const ZoneKills& kills) {
    const int two = LeastScoreFor(StarsNumber::TWO, kills.zombies);
    const int three = LeastScoreFor(StarsNumber::THREE, kills.zombies);
    const StarsNumber now = StarsForScore(kills.Score(), kills.zombies);
    return "Score " + std::to_string(kills.Score()) + "  " + StarGlyphs(StarsNumber::TWO) + " " +
           std::to_string(two) + "  " + StarGlyphs(StarsNumber::THREE) + " " + std::to_string(three) +
           "  \u00b7  " + StarGlyphs(now);
}

float StarMeter::MeterFraction(const ZoneKills& kills) {
    const int three = LeastScoreFor(StarsNumber::THREE, kills.zombies);
    // A threshold of zero or less would make the division meaningless, so the bar counts as full.
    // Otherwise a score of 13 against 26 gives 0.5, and scores above 26 stay at 1.
    if (three <= 0) return 1.0f;
    return std::clamp(static_cast<float>(kills.Score()) / static_cast<float>(three), 0.0f, 1.0f);
}

// Uses the same scale as MeterFraction, so the fill reaches the tick just as the score reaches two
// stars: 21 against 26 puts it at about 0.81.
float StarMeter::TwoStarFraction(int zombies) {
    const int three = LeastScoreFor(StarsNumber::THREE, zombies);
    if (three <= 0) return 1.0f;
    return std::clamp(
        static_cast<float>(LeastScoreFor(StarsNumber::TWO, zombies)) / static_cast<float>(three), 0.0f, 1.0f);
}

void StarMeter::on_start() {
    auto find = [this](const char* name) { return world().find(name); };
    if (!meterText)
        if (engine::Object* o = find("StarMeterText")) meterText = o->get_component<engine::Text>();
    if (!meterBar)
        if (engine::Object* o = find("StarMeterFill")) meterBar = o->get_component<engine::ProgressBar>();
    if (!twoStarMark)
        if (engine::Object* o = find("StarMeterTwo")) twoStarMark = o->get_component<engine::UiRect>();
    if (!meterText) engine::log_warning("StarMeter: no label \"StarMeterText\"");
    Refresh();
}

// Counters change a few times a level: write only when they did.
void StarMeter::on_update() {
    const GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    // While no controller has been read, shown_ stays false, so the first frame that has one draws
    // even if its counters equal the default last_.
    if (shown_ && gm->Kills() == last_) return;
    Refresh();
}

void StarMeter::Refresh() {
    const GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    const ZoneKills kills = gm->Kills();
    // Must be worked out before last_ and shown_ are overwritten below.
    const bool changed = !shown_ || !(kills == last_);
    last_ = kills;
    shown_ = true;
    const std::string line = MeterText(kills);
    if (changed && kills.Score() > 0) engine::log_info("star meter: " + line);
    if (engine::Text* text = meterText.get()) text->text = line;
    if (engine::ProgressBar* bar = meterBar.get()) {
        bar->set_percent(MeterFraction(kills));
        if (engine::Image* fill = bar->fill.get())
            fill->colour = FillColour(StarsForScore(kills.Score(), kills.zombies));
    }
    if (engine::UiRect* mark = twoStarMark.get()) {
        const float x = TwoStarFraction(kills.zombies);
        // Only the horizontal anchors move; the tick keeps its vertical ones.
        mark->set_anchors({x, mark->anchor_min().y}, {x, mark->anchor_max().y});
    }
}
