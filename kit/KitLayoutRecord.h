#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

class QDataStream;

// The parts of a kit window's layout record, read and checked whole before
// the window applies any of them, so that a truncated or damaged record
// changes nothing. Every count is bounded by the bytes left, the stream is
// checked after every read, and a splitter record may only name an id that an
// earlier record handed out, once. A record that asks for more groups, nested
// splitters or views than a window can show is damaged too.
struct KitLayoutRecord {
    static constexpr int maxGroups = 64;
    static constexpr int maxSplitters = 64;
    static constexpr int maxViews = 1000;

    struct Area {
        QList<QByteArray> docks;
        QByteArray splitterState;
    };
    struct Child {
        int8_t kind = 0; // 1 a nested splitter, 2 a view group
        QByteArray groupState;
    };
    struct SplitterRecord {
        int32_t id = 0;
        QByteArray state;
        QList<Child> children;
    };

    // Left, right, bottom.
    Area areas[3];
    int8_t bottomAreaSpansWidth = 1;
    QByteArray rootState;
    QByteArray middleState;
    QByteArray columnState;
    QList<SplitterRecord> splitters;

    bool readDocks(const QByteArray& block);
    // The full form holds at least one splitter record after the fields.
    bool readCentre(const QByteArray& block, bool withSplitters);
    // The untagged form: everything in one stream, no blocks.
    bool readOlderForm(const QByteArray& data);

    // A splitter's own state whose size list fits in its bytes. The toolkit
    // trusts the count it reads and would reserve room for it.
    static bool isPlausibleSplitterState(const QByteArray& state);

private:
    // The number of views a group state saves; 0 for an empty state.
    static qint64 viewCountOf(const QByteArray& groupState);
    bool readAreas(QDataStream& in);
    bool readCentreFields(QDataStream& in);
    bool readSplitterRecords(QDataStream& in);
};
