/*
 * Holds the installed set in a function-local static, empty until install() overwrites it as a
 * whole.
 */
#include "panes/PaneServices.h"

namespace {

PaneServices::Services& installedPaneServices()
{
    static PaneServices::Services services;
    return services;
}

} // namespace

void PaneServices::install(const Services& services)
{
    installedPaneServices() = services;
}

const PaneServices::Services& PaneServices::services()
{
    return installedPaneServices();
}
