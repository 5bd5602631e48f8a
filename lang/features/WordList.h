#pragma once

#include <QByteArray>

#include <vector>

// A named list of fixed words of a language (keywords, built-in names) from
// its ".complete" file, with the text put before and after a word when it is
// inserted. Owned by the rule set (Lang::Complete); regions only point at it.
struct WordList {
    // UTF-8 as written in the file, in file order.
    std::vector<QByteArray> texts;
    QByteArray append;
    QByteArray prepend;

    bool decorates() const { return !append.isEmpty() || !prepend.isEmpty(); }
};
