#pragma once

#include "text/editor/Editor.h"

#include <QByteArray>
#include <QVariant>

// The bytes of an editor message's answer; empty when it holds none.
inline QByteArray answerBytes(const QVariant& answer)
{
    QByteArray bytes;
    Editor::bytesOf(answer, &bytes);
    return bytes;
}
