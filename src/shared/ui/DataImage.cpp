#include "shared/ui/DataImage.h"

#include "shared/ui/UiRules.h"

#include <QPainter>
#include <QPainterPath>

DataImage::DataImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QImage DataImage::decode(const QString &source)
{
    const auto bytes = UiRules::dataUrlBytes(source);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

void DataImage::setSource(const QString &source)
{
    if (source == source_)
        return;
    source_ = source;
    image_ = decode(source_);
    Q_EMIT sourceChanged();
    update();
}

void DataImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    update();
}

void DataImage::paint(QPainter *painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
    painter->setClipPath(clip);
    // Cover the square: scale to the larger side and cut the middle out.
    const QSizeF target(width(), height());
    const QSizeF scaled = QSizeF(image_.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    const QRectF drawn((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2,
                       scaled.width(), scaled.height());
    painter->drawImage(drawn, image_);
}
