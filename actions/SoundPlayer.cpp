/*
 * Wraps one QSoundEffect for each call of play; its status and playing signals both lead to done,
 * which reports the end and removes the player.
 */
#include "actions/SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent)
{
}

SoundPlayer* SoundPlayer::play(const QString& file, QObject* parent)
{
    auto* player = new SoundPlayer(parent);
    auto* effect = new QSoundEffect(player);
    connect(effect, &QSoundEffect::statusChanged, player, [player, effect] {
        if (effect->status() == QSoundEffect::Error)
            player->done();
    });
    connect(effect, &QSoundEffect::playingChanged, player, [player, effect] {
        // Not playing while the file still loads is no end; a ready effect that stopped is.
        if (!effect->isPlaying() && effect->status() == QSoundEffect::Ready)
            player->done();
    });
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
    return player;
}

void SoundPlayer::done()
{
    if (done_)
        return;
    done_ = true;
    Q_EMIT finished();
    deleteLater();
}
