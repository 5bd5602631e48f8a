#include "app/CrashHandler.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof(fatalSignals) / sizeof(fatalSignals[0]);

struct sigaction previousActions[signalCount];
stack_t previousStack;
void* alternateStack = nullptr;
constexpr size_t alternateStackSize = 64 * 1024;

// Only async-signal-safe calls from here on: no allocation, no stdio.
char* appendText(char* out, const char* end, const char* text)
{
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

char* appendNumber(char* out, const char* end, unsigned long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < 24);
    while (count > 0 && out < end)
        *out++ = digits[--count];
    return out;
}

void writeAll(int fd, const char* begin, const char* end)
{
    while (begin < end) {
        const ssize_t written = ::write(fd, begin, size_t(end - begin));
        if (written <= 0)
            return;
        begin += written;
    }
}

void onFatalSignal(int signal)
{
    // Handed back as found: this handler returns to the interrupted code when
    // the raised signal is held back until then.
    const int savedErrno = errno;
    char name[128];
    char* end = name + sizeof(name) - 1;
    char* p = appendText(name, end, "ardvane-crash-");
    p = appendNumber(p, end, static_cast<unsigned long>(::time(nullptr)));
    p = appendText(p, end, "-");
    p = appendNumber(p, end, static_cast<unsigned long>(::getpid()));
    p = appendText(p, end, ".txt");
    *p = '\0';

    const int fd = CrashHandler::openReport(name);
    if (fd >= 0) {
        char header[96];
        char* h = appendText(header, header + sizeof(header), "Ardvane 2.2.0 stopped by signal ");
        h = appendNumber(h, header + sizeof(header), static_cast<unsigned long>(signal));
        h = appendText(h, header + sizeof(header), "\n\n");
        writeAll(fd, header, h);
        void* frames[128];
        const int depth = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, depth, fd);
        ::close(fd);
    }
    // Hand the signal to the system's default action (core dump, exit status).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

} // namespace

int CrashHandler::openReport(const char* name)
{
    // Always a new file: whatever stands at the name (a file, a planted link) is
    // left alone, and the report is lost rather than written through it.
    return ::open(name, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
}

CrashHandler::CrashHandler()
{
    // The first backtrace loads the unwinder, which may allocate; do it now,
    // not inside the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    alternateStack = std::malloc(alternateStackSize);
    if (alternateStack) {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = alternateStackSize;
        ::sigaltstack(&stack, &previousStack);
    }
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &previousActions[i]);
}

CrashHandler::~CrashHandler()
{
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    if (alternateStack) {
        ::sigaltstack(&previousStack, nullptr);
        std::free(alternateStack);
        alternateStack = nullptr;
    }
}
