#pragma once

#include "text/layout/ScrollMarksHost.h"

class Editor;

// What the scroll-bar marks image asks of its editor: the document and its
// display lines, the scheme's styles, the view's height and line height, the
// screen scale and whether change history is shown. Owned by the Editor.
// GUI thread only.
class EditorScrollMarksHost final : public ScrollMarksHost {
public:
    explicit EditorScrollMarksHost(const Editor* editor);
    ~EditorScrollMarksHost() override;

    Document* document() const override;
    DisplayLineModel* displayLines() const override;
    TextStyle* schemeStyle(const QByteArray& key) const override;
    TextStyle* findSchemeStyle(const QByteArray& key) const override;
    double clientHeight() const override;
    int lineHeight() const override;
    double screenScale() const override;
    bool showsChangeHistory() const override;

private:
    const Editor* editor_;
};
