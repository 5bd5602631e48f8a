// scopetokens SCHEMES LANGUAGE FILE...
//
// Lexes each file with a shipped language through the document's own lexer
// task and prints "file PATH", then for every line "line N" (from 1) and its tokens as
// "start end scope1 scope2 ...": byte offsets within the line (its line feed
// left out), the scope names from the grammar's root outwards in. Adjacent
// bytes with the same names make one token. parity.mjs prints the same from
// the peer, run_parity compares the two.
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The tokens of one line, [from, to) of the text.
void printLineTokens(const AdaptiveRunStyles& styles, Lang::Lexer& grammar, QHash<uint32_t, QByteArray>& names,
                     int64_t from, int64_t to)
{
    auto namesOf = [&](int64_t at) -> const QByteArray& {
        const uint32_t word = styles.valueAt(at);
        auto found = names.find(word);
        if (found == names.end())
            found = names.insert(word, grammar.scopeNames(word));
        return *found;
    };
    int64_t start = from;
    while (start < to) {
        const QByteArray& scopes = namesOf(start);
        int64_t end = start + 1;
        while (end < to && namesOf(end) == scopes)
            ++end;
        std::printf("%lld %lld %s\n", static_cast<long long>(start - from), static_cast<long long>(end - from),
                    scopes.constData());
        start = end;
    }
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: scopetokens SCHEMES LANGUAGE FILE...\n");
        return 2;
    }
    for (int i = 3; i < arguments.size(); ++i)
        BenchContext::requireReadable("scopetokens", arguments.at(i));
    // The standard output is compared with the peer's tokens.
    BenchContext::print(arguments.mid(3).join(QLatin1Char(' ')), QStringLiteral("shiki (lex/run_parity)"), stderr);
    SchemeFolders folders(arguments.at(1));
    for (int i = 3; i < arguments.size(); ++i) {
        auto document = openBenchDocument(folders, arguments.at(2), arguments.at(i), "scopetokens");
        if (!document)
            return 1;
        const QByteArray text = document->textBytes(0, document->length());
        runLexerTask(*document);
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        if (!driver) {
            std::fprintf(stderr, "scopetokens: the language has no grammar lexer\n");
            return 1;
        }
        std::printf("file %s\n", qPrintable(arguments.at(i)));
        QHash<uint32_t, QByteArray> names;
        int64_t from = 0;
        for (int line = 1; from <= text.size(); ++line) {
            int64_t to = text.indexOf('\n', from);
            if (to < 0)
                to = text.size();
            std::printf("line %d\n", line);
            printLineTokens(driver->styles(), *driver->grammar(), names, from, to);
            from = to + 1;
        }
    }
    return 0;
}
