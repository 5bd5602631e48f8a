#pragma once

#include <QValidator>

// The rename editor's check of a new entry name: a name with "/" or NUL is
// never whole (it would name a path, or be cut at the NUL), yet it stays as
// typed, so that the editor shows what was typed and refuses it with its
// message rather than dropping the characters without a word.
class EntryNameValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
