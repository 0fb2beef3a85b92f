#include "selection/TableLevel.h"

#include <charconv>

#include "engine/ui/ui.h"

// Buttons placed by hand carry their number in their name ("Level-7"); the table's own have it.
void TableLevel::on_start() {
    if (ID == -1) {
        const std::string& name = object().name();
        const std::size_t dash = name.find('-');
        if (dash != std::string::npos) {
            const std::string piece = name.substr(dash + 1);
            std::int32_t id = -1;
            auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
            if (ec == std::errc() && ptr == piece.data() + piece.size()) ID = id;
        }
    }
    if (engine::Object* title = object().find_child("LevelTitle"))
        if (auto* text = title->get_component<engine::Text>(); text && text->text.empty())
            text->text = std::to_string(ID);
}
