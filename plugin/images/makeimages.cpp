// Draws the module's image bundle. The glyphs are drawn as paths, not with fonts, so the
// pictures come out the same on every machine. Run: textitem-makeimages plugin/images
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor blue(30, 60, 200);

// Each picture starts as a 32-bit image with alpha, so unpainted areas stay transparent in the PNG
// unless a fill colour is given.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

QPen stroke(const QColor &c, qreal width)
{
    // Flat caps and miter joins make every stroke stop exactly at its coordinates: a 4-wide line
    // from (11, 5) to (11, 27) covers y 5 to 27 with square corners.
    return QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

QImage bold()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stroke(blue, 4));
    // The stem runs at x 11; the upper bowl reaches x 24 at its midpoint, and the lower one, with
    // control points at x 28, reaches about x 25.75.
    QPainterPath b;
    b.moveTo(11, 5);
    b.lineTo(11, 27);
    b.moveTo(6, 5);
    b.lineTo(18, 5);
    b.cubicTo(26, 5, 26, 15, 18, 15);
    b.lineTo(11, 15);
    b.moveTo(11, 15);
    b.lineTo(19, 15);
    b.cubicTo(28, 15, 28, 27, 19, 27);
    b.lineTo(6, 27);
    p.drawPath(b);
    return image;
}

QImage italic()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stroke(blue, 3));
    // The top and bottom bars are centred on the slanted stem's ends: 14 to 24 around x 19, and 8
    // to 18 around x 13.
    p.drawLine(QPointF(19, 5), QPointF(13, 27));
    p.drawLine(QPointF(14, 5), QPointF(24, 5));
    p.drawLine(QPointF(8, 27), QPointF(18, 27));
    return image;
}

QImage underline()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stroke(blue, 3));
    QPainterPath u;
    u.moveTo(9, 4);
    u.lineTo(9, 17);
    // Both control points at y 25 bow the bottom of the U down to y 23, that is 0.25 × 17 + 0.75 ×
    // 25.
    u.cubicTo(9, 25, 23, 25, 23, 17);
    u.lineTo(23, 4);
    p.drawPath(u);
    p.drawLine(QPointF(5, 4), QPointF(13, 4));
    p.drawLine(QPointF(19, 4), QPointF(27, 4));
    p.drawLine(QPointF(5, 28), QPointF(27, 28));
    return image;
}

QImage strikeout()
{
    QImage image = canvas(18, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stroke(blue, 2.5));
    QPainterPath s;
    s.moveTo(14, 5);
    s.cubicTo(12, 2, 4, 2, 4, 7);
    s.cubicTo(4, 12, 14, 11, 14, 17);
    s.cubicTo(14, 22, 5, 22, 3, 18);
    p.drawPath(s);
    p.drawLine(QPointF(1, 12), QPointF(17, 12));
    return image;
}

QImage colors()
{
    // The black fill shows through as one-pixel lines: swatches are 3 wide on a step of 4, so
    // column 3 covers x 13 to 15 and x 16 stays black.
    QImage image = canvas(17, 17, Qt::black);
    QPainter p(&image);
    const QColor swatches[16] = {Qt::red,
                                 Qt::green,
                                 Qt::blue,
                                 Qt::yellow,
                                 Qt::cyan,
                                 Qt::magenta,
                                 Qt::white,
                                 Qt::gray,
                                 Qt::darkRed,
                                 Qt::darkGreen,
                                 Qt::darkBlue,
                                 Qt::darkYellow,
                                 QColor(255, 128, 0),
                                 QColor(128, 0, 255),
                                 QColor(0, 128, 128),
                                 QColor(255, 192, 203)};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            p.fillRect(1 + col * 4, 1 + row * 4, 3, 3, swatches[row * 4 + col]);
    return image;
}

// Four lines of text, long and short, set against one side or the middle.
QImage alignment(Qt::Alignment side)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setPen(stroke(blue, 3));
    const qreal lengths[4] = {24, 16, 24, 12};
    for (int i = 0; i < 4; ++i) {
        const qreal w = lengths[i];
        // Left lines start at x 4, right ones end at x 28, and any other side centres on x 16: a
        // 12-long line spans 10 to 22.
        const qreal x = side == Qt::AlignLeft ? 4 : side == Qt::AlignRight ? 28 - w : 16 - w / 2;
        // With no antialiasing, the half-pixel y makes each 3-wide line fill exactly three rows: y
        // 6.5 covers 5 to 8.
        const qreal y = 6.5 + i * 6;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
    return image;
}

// The bar runs along the box's top edge and the stem down its centre; serifs add end ticks 1.5 ×
// width long and a foot 3 × width wide.
void drawT(QPainter &p, const QRectF &box, const QColor &c, qreal width, bool serif)
{
    p.setPen(stroke(c, width));
    const qreal cx = box.center().x();
    p.drawLine(QPointF(box.left(), box.top()), QPointF(box.right(), box.top()));
    p.drawLine(QPointF(cx, box.top()), QPointF(cx, box.bottom()));
    if (serif) {
        p.drawLine(QPointF(box.left(), box.top()), QPointF(box.left(), box.top() + width * 1.5));
        p.drawLine(QPointF(box.right(), box.top()), QPointF(box.right(), box.top() + width * 1.5));
        p.drawLine(QPointF(cx - width * 1.5, box.bottom()),
                   QPointF(cx + width * 1.5, box.bottom()));
    }
}

QImage textIcon()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    drawT(p, QRectF(2, 2.5, 12, 11.5), Qt::white, 3, false);
    return image;
}

QImage libraryThumbnail()
{
    // The 96 × 54 fill shows only as a one-pixel border once the inner rectangle, inset by 1, is
    // painted over it.
    QImage image = canvas(96, 54, QColor(129, 180, 64));
    QPainter p(&image);
    p.fillRect(1, 1, 94, 52, QColor(141, 195, 73));
    p.setRenderHint(QPainter::Antialiasing);
    // The T's box is centred: x 34 + 28 / 2 = 48 and y 12 + 30 / 2 = 27, half of 96 and 54.
    drawT(p, QRectF(34, 12, 28, 30), QColor(78, 120, 25), 5, true);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The first argument names the output folder, decoded in the local 8-bit encoding; with none,
    // files go to the current directory.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const struct
    {
        const char *name;
        QImage image;
    } images[] = {
        {"textbold.png", bold()},
        {"textitalic.png", italic()},
        {"textunder.png", underline()},
        {"strikeout.png", strikeout()},
        {"color.png", colors()},
        {"alignleft.png", alignment(Qt::AlignLeft)},
        {"aligncenter.png", alignment(Qt::AlignHCenter)},
        {"alignright.png", alignment(Qt::AlignRight)},
        {"text_icon.png", textIcon()},
        {"res_text.png", libraryThumbnail()},
    };
    // The first failed save ends the run with status 1, and the images after it are not written.
    for (const auto &entry : images) {
        const QString path = dir.filePath(QLatin1String(entry.name));
        if (!entry.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
