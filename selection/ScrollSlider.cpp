// Notes on the slider:
// - The content hangs at the view's left edge (anchors and pivot x = 0, y = 0.5) and the pages
//   lie side by side in it, so a page is shown by moving the content's anchored position; the
//   view's own drag and spring work on the same position.
// - Right after Init the easing speed is 256, so the first page is reached in one frame without
//   visible easing; every later page change eases at lerpSpeed.
// - currentGroupIndex is kept inside the pages before it is used: a screen may remember a page
//   from a table that had more of them.
#include "selection/ScrollSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/input.h"
#include "engine/render/render.h"
#include "progress/CommonUtil.h"
#include "selection/Group.h"

namespace {

constexpr float kFlingSpeed = 350.0f;  // units per second of the view's content
constexpr float kArrivedDistance = 5.0f;

// The order found here becomes the page order: groups and pointers are both indexed by
// currentGroupIndex, so their orders have to agree.
std::vector<engine::Ref<engine::Object>> tagged(std::string_view tag) {
    std::vector<engine::Ref<engine::Object>> out;
    for (engine::Object* o : CommonUtil::FindSceneObjectsOfTag(tag)) out.emplace_back(o);
    return out;
}

}  // namespace

void ScrollSlider::on_create() {
    if (!instance) instance = this;
}

void ScrollSlider::on_start() {
    if (InitOnStart) Init();
}

// Prefers the camera's aspect and falls back to this object's screen rectangle; a zero height
// gives 0 instead of a division by zero.
float ScrollSlider::AspectRatio() const {
    if (const engine::Camera* camera = engine::main_camera(world())) return camera->aspect();
    if (const engine::UiRect* r = rectTransform.get()) {
        const glm::vec2 s = r->screen_rect().size();
        return s.y > 0.0f ? s.x / s.y : 0.0f;
    }
    return 0.0f;
}

// Can be run again through the "Init" message, for example once the set of pages has changed.
// Pages are collected before the grids are sized, since the pointer grid depends on their number,
// and both happen before GoToCurrentGroup measures positions.
void ScrollSlider::Init() {
    isRunning = false;
    pointers = tagged("Pointer");
    groups = tagged("Group");
    scrollRect = object().get_component<engine::ScrollView>();
    rectTransform = object().get_component<engine::UiRect>();
    // The flag keeps a repeated Init from adding the drag listeners again, which would turn two
    // pages on one fling.
    if (engine::ScrollView* view = scrollRect.get(); view && !listening_) {
        listening_ = true;
        engine::Ref<ScrollSlider> self = this;
        view->drag_begin_listeners.push_back([self](const engine::PointerEvent&) {
            if (self) self->OnDragBegin();
        });
        view->drag_end_listeners.push_back([self](const engine::PointerEvent&) {
            if (self) self->OnDragEnd();
        });
    }
    initialAspectRatio = AspectRatio();
    CalculateGridLayoutsValues();
    isLerping = true;
    if (groups.empty()) engine::log_warning("No groups found");
    // On the first Init the speed is still 0, so this puts the content at the eased position's
    // start, x = 0. GoToCurrentGroup then switches easing back on.
    SnapToGroup();
    GoToCurrentGroup();
    isRunning = true;
    // Has to follow GoToCurrentGroup, which sets the speed to lerpSpeed. At 256 the easing factor
    // reaches 1 for any frame of 1/256 s or longer.
    tempLerpSpeed = 256.0f;
}

void ScrollSlider::on_update() {
    if (!isRunning) return;
    const float aspect = AspectRatio();
    if (aspect != initialAspectRatio) {
        CalculateGridLayoutsValues();
        initialAspectRatio = aspect;
        // The pages changed size: the current one's position with them.
        if (!groups.empty()) GoToCurrentGroup();
    }
    // Once isLerping is off the content's position is no longer written here, which leaves it to
    // the view's own dragging.
    if (isLerping) SnapToGroup();
    HandleInput();
}

void ScrollSlider::HandleInput() {
    const engine::InputSystem* input = engine::InputSystem::of(world());
    if (!input) return;
    if (input->input().key_pressed(engine::Key::right))
        NextGroup();
    else if (input->input().key_pressed(engine::Key::left))
        PreviousGroup();
}

void ScrollSlider::CalculateGridLayoutsValues() {
    const engine::UiRect* view = rectTransform.get();
    if (!view) return;
    const glm::vec2 size = view->size();
    // Rounds up to one per started dozen of pages: 12 pages give 1, 13 give 2, and no pages still
    // give 1.
    if (engine::GridLayout* pointerGrid = pointersGridLayout.get())
        pointerGrid->constraint_count = std::max(1, (static_cast<int>(groups.size()) + 11) / 12);
    if (engine::GridLayout* pages = groupsGridLayout.get()) {
        // With the default ratios and a view 1000 wide, pages are 1000 wide with gaps of 300, so
        // neighbouring centres lie 1300 apart.
        pages->spacing = {size.x * groupSpacingRatio, 0.0f};
        pages->cell_size = {size.x * groupWidthRatio, size.y * groupHeightRatio};
    }
}

void ScrollSlider::SetButton(engine::Object* button, bool on) {
    if (!button) return;
    if (auto* b = button->get_component<engine::Button>()) b->interactable = on;
}

void ScrollSlider::EnableNextButton() {
    SetButton(nextButton.get(), true);
}
void ScrollSlider::DisableNextButton() {
    SetButton(nextButton.get(), false);
}
void ScrollSlider::EnablePreviousButton() {
    SetButton(previousButton.get(), true);
}
void ScrollSlider::DisablePreviousButton() {
    SetButton(previousButton.get(), false);
}

// Works on currentGroupIndex, so the old pointer must be dimmed before the index changes and the
// new one lit afterwards. The range check covers screens with fewer pointers than pages.
void ScrollSlider::SetPointer(bool current) {
    if (currentGroupIndex < 0 || currentGroupIndex >= static_cast<int>(pointers.size())) return;
    engine::Object* pointer = pointers[currentGroupIndex].get();
    engine::Image* image = pointer ? pointer->get_component<engine::Image>() : nullptr;
    if (!image) return;
    image->colour.a = current ? 1.0f : 0.3f;
    image->sprite = current ? pointerEnabled : pointerDisabled;
}

void ScrollSlider::EnableCurrentPointer() {
    SetPointer(true);
}
void ScrollSlider::DisableCurrentPointer() {
    SetPointer(false);
}

// With five pages and index 2, pages 1 to 3 are active and 0 and 4 are not. Neighbours stay active
// so that a drag uncovers a filled page. The page objects themselves are not switched, only their
// children.
void ScrollSlider::DisableFarGroups(int groupIndex) {
    const int count = static_cast<int>(groups.size());
    if (count == 0 || groupIndex < 0 || groupIndex >= count) return;
    for (int i = 0; i < count; ++i) {
        engine::Object* page = groups[i].get();
        if (std::abs(i - groupIndex) <= 1)
            CommonUtil::EnableChildern(page);
        else
            CommonUtil::DisableChildern(page);
    }
}

// Needs an up-to-date layout, which GoToCurrentGroup ensures first. If the content is at -1300,
// the view's centre at 0 and the page's centre at 1300, the result is -2600.
glm::vec3 ScrollSlider::CalcualteGroupAnchoredPosition(engine::Object& group) {
    const engine::UiRect* view = rectTransform.get();
    const engine::UiRect* content = scrollContent.get();
    if (!view || !content) return glm::vec3(0.0f);
    // In the view's own units, in which the content (its child) moves: moving the content by d
    // moves the page by d, so the page's centre lands on the view's.
    const glm::vec2 page = view->screen_to_local(glm::vec2(group.position()));
    const float x = content->anchored_position().x + (view->rect().center().x - page.x);
    return glm::vec3(x, 0.0f, 0.0f);
}

// The common end of each page change; callers set currentGroupIndex and dim the old pointer
// beforehand. It sets the target and starts the easing, while SnapToGroup moves the content in
// later frames.
void ScrollSlider::GoToCurrentGroup() {
    const int count = static_cast<int>(groups.size());
    if (count == 0) return;
    // A remembered index of 7 in a table of five pages becomes 4.
    currentGroupIndex = std::clamp(currentGroupIndex, 0, count - 1);
    tempLerpSpeed = lerpSpeed;
    DisableFarGroups(currentGroupIndex);
    // The buttons stop at the first and last page even when loop is set.
    if (count <= 1) {
        DisablePreviousButton();
        DisableNextButton();
    } else if (currentGroupIndex == 0) {
        DisablePreviousButton();
        EnableNextButton();
    } else if (currentGroupIndex == count - 1) {
        DisableNextButton();
        EnablePreviousButton();
    } else {
        EnablePreviousButton();
        EnableNextButton();
    }
    if (engine::Text* text = currentGroupText.get())
        text->text = std::to_string(currentGroupIndex + 1) + "/" + std::to_string(count);
    // Leftover drag velocity would keep moving the content against the easing.
    if (engine::ScrollView* view = scrollRect.get()) view->stop_movement();
    // Page sizes and active children may just have changed, so the layout is brought up to date
    // before the page is measured.
    engine::refresh_ui_layout(world());
    if (engine::Object* page = groups[currentGroupIndex].get())
        groupAnchoredPosition = CalcualteGroupAnchoredPosition(*page);
    // A drag moves the content without touching tempAnchoredPostion, so easing restarts from where
    // the content really is; otherwise it would jump.
    if (const engine::UiRect* content = scrollContent.get())
        tempAnchoredPostion = glm::vec3(content->anchored_position(), 0.0f);
    EnableCurrentPointer();
    isLerping = true;
    if (engine::Object* holder = callBackHolder.get(); holder && !changeGroupCallBack.empty())
        holder->send_message(changeGroupCallBack, currentGroupIndex,
                             engine::SendOptions::dont_require_receiver);
}

void ScrollSlider::SnapToGroup() {
    if (groups.empty()) return;
    engine::refresh_ui_layout(world());
    // The step is a share of the remaining distance: at speed 8 and 1/60 s it is about 0.13, so
    // 1300 units to go shrink by about 173. Clamping to 1 prevents overshoot on long frames.
    const float t = std::clamp(tempLerpSpeed * world().time().smooth_delta_time, 0.0f, 1.0f);
    tempAnchoredPostion.x += (groupAnchoredPosition.x - tempAnchoredPostion.x) * t;
    tempAnchoredPostion.y = 0.0f;
    if (engine::UiRect* content = scrollContent.get())
        content->set_anchored_position({tempAnchoredPostion.x, tempAnchoredPostion.y});
    // Shares of a shrinking distance get ever smaller, so arrival is declared within a few units
    // of the target.
    if (glm::length(glm::vec2(tempAnchoredPostion - groupAnchoredPosition)) <= kArrivedDistance)
        isLerping = false;
}

void ScrollSlider::NextGroup() {
    const int count = static_cast<int>(groups.size());
    if (count == 0) return;
    if (currentGroupIndex + 1 < count) {
        DisableCurrentPointer();
        ++currentGroupIndex;
    } else if (loop) {
        DisableCurrentPointer();
        currentGroupIndex = 0;
    }
    // Runs even when the last page is kept because loop is off, so content flung past the end
    // eases back.
    GoToCurrentGroup();
}

void ScrollSlider::PreviousGroup() {
    const int count = static_cast<int>(groups.size());
    if (count == 0) return;
    if (currentGroupIndex - 1 >= 0) {
        DisableCurrentPointer();
        --currentGroupIndex;
    } else if (loop) {
        DisableCurrentPointer();
        currentGroupIndex = count - 1;
    }
    GoToCurrentGroup();
}

void ScrollSlider::OnDragBegin() {
    // Otherwise SnapToGroup would overwrite the dragged position in each frame.
    isLerping = false;
}

void ScrollSlider::OnDragEnd() {
    if (groups.empty()) return;
    const float v = scrollRect ? scrollRect->velocity().x : 0.0f;
    // A negative velocity moves the content left, which brings in the next page.
    if (v < -kFlingSpeed) {
        NextGroup();
    } else if (v > kFlingSpeed) {
        PreviousGroup();
    } else {
        const float here = object().position().x;
        float best = std::numeric_limits<float>::infinity();
        int nearest = currentGroupIndex;
        for (const auto& ref : groups) {
            engine::Object* page = ref.get();
            if (!page) continue;
            const float d = std::abs(page->position().x - here);
            if (d < best) {
                best = d;
                // The comparison is strict, so of two equally near pages the earlier wins.
                // Group::Index is then used as a position in groups, so it has to match the page's
                // place there.
                if (const Group* g = page->get_component<Group>()) nearest = g->Index;
            }
        }
        DisableCurrentPointer();
        currentGroupIndex = nearest;
        GoToCurrentGroup();
    }
}
