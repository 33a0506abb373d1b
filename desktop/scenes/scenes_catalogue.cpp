/*
 * Makes the list first, since the map takes it as the target of its picks, then the progress
 * window the list's Save needs, and ties the list's MapRequested to the map window.
 */
#include "scenes/scenes_catalogue.h"

namespace quiltor::desktop {

ScenesCatalogue CreateScenesCatalogue(QWidget* owner, const ScenesContext& context) {
    ScenesCatalogue catalogue;
    catalogue.list = new ScenesListWindow(context, owner);
    catalogue.map = new SceneMapWindow(context, catalogue.list, owner);
    catalogue.progress = new SaveProgressWindow(owner);
    catalogue.list->SetProgressWindow(catalogue.progress);
    SceneMapWindow* map = catalogue.map;
    // A hidden map window is only shown and raised.
    QObject::connect(catalogue.list, &ScenesListWindow::MapRequested, map, [map] {
        if (map->isVisible()) map->ShowMap();  // shown again: the page is made anew
        map->show();
        map->raise();
    });
    return catalogue;
}

}  // namespace quiltor::desktop
