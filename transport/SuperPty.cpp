#include "transport/SuperPty.h"

#include <cstring>

SuperPty::SuperPty(QObject* parent)
    : QObject(parent)
{
}

QString SuperPty::errorString() const
{
    SpinLockGuard guard(lock_);
    return errorString_;
}

void SuperPty::setError(const QString& text)
{
    if (text.isEmpty())
        return;
    {
        SpinLockGuard guard(lock_);
        errorString_ = text;
    }
    Q_EMIT errorOccurred();
}

void SuperPty::reportSystemError(int code)
{
    char buffer[512];
    // The GNU strerror_r returns its text, which need not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    QString message = text && *text ? QString::fromLocal8Bit(text) : QString();
    if (message.isEmpty())
        message = tr("System error %1").arg(code);
    // The code first: a queued receiver of errorOccurred reads both.
    errorCode_.store(code);
    setError(message);
}

QString SuperPty::exitText(int code)
{
    const QString shown = code >= 0 && code < 255 ? QString::number(code)
                                                  : "0x" + QString::number(uint(code), 16);
    return tr("Process exited with code %1").arg(shown);
}

bool isConPtySupported()
{
    return true;
}
