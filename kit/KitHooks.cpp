/*
 * Keeps one process-wide set of hooks, created empty on first use and replaced whole by install.
 */
#include "kit/KitHooks.h"

namespace {

KitHooks::Hooks& installedHooks()
{
    static KitHooks::Hooks hooks;
    return hooks;
}

} // namespace

void KitHooks::install(const Hooks& hooks)
{
    installedHooks() = hooks;
}

const KitHooks::Hooks& KitHooks::hooks()
{
    return installedHooks();
}
