#pragma once

#include <QString>

class QModelIndex;

// The contract by which a list model gives the rich-text delegate and list a
// row's main and secondary texts. Used as a second base beside a Qt model.
class HtmlAbstractModel {
public:
    virtual ~HtmlAbstractModel() = default;

    virtual QString itemText(const QModelIndex& index) const = 0;
    // Empty when the row has none.
    virtual QString itemDetail(const QModelIndex& index) const = 0;

    // Both texts as one line, for measuring how wide a row can get.
    QString fullText(const QModelIndex& index) const;
};
