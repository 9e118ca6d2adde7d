#include "floattext/floattextwidget.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QTextOption>

namespace kx {

Q_LOGGING_CATEGORY(lcFloatText, "textitem.floattext")

FloatTextWidget::FloatTextWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    setAttribute(Qt::WA_TranslucentBackground, true);
    // WindowTransparentForInput makes the window system itself pass clicks through; the
    // widget attribute alone still lets the window take them on X11.
    setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                   Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        m_screenRect = primary->geometry();
    qCDebug(lcFloatText) << "FloatTextWidget screen" << m_screenRect;
    setFixedSize(m_screenRect.width(), m_screenRect.height());
    // Window coordinates must be screen coordinates for the canvas mapping to hold.
    move(m_screenRect.topLeft());
    m_itemRect = m_canvasRect = m_screenRect;
}

FloatTextWidget::~FloatTextWidget() = default;

void FloatTextWidget::setText(const QString &text, bool update)
{
    m_text = text;
    if (update)
        updateImage();
}

void FloatTextWidget::setFont(const QFont &font, bool update)
{
    m_font = font;
    if (update)
        updateImage();
}

void FloatTextWidget::setColor(const QColor &color, bool update)
{
    m_color = color;
    if (update)
        updateImage();
}

void FloatTextWidget::setBackgroudColor(const QColor &color, bool update)
{
    m_backgroundColor = color;
    if (update)
        updateImage();
}

void FloatTextWidget::setOpacity(double opacity, bool update)
{
    m_color.setAlphaF(qBound(0.0, opacity, 1.0));
    if (update)
        updateImage();
}

void FloatTextWidget::setRect(const QRect &itemRect, const QRect &canvasRect, bool update)
{
    m_itemRect = itemRect;
    m_canvasRect = canvasRect;
    if (update)
        updateImage();
}

void FloatTextWidget::rePos(const QRect &itemRect, const QRect &canvasRect)
{
    m_itemRect = itemRect;
    m_canvasRect = canvasRect;
    placeImage();
    QWidget::update();
}

void FloatTextWidget::updateImage()
{
    double s = m_scale;
    m_image = generateImage(m_text, m_font, m_color, m_backgroundColor, m_itemRect, m_canvasRect,
                            m_screenRect, &s);
    if (!m_image.isNull())
        m_scale = s;
    placeImage();
    QWidget::update();
    setVisible(true);
}

void FloatTextWidget::placeImage()
{
    m_imagePos = QPoint(qRound(m_itemRect.left() * m_scale), qRound(m_itemRect.top() * m_scale));
}

QImage FloatTextWidget::generateImage(const QString &text, const QFont &font, const QColor &color,
                                      const QColor &backgroundColor, const QRect &itemRect,
                                      const QRect &canvasRect, const QRect &screenRect,
                                      double *scale)
{
    // Without a canvas there is no scale to map with.
    if (text.isEmpty() || canvasRect.width() <= 0 || canvasRect.height() <= 0)
        return QImage();
    const double s = qMin(double(screenRect.width()) / double(canvasRect.width()),
                          double(screenRect.height()) / double(canvasRect.height()));
    if (scale)
        *scale = s;
    qCDebug(lcFloatText) << "FloatTextWidget" << screenRect << canvasRect;
    qCDebug(lcFloatText) << "s:" << s;

    const double wd = itemRect.width() * s;
    const double hd = itemRect.height() * s;
    // A damaged project can hold a font of thousands of points; rendering it would take
    // gigabytes for a picture far larger than any screen.
    if (wd < 1 || hd < 1 || wd > MaxImageSide || hd > MaxImageSide || wd * hd > MaxImagePixels)
        return QImage();
    const int w = int(wd);
    const int h = int(hd);
    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(backgroundColor.isValid() ? backgroundColor : QColor(Qt::transparent));

    QPainter painter(&image);
    painter.setFont(font);
    if (color.isValid())
        painter.setPen(color);
    painter.scale(s, s);
    // Laid out in the caption's own size, so wrapped text stays inside the image.
    painter.drawText(QRectF(0, 0, itemRect.width(), itemRect.height()), text, QTextOption());
    painter.end();
    return image;
}

void FloatTextWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(m_imagePos), m_image);
}

} // namespace kx
