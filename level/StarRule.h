// The one rule that turns a level's zone kills into stars, and what follows from it: the least
// score for each star, and how many head shots a level was short of its next star. The
// completion check, the live star meter and the win dialog all ask here.
#pragma once

#include <string>

#include "progress/StarsNumber.h"

/// Kills of one level by zone, against its number of zombies.
struct ZoneKills {
    int headAndNeck = 0;
    int bodyAndLegs = 0;
    int armsAndFeet = 0;
    int zombies = 0;  ///< ZombieToKill

    /// 8 x head and neck + 5 x body and legs + 2 x arms and feet.
    int Score() const { return 8 * headAndNeck + 5 * bodyAndLegs + 2 * armsAndFeet; }
    bool operator==(const ZoneKills&) const = default;
};

/// Stars of a won level of `zombies` zombies with `score`: three above 5 per zombie, two above
/// 4, else one.
StarsNumber StarsForScore(int score, int zombies);

/// The least score that earns at least `stars` on a level of `zombies` zombies (0 for ONE and
/// ZERO). Found from StarsForScore itself, so it can never disagree with it.
int LeastScoreFor(StarsNumber stars, int zombies);

/// What the next star asks of a result.
struct NextStar {
    StarsNumber stars = StarsNumber::ONE;  ///< the stars the result gives
    bool any = false;                      ///< false: three stars, nothing above
    StarsNumber next = StarsNumber::THREE;
    /// The fewest of the level's zombies that, had they fallen to a head shot instead (the
    /// cheapest kills first, a zombie left standing cheapest of all), lift the result to `next`.
    int headShots = 0;
};
NextStar NextStarFor(const ZoneKills& kills);

/// The win dialog's line: "3 more head shots for three stars", "1 more head shot for two
/// stars", or "Three stars: the best there is" when nothing is above.
std::string NextStarText(const NextStar& need);
