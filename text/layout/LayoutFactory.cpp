#include "text/layout/LayoutFactory.h"

namespace {
LayoutFactory* g_factory = nullptr;
}

LayoutFactory::~LayoutFactory() = default;

LayoutFactory* LayoutFactory::installed()
{
    return g_factory;
}

void LayoutFactory::install(LayoutFactory* factory)
{
    g_factory = factory;
}
