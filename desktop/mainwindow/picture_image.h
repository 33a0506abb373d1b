#pragma once
// A frame from PixelPump as a Qt image, for the thumbnails.

#include <QImage>

#include "mainwindow/logic/picture24.h"

namespace quiltor::desktop {

// A deep copy: the rows go across unchanged, blue, green, red.
QImage ToImage(const Picture24& picture);

}  // namespace quiltor::desktop
