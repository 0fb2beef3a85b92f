// Calls into the ad service by operation name. The ad service object survives scene loads and
// registers its operations by name, so the level and its panels reach it without knowing its
// type; when no ad service is live, nothing happens.
#pragma once

#include <string_view>

#include "engine/core/core.h"

namespace ad_service {

/// Ad event values raised through the ad service's "ShowAdvertisment".
inline constexpr int ON_SHOW_WIN_DIALOG = 0;

/// The live ad service behaviour ("AdsManager"), or null.
engine::Component* AdsManagerInstance(engine::World& world);
/// Calls `operation` on the "AdMob" behaviour of the live ad service object ("ShowInterstitialAd",
/// "ShowRewardBasedVideoAd", "RequestRewardBasedVideoAd"). False when there is none.
bool CallAdMob(engine::World& world, std::string_view operation);
/// Raises an ad event through the live ad service. False when there is none.
bool ShowAdvertisment(engine::World& world, int adEvent);

}  // namespace ad_service
