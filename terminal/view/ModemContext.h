#pragma once

#include "app/Tovik.h"

#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

// The state of one modem transfer of a terminal widget, from its start until
// it ends or is cancelled; at most one per widget. It also reads the lines
// the transfer reports: which file moves and how far it has got.
class ModemContext {
public:
    explicit ModemContext(Tovik::ModemType type);
    // Deletes the timers and closes an open file dialog.
    ~ModemContext();
    ModemContext(const ModemContext&) = delete;
    ModemContext& operator=(const ModemContext&) = delete;

    struct Progress {
        int64_t count = 0;
        int64_t total = 0;
        QString text;
    };

    // A progress line becomes the latest progress; a file line names the
    // transferred file. True for a progress line.
    bool readLine(const QString& line);
    bool hasProgress() const { return progress_.hasMatch(); }
    // The bar's figures and text for the latest progress line.
    Progress progress() const;
    // Long names keep their first 32 and last 16 characters.
    static QString shortFileName(const QString& name);
    void clearProgress() { progress_ = QRegularExpressionMatch(); }

    // Deletes the start timer, and the detection timer too when asked.
    void reset(bool dropDetection);
    void setStartTimer(QTimer* timer);
    void setDetectionTimer(QTimer* timer);
    void dropDetectionTimer();
    void setFileDialog(QWidget* dialog) { fileDialog = dialog; }
    bool hasFileDialog() const { return !fileDialog.isNull(); }

    bool busy = false;
    Tovik::ModemType type;
    // The host asked for this transfer: its receiver already runs.
    bool hostRequest = false;
    QString transferFile;
    QString folderToOpen;
    QPointer<QWidget> fileDialog;
    QPointer<QPushButton> cancelButton;
    QPointer<QProgressBar> progressBar;
    QStringList pendingFiles;

private:
    QRegularExpression fileExpression_;
    QRegularExpression progressExpression_;
    QRegularExpressionMatch progress_;
    std::unique_ptr<QTimer> startTimer_;
    std::unique_ptr<QTimer> detectionTimer_;
};
