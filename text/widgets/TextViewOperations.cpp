// The view's operations for the settings, the panes and the other views:
// queries of the text settings, document sharing, codec, scheme and view
// state, the loader's chunks and a few position queries. Not visible to
// scripts; objects travel as typed handles.
#include "text/widgets/TextView.h"

#include "text/document/DocumentLanguage.h"
#include "text/editor/Editor.h"
#include "text/editor/MessageHandles.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/Snapshot.h"
#include "text/widgets/TextViewBars.h"

#include <QTextCodec>
#include <QVariantList>

// An answer that holds nothing converts to false, 0 or 0.0, so these queries cannot tell it from a
// real value.
bool TextView::isCaretBlink() const { return send(30032).toBool(); }
int TextView::caretShape() const { return send(30033).toInt(); }
int TextView::caretPeriod() const { return send(30035).toInt(); }
double TextView::caretWidth() const { return send(30036).toDouble(); }
bool TextView::isHideCursorOnTyping() const { return send(30047).toBool(); }
bool TextView::isMultipleCaretEnabled() const { return send(20170).toBool(); }
bool TextView::isVirtualSpaceEnabled() const { return send(2597).toBool(); }

void TextView::setReadOnly(bool readOnly) { send(2171, readOnly); }
void TextView::clearAll() { send(2004); }
bool TextView::isModified() const { return send(2159).toBool(); }

// Appends even to a read-only text by lifting the state for the one call. A writable text takes
// the early return; without it, the last line would leave that text read-only.
void TextView::forceAppendText(int64_t position, const QByteArray& text)
{
    if (!send(2140).toBool()) {
        appendText(position, text, true);
        return;
    }
    send(2171, false);
    appendText(position, text, true);
    send(2171, true);
}

// The handle is passed on unopened: giving one view's documentPointer to another view's
// setDocumentPointer makes them share the document. Code that needs the document itself unpacks it
// with Editor::documentOf, as saveToFile does.
QVariant TextView::documentPointer() const { return send(2357); }
void TextView::setDocumentPointer(const QVariant& handle) { send(2358, handle); }

QTextCodec* TextView::codec() const { return send(20156).value<QTextCodec*>(); }
const CodecDescriptor* TextView::codecDescriptor() const { return send(20155).value<const CodecDescriptor*>(); }

void TextView::setCodecDescriptor(const CodecDescriptor* descriptor)
{
    // The pointer is wrapped under its exact type, const included. QVariant treats a pointer to a
    // non-const descriptor as another type, and reading that as const would give null.
    send(20154, QVariant::fromValue(descriptor));
}

DocumentLanguage* TextView::currentScheme() const { return send(20087).value<DocumentLanguage*>(); }

void TextView::applyScheme(DocumentLanguage* scheme)
{
    // Setting the current scheme again does nothing, so schemeChanged is emitted only for a real
    // switch. Null for null counts as the same too.
    if (scheme == currentScheme())
        return;
    send(20088, QVariant::fromValue(scheme));
    // The name is read after the switch and so belongs to the new scheme; a null scheme reports an
    // empty name. The explicit this is needed because the parameter hides the method.
    emit schemeChanged(scheme ? this->scheme() : QString());
}

QByteArray TextView::viewState() const { return send(20200).toByteArray(); }
void TextView::setViewState(const QByteArray& state) { send(20201, state); }
void TextView::setScrollMode(int mode) { send(30112, mode); }
void TextView::hidePreview() { send(30011); }
void TextView::showPreview(int64_t line) { send(30012, qlonglong(line)); }
bool TextView::isHugeFile() const { return send(30026).toBool(); }
void TextView::setHugeStorage(bool huge) { send(30031, huge); }
// The caller shares ownership, so the snapshot lives at least as long as the returned pointer. The
// pointer is null when the answer carries no snapshot.
std::shared_ptr<Snapshot> TextView::createSnapshot() const { return send(30117).value<std::shared_ptr<Snapshot>>(); }

bool TextView::insertLoadedChunk(int64_t position, int first, int last, const QByteArray& bytes,
                                 const QByteArray& lineEnds)
{
    // The five values travel as one list, so their order is part of the message and must match
    // what the receiver reads.
    if (send(30022, QVariantList{qlonglong(position), first, last, bytes, lineEnds}).toBool())
        return true;
    // A refused chunk of 4096 bytes at 8192 is reported with just these two numbers. Further
    // refusals update the same bar, and the false result tells the loader that these bytes are not
    // in the text.
    TextViewBars::showMessageBar(this, QStringLiteral("FileErrorMessage"), tr("Load file failed!"),
                                 tr("The text did not take the %1 bytes read at offset %2 of the file: the file "
                                    "is not fully loaded, and saving now would cut it short.")
                                     .arg(bytes.size())
                                     .arg(position),
                                 Tovik::ErrorMessage, 0);
    return false;
}

bool TextView::revealPosition(int64_t position) { return send(30056, qlonglong(position)).toBool(); }
int64_t TextView::selectionLength() const { return send(30114).toLongLong(); }

QByteArray TextView::selectionData(const QByteArray& separator, bool skipEmpty) const
{
    // Starts empty, so the result is an empty array if bytesOf writes nothing into it.
    QByteArray bytes;
    Editor::bytesOf(send(30115, separator, skipEmpty), &bytes);
    return bytes;
}

int64_t TextView::columnOfPosition(int64_t position) const { return send(2129, qlonglong(position)).toLongLong(); }
int TextView::lineIndentation(int64_t line) const { return send(2127, qlonglong(line)).toInt(); }
int64_t TextView::lineIndentPosition(int64_t line) const { return send(2128, qlonglong(line)).toLongLong(); }

int64_t TextView::lineFromVisibleLine(int64_t visibleLine) const
{
    return send(30074, qlonglong(visibleLine)).toLongLong();
}

int64_t TextView::scrollMaximum(int orientation) const { return send(30108, orientation).toLongLong(); }
int64_t TextView::scrollPageStep(int orientation) const { return send(30110, orientation).toLongLong(); }

QByteArray TextView::subDataBytes(int64_t start, int64_t end) const
{
    return subData(start, end);
}
