#pragma once

#include "text/layout/LinePaintHost.h"

#include <memory>

class Editor;

// What painting asks of its editor, answered from the editor's document,
// display-line model, view style, selection and key mode. Owned by the
// Editor, which outlives its painter. GUI thread only.
class EditorLinePaintHost final : public LinePaintHost {
public:
    explicit EditorLinePaintHost(const Editor* editor);
    ~EditorLinePaintHost() override;

    Document* document() const override;
    DisplayLineModel* displayLines() const override;
    TextStyle* schemeStyle(const QByteArray& key) const override;
    int32_t contentKind() const override;
    double scrollX() const override;
    std::vector<Range> selectionRanges() const override;
    int mainRangeIndex() const override;
    bool allowsVirtualSpace(bool rounding) const override;
    bool terminalNormalMode() const override;
    int64_t inputPosition() const override;
    int64_t caretDisplayLine() const override;

private:
    const Editor* editor_;
    // Stands in for the scheme's styles until the editor has a scheme.
    mutable std::unique_ptr<TextStyle> fallback_;
};
