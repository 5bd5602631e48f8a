#pragma once

#include <QByteArray>

namespace Lang {

class Language;

// The list of all languages of the editor or of the terminal, as a grammar
// include sees it: another language found by its main scope name and loaded
// on demand. Implemented by the loaders that plug the language layer into
// the editor and the terminal, and by tests.
class LanguageDirectory {
public:
    virtual ~LanguageDirectory() = default;

    // The first language other than `except` whose main scope name is the
    // given one, with its files loaded; null when there is none.
    virtual Language* loadLanguage(const QByteArray& mainScopeName, const Language* except) = 0;
    // Whether loadLanguage could find such a language, without loading it
    // (true where the directory cannot tell).
    virtual bool hasLanguage(const QByteArray& mainScopeName) const
    {
        (void)mainScopeName;
        return true;
    }
};

} // namespace Lang
