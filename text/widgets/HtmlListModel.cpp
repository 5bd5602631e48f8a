/*
 * Hands the parent to the list model base and adds no state.
 */
#include "text/widgets/HtmlListModel.h"

HtmlListModel::HtmlListModel(QObject* parent) : QAbstractListModel(parent)
{
}
