#pragma once

#include "app/ApplicationTheme.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QPalette>
#include <QString>

// A throw-away application folder whose "global/themes" the test fills, with
// the theme manager, the style sheet and the palette put back afterwards.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        palette_ = QApplication::palette();
        theme()->reset();
    }

    void TearDown() override
    {
        theme()->reset();
        theme()->setColorSchemeFactory(nullptr);
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette_);
    }

    static ApplicationTheme* theme() { return ApplicationTheme::instance(); }

    void writeTheme(const QString& theme, const QString& relative, const QByteArray& bytes) const
    {
        profile_.writeShipped("global/themes/" + theme + '/' + relative, bytes);
    }

    QString themesFolder() const { return profile_.applicationFolder() + "/global/themes/"; }

    TestProfile profile_;

private:
    QPalette palette_;
};
