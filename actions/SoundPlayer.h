#pragma once

#include <QObject>
#include <QString>

// Plays one sound file and deletes itself once it has ended or failed, so any
// number of sounds can play at once. The application's playSound hands every
// file but the bell here.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    // Starts the sound; the player belongs to the parent until it is done.
    static SoundPlayer* play(const QString& file, QObject* parent);

Q_SIGNALS:
    void finished();

private:
    explicit SoundPlayer(QObject* parent);
    void done();

    bool done_ = false;
};
