#pragma once

#include "widgets/HtmlAbstractModel.h"

#include <QAbstractListModel>

// The base of the rich-text list models of the text views (completion list,
// undo list): a list model that also gives each row's main and secondary
// texts to the widget kit's HtmlList and HtmlDelegate. Rows, data and both
// texts are the subclass's.
class HtmlListModel : public QAbstractListModel, public HtmlAbstractModel {
    Q_OBJECT

public:
    explicit HtmlListModel(QObject* parent = nullptr);
};
