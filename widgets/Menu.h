/*
 * Redeclares QMenu's building calls as invokable through the meta-object system; the
 * using-declarations keep the inherited overloads visible, which these declarations would
 * otherwise hide.
 */
#pragma once

#include <QMenu>

// A QMenu whose building operations scripts can call.
class Menu : public QMenu {
    Q_OBJECT

public:
    explicit Menu(const QString& title = QString(), QWidget* parent = nullptr);

    Q_INVOKABLE void addAction(QAction* action);
    Q_INVOKABLE QAction* addAction(const QIcon& icon, const QString& text);
    Q_INVOKABLE QAction* addMenu(Menu* menu);
    Q_INVOKABLE QAction* addSection(const QIcon& icon, const QString& text);
    Q_INVOKABLE void addSeparator();

    using QMenu::addAction;
    using QMenu::addMenu;
    using QMenu::addSection;
};

// Lets a Menu pointer be stored in a QVariant.
Q_DECLARE_METATYPE(Menu*)
