// The message rows of find and replace, match highlighting and pair and fold
// highlighting. A request travels as QSharedPointer<SearchRequest>, a
// compiled pattern as std::shared_ptr<DeluxeRegex>; anything else is refused.
#include "text/editor/Editor.h"

#include "text/editor/SearchRequest.h"

#include <QVariantList>

namespace {

// Script match options: case 1, regular expression 2, whole word 4.
int32_t requestOptionsOf(int scriptOptions)
{
    // The script's bits are mapped one by one, so 5 becomes CaseSensitive with WholeWord, and
    // unknown bits are dropped.
    int32_t options = 0;
    if (scriptOptions & 1)
        options |= SearchRequest::CaseSensitive;
    if (scriptOptions & 2)
        options |= SearchRequest::RegularExpression;
    if (scriptOptions & 4)
        options |= SearchRequest::WholeWord;
    return options;
}

} // namespace

QVariant Editor::findMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = true;
    // QVariant::value gives a null pointer when the variant holds another type, so the search rows
    // below test the request before using it.
    const auto request = [&]() { return wParam.value<QSharedPointer<SearchRequest>>(); };
    const auto pattern = [&]() { return wParam.value<std::shared_ptr<DeluxeRegex>>(); };
    switch (message) {
    case 20211:
        highlightSearchResults(pattern(), lParam.toBool());
        return QVariant();
    case 20212:
        highlightMarks(pattern());
        return QVariant();
    case 20213:
        highlightWordUnderCaret();
        return QVariant();
    case 20214:
        updateHighlightWindow();
        return QVariant();
    case 20215:
        return QVariant(isHighlightBusy());
    case 20216:
        return QVariant::fromValue<qlonglong>(foundMatchAt());
    case 20217:
        return QVariant(hasFoundMatches());
    case 20222: {
        const QByteArray text = currentSearchText();
        return byteString(text);
    }
    case 20223: {
        const QSharedPointer<SearchRequest> r = request();
        // A missing request counts as no matches, the same answer as an unsuccessful search.
        return QVariant(r ? runSearchAll(*r) : 0);
    }
    case 20224: {
        const QSharedPointer<SearchRequest> r = request();
        // Here 0 is a valid match position, so a missing request is answered with -1.
        return QVariant::fromValue<qlonglong>(r ? runSearchNext(*r) : -1);
    }
    case 20225:
        resetIncrementalSearch();
        return QVariant();
    case 30064: {
        // The list holds the pattern, start, end, options and count, in that order; a shorter list
        // gives an empty result.
        const QVariantList list = wParam.toList();
        if (list.size() < 5)
            return QVariantList();
        SearchRequest r(list.at(0).toString(), requestOptionsOf(list.at(3).toInt()));
        // A count below 1 is raised to 1, so a script passing 0 gets the first match. An end lower
        // than the start makes indexOf search backward.
        return indexOf(r, list.at(1).toLongLong(), list.at(2).toLongLong(), std::max(1, list.at(4).toInt()));
    }
    case 30067:
        setHighlightCaretWord(wParam.toBool());
        return QVariant();
    case 30068:
        setHighlightFold(wParam.toBool());
        return QVariant();
    case 30069:
        setHighlightPair(wParam.toBool());
        return QVariant();
    // Several handled messages also answer with an empty QVariant, so the caller can tell an
    // unknown one only by this flag.
    default:
        *handled = false;
        return QVariant();
    }
}
