#pragma once

#include "widgets/ComboBox.h"

#include <memory>

class QFontDatabase;

// Lists the public font families after an empty "no font" item; monospaced
// families, and the closed box while one is chosen, are shown in bold.
class FontComboBox : public ComboBox {
    Q_OBJECT

public:
    explicit FontComboBox(QWidget* parent = nullptr);
    ~FontComboBox() override;

    void updateFonts();

private:
    bool isFixedPitch(const QString& family) const;

    std::unique_ptr<QFontDatabase> database_;
};
