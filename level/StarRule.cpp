#include "level/StarRule.h"

#include <algorithm>

StarsNumber StarsForScore(int score, int zombies) {
    if (score > 5 * zombies) return StarsNumber::THREE;
    if (score > 4 * zombies) return StarsNumber::TWO;
    return StarsNumber::ONE;
}

int LeastScoreFor(StarsNumber stars, int zombies) {
    // Every zombie by a head shot is the most a level can score; one more covers a rule that
    // nothing reaches.
    const int most = 8 * std::max(zombies, 0) + 1;
    for (int s = 0; s <= most; ++s)
        if (static_cast<int>(StarsForScore(s, zombies)) >= static_cast<int>(stars)) return s;
    return most;
}

NextStar NextStarFor(const ZoneKills& kills) {
    NextStar need;
    need.stars = StarsForScore(kills.Score(), kills.zombies);
    if (need.stars == StarsNumber::THREE) return need;
    need.any = true;
    need.next = static_cast<StarsNumber>(static_cast<int>(need.stars) + 1);

    // Turn kills into head shots, the ones that gain most first: a zombie left standing (+8),
    // then arms and feet (+6), then body and legs (+3).
    const int standing =
        std::max(kills.zombies - kills.headAndNeck - kills.bodyAndLegs - kills.armsAndFeet, 0);
    ZoneKills k = kills;
    int left = standing;
    while (static_cast<int>(StarsForScore(k.Score(), k.zombies)) < static_cast<int>(need.next)) {
        if (left > 0) {
            --left;
        } else if (k.armsAndFeet > 0) {
            --k.armsAndFeet;
        } else if (k.bodyAndLegs > 0) {
            --k.bodyAndLegs;
        } else {
            break;  // every zombie already a head shot: the rule asks for more than exists
        }
        ++k.headAndNeck;
        ++need.headShots;
    }
    return need;
}

std::string NextStarText(const NextStar& need) {
    if (!need.any) return "Three stars: the best there is";
    const char* star = need.next == StarsNumber::THREE ? "three stars" : "two stars";
    return std::to_string(need.headShots) +
           (need.headShots == 1 ? " more head shot for " : " more head shots for ") + star;
}
