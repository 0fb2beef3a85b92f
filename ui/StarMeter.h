// The live star meter of the heads-up bar: the level's score so far against the least scores
// for two and three stars, all from the star rule that decides the stars at completion. It
// only reads the level's counters; nothing it shows feeds back into play.
#pragma once

#include <string>

#include "engine/ui/ui.h"
#include "level/StarRule.h"

class StarMeter final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> meterText;        ///< "StarMeterText" when unset
    engine::Ref<engine::ProgressBar> meterBar;  ///< "StarMeterFill" when unset
    engine::Ref<engine::UiRect> twoStarMark;    ///< "StarMeterTwo" when unset: the two-star tick

    /// What the meter says for these kills: the score, the two- and three-star marks and the
    /// stars the score is worth so far, e.g. "Score 13  ★★ 21  ★★★ 26  ·  ★".
    static std::string MeterText(const ZoneKills& kills);
    /// How full the bar is: the score over the least three-star score, 0..1.
    static float MeterFraction(const ZoneKills& kills);
    /// Where the two-star tick sits along the bar, 0..1.
    static float TwoStarFraction(int zombies);

    /// Rewrites the meter from the level controller's counters now.
    void Refresh();

private:
    void on_start() override;
    void on_update() override;
    bool shown_ = false;
    ZoneKills last_;
};
