#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// Layouts at a screen scale are looked at in a process of their own: the
// toolkit reads QT_SCALE_FACTOR once, when the application starts. The
// binary starts itself again on the offscreen platform with the factor and
// only the tests of the filter; those tests ask runsAtScale and skip in
// every other run.
struct ScaledRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};
ScaledRun runAtScale(const QString& gtestFilter, const QByteArray& factor);
bool runsAtScale(const QByteArray& factor);

} // namespace TestSupport
