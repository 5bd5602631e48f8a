#pragma once

#include "actions/KeyMapEntry.h"
#include "app/Tovik.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class MainWindow;
class QAction;
class QJSEngine;
class QJSValue;
class SuperAction;
namespace Pcre2 {
class JitContext;
}

// The key map of one main window: bindings of key sequences to actions, key
// strokes and scripts, in two groups (0 the key-map files, 1 the shortcuts of
// external tools), the newest entry of a group first. Every key press of a
// kit window comes here as one key unit with the window's key mode and its
// pending state; a count typed in front (command and local modes) repeats
// repeatable commands, sequences wait for more keys while a pattern can still
// match, and the first entry that matches completely runs. Child of its main
// window; GUI thread only.
class SuperKeymap : public QObject {
    Q_OBJECT

public:
    // The largest count a typed prefix gives: beyond it a command would hold
    // the GUI thread for too long.
    static constexpr int kMaxCount = 10000;
    // How long the repetitions of one counted command may hold the GUI thread.
    static constexpr qint64 kMostRepeatMs = 1000;

    SuperKeymap(MainWindow* window, SuperAction* actions);
    ~SuperKeymap() override;

    void addKeys(const QVariantList& entries, int group);
    // Builds an entry and puts it in front of its group, or drops it.
    void parseKey(const QVariant& entry, int group);
    void clearKeys(int group);
    int entryCount(int group) const;

    // True when the press was taken (it ran, waits for more, or ended a
    // sequence that is no command).
    bool handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pending);
    // The keys of the first entry of group 0 that runs the action in one of the modes.
    QString keysForAction(QAction* action, Tovik::KeyModes modes) const;
    void showKeyMessage(const QString& text, Tovik::MessageLevel level);

private:
    enum Result { NoMatch, Waiting, Ran };
    struct Press;
    struct Group {
        // Oldest first: the list order is the reverse.
        std::vector<std::shared_ptr<KeyMapEntry>> stored;
        // Positions in stored by the unit a match must begin with, and of the
        // entries that may begin with any unit; rebuilt when stale.
        std::unordered_map<int, std::vector<int>> byFirstUnit;
        std::vector<int> open;
        bool indexed = false;
    };

    Result dispatch(const std::vector<std::shared_ptr<KeyMapEntry>>& entries, bool candidateList, const Press& press,
                    PendingKeys& pending, Result result);
    std::vector<std::shared_ptr<KeyMapEntry>> entriesFor(Group& group, const Press& press);
    bool holdsCondition(const std::shared_ptr<KeyMapEntry>& entry);
    // The condition as named in the message of a stop.
    static QString conditionName(const KeyMapEntry& entry);
    void run(const std::shared_ptr<KeyMapEntry>& entry, const QJSValue& captures, int count);
    void followEngine();
    void dropCompiled();

    MainWindow* window_;
    SuperAction* actions_;
    std::array<Group, 2> groups_;
    std::vector<std::weak_ptr<KeyMapEntry>> compiled_;
    QPointer<QJSEngine> engine_;
    // Where every entry's pattern is matched, under the regex layer's limits;
    // sized for the entry with the most groups.
    std::unique_ptr<Pcre2::JitContext> matchContext_;
};
