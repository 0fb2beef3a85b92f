// One configured level of a mission: the content template built inside the in-level scene,
// or the scene that is the level.
#pragma once

#include "engine/content/content.h"

struct Level {
    bool showLevel = false;  ///< authoring flag; nothing reads it
    engine::TemplateRef levelContent;
    std::string sceneName;
};

/// A level in a scene file: {"showLevel": false, "levelContent": "Level_01", "sceneName": ""}.
template <>
struct engine::FieldCodec<Level> {
    static constexpr const char* name = "a level record";
    static bool read(const nlohmann::json& j, Level& out, LoadContext& ctx, const std::string& path);
};
