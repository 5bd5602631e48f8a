#pragma once

#include <QByteArray>

#include <cstdint>

// One snippet of a language's ".snippet" file: the word that calls it up and
// the text it inserts (in the editor's snippet syntax). Owned by SnippetSet.
struct Snippet {
    int32_t index = 0;
    QByteArray name;
    // Never empty.
    QByteArray trigger;
    QByteArray templateText;
};
