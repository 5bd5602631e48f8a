#pragma once

#include "text/widgets/WidgetWindow.h"

#include <QWidget>

class Editor;

// The call tip's own top-level window: it paints the editor core's tip and
// hands it the clicks on its arrows. It is at once the Window the tip holds,
// so the tip owns it and its cancel deletes it. The editor is not owned and
// outlives the window (the editor owns the tip). It never takes the focus.
// GUI thread only.
class CallTipWindow final : public QWidget, public WidgetWindow {
    Q_OBJECT

public:
    explicit CallTipWindow(Editor* editor);
    ~CallTipWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Editor* editor_;
};
