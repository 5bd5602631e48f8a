#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a peer tool (tac, expand, sed, a Python script over ICU, ...) on the
// given standard input and answers its standard output. A peer that is
// missing, fails to start or exits non-zero answers false, with the reason in
// *error, so that a test can report why it could not compare.
class PeerProcess {
public:
    static bool run(const QString& program, const QStringList& arguments, const QByteArray& input,
                    QByteArray* output, QString* error);
};
