// The message rows that hand objects to and from the view: the document's
// language, its codec record and text codec, a snapshot of the text for a
// reader thread, and the scroll mode. Each object travels as a typed handle;
// a variant of any other type, an address given as a number included, is
// refused without a change.
#include "text/editor/Editor.h"
#include "text/editor/MessageHandles.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewUpdateGuard.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/Snapshot.h"

#include <QMetaType>
#include <QTextCodec>

#include <memory>

namespace {

// How far the view may scroll past the last line: 0, 1 or 2.
constexpr int32_t kLastEndMode = 2;

template <typename T>
bool handleOf(const QVariant& value, T* out)
{
    if (value.userType() != qMetaTypeId<T>())
        return false;
    *out = value.value<T>();
    return true;
}

} // namespace

QVariant Editor::handleMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    Q_UNUSED(lParam);
    *handled = true;
    switch (message) {
    case 20087:
        return QVariant::fromValue(doc_->language());
    case 20088: {
        DocumentLanguage* language = nullptr;
        if (!handleOf(wParam, &language) || language == doc_->language())
            return QVariant();
        if (!doc_->setLanguage(language))
            return QVariant();
        displayLines_->revealAll();
        invalidateStyle();
        addChangeReasons(Tovik::ContentChanged);
        return QVariant();
    }
    case 20154: {
        const CodecDescriptor* descriptor = nullptr;
        if (handleOf(wParam, &descriptor) && doc_->setCodecDescriptor(descriptor))
            invalidateStyle();
        return QVariant();
    }
    case 20155:
        return QVariant::fromValue(doc_->codecDescriptor());
    case 20156:
        return QVariant::fromValue(doc_->textCodec());
    case 30112: {
        bool ok = false;
        const int mode = wParam.toInt(&ok);
        if (!ok || mode < 0 || mode > kLastEndMode)
            return QVariant();
        ViewUpdateGuard view(boundScrollState(), ScrollState::KeepTop);
        boundScrollState()->setEndMode(mode);
        return QVariant();
    }
    case 30117:
        return QVariant::fromValue(std::shared_ptr<Snapshot>(doc_->createSnapshot()));
    default:
        *handled = false;
        return QVariant();
    }
}
