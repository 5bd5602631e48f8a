#pragma once

#include <QObject>

#include <functional>

class EditorLanguage;

// Reads a language's grammar and companion files on a worker thread and says
// so on the thread that asked: a grammar of many rules takes seconds to read
// and link, which the event loop must not wait for.
class LanguageLoadJob : public QObject {
    Q_OBJECT

public:
    // Starts the reading; done runs on the receiver's thread once the files
    // are read (never when the receiver is gone first).
    static void start(EditorLanguage* language, QObject* receiver, std::function<void()> done);

Q_SIGNALS:
    void loaded();

private:
    LanguageLoadJob() = default;
};
