// Draws the application icon at every size the menus ask for, as paths so that it comes out the
// same on every machine. Run: textitem-makeicon OUTDIR SIZE...
// Each size is drawn, not scaled down from the largest, so the small ones stay sharp.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // A video frame: a dark screen with a sky and a hill, and a caption bar across its foot.
    const QRectF screen(3, 8, 58, 48);
    QPainterPath frame;
    frame.addRoundedRect(screen, 6, 6);
    p.fillPath(frame, QColor(34, 40, 56));
    p.setClipPath(frame);
    QLinearGradient sky(0, 8, 0, 40);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(40, 70, 130));
    p.fillRect(QRectF(3, 8, 58, 34), sky);
    QPainterPath hill;
    hill.moveTo(3, 40);
    hill.cubicTo(20, 24, 34, 26, 61, 38);
    hill.lineTo(61, 56);
    hill.lineTo(3, 56);
    hill.closeSubpath();
    p.fillPath(hill, QColor(46, 96, 70));
    p.setClipping(false);

    QPainterPath bar;
    bar.addRoundedRect(QRectF(8, 38, 48, 14), 3, 3);
    p.fillPath(bar, QColor(0, 0, 0, 190));
    // Two lines of caption text, shorter below, in the yellow of the sample's floating caption;
    // at the smallest size they would run together, so there is one.
    const QColor yellow(255, 220, 40);
    if (size <= 16) {
        p.setPen(QPen(yellow, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 45), QPointF(49, 45));
    } else {
        p.setPen(QPen(yellow, size < 32 ? 3.5 : 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 42.5), QPointF(51, 42.5));
        p.drawLine(QPointF(19, 47.5), QPointF(45, 47.5));
    }

    p.setClipping(false);
    p.setPen(QPen(QColor(16, 20, 28), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: textitem-makeicon OUTDIR SIZE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "textitem-makeicon: %s is no icon size\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(dir + QStringLiteral("/org.textitem.TextItem.png"));
        if (!out.mkpath(dir) || !drawIcon(size).save(file)) {
            std::fprintf(stderr, "textitem-makeicon: cannot write %s\n", qPrintable(file));
            return 2;
        }
    }
    return 0;
}
