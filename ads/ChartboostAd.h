// Placeholder of a second ad network: configured on the ad service object, never called.
#pragma once

#include "engine/core/core.h"

class ChartboostAd final : public engine::Behaviour {};
