#include "host/window/libraryview.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

LibraryView::LibraryView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->libraryScene(), parent), m_editor(editor)
{
    setObjectName(QStringLiteral("libraryView"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}

void LibraryView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    m_pressPos = event->pos();
    m_pressed = -1;
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (itemAt(event->pos()) == m_editor->templateTile(i))
            m_pressed = i;
}

void LibraryView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(TemplateMimeType), QByteArray::number(m_pressed));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QRectF tile = m_editor->templateTile(m_pressed)->sceneBoundingRect();
    drag->setPixmap(grab(mapFromScene(tile).boundingRect()));
    m_pressed = -1;
    drag->exec(Qt::CopyAction);
}
