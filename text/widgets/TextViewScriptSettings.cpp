// The script interface for the view's own settings, snippets, the
// auto-completion list and focus. The setters that announce a change with a
// signal (line ends, indentation, tabs) are in TextView.cpp and
// TextViewSetters.cpp.
#include "text/widgets/TextView.h"

#include "text/document/DocumentLanguage.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

// Turns script calls into editor messages and converts each answer to the type the script expects.
// The view keeps no copy of these settings, so a read reflects what the editor core holds at that
// moment. Two calls go another way: the completion check asks the core object directly, and the
// scheme name comes from the view's current language.
bool TextView::isHexMode() const { return send(30088).toBool(); }
void TextView::setHexMode(bool hexMode) { send(30094, hexMode); }
int TextView::indentSize() const { return send(30070).toInt(); }
int TextView::tabSize() const { return send(30125).toInt(); }
// The core's number is cast unchecked, so the enum's values must stay in step with the core's
// numbering.
Tovik::TextPosition TextView::useTabPosition() const { return static_cast<Tovik::TextPosition>(send(30126).toInt()); }
bool TextView::useTabStop() const { return send(30127).toBool(); }
QString TextView::wordSeparators() const { return send(30137).toString(); }
void TextView::setWordSeparators(const QString& separators) { send(30138, separators); }
bool TextView::isOvertypeEnabled() const { return send(30100).toBool(); }
void TextView::setOvertypeEnabled(bool enabled) { send(30101, enabled); }
Tovik::WrapMode TextView::wrapMode() const { return static_cast<Tovik::WrapMode>(send(30140).toInt()); }

bool TextView::isAutoCompleteVisible() const { return send(2102).toBool(); }
void TextView::commitAutoComplete() { send(2103); }
// Not const, unlike the queries around it: treat it as a call that may act on the completion, not
// as a plain read.
bool TextView::canCommitAutoComplete() { return edit()->editor()->followCompletionToCaret(); }

bool TextView::canExpandSnippet() const { return send(30119).toBool(); }
bool TextView::expandSnippet() { return send(30121, QVariant()).toBool(); }
bool TextView::isSnippetMode() const { return send(30123).toBool(); }
void TextView::cancelSnippetMode() { send(30118); }
// One message serves both directions: true asks about the next stop, false about the previous one.
// The two jumps below use the same flag.
bool TextView::hasNextSnippetStop() const { return send(30120, true).toBool(); }
bool TextView::hasPreviousSnippetStop() const { return send(30120, false).toBool(); }
void TextView::jumpToNextSnippetStop() { send(30124, true); }
void TextView::jumpToPreviousSnippetStop() { send(30124, false); }

bool TextView::hasFocus() const { return send(2381).toBool(); }

// A view without a language is plain text.
QString TextView::scheme() const
{
    const DocumentLanguage* language = currentScheme();
    // The fallback is a fixed literal, not a translated one, so a script can compare against it in
    // any interface language.
    return language ? language->schemeName() : QStringLiteral("Plain Text");
}
