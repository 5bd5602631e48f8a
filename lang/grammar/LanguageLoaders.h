#pragma once

// Plugs the language layer into the editor's and the terminal's language
// lists: the editor's file loader reads a language's grammars into a
// Lang::Language that its documents use, and the terminal's scheme resolver
// does the same for a language system. Both share the editor's language lock
// as the loader mutex. Called once by the program before any view opens.
void installLanguageLoaders();

class LanguageSystem;
namespace Lang {
class Language;
}
// The document language of a terminal language system, made with its
// grammars on first use and kept in the system; what the terminal's scheme
// resolver answers.
Lang::Language* grammarLanguageOfSystem(LanguageSystem& system);
