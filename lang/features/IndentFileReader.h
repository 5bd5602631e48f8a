#pragma once

#include "lang/features/IndentItem.h"

#include <QString>

#include <memory>

namespace Json {
class Value;
}

namespace Lang {

class Indent;
class Language;

// Reads a ".indent" file into a new rule set of the language; false (the
// language keeps what it had) when the file is missing or does not parse.
bool readIndentFile(Language& language, const QString& path);

// Reads the items, the delimiter and the triggers of one ".indent" file into
// a rule set. An element of the wrong shape, or with a pattern that does not
// compile, is dropped (a member of the wrong type with a line in the
// diagnostic log) and takes no id.
class IndentFileReader {
public:
    IndentFileReader(Indent& rules, const QString& file);

    void read(const Json::Value& root);
    void readItems(const Json::Value& array, IndentItemKind kind);
    // Null when the element is dropped.
    std::unique_ptr<IndentMatcher> readMatcher(const Json::Value& element, bool* ok);
    LineEffect readLineEffect(const Json::Value& element, const char* key, bool* ok);

private:
    std::unique_ptr<IndentItem> readItem(const Json::Value& element, IndentItemKind kind, QByteArray* scope);
    bool readPatternSlot(const Json::Value& element, const char* key, IndentItem& item, int slot, bool plain);
    void readDelimiter(const Json::Value& root);
    void readTriggers(const Json::Value& root);

    Indent& rules_;
    QString file_;
};

} // namespace Lang
