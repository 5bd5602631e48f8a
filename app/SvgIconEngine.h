#pragma once

#include <QIconEngine>
#include <QPixmap>
#include <QString>
#include <QVector>

// The engine of a themed icon: it renders its element once, large, through the
// current theme's files and keeps one scaled-down pixmap per mode and state,
// reused while later requests stay close to its size (up to 10 % larger, less
// than twice smaller) and the theme stays the same: an icon shown before a
// switch shows the new theme's image at its next paint, as after a start with
// that theme. It lists no sizes of its own.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& name);
    ~SvgIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    void virtual_hook(int id, void* data) override;

    QString name() const { return name_; }

private:
    struct Rendered {
        quint8 key; // mode in the low four bits, state in the high four
        QPixmap pixmap;
    };
    static quint8 keyOf(QIcon::Mode mode, QIcon::State state);
    Rendered* find(quint8 key);

    QString name_;
    QVector<Rendered> rendered_;
    // ApplicationTheme::themeSerial of the pixmaps kept.
    int serial_ = 0;
};
