/*
 * Sends through the current world and does nothing when there is none; the short form passes an
 * empty argument.
 */
#include "zombies/Message.h"

void Message::Broadcast(std::string_view funcName) {
    Broadcast(funcName, {});
}

void Message::Broadcast(std::string_view funcName, const engine::MessageArg& param) {
    if (engine::World* world = engine::World::current())
        world->send_message_to_all(funcName, param, engine::SendOptions::dont_require_receiver);
}
