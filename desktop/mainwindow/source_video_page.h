#pragma once
// The "Source video" tab: the source player's parameters (the shift back time).

#include <QWidget>

namespace quiltor::desktop {

class SourceVideoPage : public QWidget {
    Q_OBJECT
public:
    explicit SourceVideoPage(QWidget* parent = nullptr);
};

}  // namespace quiltor::desktop
