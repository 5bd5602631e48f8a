/*
 * Puts a QLabel into a widget action, which owns it; PlainText makes markup in the text show
 * literally.
 */
#include "panes/LabelAction.h"

#include <QLabel>

LabelAction::LabelAction(const QString& text, Qt::Alignment alignment, QObject* parent)
    : QWidgetAction(parent)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setObjectName(QStringLiteral("LabelAction"));
    setDefaultWidget(label);
    setText(text);
}
