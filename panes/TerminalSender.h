#pragma once

#include <QByteArray>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <memory>

class Snapshot;
class TextEdit;

// Carries out one send job of the sender pane on a thread of its own: the
// editor's content cut into lines, characters, bytes or one block, written
// to every target terminal one unit per interval, repeated count times (0:
// until stopped). setJob takes a snapshot of the content (no copy: a million
// lines must not hold up the GUI) and connects the targets in the GUI thread
// before start; the thread copies the snapshot's bytes, lets it go, and
// reaches the terminals through queued signals. Counts are 64-bit: a long text sent
// many times overflows no total. Intervals are whole numbers of slices (100
// ms for lines and blocks, 20 ms for characters) kept against a clock, so a
// 1 s interval sends one unit a second. Used once; the pane deletes it after
// it has finished.
class TerminalSender : public QThread {
    Q_OBJECT

public:
    enum Unit { Char = 0, Line = 1 };
    enum Mode { Text = 0, Hex = 1 };

    explicit TerminalSender(QObject* parent = nullptr);
    ~TerminalSender() override;

    void setJob(const QVariantMap& job);
    void requestStop() { stopRequested_.exchange(true); }
    int targetCount() const { return targetCount_; }

    // The slices between two units for an interval (seconds for lines and
    // blocks, milliseconds for characters): at least one.
    static qint64 slicesPerUnit(int unit, double interval);
    static int sliceMs(int unit) { return unit == Line ? 100 : 20; }

Q_SIGNALS:
    void progress(TextEdit* textEdit, qint64 value, qint64 maximum, qint64 count);
    void writeHex(const QByteArray& bytes);
    void writeText(const QString& text);

protected:
    void run() override;

private:
    bool hasTargets() const;
    // The content's bytes from the snapshot, once, on the thread.
    bool takeContent();

    // Held from setJob until the thread has copied it: an edit of the sender's
    // text meanwhile copies the text instead.
    std::shared_ptr<Snapshot> snapshot_;
    QByteArray content_;
    QVariantMap job_;
    TextEdit* edit_ = nullptr;
    int mode_ = Text;
    int unit_ = Line;
    std::atomic<bool> stopRequested_{false};
    int targetCount_ = 0;
};
