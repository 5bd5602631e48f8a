#pragma once

#include <memory>

class DisplayLineModel;
class Document;
class LineLayoutHost;
class LinePainter;

// Makes the layout objects of an editor view for a document. The composition
// root installs the real one; tests install their own. GUI thread only.
class LayoutFactory {
public:
    virtual ~LayoutFactory();

    virtual std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document) = 0;
    // The model of an editor that lays out rows through host (it must outlive
    // the model). By default the host is not used.
    virtual std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document, const LineLayoutHost* host);
    virtual std::unique_ptr<LinePainter> createLinePainter(Document* document, DisplayLineModel* lines) = 0;

    // The installed factory; null until one is installed. Not owned.
    static LayoutFactory* installed();
    static void install(LayoutFactory* factory);
};
