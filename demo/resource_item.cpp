/*
 * A library tile for one object. Given its object, it builds the drag payload from the object's
 * type, path and properties, and sizes the object to the tile. It then loads a bounded thumbnail,
 * trying the file's own format, then PNG, then a built-in placeholder. paint draws the label
 * strip, the picture above it and, when selected, a frame; all sizes follow the display scale.
 */
#include "demo/resource_item.h"

#include "demo/dpiscale.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace resource {

namespace {

// Every payload built here carries this fixed duration, whatever the object.
constexpr int DragDuration = 500;

// Reads an image, refusing one whose declared size would take an unreasonable allocation.
QImage readBounded(const QString &path, const char *format)
{
    if (path.isEmpty())
        return QImage();
    // A FIFO would block the reader until someone writes to it, a device would never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return QImage();
    QImageReader reader(path, format);
    const QSize declared = reader.size();
    // Multiplied in 64 bits so a huge declared size cannot overflow; e.g. 8000 x 9000 = 72 million
    // pixels exceeds the 64 million limit and is refused before decoding. A format that declares
    // no size is read anyway.
    if (declared.isValid() &&
        qint64(declared.width()) * declared.height() > MaxThumbnailSourcePixels)
        return QImage();
    return reader.read();
}

} // namespace

QFont labelFont()
{
    return QFont(QStringLiteral("Microsoft YaHei"), 8, 50, false);
}

QString elidedText(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width, Qt::TextSingleLine);
}

ResourceItem::ResourceItem(kxa::SceneModel *model, kxa::DObject *object, QGraphicsItem *parent)
    : kxa::KXObjectItem(model, object, parent)
{
    setAttributes(kxa::ResourceItemAttributes);
    // With a null model or object the tile stays empty until setSceneModel is called with an
    // object.
    if (model && object)
        setSceneModel(model, object);
}

ResourceItem::~ResourceItem() = default;

kxa::ObjectItem *ResourceItem::clone()
{
    return nullptr;
}

void ResourceItem::setSceneModel(kxa::SceneModel *model, kxa::DObject *object)
{
    // The base link is made even for a null object, which then keeps the earlier payload and
    // thumbnail.
    kxa::ObjectItem::setSceneModel(model, object);
    if (!object)
        return;

    auto drag = std::make_unique<share::DragData>();
    drag->type = qint32(object->type);
    drag->filePath = object->filePath;
    drag->duration = DragDuration;
    drag->properties = object->properties;
    // A new object frees the earlier payload, so a pointer from dragData lasts only until then.
    m_dragData = std::move(drag);

    const QSizeF s = minimumSize();
    // The object's rect takes the tile's size, e.g. 96 x 74 at scale 1 or 144 x 111 at 1.5.
    object->rect.setWidth(s.width());
    object->rect.setHeight(s.height());

    // A null format lets the reader pick one itself; the second try forces PNG.
    QImage image = readBounded(object->filePath, nullptr);
    if (image.isNull())
        image = readBounded(object->filePath, "png");
    if (image.isNull())
        image = QImage(QStringLiteral(":/timeline/images/LiveView.png"));
    const QSizeF target = minimumSize();
    // e.g. a 1920 x 1080 source fitted into 96 x 74 becomes 96 x 54 at scale 1.
    m_imageLabel = image.scaled(QSize(qRound(target.width()), qRound(target.height())),
                                Qt::KeepAspectRatio, Qt::FastTransformation);
    m_textLabel = object->name;
}

void ResourceItem::applyValues() {}

QSizeF ResourceItem::minimumSize() const
{
    const float d = dpiScale();
    return QSizeF(96.0f * d, 74.0f * d);
}

QWidget *ResourceItem::menuForEdit()
{
    return nullptr;
}

QWidget *ResourceItem::menuForContent()
{
    return nullptr;
}

share::DragData *ResourceItem::dragData()
{
    return m_dragData.get();
}

// What the host takes from any library item, through the framework.
share::DragData *ResourceItem::dragPayload()
{
    return dragData();
}

QPixmap ResourceItem::pixmap(const QSize &size) const
{
    const QPixmap pm = QPixmap::fromImage(m_imageLabel);
    if (size.width() >= 0 && size.height() >= 0)
        return pm.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
    return pm;
}

void ResourceItem::setImageLabel(const QImage &image)
{
    if (!image.isNull())
        m_imageLabel = image;
    QGraphicsItem::update();
}

void ResourceItem::setTextLabel(const QString &text)
{
    m_textLabel = text;
    QGraphicsItem::update();
}

QRectF ResourceItem::pictureArea() const
{
    const QRectF r = rect();
    // At scale 1 a 74-high tile keeps 54 for the picture.
    return QRectF(r.x(), r.y(), r.width(), r.height() - 20.0 * dpiScale());
}

void ResourceItem::drawTextLabel(QPainter *painter, bool elide) const
{
    if (m_textLabel.isEmpty())
        return;
    const QRectF r = rect();
    const qreal strip = 20.0 * dpiScale();
    painter->setFont(labelFont());
    const QString text =
        elide ? elidedText(m_textLabel, painter->font(), int(r.width())) : m_textLabel;
    painter->drawText(QRectF(r.x(), r.bottom() - strip, r.width(), strip),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ResourceItem::drawSelectionFrame(QPainter *painter) const
{
    if (!isSelected())
        return;
    const QRectF area = pictureArea();
    painter->setPen(
        QPen(QBrush(QColor(245, 166, 35)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    // One pixel less each way keeps the frame's right and bottom lines inside the picture.
    painter->drawRect(QRectF(area.x(), area.y(), area.width() - 1, area.height() - 1));
}

void ResourceItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    drawTextLabel(painter, true);
    if (m_imageLabel.isNull())
        return;
    painter->drawImage(pictureArea(), m_imageLabel,
                       QRectF(0, 0, m_imageLabel.width(), m_imageLabel.height()));
    drawSelectionFrame(painter);
}

} // namespace resource
