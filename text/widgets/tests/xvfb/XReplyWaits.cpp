// The xcb platform plugin waits for every reply through libxcb's two wait
// calls. The test executable exports its own definitions of them (see the
// tests' CMakeLists), which the plugin's calls resolve to first; they count
// the GUI thread's waits and pass each call on to libxcb.
#include "text/widgets/tests/xvfb/XReplyWaits.h"

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <dlfcn.h>

namespace {

std::atomic<int> waits{0};

void count()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        ++waits;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

int XReplyWaits::onGuiThread()
{
    return waits.load();
}

extern "C" void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e)
{
    using Wait = void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    static const Wait wait = next<Wait>("xcb_wait_for_reply");
    count();
    return wait(c, request, e);
}

extern "C" void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e)
{
    using Wait = void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    static const Wait wait = next<Wait>("xcb_wait_for_reply64");
    count();
    return wait(c, request, e);
}
