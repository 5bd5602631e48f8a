/*
 * Builds a view's display-line model and line painter and passes ownership to the caller. With a
 * host, the model gets a measurer bound to that host and then the host itself; a null host falls
 * back to the overload that takes the document alone.
 */
#include "text/layout/StandardLayoutFactory.h"

#include "text/layout/DisplayLineModel.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LineLayoutWrapMeasurer.h"
#include "text/layout/LinePainter.h"

std::unique_ptr<DisplayLineModel> StandardLayoutFactory::createDisplayLineModel(Document* document)
{
    return std::make_unique<DisplayLineModel>(document);
}

std::unique_ptr<DisplayLineModel> StandardLayoutFactory::createDisplayLineModel(Document* document,
                                                                                const LineLayoutHost* host)
{
    if (!host)
        return createDisplayLineModel(document);
    auto model = std::make_unique<DisplayLineModel>(document, std::make_unique<LineLayoutWrapMeasurer>(*host));
    model->setLayoutHost(host);
    return model;
}

std::unique_ptr<LinePainter> StandardLayoutFactory::createLinePainter(Document*, DisplayLineModel*)
{
    return std::make_unique<LinePainter>();
}
