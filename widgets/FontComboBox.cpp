/*
 * Fills the list once, then derives the bold state of box and items from each family's fixed-pitch
 * test.
 */
#include "widgets/FontComboBox.h"

#include <QFontDatabase>
#include <QTimer>

FontComboBox::FontComboBox(QWidget* parent)
    : ComboBox(parent)
    , database_(std::make_unique<QFontDatabase>())
{
    addItem(QString(), QVariant());
    const QStringList families = database_->families(QFontDatabase::Any);
    for (const QString& family : families) {
        if (!database_->isPrivateFamily(family))
            addItem(family);
    }
    // Deferred to the event loop, so a selection made right after construction is counted.
    QTimer::singleShot(0, this, &FontComboBox::updateFonts);
    // activated is emitted for user choices only; after selecting from code, call updateFonts to
    // refresh the box.
    connect(this, qOverload<int>(&QComboBox::activated), this, &FontComboBox::updateFonts);
}

FontComboBox::~FontComboBox() = default;

bool FontComboBox::isFixedPitch(const QString& family) const
{
    return !family.isEmpty() && database_->isFixedPitch(family, QString());
}

void FontComboBox::updateFonts()
{
    QFont boxFont = font();
    boxFont.setBold(isFixedPitch(currentText()));
    setFont(boxFont);
    for (int i = 0; i < count(); ++i) {
        QFont itemFont = boxFont;
        itemFont.setBold(isFixedPitch(itemText(i)));
        setItemData(i, itemFont, Qt::FontRole);
    }
}
