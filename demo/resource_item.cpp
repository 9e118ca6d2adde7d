#include "demo/resource_item.h"

#include "demo/dpiscale.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace resource {

namespace {

constexpr int DragDuration = 500;

// Reads an image, refusing one whose declared size would take an unreasonable allocation.
QImage readBounded(const QString &path, const char *format)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path, format);
    const QSize declared = reader.size();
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
    kxa::ObjectItem::setSceneModel(model, object);
    if (!object)
        return;

    auto drag = std::make_unique<share::DragData>();
    drag->type = qint32(object->type);
    drag->filePath = object->filePath;
    drag->duration = DragDuration;
    drag->properties = object->properties;
    m_dragData = std::move(drag);

    const QSizeF s = minimumSize();
    object->rect.setWidth(s.width());
    object->rect.setHeight(s.height());

    QImage image = readBounded(object->filePath, nullptr);
    if (image.isNull())
        image = readBounded(object->filePath, "png");
    if (image.isNull())
        image = QImage(QStringLiteral(":/timeline/images/LiveView.png"));
    const QSizeF target = minimumSize();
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

void ResourceItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    const QRectF r = rect();
    const qreal strip = 20.0 * dpiScale();
    if (!m_textLabel.isEmpty()) {
        QRectF labelBox = r;
        labelBox.setTop(r.bottom() - strip);
        painter->setFont(labelFont());
        const QString text = elidedText(m_textLabel, painter->font(), int(r.width()));
        painter->drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (m_imageLabel.isNull())
        return;
    const QRectF imageArea(r.x(), r.y(), r.width(), r.height() - strip);
    painter->drawImage(imageArea, m_imageLabel,
                       QRectF(0, 0, m_imageLabel.width(), m_imageLabel.height()));
    if (isSelected()) {
        painter->setPen(QPen(QBrush(QColor(245, 166, 35, 255)), 2.0, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->drawRect(
            QRectF(imageArea.x(), imageArea.y(), imageArea.width() - 1, imageArea.height() - 1));
    }
}

} // namespace resource
