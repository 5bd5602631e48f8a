#pragma once

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// The lines logged in one category while it lives, from whichever thread
// logs them; other messages go where they went before. One at a time.
class CategoryLines {
public:
    explicit CategoryLines(const char* category)
    {
        category_ = category;
        lines_.clear();
        previous_ = qInstallMessageHandler(&CategoryLines::collect);
    }
    ~CategoryLines() { qInstallMessageHandler(previous_); }
    QString text() const
    {
        QMutexLocker locker(&mutex_);
        return lines_.join(QLatin1Char('\n'));
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && category_ == context.category) {
            QMutexLocker locker(&mutex_);
            lines_.append(message);
        } else if (previous_) {
            previous_(type, context, message);
        }
    }
    static inline QByteArray category_;
    static inline QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QStringList lines_;
};
