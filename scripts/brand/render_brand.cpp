// Draws the brand artwork (mark, word mark, program icon) into PNG files.
// Build and run: scripts/brand/render-brand
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// Draws the mark into a square of side s at the painter's origin. The measures are fractions of s,
// so at s = 96 the corner radius is about 23 and the stroke about 10.6 wide. The pen, brush and
// antialiasing it sets stay on the painter afterwards.
void drawMark(QPainter &p, qreal s, bool darkBg)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, darkBg ? QColor(0xFF, 0xB8, 0x4D) : QColor(0xF2, 0x94, 0x1C));
    g.setColorAt(1, darkBg ? QColor(0xFF, 0x8A, 0x00) : QColor(0xD9, 0x7A, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.24, s * 0.24);

    // A "Z" drawn as a till receipt's zig-zag with a glowing spark above it.
    QPainterPath z;
    z.moveTo(s * 0.27, s * 0.30);
    z.lineTo(s * 0.73, s * 0.30);
    z.lineTo(s * 0.33, s * 0.72);
    z.lineTo(s * 0.73, s * 0.72);
    QPen pen(QColor(darkBg ? 0x1A1A1A : 0xFFFFFF), s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The gradient brush is still set here, and drawPath would fill the open zig-zag with it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(z);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(darkBg ? 0x1A1A1A : 0xFFFFFF));
    p.drawEllipse(QPointF(s * 0.76, s * 0.17), s * 0.065, s * 0.065);
}

QImage mark(int size, bool darkBg)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it keeps the area outside the rounded corners
    // see-through.
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawMark(p, size, darkBg);
    return img;
}

QImage wordmark(int height, bool darkBg)
{
    // At height 28 the image is 140 wide: the mark takes the first 28 pixels and the text box
    // starts at 35.
    const int width = height * 5;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal s = height;
    // The mark's pen and brush must not carry over into the text.
    p.save();
    p.translate(0, 0);
    drawMark(p, s, darkBg);
    p.restore();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(s * 0.78));
    f.setLetterSpacing(QFont::PercentageSpacing, 96);
    p.setFont(f);
    p.setPen(darkBg ? QColor(0xF4, 0xF2, 0xEE) : QColor(0x1A, 0x1A, 0x1A));
    p.drawText(QRectF(s * 1.25, 0, width - s * 1.25, s), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("zarivo"));
    return img;
}
} // namespace

int main(int argc, char **argv)
{
    // Fonts need a live application object before any text is drawn.
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (int scale : {1, 2}) {
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@2x");
        // Each scale is painted anew, here at 96 and 192 pixels, not enlarged. The target folders
        // must already exist, since save creates none.
        mark(96 * scale, false).save(out + "/brand/mark" + suffix + ".png");
        mark(96 * scale, true).save(out + "/brand/mark-dark-bg" + suffix + ".png");
        wordmark(28 * scale, false).save(out + "/brand/wordmark" + suffix + ".png");
        wordmark(28 * scale, true).save(out + "/brand/wordmark-dark-bg" + suffix + ".png");
    }
    mark(256, false).save(out + "/icons/zarivo.png");
    return 0;
}
