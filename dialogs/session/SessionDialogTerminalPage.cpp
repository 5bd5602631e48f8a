// The terminal type, system and character set choosers of the session pages,
// and the shared "Terminal" page.
#include "dialogs/session/SessionDialog.h"

#include "app/AppPaths.h"
#include "dialogs/CategoryPage.h"
#include "editor/TextEncodings.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QTextCodec>

#include <algorithm>

namespace {

// The list is taken by value, so the sort works on the function's own copy. Names that differ only
// in letter case count as equal, and their order among themselves is not fixed.
QStringList sortedWithoutCase(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList termTypeNames()
{
    // The list follows what lies in the folder at the moment of the call; a missing folder gives
    // an empty list. Only the last suffix is cut off, so "xterm-256color.term" gives
    // "xterm-256color" and "a.b.term" gives "a.b".
    const QDir folder(AppPaths::applicationFolder() + QStringLiteral("/terminal/terms"));
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.term")}, QDir::Files))
        names << file.completeBaseName();
    return sortedWithoutCase(names);
}

QStringList systemNames()
{
    // Here the names are those of the subfolders themselves; plain files beside them are ignored.
    const QDir folder(AppPaths::applicationFolder() + QStringLiteral("/terminal/schemes"));
    return sortedWithoutCase(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
}

// The codecs the text engine can decode, read once: the list does not change
// while the program runs, and every session page asks for it.
const QStringList& charsetNames()
{
    static const QStringList names = [] {
        QStringList kept;
        for (int mib : QTextCodec::availableMibs()) {
            const QTextCodec* codec = QTextCodec::codecForMib(mib);
            // A codec is offered only if codecDescriptorForName knows its name too, so a charset
            // that Qt alone can decode stays out of the list.
            if (codec && Encoding::codecDescriptorForName(codec->name().constData()))
                kept << QString::fromLatin1(codec->name());
        }
        // std::unique drops only neighbouring duplicates, so the sort has to come first. This
        // order respects letter case, unlike that of the other two lists.
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        return kept;
    }();
    return names;
}

// Makes the first candidate that names an item current; letter case counts.
void chooseFirstListed(ComboBox* combo, const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // A default that is not set arrives as an empty string and is passed over. With "vt100"
        // and "xterm" listed and the candidates "", "xterm-256color" and "xterm", the first is
        // skipped, the second gives -1 and the third selects index 1. If no candidate matches, the
        // current item stays as it was.
        const int index = combo->findText(candidate, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!candidate.isEmpty() && index >= 0) {
            combo->setCurrentIndex(index);
            return;
        }
    }
}

} // namespace

// The first choice is written as well as shown: a session stored without the
// key would otherwise run with the store's default, which need not be what
// the dialog showed.
void SessionDialog::writeFirstChoice(ComboBox* combo, const char* key, bool byData)
{
    // A value already in the session is left alone, and with no current item, as in an empty list,
    // there is nothing to write.
    if (hasSessionValue(key) || combo->currentIndex() < 0)
        return;
    const QString value = byData ? combo->currentData().toString() : combo->currentText();
    setSessionValue(key, Json::Value(value.toStdString()));
}

ComboBox* SessionDialog::createTermCombo()
{
    ComboBox* combo = createComboBox("session.term");
    combo->addItems(termTypeNames());
    // A synced value goes before the store's default and the fixed fallbacks, which are tried only
    // when there is no synced entry for this key.
    const auto synced = syncedValues.constFind(QStringLiteral("session.term"));
    if (synced != syncedValues.cend())
        combo->setCurrentText(synced.value().toString());
    else
        chooseFirstListed(combo, {sessionDefault("session.term").toString(), QStringLiteral("xterm-256color"),
                                  QStringLiteral("xterm"), QStringLiteral("vt200"), QStringLiteral("vt100")});
    // Written before the combo is bound to the key, so by then the session holds a value unless
    // nothing was selected.
    writeFirstChoice(combo, "session.term", false);
    bindWidget(combo, QStringLiteral("session.term"));
    return combo;
}

ComboBox* SessionDialog::createSystemCombo()
{
    ComboBox* combo = createComboBox("session.system");
    // Each name is both text and data, so reading the choice by data in writeFirstChoice yields
    // the folder name.
    for (const QString& name : systemNames())
        combo->addItem(name, name);
    // The order is the preference: the store's default, then "linux", then "none". Synced values
    // are not consulted for this key.
    chooseFirstListed(combo, {sessionDefault("session.system").toString(), QStringLiteral("linux"),
                              QStringLiteral("none")});
    writeFirstChoice(combo, "session.system", true);
    bindWidget(combo, QStringLiteral("session.system"));
    return combo;
}

ComboBox* SessionDialog::createCharsetCombo()
{
    ComboBox* combo = createComboBox("session.charset");
    combo->addItems(charsetNames());
    const auto synced = syncedValues.constFind(QStringLiteral("session.charset"));
    if (synced != syncedValues.cend())
        combo->setCurrentText(synced.value().toString());
    else
        chooseFirstListed(combo, {sessionDefault("session.charset").toString(), QStringLiteral("UTF-8"),
                                  QStringLiteral("ISO-8859-1")});
    writeFirstChoice(combo, "session.charset", false);
    bindWidget(combo, QStringLiteral("session.charset"));
    return combo;
}

CategoryPage* SessionDialog::createTerminalPage()
{
    // The page is built once and handed out again on later calls, so its keys have a single set of
    // editors however many callers ask for it.
    if (terminalPage)
        return terminalPage;
    terminalPage = new CategoryPage(this);
    LineEdit* answerBack = createLineEdit("terminal.answerBack");
    QCheckBox* erase = createCheckBox(tr("&Use background color to erase screen"), "terminal.eraseWithBackground");
    auto* form = new QFormLayout(terminalPage);
    form->addRow(tr("&Answer back:"), answerBack);
    form->addRow(erase);
    terminalPage->setInitialFocusWidget(answerBack);
    QWidget::setTabOrder(answerBack, erase);
    return terminalPage;
}
