#include "floattext/floattextwidget.h"

#include "floattext/glyphpainter.h"
#include "item/captionrenderer.h"

#include <algorithm>

#include <QApplication>
#include <QBitmap>
#include <QCache>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <QX11Info>
#include <optional>

namespace kx {

Q_LOGGING_CATEGORY(lcFloatText, "textitem.floattext")

namespace {

// What a plain caption's image depends on; its place on the screen does not count. A styled
// caption's image is kept by the caption renderer.
struct Content
{
    QString text;
    QFont font;
    QRgb color = 0;
    bool colorValid = false;
    QRgb background = 0;
    bool backgroundValid = false;
    QSize item;
    QSize canvas;
    QSize screen;

    bool operator==(const Content &o) const
    {
        return color == o.color && colorValid == o.colorValid && background == o.background &&
               backgroundValid == o.backgroundValid && item == o.item && canvas == o.canvas &&
               screen == o.screen && text == o.text && font == o.font;
    }
};

uint qHash(const Content &c, uint seed = 0)
{
    uint h = ::qHash(c.text, seed);
    h = h * 31 + ::qHash(c.font, seed);
    h = h * 31 + c.color;
    return h * 31 + uint(c.item.width()) * 8191u + uint(c.item.height());
}

struct Rendered
{
    QImage image;
    double scale = 1.0;
};

// The last plain images rendered, so that a caption that shows again unchanged (a span entered
// anew builds a new window) does not render again.
constexpr int RenderedBytes = 32 * 1024 * 1024;
QCache<Content, Rendered> *s_rendered = nullptr;

QCache<Content, Rendered> &rendered()
{
    if (!s_rendered) {
        s_rendered = new QCache<Content, Rendered>(RenderedBytes);
        qAddPostRoutine([] {
            delete s_rendered;
            s_rendered = nullptr;
        });
    }
    return *s_rendered;
}

// The screen's scale of the canvas; none without a canvas to map with.
std::optional<double> screenScale(const QRect &canvasRect, const QRect &screenRect)
{
    if (canvasRect.width() <= 0 || canvasRect.height() <= 0)
        return std::nullopt;
    return qMin(double(screenRect.width()) / double(canvasRect.width()),
                double(screenRect.height()) / double(canvasRect.height()));
}

// The item's image size at scale s; none for an image no screen could show: a damaged project
// can hold a font of thousands of points, and rendering it would take gigabytes.
std::optional<QSize> imageSize(const QRect &itemRect, double s)
{
    const double w = itemRect.width() * s;
    const double h = itemRect.height() * s;
    if (w < 1 || h < 1 || w > FloatTextWidget::MaxImageSide || h > FloatTextWidget::MaxImageSide ||
        w * h > FloatTextWidget::MaxImagePixels)
        return std::nullopt;
    return QSize(int(w), int(h));
}

bool modalDialogOpen()
{
    return QApplication::activeModalWidget() || QGuiApplication::modalWindow();
}

} // namespace

// Hears of every window shown or hidden in the application and lets the desktop copies follow
// the modal dialogs among them. A window becomes modal only after its show event: the copies
// look once the events already on their way are through.
class ModalWatch final : public QObject
{
public:
    static ModalWatch &instance()
    {
        static ModalWatch *watch = [] {
            auto *w = new ModalWatch;
            qApp->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    QSet<FloatTextWidget *> copies;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() &&
            !copies.isEmpty() && !m_pending &&
            std::none_of(copies.cbegin(), copies.cend(),
                         [watched](const QObject *copy) { return copy == watched; })) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pending = false;
                    const auto all = copies;
                    for (FloatTextWidget *copy : all)
                        if (copies.contains(copy))
                            copy->followModal();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    ModalWatch() = default;
    bool m_pending = false;
};

FloatTextWidget::FloatTextWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    ModalWatch::instance().copies.insert(this);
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

FloatTextWidget::~FloatTextWidget()
{
    ModalWatch::instance().copies.remove(this);
}

void FloatTextWidget::setVisible(bool visible)
{
    m_wanted = visible;
    QWidget::setVisible(visible && !modalDialogOpen());
}

void FloatTextWidget::followModal()
{
    const bool show = m_wanted && !modalDialogOpen();
    if (show != isVisible())
        QWidget::setVisible(show);
}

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
    m_fill = color;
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
    m_opacity = qBound(0.0, opacity, 1.0);
    m_color.setAlphaF(m_opacity);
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

void FloatTextWidget::setStyle(const CaptionStyle &style, qreal wrapWidth, const QSizeF &textScale,
                               bool update)
{
    m_style = style;
    m_wrapWidth = wrapWidth;
    m_textScale = textScale;
    if (update)
        updateImage();
}

void FloatTextWidget::rePos(const QRect &itemRect, const QRect &canvasRect)
{
    m_itemRect = itemRect;
    m_canvasRect = canvasRect;
    placeImage();
    shapeToImage();
    QWidget::update();
}

void FloatTextWidget::updateImage()
{
    double s = m_scale;
    if (!m_style.isPlain()) {
        // The caption renderer keeps what it drew.
        m_image = generateStyledImage(m_text, m_font, m_fill, m_opacity, m_backgroundColor, m_style,
                                      m_wrapWidth, m_textScale, m_itemRect, m_canvasRect,
                                      m_screenRect, &s);
        if (!m_image.isNull())
            m_scale = s;
    } else {
        const Content content{m_text,
                              m_font,
                              m_color.rgba(),
                              m_color.isValid(),
                              m_backgroundColor.rgba(),
                              m_backgroundColor.isValid(),
                              m_itemRect.size(),
                              m_canvasRect.size(),
                              m_screenRect.size()};
        if (const Rendered *last = rendered().object(content)) {
            m_image = last->image;
            m_scale = last->scale;
        } else {
            m_image = generateImage(m_text, m_font, m_color, m_backgroundColor, m_itemRect,
                                    m_canvasRect, m_screenRect, &s);
            if (!m_image.isNull()) {
                m_scale = s;
                rendered().insert(content, new Rendered{m_image, s}, int(m_image.sizeInBytes()));
            }
        }
    }
    placeImage();
    shapeToImage();
    QWidget::update();
    setVisible(true);
}

// Without a compositing manager the X server shows a translucent window opaque, black where
// nothing is drawn: the window is then cut to the caption's own pixels. With one it stays whole.
void FloatTextWidget::shapeToImage()
{
    if (!QX11Info::isPlatformX11() || QX11Info::isCompositingManagerRunning()) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    if (m_image.isNull()) {
        // An empty mask would mean no mask: a pixel off the window hides it all.
        setMask(QRegion(-1, -1, 1, 1));
        return;
    }
    if (m_shapeOf != m_image.cacheKey()) {
        m_shape = QRegion(QBitmap::fromImage(m_image.createAlphaMask()));
        m_shapeOf = m_image.cacheKey();
    }
    const QRegion shape = m_shape.translated(m_imagePos);
    setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
}

void FloatTextWidget::placeImage()
{
    // Far off the screen is far enough; int pixels end well before the double does.
    constexpr double Reach = 1 << 30;
    m_imagePos = QPoint(qRound(qBound(-Reach, m_itemRect.left() * m_scale, Reach)),
                        qRound(qBound(-Reach, m_itemRect.top() * m_scale, Reach)));
}

QImage FloatTextWidget::generateImage(const QString &text, const QFont &font, const QColor &color,
                                      const QColor &backgroundColor, const QRect &itemRect,
                                      const QRect &canvasRect, const QRect &screenRect,
                                      double *scale)
{
    const std::optional<double> s = screenScale(canvasRect, screenRect);
    if (text.isEmpty() || !s)
        return QImage();
    if (scale)
        *scale = *s;
    qCDebug(lcFloatText) << "FloatTextWidget" << screenRect << canvasRect;
    qCDebug(lcFloatText) << "s:" << *s;
    const std::optional<QSize> size = imageSize(itemRect, *s);
    if (!size)
        return QImage();
    QImage image(*size, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const QColor fill = backgroundColor.isValid() ? backgroundColor : QColor(Qt::transparent);
    image.fill(fill);

    // Laid out in the caption's own size, so wrapped text stays inside the image.
    const QSizeF box(itemRect.width(), itemRect.height());
    if (drawCachedText(image, text, font, color, box, *s))
        return image;
    image.fill(fill);
    QPainter painter(&image);
    painter.setFont(font);
    if (color.isValid())
        painter.setPen(color);
    painter.scale(*s, *s);
    painter.drawText(QRectF(QPointF(0, 0), box), text, QTextOption());
    painter.end();
    return image;
}

QImage FloatTextWidget::generateStyledImage(const QString &text, const QFont &font,
                                            const QColor &color, double opacity,
                                            const QColor &backgroundColor,
                                            const CaptionStyle &style, qreal wrapWidth,
                                            const QSizeF &textScale, const QRect &itemRect,
                                            const QRect &canvasRect, const QRect &screenRect,
                                            double *scale)
{
    // The plain rendering's mapping and limits; only the drawing differs.
    const std::optional<double> s = screenScale(canvasRect, screenRect);
    if (text.isEmpty() || !s)
        return QImage();
    if (scale)
        *scale = *s;
    const std::optional<QSize> size = imageSize(itemRect, *s);
    if (!size)
        return QImage();
    // Kept by the caption renderer with the canvas's renderings: the same caption asked for
    // again (another window over the same span, a caption shown anew) is the image made before.
    // Drawn premultiplied, as the canvas is: glyph edges over a box or a shadow blend the same
    // way there.
    const QImage drawn = CaptionRenderer::render(
        text, font, color.isValid() ? color : QColor(Qt::black), style, wrapWidth,
        QSizeF(*s * textScale.width(), *s * textScale.height()), *size, opacity);
    if (!backgroundColor.isValid() || drawn.isNull())
        return drawn;
    QImage image(*size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(backgroundColor);
    QPainter painter(&image);
    painter.drawImage(0, 0, drawn);
    painter.end();
    return image;
}

void FloatTextWidget::forgetRendered()
{
    rendered().clear();
    CaptionRenderer::clearCache();
}

void FloatTextWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(m_imagePos), m_image);
}

} // namespace kx
