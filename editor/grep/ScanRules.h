#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// The wildcard rules of a Where text that decide which folders a walk enters
// and which files it searches. A rule compares the last components of a
// path, as many as it has slashes itself: "*.cpp" (taken as "/*.cpp")
// compares file names, "src/*.cpp" the last two components, and a rule that
// ends with a slash, like ".git/", compares a folder's own name. Letter case
// is ignored. The first rule that matches decides; without one a folder is
// entered, and a file is searched unless some rule names files to include.
// Read-only after it is built, so any thread may ask.
class ScanRules {
public:
    void add(const QString& text, bool exclude);
    bool isEmpty() const { return folderRules_.isEmpty() && fileRules_.isEmpty(); }
    bool filesExcludedByDefault() const { return filesExcludedByDefault_; }

    // path: slashes as separators; a folder's may end with one or not.
    bool accept(const QString& path, bool folder) const;

private:
    struct Rule {
        QRegularExpression pattern;
        bool exclude = false;
        int slashes = 0;
    };

    static bool matches(const Rule& rule, const QString& path);

    QList<Rule> folderRules_;
    QList<Rule> fileRules_;
    bool filesExcludedByDefault_ = false;
};
