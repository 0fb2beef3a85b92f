// Sends a method name to every scene object, with no receiver required.
#pragma once

#include <string_view>

#include "engine/core/core.h"

class Message {
public:
    static void Broadcast(std::string_view funcName);
    static void Broadcast(std::string_view funcName, const engine::MessageArg& param);
};
