// One network's rows of the ad event table: whether the network takes part, and for each ad
// moment whether it shows something, which kind of ad and (banners) where.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/content/content.h"

struct AdPackage {
    enum class Package : std::int32_t { ADMOB = 0, CHARTBOOST = 1, KESTREL = 2 };
    static constexpr int kPackageCount = 3;

    struct AdEvent {
        enum class Event : std::int32_t {
            ON_SHOW_WIN_DIALOG = 0,
            ON_SHOW_RESET_GAME_DIALOG = 1,
            ON_SHOW_EXIT_DIALOG = 2,
            ON_LOAD_LOGO_SCENE = 3,
            ON_LOAD_MAIN_SCENE = 4,
            ON_LOAD_OPTIONS_SCENE = 5,
            ON_LOAD_HTP_SCENE = 6,
            ON_LOAD_MISSIONS_SCENE = 7,
            ON_LOAD_LEVELS_SCENE = 8,
            ON_LOAD_GAME_SCENE = 9,
        };
        static constexpr int kEventCount = 10;
        enum class Type : std::int32_t { BANNER = 0, INTERSTITIAL = 1, RewardBasedVideo = 2 };

        Event evt = Event::ON_SHOW_WIN_DIALOG;
        Type type = Type::BANNER;
        engine::ads::AdPosition adPostion = engine::ads::AdPosition::bottom;
        bool isEnabled = false;
    };

    bool isEnabled = true;
    std::vector<AdEvent> adEvents;
    Package package = Package::ADMOB;
};

/// Scene files write a package as {"isEnabled": true, "package": 0, "adEvents": [...]} and an
/// event entry as {"evt": 4, "type": 0, "adPostion": 1, "isEnabled": true}; every value is
/// checked against its enumeration.
template <>
struct engine::FieldCodec<AdPackage> {
    static constexpr const char* name = "an ad package";
    static bool read(const nlohmann::json& j, AdPackage& out, LoadContext& ctx, const std::string& path);
};
template <>
struct engine::FieldCodec<AdPackage::AdEvent> {
    static constexpr const char* name = "an ad event entry";
    static bool read(const nlohmann::json& j, AdPackage::AdEvent& out, LoadContext& ctx,
                     const std::string& path);
};
