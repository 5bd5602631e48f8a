/*
 * Answers the editor's layout questions by arithmetic on the document's line table, so that no
 * fonts are measured and no text is shaped. A static object installs the layout factory during
 * static initialisation; the factory then makes a display-line model over the document it is
 * given. That model keeps no state beyond the document pointer, so edits need no invalidation and
 * the wrap and style notifications do nothing.
 */
#include "EditBenchEditor.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/LinePainter.h"


#include <algorithm>
#include <cmath>

namespace {

constexpr double kColumnWidth = 10.0;

class PlainDisplayLines final : public DisplayLineModel {
public:
    // The document is borrowed, not owned, so it must outlive this model.
    explicit PlainDisplayLines(Document* document) : document_(document) {}

    int64_t displayLineCount() const override { return document_->lineCount(); }
    int64_t displayLineFromPosition(const LayoutPosition& position) const override
    {
        return document_->lineFromPosition(std::clamp<int64_t>(position.position, 0, document_->length()));
    }
    int64_t displayLineFromDocLine(int64_t line) const override { return line; }
    int64_t docLineFromDisplayLine(int64_t displayLine) const override { return displayLine; }
    int64_t positionFromDisplayLine(int64_t displayLine) const override
    {
        return document_->positionFromLine(displayLine);
    }
    int64_t displayLineEnd(int64_t displayLine) const override { return document_->lineEnd(displayLine); }
    bool endsDocumentLine(int64_t) const override { return true; }
    double xFromPosition(const LayoutPosition& position) const override
    {
        const int64_t p = std::clamp<int64_t>(position.position, 0, document_->length());
        const int64_t column = p - document_->positionFromLine(document_->lineFromPosition(p));
        // A column is a count of document positions, so a tab is as wide as a letter; virtual
        // space adds columns past the line end.
        return static_cast<double>(column + position.virtualSpace) * kColumnWidth;
    }
    LayoutPosition positionFromX(int64_t displayLine, double x, int32_t, bool keepVirtualSpace) const override
    {
        // A line past the last one maps to the end of the document, before any line lookup is made
        // with it.
        if (displayLine >= displayLineCount())
            return LayoutPosition{document_->length(), 0, false};
        const int64_t start = positionFromDisplayLine(displayLine);
        const int64_t end = displayLineEnd(displayLine);
        // Rounds to the nearest column edge: x 34 gives column 3, x 35 gives 4. Negative x gives
        // 0.
        const int64_t column = std::max<int64_t>(0, static_cast<int64_t>(std::lround(x / kColumnWidth)));
        if (start + column <= end)
            return LayoutPosition{start + column, 0, false};
        // With start 100, end 105 and x 80, the column is 8, so the result is position 105 with 3
        // virtual columns, or 0 when virtual space is not kept.
        return LayoutPosition{end, keepVirtualSpace ? static_cast<int32_t>(start + column - end) : 0, false};
    }
    int32_t wrapMode() const override { return 0; }
    void invalidateWrap(int64_t, int64_t) override {}
    bool wrapLines() override { return false; }
    void modified(int64_t, int64_t, int64_t) override {}
    void stylesChanged(int64_t, int64_t) override {}
    void dropLayouts() override {}

private:
    Document* document_;
};

class PlainLayoutFactory final : public LayoutFactory {
public:
    std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document) override
    {
        return std::make_unique<PlainDisplayLines>(document);
    }
    std::unique_ptr<LinePainter> createLinePainter(Document*, DisplayLineModel*) override
    {
        return std::make_unique<LinePainter>();
    }
};

// The factory must be in place before the Editor base is built.
struct FactoryInstaller {
    FactoryInstaller()
    {
        // Static, so the address handed to install stays valid after this constructor returns.
        static PlainLayoutFactory factory;
        LayoutFactory::install(&factory);
    }
};

} // namespace

EditBenchEditor::EditBenchEditor() = default;

static const FactoryInstaller g_installer;
