#pragma once

#include "app/ApplicationTheme.h"
#include "testing/TestProfile.h"

#include <QByteArray>
#include <QString>

// A throw-away theme whose icon groups the kit tests write: each element id
// becomes a filled square, so icons resolve and render without the shipped
// themes. The theme manager is reset before and after.
class KitIconTheme {
public:
    KitIconTheme() { ApplicationTheme::instance()->reset(); }
    ~KitIconTheme() { ApplicationTheme::instance()->reset(); }

    void writeGroup(const QString& group, const QStringList& ids)
    {
        QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
        for (const QString& id : ids)
            svg += "<rect id=\"" + id.toUtf8() + "\" x=\"0\" y=\"0\" width=\"32\" height=\"32\" fill=\"#3060c0\"/>\n";
        svg += "</svg>\n";
        profile_.writeShipped("global/themes/default/images/" + group + ".svg", svg);
    }

    // Applies a theme over the written groups.
    void apply()
    {
        profile_.writeShipped("global/themes/kit/gui.theme", "");
        ApplicationTheme::instance()->setTheme("kit");
    }

private:
    TestProfile profile_;
};
