#include "item/captionstyle.h"

#include "kxalib/dobject.h"

namespace kx {

namespace {

int storedInt(const kxa::DObject *object, const char *key, int low, int high)
{
    const qint64 v = object->get_data(key, kxa::Value::integer(0), false).toInt();
    return int(qBound<qint64>(low, v, high));
}

QColor storedColor(const kxa::DObject *object, const char *key, const QColor &def)
{
    const kxa::Value v = object->get_data(key, kxa::Value(), false);
    return v.type() == kxa::Value::None ? def : QColor::fromRgba(v.toRgba());
}

} // namespace

CaptionStyle CaptionStyle::fromObject(const kxa::DObject *object)
{
    CaptionStyle s;
    if (!object)
        return s;
    s.outlineWidth = storedInt(object, kxa::Key::OutlineWidth, 0, MaxOutlineWidth);
    s.outlineColor = storedColor(object, kxa::Key::OutlineColor, s.outlineColor);
    s.shadowOffset =
        QPoint(storedInt(object, kxa::Key::ShadowOffsetX, -MaxShadowOffset, MaxShadowOffset),
               storedInt(object, kxa::Key::ShadowOffsetY, -MaxShadowOffset, MaxShadowOffset));
    s.shadowBlur = storedInt(object, kxa::Key::ShadowBlur, 0, MaxShadowBlur);
    s.shadowColor = storedColor(object, kxa::Key::ShadowColor, s.shadowColor);
    s.boxColor = storedColor(object, kxa::Key::BoxColor, QColor());
    s.boxPadding = storedInt(object, kxa::Key::BoxPadding, 0, MaxBoxPadding);
    s.boxRadius = storedInt(object, kxa::Key::BoxRadius, 0, MaxBoxRadius);
    if (object->get_data(kxa::Key::TextAlign, kxa::Value(), false).type() != kxa::Value::None)
        s.align = Align(storedInt(object, kxa::Key::TextAlign, AlignLeft, AlignRight));
    s.wrap = object->get_data(kxa::Key::TextWrap, kxa::Value::boolean(false), false).toBool();
    s.bottom = object->get_data(kxa::Key::TextBottom, kxa::Value::boolean(false), false).toBool();
    s.markup = object->get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool();
    return s;
}

Qt::Alignment CaptionStyle::alignment() const
{
    switch (align) {
    case AlignCenter:
        return Qt::AlignHCenter;
    case AlignRight:
        return Qt::AlignRight;
    case AlignLeft:
    case AlignNatural:
        break;
    }
    return Qt::AlignLeft;
}

QMarginsF CaptionStyle::reach(qreal documentMargin) const
{
    // One pixel more on every side for the antialiased edge.
    const qreal outline = hasOutline() ? outlineWidth + 1.0 : 0.0;
    qreal l = outline, t = outline, r = outline, b = outline;
    if (hasBox()) {
        const qreal box = qMax(0.0, boxPadding - documentMargin) + 1.0;
        l = qMax(l, box);
        t = qMax(t, box);
        r = qMax(r, box);
        b = qMax(b, box);
    }
    if (hasShadow()) {
        const qreal spread = outline + shadowBlur + 1.0;
        l = qMax(l, spread - shadowOffset.x());
        r = qMax(r, spread + shadowOffset.x());
        t = qMax(t, spread - shadowOffset.y());
        b = qMax(b, spread + shadowOffset.y());
    }
    return QMarginsF(l, t, r, b);
}

bool CaptionStyle::operator==(const CaptionStyle &o) const
{
    return outlineWidth == o.outlineWidth && outlineColor == o.outlineColor &&
           shadowOffset == o.shadowOffset && shadowBlur == o.shadowBlur &&
           shadowColor == o.shadowColor && boxColor == o.boxColor && boxPadding == o.boxPadding &&
           boxRadius == o.boxRadius && align == o.align && wrap == o.wrap && bottom == o.bottom &&
           markup == o.markup;
}

} // namespace kx
