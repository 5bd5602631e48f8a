#pragma once

#include <QComboBox>

class SessionChoiceModel;

// A box over a page's shared SessionChoiceModel: it has the model read the
// whole list before the user first moves through it (its pop-up, a key, the
// wheel), so that a page of such boxes opens at once however many sessions
// are stored.
class SessionChoiceCombo : public QComboBox {
    Q_OBJECT

public:
    SessionChoiceCombo(SessionChoiceModel* model, QWidget* parent);

    void showPopup() override;

protected:
    bool event(QEvent* event) override;

private:
    SessionChoiceModel* model_;
};
