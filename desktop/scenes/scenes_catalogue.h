#pragma once
// The scenes catalogue's windows, made once at start in their order and kept hidden:
// the scenes list (TForm4), the scene map (TForm5) and "Save progress" (TForm6).

#include "scenes/save_progress_window.h"
#include "scenes/scene_map_window.h"
#include "scenes/scenes_list_window.h"

namespace quiltor::desktop {

struct ScenesCatalogue {
    ScenesListWindow* list = nullptr;
    SceneMapWindow* map = nullptr;
    SaveProgressWindow* progress = nullptr;
};

// The windows are children of `owner`; "Map" shows the map window.
ScenesCatalogue CreateScenesCatalogue(QWidget* owner, const ScenesContext& context);

}  // namespace quiltor::desktop
