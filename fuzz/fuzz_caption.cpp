// A caption's stored values and geometry, whatever they hold: applied, laid out, painted,
// floated and shown in the panels.
//   byte 0: flags (which keys exist, their type codes, the floating switch, scaling)
//   bytes 1-4: colour word; the rest: content, a NUL, the font text, a NUL, then the geometry
//   as raw doubles (x, y, width, height, rotation; NaN and infinities included), each present
//   only as far as the input reaches
#include "item/fl_textitem.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/kxtextmenu.h"
#include "tests/captionfixture.h"

#include <QApplication>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOptionGraphicsItem>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
    fixture::publishCanvas();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5 || size > 4096)
        return 0;
    const uint8_t flags = data[0];
    const quint32 word =
        quint32(data[1]) | quint32(data[2]) << 8 | quint32(data[3]) << 16 | quint32(data[4]) << 24;
    const QByteArray rest(reinterpret_cast<const char *>(data + 5), int(size - 5));
    const int nul = rest.indexOf('\0');
    const QByteArray content = nul < 0 ? rest : rest.left(nul);
    const QByteArray afterContent = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    const int nul2 = afterContent.indexOf('\0');
    const QByteArray font = nul2 < 0 ? afterContent : afterContent.left(nul2);
    const QByteArray geometryBytes = nul2 < 0 ? QByteArray() : afterContent.mid(nul2 + 1);
    double geometry[5] = {640, 360, 400, 100, 0};
    std::memcpy(geometry, geometryBytes.constData(),
                qMin<size_t>(sizeof geometry, size_t(geometryBytes.size())));

    auto object = fixture::captionObject();
    object->user->duration = 100;
    object->position = QPointF(geometry[0], geometry[1]);
    object->rect = QRectF(0, 0, geometry[2], geometry[3]);
    object->rotation = geometry[4];
    auto &p = object->properties;
    // A key may hold a value of the wrong type, as a damaged project could.
    if (flags & 0x01)
        p.insert_data(
            kxa::Key::Content,
            kxa::Value::text(content, (flags & 0x10) ? kxa::Value::Integer : kxa::Value::Text),
            true);
    if (flags & 0x02)
        p.insert_data(kxa::Key::Font,
                      kxa::Value::text(font, (flags & 0x20) ? kxa::Value::Text : kxa::Value::Font),
                      true);
    if (flags & 0x04) {
        kxa::Value colour((flags & 0x40) ? kxa::Value::Text : kxa::Value::Color);
        colour.setWord(word);
        p.insert_data(kxa::Key::Color, colour, true);
    }
    if (flags & 0x08)
        p.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(true), true);

    const fixture::Caption bound = fixture::bindCaption(std::move(object));
    kx::KX_TextItem &caption = *bound.item;
    caption.setScaleAble(flags & 0x80);
    caption.update();

    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(0.25, 0.25);
        painter.translate(640, 360);
        QStyleOptionGraphicsItem option;
        caption.setFlag(QGraphicsItem::ItemIsSelectable);
        caption.paint(&painter, &option, nullptr);
        painter.setTransform(caption.innerTextItem()->sceneTransform(), true);
        caption.innerTextItem()->paint(&painter, &option, nullptr);
    }
    // The panels show the caption, and an edit made in them is undone again.
    caption.menuForEdit();
    if (auto *x = kx::KX_TextItem::s_menu->findChild<QSpinBox *>(QStringLiteral("spinBox_x")))
        emit x->editingFinished();
    bound.ownModel->undoStack()->undo();

    kxa::PlayCtx ctx;
    ctx.pts = 50;
    caption.playFrame(ctx);
    caption.setOpacity(0.5);
    caption.setPosAndRect(QPointF(100, 100), caption.rect(), QPointF(), QPointF(), 0, 1);
    ctx.pts = 150;
    caption.playFrame(ctx);
    return 0;
}
