#pragma once

#include <QByteArray>
#include <QString>

class CEditorConfig;
class EditorLanguage;
class QTextCodec;

// Which language a file belongs to: by its name, else by its first lines; and
// the encoding that the language's encoding matcher reads there. Reads the
// languages of a configuration whose list no longer changes; any thread.
namespace LanguageMatch {

// The first language whose file-name patterns take the name (folders left
// out); null when none does.
EditorLanguage* byFileName(const CEditorConfig* config, const QString& fileName);
// The text of the first three lines of the first kilobyte, without the last
// byte of the third line end.
QString leadingLines(const QByteArray& bytes);

struct Match {
    EditorLanguage* language = nullptr;
    // What the language's encoding matcher names; null when nothing.
    QTextCodec* codec = nullptr;
};
Match detect(const CEditorConfig* config, const QByteArray& bytes, const QString& fileName);

} // namespace LanguageMatch
