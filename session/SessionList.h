#pragma once

#include "session/JsonSlices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}

// The saved sessions as the sessions file holds them: its text, where each
// session lies in it, and the sessions parsed so far. Some hundred thousand
// sessions parsed at once take seven times the file's size and seconds of
// start-up; most are only ever listed by a few members, which are read from
// the text. A session is parsed when it is used and kept until the list
// changes it; saving copies the stored bytes of an unchanged session.
class SessionList {
public:
    SessionList();
    ~SessionList();
    // Copies share the text; the sessions parsed so far are copied.
    SessionList(const SessionList& other);
    SessionList& operator=(const SessionList&) = delete;
    SessionList(SessionList&&) noexcept;
    SessionList& operator=(SessionList&&) noexcept;

    // False, the list left as it was, when the text is no JSON array. Sessions
    // holding strings past SessionBounds are parsed and cut now, one line for
    // the log per string cut, so that no text read later is past them.
    bool read(const QByteArray& text, QStringList* boundsLog);

    int size() const { return int(entries_.size()); }
    // Parsed on first use and kept: the reference stays valid until the list
    // next changes. A session the reader refuses is a null value.
    const Json::Value& at(int index) const;
    // The session parsed afresh (or the kept one copied); nothing is kept.
    Json::Value copy(int index) const;
    // One member as SessionFields::text reads it, from the text when it can be.
    QString text(int index, const char* key) const;
    // Several members at once, in the order of the keys: a list of every
    // session reads a few members of each, in one pass over its text.
    void texts(int index, const char* const* keys, int count, QString* values) const;
    // The same as the stored bytes of each member, for a session whose
    // members asked for are each absent (an empty view) or a string written
    // without escapes: a list of every session sorts them by a few members
    // without making a string of each. False, for texts to read, for any
    // other session.
    bool plainTexts(int index, const char* const* keys, int count, std::string_view* values) const;
    // Whether the session has that member, whatever its value.
    bool has(int index, const char* key) const;
    // Whether that member is a text of exactly these UTF-8 bytes.
    bool textIs(int index, const char* key, const QByteArray& utf8) const;
    // The label as readSessionLabel gives it.
    QString label(int index) const;
    // The first session whose member is that text; -1 when none.
    int indexOf(const char* key, const QString& value) const;

    void append(const Json::Value& session);
    void replace(int index, const Json::Value& session);
    void remove(int index);

    // The file's bytes in the JSON writer's layout; the text of an unchanged
    // session already in that layout is copied, not written anew.
    QByteArray render() const;

    // How many sessions are held parsed.
    int parsedCount() const;

private:
    struct Entry {
        // Where the session lies in the text; empty for one the list was given.
        size_t begin = 0;
        size_t end = 0;
        mutable std::unique_ptr<Json::Value> parsed;
        // Its stored text no longer says what it holds.
        bool changed = false;
        // Its members can be found by name alone (JsonSlices::findFlatMember).
        bool flat = false;
        // Its text is what the writer would write for it.
        bool written = false;
    };
    QByteArray slice(const Entry& entry) const;
    static JsonSlices::Member findMember(const Entry& entry, std::string_view object, const char* key,
                                         JsonSlices::Span* value);

    QByteArray text_;
    std::vector<Entry> entries_;
};
