#pragma once

#include "editor/EditorLanguage.h"
#include "text/regex/CodecDescriptor.h"
#include "text/editor/MessageHandles.h"

#include <QByteArray>
#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QTextCodec>
#include <QThread>

#include <atomic>
#include <cstdint>

class QTextCodec;

// Loads one file for an editor document on a thread of its own. On the first
// chunk it decides between text and binary, the encoding and its byte-order
// mark, the language and the indentation, and on the first chunk that holds
// a line end the line-end style; it hands every chunk with its compressed
// line-end list to the view (mapped), which appends it. Text in an encoding that the search engine cannot read directly
// arrives re-encoded as UTF-8. The chunks of a huge file that need no
// re-encoding carry only their length and their first and last byte: the
// document reads their text from the file itself.
//
// Reads are positioned reads, never memory maps, so a file that another
// process shortens while it loads ends the load with readFailed rather than
// with a fault. The reader never runs more than two chunks ahead of the view:
// the view calls chunkConsumed for each chunk it takes.
//
// Made for one load; deleting a running reader interrupts it and waits. load
// may also run on the consumer's thread, when every signal is a direct call.
class FileReader : public QThread {
    Q_OBJECT

public:
    enum Mode { AutoMode = 0, BinaryMode = 1, TextMode = 2 };
    enum Option { DetectEol = 1, DetectIndentation = 2, DetectScheme = 4 };

    static constexpr int64_t kFirstChunk = 1 << 20;
    static constexpr int64_t kChunk = 4 << 20;
    // Files larger than this report their progress.
    static constexpr int64_t kProgressSize = 20 << 20;

    FileReader(const QString& path, QTextCodec* codec, Mode mode, int options);
    ~FileReader() override;

    void load();
    void chunkConsumed() { pendingChunks_.fetch_sub(1); }

    // The language of a file name among the languages in use; null when none.
    static EditorLanguage* matchLanguageByFileName(const QString& fileName);

Q_SIGNALS:
    // The file cannot be opened; nothing else follows.
    void error(const QString& errorString);
    void fileInfoDetected(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon);
    void fileCodecDetected(QTextCodec* fileCodec, bool convertToUtf8, bool hasBom);
    void fileSchemeDetected(EditorLanguage* fileScheme);
    // Once, with DetectEol: the style of the first chunk that holds a line
    // end (a Tovik::Eol value), or SYSTEM (0) at the end of a file without one.
    void fileEolDetected(int eol);
    void fileIndentDetected(int tabSize, int indentSize, int useTabPosition);
    // filePosition: where the delivered bytes start in the file (after a
    // byte-order mark); firstChar and lastChar: their first and last byte.
    void mapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes,
                const QByteArray& lines);
    void progressed(qlonglong offset, qlonglong total);
    // The file could not be read past offset (it shrank or failed under the
    // load): the chunks delivered so far are not the whole file.
    void readFailed(qlonglong offset, const QString& errorString);

protected:
    void run() override;

private:
    struct Analysis;
    Analysis analyse(QByteArray& bytes) const;
    void deliverChunk(qlonglong filePosition, char first, char last, const QByteArray& bytes,
                      const QByteArray& lines);
    void loadEmpty(bool isVirtual, const QIcon& icon, const QString& filePath);

    Mode mode_;
    int options_;
    QTextCodec* codec_;
    QString path_;
    std::atomic<int> pendingChunks_{0};
};

Q_DECLARE_METATYPE(EditorLanguage*)
