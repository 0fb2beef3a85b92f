// The paged slider: turns a drag-scrolling view into pages side by side. It sizes the pages to
// the view, eases the content onto the current page, moves one page on a fling, an arrow key,
// the next and previous buttons or a page pointer, and keeps only the current page and its
// neighbours populated. Pages carry the tag "Group", pointers the tag "Pointer".
#pragma once

#include <string>
#include <vector>

#include "engine/ui/ui.h"

class ScrollSlider final : public engine::Behaviour {
public:
    /// The slider of the current screen; a newly loaded screen's takes over once the old is gone.
    static inline engine::Ref<ScrollSlider> instance;

    engine::Ref<engine::GridLayout> groupsGridLayout;
    engine::Ref<engine::GridLayout> pointersGridLayout;
    engine::Ref<engine::ScrollView> scrollRect;  ///< found at Init: the view on this object
    engine::Ref<engine::UiRect> scrollContent;
    engine::Ref<engine::UiRect> rectTransform;  ///< found at Init: this object's rectangle
    engine::Ref<engine::Object> nextButton;
    engine::Ref<engine::Object> previousButton;
    engine::Ref<engine::Text> currentGroupText;  ///< "2/5"; optional
    engine::SpriteRef pointerEnabled;
    engine::SpriteRef pointerDisabled;
    float lerpSpeed = 8.0f;
    float groupWidthRatio = 1.0f;    ///< page width / view width
    float groupHeightRatio = 1.0f;   ///< page height / view height
    float groupSpacingRatio = 0.3f;  ///< gap between pages / view width
    bool InitOnStart = true;
    bool loop = true;  ///< arrow keys and flings wrap from the last page to the first and back
    std::vector<engine::Ref<engine::Object>> groups;
    std::vector<engine::Ref<engine::Object>> pointers;
    engine::Ref<engine::Object> callBackHolder;  ///< receives the page-change message; optional
    std::string changeGroupCallBack = "OnChangeGroup";
    int currentGroupIndex = 0;
    glm::vec3 tempAnchoredPostion{0.0f};
    glm::vec3 groupAnchoredPosition{0.0f};
    bool isLerping = false;
    bool isRunning = false;
    float initialAspectRatio = 0.0f;
    float tempLerpSpeed = 0.0f;

    /// Collects pages and pointers, lays out, lands on page currentGroupIndex at once.
    void Init();
    void NextGroup();
    void PreviousGroup();
    void OnDragBegin();
    /// A fling faster than 350 units/s moves one page; a slower drag ends on the nearest page.
    void OnDragEnd();
    /// Shows page currentGroupIndex (kept in range): buttons, page text, pointer, easing, message.
    void GoToCurrentGroup();
    void DisableCurrentPointer();
    void EnableCurrentPointer();
    void EnableNextButton();
    void DisableNextButton();
    void EnablePreviousButton();
    void DisablePreviousButton();
    /// Pages within one of `groupIndex` get their children active, the others inactive.
    void DisableFarGroups(int groupIndex);
    void CalculateGridLayoutsValues();
    /// The content position (in its anchors' units) that centres `group` in the view.
    glm::vec3 CalcualteGroupAnchoredPosition(engine::Object& group);
    void SnapToGroup();
    void HandleInput();
    void EnableLerping() { isLerping = true; }
    void DisableLerping() { isLerping = false; }

private:
    void on_create() override;
    void on_start() override;
    void on_update() override;
    float AspectRatio() const;
    void SetButton(engine::Object* button, bool on);
    void SetPointer(bool current);
    bool listening_ = false;
};
