#pragma once
// The typed handles that editor messages carry in place of addresses: the
// document's language, its codec record and text codec, and a snapshot of its
// text. The editor and every view that sends these rows share one declaration.
#include <QMetaType>

#include <memory>

class CodecDescriptor;
class DocumentLanguage;
class QTextCodec;
class Snapshot;

Q_DECLARE_METATYPE(QTextCodec*)
Q_DECLARE_METATYPE(const CodecDescriptor*)
Q_DECLARE_METATYPE(DocumentLanguage*)
Q_DECLARE_METATYPE(std::shared_ptr<Snapshot>)
