/*
 * Keeps one process-wide set of forms: install() replaces it, forms() returns it by reference.
 */
#include "filer/FileViewForms.h"

namespace FileViewForms {

namespace {
Forms& installedForms()
{
    static Forms forms;
    return forms;
}
} // namespace

void install(const Forms& forms)
{
    installedForms() = forms;
}

const Forms& forms()
{
    return installedForms();
}

} // namespace FileViewForms
