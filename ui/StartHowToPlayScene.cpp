#include "ui/StartHowToPlayScene.h"

#include "game_data/GlobalData.h"

void StartHowToPlayScene::on_start() {
    // The page index is reset on the way in too; setting it here keeps the shown page and the
    // index together when the scene is opened some other way (a test, --scene).
    GlobalData::gCurrentHTP_Pageidx = 1;
    if (engine::Object* page = world().find("PanelPage1"))
        page->set_local_scale(glm::vec3(1.0f));
    else
        engine::log_warning("StartHowToPlayScene: no page \"PanelPage1\"");
}
