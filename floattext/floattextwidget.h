#pragma once

#include "item/captionstyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLoggingCategory>
#include <QRegion>
#include <QWidget>

namespace kx {

// The floating caption's debug lines; a host switches them off with the rule
// "textitem.floattext.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcFloatText)

// A click-through, always-on-top window the size of the primary screen that shows one caption,
// rendered once into an image and mapped from canvas to screen coordinates.
class FloatTextWidget : public QWidget
{
public:
    // The largest image a caption is rendered into; a larger one is not rendered at all.
    static constexpr double MaxImageSide = 16384;
    static constexpr double MaxImagePixels = 64.0 * 1000 * 1000;

    explicit FloatTextWidget(QWidget *parent = nullptr);
    ~FloatTextWidget() override;

    void setText(const QString &text, bool update);
    void setFont(const QFont &font, bool update);
    void setColor(const QColor &color, bool update);
    void setBackgroudColor(const QColor &color, bool update);
    void setOpacity(double opacity, bool update);
    void setRect(const QRect &itemRect, const QRect &canvasRect, bool update);
    // Outline, shadow, box and layout of a styled caption. The item rectangle then covers
    // all the style draws; the text inside it is laid out at wrapWidth and scaled by
    // textScale as on the canvas. A plain style renders exactly as without one.
    void setStyle(const CaptionStyle &style, qreal wrapWidth, const QSizeF &textScale, bool update);
    void rePos(const QRect &itemRect, const QRect &canvasRect);
    void updateImage();

    static QImage generateImage(const QString &text, const QFont &font, const QColor &color,
                                const QColor &backgroundColor, const QRect &itemRect,
                                const QRect &canvasRect, const QRect &screenRect, double *scale);
    // Forgets every image rendered for a copy, and what the caption renderer keeps.
    static void forgetRendered();
    // The same mapping for a styled caption, drawn by the caption's own renderer and kept by it
    // alone; premultiplied. The text colour keeps its alpha; opacity fades everything drawn.
    static QImage generateStyledImage(const QString &text, const QFont &font, const QColor &color,
                                      double opacity, const QColor &backgroundColor,
                                      const CaptionStyle &style, qreal wrapWidth,
                                      const QSizeF &textScale, const QRect &itemRect,
                                      const QRect &canvasRect, const QRect &screenRect,
                                      double *scale);

    const QImage &image() const { return m_image; }
    QPoint imagePos() const { return m_imagePos; }
    double scale() const { return m_scale; }
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QFont textFont() const { return m_font; }
    QRect itemRect() const { return m_itemRect; }
    QRect canvasRect() const { return m_canvasRect; }
    QRect screenRect() const { return m_screenRect; }
    const CaptionStyle &captionStyle() const { return m_style; }

    // Shown as asked, except while a modal dialog is open: then the copy steps aside, so that
    // it never covers the dialog, and comes back when the dialog closes.
    void setVisible(bool visible) override;
    // Whether the caption asks for the copy, whether or not a dialog keeps it hidden.
    bool isWanted() const { return m_wanted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ModalWatch;
    void followModal();
    void placeImage();
    void shapeToImage();

    QString m_text = QStringLiteral("Hello");
    QFont m_font;
    QColor m_color;
    QColor m_backgroundColor;
    QRect m_itemRect;
    QRect m_canvasRect;
    QRect m_screenRect;
    QImage m_image;
    QPoint m_imagePos;
    double m_scale = 1.0;
    CaptionStyle m_style;
    qreal m_wrapWidth = -1;
    QSizeF m_textScale{1, 1};
    // The text colour as given and the opacity apart, for the styled rendering.
    QColor m_fill;
    double m_opacity = 1.0;
    bool m_wanted = false;
    // The caption's opaque pixels as a region at the window's origin, for the image it was
    // made of.
    QRegion m_shape;
    qint64 m_shapeOf = 0;
};

} // namespace kx
