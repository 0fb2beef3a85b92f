// Placeholder of a third ad network the game does not serve: its configuration, and an
// operation that runs a routine waiting one frame.
#pragma once

#include <string>

#include "engine/core/core.h"

class KestrelAd final : public engine::Behaviour {
public:
    std::string androidGameID;
    std::string iosGameID;
    bool testMode = false;

    /// Starts "KestrelAdRoutine".
    void ShowKestrelAd();
    engine::Routine KestrelAdRoutine();
};
