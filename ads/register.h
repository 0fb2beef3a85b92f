#pragma once

/// Registers the ad service types for scene files: AdsManager, AdMob, SceneStartup, KestrelAd,
/// ChartboostAd. Once per run.
void register_ads_types();
