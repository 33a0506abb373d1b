/*
 * Wraps a frame's 24-bit rows in a QImage view over its bytes, then deep-copies it.
 */
#include "mainwindow/picture_image.h"

namespace quiltor::desktop {

QImage ToImage(const Picture24& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bytes.empty()) return {};
    const QImage view(picture.bytes.data(), picture.width, picture.height, static_cast<qsizetype>(picture.RowBytes()),
                      QImage::Format_BGR888);
    return view.copy();
}

}  // namespace quiltor::desktop
