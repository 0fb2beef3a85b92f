/*
 * Places the stars and the bar at start, then widens the bar until `_currentSize` reaches `size`;
 * a lowered `size` does not shrink it.
 */
#include "ui/Filler.h"

#include "ui/SwitchBlock.h"

void Filler::on_start() {
    _stars.clear();
    for (SwitchBlock* block : object().get_components_in_children<SwitchBlock>()) _stars.emplace_back(block);
    for (std::size_t i = 0; i < 3 && i < _stars.size(); ++i) {
        SwitchBlock& star = *_stars[i];
        engine::Object& o = star.object();
        // Same scale as the bar's width: from 20 to 220, a star at 0.3 stands at 80.
        const float x = minWidth + (maxWidth - minWidth) * starPositions[i];
        if (auto* r = o.get_component<engine::UiRect>())
            r->set_anchored_position({x, r->anchored_position().y});
        else
            o.set_local_position({x, o.local_position().y, 0.0f});
        star.set_enabled(false);
    }
    if (engine::Object* bar = fillerImage.get()) _fillerRect = bar->get_component<engine::UiRect>();
    if (engine::UiRect* r = _fillerRect.get()) r->set_size({minWidth, r->size().y});
}

void Filler::on_update() {
    if (!(size > _currentSize)) return;
    // At 0.6 a second a whole bar takes about 1.7 s. The last step may pass `size` and is not cut
    // back; a star at 1.0 lights only past 1.0, so it depends on that.
    _currentSize += world().time().delta_time * 0.6f;
    if (engine::UiRect* r = _fillerRect.get())
        r->set_size({minWidth + _currentSize * (maxWidth - minWidth), r->size().y});
    for (std::size_t i = 0; i < 3 && i < _stars.size(); ++i)
        if (starPositions[i] < _currentSize && _stars[i]) _stars[i]->set_enabled(true);
}
