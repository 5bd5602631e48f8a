/*
 * Answers a LineLayoutHost's questions from plain fields, an owned document and an owned table of
 * styles. The constructor registers the styles, then measures the space width in one of them, then
 * inserts the text. Tests change the fields directly, and the const methods read them anew at each
 * call.
 */
#pragma once

#include "text/document/Document.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/TextStyle.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A line-layout host over a real document with pinned fonts: named scheme
// styles, an "attributed" style for positions with a terminal attribute, and
// bracket, hot-spot and hidden ranges that a test sets directly.
class LineLayoutTestHost : public LineLayoutHost {
public:
    struct Hidden {
        int64_t start;
        int64_t end;
        uint32_t kind;
    };

    explicit LineLayoutTestHost(const std::string& text = std::string())
        : document_(std::make_shared<Document>())
    {
        // text.default has to be in the table before schemeStyle is first called below, as that
        // lookup falls back to it. No two styles share a point size.
        addStyle("text.default", 11);
        addStyle("text.controlChar", 9);
        addStyle("text.folded", 10);
        addStyle("pair.highlight", 14);
        addStyle("attributed", 16);
        space = schemeStyle(QStringLiteral("text.default"))->charWidth(' ');
        if (!text.empty())
            document_->insertString(0, text);
    }

    TextStyle* addStyle(const char* name, int pointSize)
    {
        auto style = std::make_unique<TextStyle>();
        style->setFontFamily(QStringLiteral("DejaVu Sans Mono"));
        style->setPointSize(pointSize);
        style->rebuildMetrics();
        // Taken before the move, since the table then owns the style. The pointer outlives later
        // additions, but adding the same name again destroys the style it points to.
        TextStyle* raw = style.get();
        styles_[QString::fromLatin1(name)] = std::move(style);
        return raw;
    }

    Document* document() const override { return document_.get(); }
    double spaceWidth() const override { return space; }
    TextStyle* schemeStyle(const QString& name) const override
    {
        const auto found = styles_.find(name);
        return found != styles_.end() ? found->second.get() : styles_.at(QStringLiteral("text.default")).get();
    }
    TextStyle* styleAt(int64_t position) const override
    {
        if (document_->attributeAt(position) != 0)
            return schemeStyle(QStringLiteral("attributed"));
        return schemeStyle(QStringLiteral("text.default"));
    }
    std::vector<std::pair<int64_t, int64_t>> bracketRanges() const override { return brackets; }
    std::pair<int64_t, int64_t> hotSpot() const override { return hot; }
    // Ranges are half-open, and a result of 0 means visible, with end set to where the next hidden
    // range starts or to the document's end. With one range 5 to 8 in a text of 20, position 2
    // gives 0 and end 5, position 6 gives the range's kind and end 8, and position 8 gives 0 and
    // end 20. Where ranges overlap, the first in the list wins.
    uint32_t hiddenRegionAt(int64_t position, int64_t* end) const override
    {
        int64_t nearest = document_->length();
        for (const Hidden& h : hidden) {
            if (position >= h.start && position < h.end) {
                *end = h.end;
                return h.kind;
            }
            if (h.start > position)
                nearest = std::min(nearest, h.start);
        }
        *end = nearest;
        return 0;
    }
    QString foldRuleText(int32_t slot, int32_t rule) const override
    {
        const auto found = foldTexts.find({slot, rule});
        return found != foldTexts.end() ? found->second : QString();
    }
    bool allowsVirtualSpace() const override { return virtualSpace; }
    GridColumns gridColumns() const override { return grid; }

    double space = 8.0;
    GridColumns grid = nullptr;
    bool virtualSpace = false;
    std::vector<std::pair<int64_t, int64_t>> brackets;
    // An empty range before the text, so no position falls in it until a test sets one.
    std::pair<int64_t, int64_t> hot{-1, -1};
    std::vector<Hidden> hidden;
    std::map<std::pair<int32_t, int32_t>, QString> foldTexts;

private:
    std::shared_ptr<Document> document_;
    std::map<QString, std::unique_ptr<TextStyle>> styles_;
};
