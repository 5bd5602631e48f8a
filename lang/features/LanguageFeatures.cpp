/*
 * Connects a language to its editor features through function hooks. installLanguageFeatures fills
 * one hook set and hands it to Lang::Language; the hooks read a language's companion files into
 * it, create a document's token class store, create an engine of a requested kind, and decide
 * whether a word may be marked. The store made by one hook is what the engine hook expects to be
 * given back.
 */
#include "lang/features/LanguageFeatures.h"

#include "lang/features/CompleteFileReader.h"
#include "lang/features/DocumentComplete.h"
#include "lang/features/DocumentFold.h"
#include "lang/features/DocumentIndent.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/DocumentPair.h"
#include "lang/features/Fold.h"
#include "lang/features/IndentFileReader.h"
#include "lang/features/MarkRules.h"
#include "lang/features/Outline.h"
#include "lang/features/Pair.h"
#include "lang/features/SnippetSet.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "text/document/LanguageEngine.h"

#include <memory>

namespace {

// The companion files of a language folder, in the order the rule sets are read.
void readLanguageCompanionFiles(Lang::Language& language, const QString& base, bool editorKit)
{
    // The base is the path without a suffix: a base of "x/abc" reads "x/abc.complete", then
    // "x/abc.fold", and so on. The results of the readers are ignored, so one file that does not
    // read does not stop the ones after it.
    Lang::readCompleteFile(language, base + QStringLiteral(".complete"));
    Lang::readFoldFile(language, base + QStringLiteral(".fold"));
    if (editorKit)
        Lang::readIndentFile(language, base + QStringLiteral(".indent"));
    Lang::readMarkFile(language, base + QStringLiteral(".mark"));
    Lang::readOutlineFile(language, base + QStringLiteral(".outline"));
    Lang::Pair::readPairFile(language, base + QStringLiteral(".pair"));
    if (editorKit)
        SnippetSet::readSnippetFile(language, base + QStringLiteral(".snippet"));
}

std::unique_ptr<LanguageEngine> createLanguageEngine(Lang::Language& language, DocumentLanguage::EngineKind kind,
                                                     Document& document, DocumentTokenClasses* tokenClasses)
{
    // The token classes of a language of this layer are always its own store.
    auto* classes = static_cast<Lang::TokenClassStore*>(tokenClasses);
    // The region, indent and complete engines take the store by its concrete type, the fold and
    // outline engines through the base pointer. The cast above is unchecked, so tokenClasses has
    // to come from the createTokenClasses hook. A kind without a case here gives null.
    switch (kind) {
    case DocumentLanguage::RegionEngine:
        return createPairEngine(language, document, classes);
    case DocumentLanguage::IndentEngine:
        return Lang::DocumentIndent::create(language, document, classes);
    case DocumentLanguage::FoldEngine:
        return Lang::DocumentFold::create(language, document, tokenClasses);
    case DocumentLanguage::OutlineEngine:
        return Lang::DocumentOutline::create(language, document, tokenClasses);
    case DocumentLanguage::CompleteEngine:
        return createCompleteEngine(language, document, classes);
    default:
        return nullptr;
    }
}

} // namespace

void installLanguageFeatures()
{
    Lang::Language::FeatureHooks hooks;
    hooks.readCompanionFiles = readLanguageCompanionFiles;
    hooks.createTokenClasses = [](Lang::Language& language, Document& document, ::LexingDriver* lexer) {
        return std::unique_ptr<DocumentTokenClasses>(new Lang::TokenClassStore(language, document, lexer));
    };
    hooks.createEngine = createLanguageEngine;
    hooks.allowsWordMark = Lang::MarkRules::wordMayBeMarked;
    Lang::Language::setFeatureHooks(std::move(hooks));
}
