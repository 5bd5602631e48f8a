/*
 * Holds one process-wide factory pointer, which install() replaces and installed() hands back; the
 * two-argument createDisplayLineModel() drops the host and forwards to the one-argument form.
 */
#include "text/layout/LayoutFactory.h"

#include "text/layout/DisplayLineModel.h"

namespace {
LayoutFactory* g_factory = nullptr;
}

LayoutFactory::~LayoutFactory() = default;

std::unique_ptr<DisplayLineModel> LayoutFactory::createDisplayLineModel(Document* document, const LineLayoutHost*)
{
    return createDisplayLineModel(document);
}

LayoutFactory* LayoutFactory::installed()
{
    return g_factory;
}

void LayoutFactory::install(LayoutFactory* factory)
{
    g_factory = factory;
}
