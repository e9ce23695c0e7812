/*
 * Supplies the light and dark sets of status colours, blends between them and hands out chart
 * colours by index. A new set enters through setValues, which signals only a real difference.
 */
#include "core/theme/StatusColors.h"

namespace {
QList<QColor> colors(std::initializer_list<QRgb> list)
{
    QList<QColor> out;
    for (QRgb c : list)
        out << QColor::fromRgba(c);
    return out;
}
} // namespace

QColor StatusColors::mix(const QColor &a, const QColor &b, double t)
{
    // Half-way from 0.2 to 0.6 gives 0.2 + 0.4 * 0.5 = 0.4; alpha is blended in the same way.
    auto ch = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
                            float(ch(a.blueF(), b.blueF())), float(ch(a.alphaF(), b.alphaF())));
}

StatusColors::Values StatusColors::light()
{
    return {QColor::fromRgba(0xFF0CA30C), QColor::fromRgba(0xFFC98500), QColor::fromRgba(0xFFD03B3B),
            QColor::fromRgba(0xFF2A78D6),
            colors({0xFFEB6834, 0xFF2A78D6, 0xFF1BAF7A, 0xFF4A3AA7, 0xFFE87BA4, 0xFFEDA100})};
}

StatusColors::Values StatusColors::dark()
{
    return {QColor::fromRgba(0xFF2ECC71), QColor::fromRgba(0xFFFFA116), QColor::fromRgba(0xFFE66767),
            QColor::fromRgba(0xFF3987E5),
            colors({0xFFD95926, 0xFF3987E5, 0xFF199E70, 0xFF9085E9, 0xFFD55181, 0xFFC98500})};
}

StatusColors::Values StatusColors::lerp(const Values &from, const Values &to, double t)
{
    return {mix(from.ok, to.ok, t), mix(from.warn, to.warn, t), mix(from.err, to.err, t),
            mix(from.info, to.info, t), t < 0.5 ? from.palette : to.palette};
}

QColor StatusColors::series(int i) const
{
    // An empty palette gives an invalid colour and avoids a division by zero below.
    if (v_.palette.isEmpty())
        return {};
    const int n = int(v_.palette.size());
    // The second modulo brings negative indexes into range: with six colours, 7 gives 1 and -1
    // gives 5.
    return v_.palette.at(((i % n) + n) % n);
}

void StatusColors::setValues(const Values &v)
{
    if (v == v_)
        return;
    v_ = v;
    Q_EMIT changed();
}
