#pragma once

#include "app/SharedConfig.h"
#include "text/storage/TextFile.h"

#include <cstdint>
#include <memory>

class FileReader;
class QTextCodec;

// What the views of one document share besides "Url", "Loaded" and "State":
// the reader that is loading it and what the file's encoding is. The view
// that makes it is its first handler; every view of the document holds it and
// the last one destroys it, and with it a running reader. GUI thread only.
class EditorViewConfig : public SharedConfig {
public:
    explicit EditorViewConfig(SharedConfigHandler* handler);
    ~EditorViewConfig() override;

    FileReader* reader() const { return reader_; }
    // Takes the reader and drops the previous one: its remaining signals are
    // ignored (loadGeneration moves on) and it is deleted once it stopped.
    void setReader(FileReader* reader);

    // The file began with a byte-order mark; a save writes one.
    bool hasBom = false;
    // The document holds UTF-8 re-encoded from codec.
    bool convertedToUtf8 = false;
    // The file's encoding, which a save writes.
    QTextCodec* codec = nullptr;
    // The last load ended before the end of the file: the text is not the
    // file's, and saving it over the file would cut the file short.
    bool loadFailed = false;
    // The file on disk when the text last agreed with it (it was loaded,
    // reloaded or saved); size -1 when unknown. A file that differs from it
    // was written by someone else, and a save over it asks first.
    TextFile::Identity diskIdentity;
    // Counts readers: a signal of an earlier one finds another number.
    uint64_t loadGeneration = 0;

private:
    FileReader* reader_ = nullptr;
};
