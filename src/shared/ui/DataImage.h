#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A picture given as a "data:" URL, drawn cropped to fill the item with rounded corners.
// `valid` is false when the text is not a data URL or does not hold a readable image.
class DataImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)

public:
    explicit DataImage(QQuickItem *parent = nullptr);

    [[nodiscard]] QString source() const { return source_; }
    void setSource(const QString &source);
    [[nodiscard]] qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    [[nodiscard]] bool valid() const { return !image_.isNull(); }

    // The image of a data URL; a null image when there is none.
    [[nodiscard]] static QImage decode(const QString &source);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();

private:
    QString source_;
    QImage image_;
    qreal radius_ = 0;
};
