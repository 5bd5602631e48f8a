/*
 * Keeps the chosen icon's name in the dynamic property "iconFile" and opens a popup grid to change
 * it. A click in the grid goes to the signal mapper, which turns the button into its icon name and
 * passes that to onMapped. The popup is a child of the selector, and finding that child is how the
 * code knows that the grid is open.
 */
#include "widgets/IconSelector.h"

#include "app/ApplicationTheme.h"
#include "widgets/PopupWidget.h"

#include <QGridLayout>
#include <QLayout>
#include <QSignalMapper>
#include <QToolButton>

#include <cmath>

IconSelector::IconSelector(const QString& group, QWidget* parent, int unused)
    : SideButton(parent)
    , group_(group)
{
    Q_UNUSED(unused);
    setObjectName(QStringLiteral("IconButton"));
    mapper_ = new QSignalMapper(this);
    // The property does not exist yet, so this first call gets past the comparison and sets the
    // "Icon..." text.
    setIconFile(QString());
    connect(this, &QAbstractButton::clicked, this, &IconSelector::onClicked);
    // Made once, not per grid, so one choice is reported once; queued so that
    // the grid button's click has finished before the grid goes.
    connect(mapper_, qOverload<const QString&>(&QSignalMapper::mapped), this, &IconSelector::onMapped,
            Qt::QueuedConnection);
}

QString IconSelector::iconFile() const
{
    return property("iconFile").toString();
}

void IconSelector::setIconFile(const QString& name)
{
    const QVariant current = property("iconFile");
    // An unset property is invalid, which is different from an empty name: an empty name is still
    // applied the first time.
    if (!current.isValid() || current != QVariant(name)) {
        const QIcon icon = name.isEmpty() ? QIcon() : ApplicationTheme::instance()->icon(name);
        setIcon(icon);
        setText(icon.isNull() ? tr("Icon...") : QString());
        setProperty("iconFile", name);
    }
    // Choosing an icon closes the grid too.
    closePopup();
}

void IconSelector::closePopup()
{
    // The popup goes when control returns to the event loop; until then findChild still finds it.
    if (auto* popup = findChild<PopupWidget*>())
        popup->deleteLater();
}

void IconSelector::onClicked()
{
    // A click while the grid is open only closes it.
    if (findChild<PopupWidget*>()) {
        closePopup();
        return;
    }
    showPopup();
}

void IconSelector::showPopup()
{
    auto* popup = new PopupWidget(this);
    popup->setObjectName(QStringLiteral("IconPopup"));

    const QStringList ids = ApplicationTheme::instance()->iconNames(group_);
    const int count = ids.size();
    // Rounded up so that a part-filled last row counts: 23 icons in 10 columns give 2.3, so 3
    // rows. Without the cast the integer division would give 2 and lose the last three icons.
    const int rows = static_cast<int>(std::ceil(static_cast<float>(count) / ColumnCount));
    auto* container = new QWidget;
    auto* grid = new QGridLayout(container);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            // Icons fill the grid row by row; with 23 of them, row 2 ends at column 3, where k
            // reaches 23.
            const int k = row * ColumnCount + column;
            if (k >= count)
                break;
            const QString name = QStringLiteral("%1::%2").arg(group_, ids.at(k));
            auto* button = new QToolButton(container);
            button->setIcon(ApplicationTheme::instance()->icon(name));
            button->setAutoRaise(true);
            grid->addWidget(button, row, column);
            connect(button, &QToolButton::clicked, mapper_, qOverload<>(&QSignalMapper::map));
            // The mapper outlives the grid and drops a button's mapping when that button is
            // destroyed, so entries do not pile up from one opening to the next.
            mapper_->setMapping(button, name);
        }
    }
    grid->setContentsMargins(0, 0, 0, 0);
    // Adding the container to the layout makes it the popup's child, so it and its buttons are
    // deleted with the popup.
    popup->layout()->addWidget(container);
    popup->adjustSize();
    // Centred under the selector, above it when there is no room below.
    popup->showAt(1, 4);
}

void IconSelector::onMapped(const QString& name)
{
    // The name is stored before the signal, so a slot that calls iconFile() gets the new one. The
    // signal is sent even when the same icon is chosen again; a direct call of setIconFile sends
    // none.
    setIconFile(name);
    emit iconSelected(name);
}
