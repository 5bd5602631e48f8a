#pragma once

#include "widgets/SideButton.h"

class QSignalMapper;

// A button showing the icon chosen for an item; a click opens a grid of every
// icon of one theme group ("group::id" names) to choose from.
class IconSelector : public SideButton {
    Q_OBJECT

public:
    // `unused` is accepted for callers that pass a further integer.
    explicit IconSelector(const QString& group, QWidget* parent = nullptr, int unused = 0);

    void setIconFile(const QString& name);
    QString iconFile() const;

    static constexpr int ColumnCount = 10;

signals:
    void iconSelected(const QString& iconName);

private:
    void onClicked();
    void onMapped(const QString& name);
    void closePopup();
    void showPopup();

    QString group_;
    QSignalMapper* mapper_ = nullptr;
};
