// The message entry: the exception barrier, macro recording, the notification
// mask and the routing of each number range to its table.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/ByteString.h"
#include "text/editor/NotificationBits.h"
#include "text/layout/DisplayLineModel.h"

#include <QMetaType>

#include <algorithm>
#include <new>
#include <string>

// Turns a message number and two variant parameters into a call on the editor. Control enters at
// sendMessage, which lets no exception out, and moves to dispatchMessage, which offers the message
// to one table after another until one claims it. Specific tables come before the broad number
// ranges because their numbers overlap. The helpers at the end serve those tables: bytes and
// documents cross as typed variants, and the range checks guard positions and lines before the
// document is asked.
Q_DECLARE_METATYPE(std::shared_ptr<Document>)

namespace {

// The messages a macro replays; the new-line key command 2329 is left out
// because typing the line end records it as text already.
constexpr int32_t kRecordedMessages[] = {
    2001,  2004,  2013,  2170,  2177,  2178,  2179,  2180,  2282,  2324,  2325,
    2326,  2327,  2328,  2330,  2340,  2341,  2342,  2343,  2344,  2469,  20001,
    20002, 20023, 20024, 20191, 20192, 20193, 20194, 30025, 30105, 30106,
};

bool isRecorded(int32_t message)
{
    // Binary search needs the table in ascending order; a number added out of place could be
    // missed, or hide others.
    return std::binary_search(std::begin(kRecordedMessages), std::end(kRecordedMessages), message);
}

bool isKeyCommand(int32_t message)
{
    // 2329 counts as a key command although it is not recorded, while 2331 and 2332 fall in a gap
    // and go on to the later tables.
    return (message >= 2324 && message <= 2330) || message == 2333 || message == 2334 ||
           (message >= 2340 && message <= 2344) || message == 2469 || message == 20001 || message == 20002 ||
           (message >= 20182 && message <= 20194);
}

int registerByteString()
{
    // The static runs the registration once, on the first call from either byteString or bytesOf;
    // later calls return the stored id.
    static const int id = qRegisterMetaType<std::string>("std::string");
    return id;
}

} // namespace

QVariant Editor::sendMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // A failure answers 0 and leaves its code in status_: 2 for exhausted memory, 1 for anything
    // else. Success does not reset it, so a caller that wants to know clears it with 2382 first
    // and reads it with 2383 afterwards.
    try {
        return dispatchMessage(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        status_ = 2;
    } catch (...) {
        status_ = 1;
    }
    return QVariant(0);
}

QVariant Editor::dispatchMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // Recording comes before the message runs, so a message that is later refused is recorded too.
    // 3001 and 3002 are not in the table and never record themselves.
    if (macroRecording_)
        recordMacroMessage(message, wParam, lParam);
    // Must precede the ranges below: 2324, for example, also lies within 2001 to 2651 and would
    // otherwise end in classicMessage.
    if (isKeyCommand(message))
        return keyCommand(message, wParam, lParam);
    switch (message) {
    case 3001:
        macroRecording_ = true;
        return QVariant();
    case 3002:
        macroRecording_ = false;
        return QVariant();
    case 30004:
        addNotificationBits(wParam.toULongLong());
        return QVariant();
    case 30006:
        removeNotificationBits(wParam.toULongLong());
        return QVariant();
    default:
        break;
    }
    // ---- Completion list and call tip (EditorCompletion.cpp, EditorCallTip.cpp) ----
    if ((message >= 2099 && message <= 2112) || (message >= 2200 && message <= 2214)) {
        // The range test is only a first sieve. A number that popupMessage does not claim leaves
        // handled false and carries on to the tables below.
        bool handled = false;
        const QVariant result = popupMessage(message, wParam, lParam, &handled);
        if (handled)
            return result;
    }
    // ---- end of completion and call-tip messages ----
    // ---- Snippet messages (EditorSnippets.cpp) ----
    if (message >= 30118 && message <= 30124) {
        bool handled = false;
        const QVariant result = snippetMessage(message, wParam, lParam, &handled);
        if (handled)
            return result;
    }
    // ---- end of snippet messages ----
    // Rows kept in their own files (EditorMessagesView.cpp, EditorMessagesAccess.cpp,
    // EditorMessagesHandles.cpp).
    bool handled = false;
    // Each table is asked only if the one before left handled false. They run ahead of the ranges
    // because they own single numbers inside them, such as 2419 in accessMessage.
    QVariant result = viewMessage(message, wParam, lParam, &handled);
    if (!handled)
        result = accessMessage(message, wParam, lParam, &handled);
    if (!handled)
        result = handleMessage(message, wParam, lParam, &handled);
    if (handled)
        return result;
    if (message >= 2001 && message <= 2651)
        return classicMessage(message, wParam, lParam);
    if (message >= 20001 && message <= 20229)
        return ownCommandMessage(message, wParam, lParam);
    if (message >= 30001 && message <= 30079)
        return ownQueryMessage(message, wParam, lParam);
    if (message >= 30088 && message <= 30169)
        return ownSettingMessage(message, wParam, lParam);
    return QVariant();
}

void Editor::recordMacroMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // Both conditions are needed: the message is in the table and a listener has asked for macro
    // events through the notification mask.
    if (!isRecorded(message) || !testNotificationBits(kMacroRecordBit))
        return;
    postEvent(QSharedPointer<QEvent>(new SciMacroRecordEvent(message, wParam, lParam)));
}

QVariant Editor::byteString(const char* bytes, int64_t length)
{
    registerByteString();
    // No bytes still gives a std::string variant, an empty one, so the receiver can tell an empty
    // text from the invalid variant of an unanswered message.
    if (!bytes || length <= 0)
        return QVariant::fromValue(std::string());
    return QVariant::fromValue(std::string(bytes, static_cast<size_t>(length)));
}

QVariant Editor::byteString(const QByteArray& bytes)
{
    return byteString(bytes.constData(), bytes.size());
}

bool Editor::bytesOf(const QVariant& value, QByteArray* bytes)
{
    // Just the two byte types are taken. A QString is refused, since its bytes would depend on an
    // encoding; the target is then left untouched.
    if (value.userType() == QMetaType::QByteArray) {
        *bytes = value.toByteArray();
        return true;
    }
    if (value.userType() == registerByteString()) {
        const std::string text = value.value<std::string>();
        *bytes = QByteArray(text.data(), static_cast<int>(text.size()));
        return true;
    }
    return false;
}

QVariant Editor::documentHandle(const std::shared_ptr<Document>& document)
{
    static const int registered = qRegisterMetaType<std::shared_ptr<Document>>();
    Q_UNUSED(registered);
    return QVariant::fromValue(document);
}

std::shared_ptr<Document> Editor::documentOf(const QVariant& handle)
{
    // Null comes back both for a foreign type and for a handle that holds no document, so a caller
    // that must tell them apart has to look at the variant itself.
    if (handle.userType() != qMetaTypeId<std::shared_ptr<Document>>())
        return nullptr;
    return handle.value<std::shared_ptr<Document>>();
}

bool Editor::isDocumentPosition(int64_t position) const
{
    // The end counts as a position, since a caret can stand there: ten bytes allow 0 to 10. Lines
    // and display lines below stop one short of their count.
    return position >= 0 && position <= doc_->length();
}

bool Editor::isDocumentLine(int64_t line) const
{
    return line >= 0 && line < doc_->lineCount();
}

bool Editor::isDisplayLine(int64_t displayLine) const
{
    return displayLine >= 0 && displayLine < displayLineCount();
}
