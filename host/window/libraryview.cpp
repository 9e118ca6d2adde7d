#include "host/window/libraryview.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMessageBox>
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
    m_pressed = templateAt(event->pos());
}

int LibraryView::templateAt(const QPoint &pos) const
{
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (itemAt(pos) == m_editor->templateTile(i))
            return i;
    return -1;
}

void LibraryView::contextMenuEvent(QContextMenuEvent *event)
{
    const int i = templateAt(event->pos());
    TemplateLibrary *library = m_editor->library();
    if (library->origin(i) != TemplateLibrary::Origin::User)
        return;
    QMenu menu;
    QAction *remove = menu.addAction(tr("Remove Template"));
    if (menu.exec(event->globalPos()) != remove)
        return;
    QString error;
    if (!library->removeUserTemplate(i, &error))
        QMessageBox::critical(this, tr("Remove Template"),
                              tr("The template cannot be removed:\n%1").arg(error));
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
