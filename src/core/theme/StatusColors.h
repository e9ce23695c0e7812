#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The colours that carry meaning everywhere: success, warning, error, information, and the
// six colours of chart series.
class StatusColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by AppTheme")

    Q_PROPERTY(QColor ok READ ok NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    Q_PROPERTY(QColor err READ err NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QList<QColor> palette READ palette NOTIFY changed)

public:
    struct Values {
        QColor ok, warn, err, info;
        QList<QColor> palette;
        friend bool operator==(const Values &, const Values &) = default;
    };

    static Values light();
    static Values dark();
    // Status colours move linearly; the palette switches at the half-way point.
    static Values lerp(const Values &from, const Values &to, double t);
    // Each channel of a colour moved linearly from a to b; the theme uses it for every colour.
    static QColor mix(const QColor &a, const QColor &b, double t);

    using QObject::QObject;

    [[nodiscard]] QColor ok() const { return v_.ok; }
    [[nodiscard]] QColor warn() const { return v_.warn; }
    [[nodiscard]] QColor err() const { return v_.err; }
    [[nodiscard]] QColor info() const { return v_.info; }
    [[nodiscard]] QList<QColor> palette() const { return v_.palette; }
    // Series i uses entry i modulo 6.
    Q_INVOKABLE [[nodiscard]] QColor series(int i) const;

    [[nodiscard]] const Values &values() const { return v_; }
    void setValues(const Values &v);

Q_SIGNALS:
    void changed();

private:
    Values v_ = dark();
};
