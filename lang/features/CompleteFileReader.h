#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace Json {
class Value;
}
struct WordList;

namespace Lang {

class Complete;
class Language;

// The language's ".complete" file: false (nothing changes) when it does not
// read; else the language's completion rules are replaced by the file's.
bool readCompleteFile(Language& language, const QString& path);

// Reads a language's ".complete" file into its Lang::Complete: "repository"
// (top-level word lists) first, then "regions" with their own lists and
// triggers. Patterns are compiled once, here. An element that does not read
// (a wrong-typed member, a pattern that does not compile) is left out with a
// diagnostic line; the rest of the file still counts. Runs under the loader
// mutex.
class CompleteFileReader {
public:
    // False when the file is missing or not valid JSON: the slot keeps what it
    // held. Otherwise the slot gets a new rule set, filled from the file.
    static bool readCompleteFile(std::unique_ptr<Complete>& slot, const QString& path);

    CompleteFileReader(Complete& rules, const QString& file);

    void read(const Json::Value& root);
    // One element of a "repository" array: an included list (not copied) or
    // a new list that joins the rule set; null when it gives none.
    WordList* readWordList(const Json::Value& element);

private:
    void readRegion(const Json::Value& element);
    void readTriggers(const Json::Value& array, int region);

    Complete& rules_;
    QString file_;
    // Names seen so far in this file; the first list of a name keeps it.
    QHash<QByteArray, WordList*> names_;
};

} // namespace Lang
