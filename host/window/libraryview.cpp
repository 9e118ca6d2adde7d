/*
 * Shows the editor's library scene and turns presses on its template tiles into drags and menu
 * commands. A press records which tile lies under the cursor. A later left-button move past the
 * platform's drag distance starts a copy drag that carries that template's index and shows the
 * tile as its picture. A right-click on a tile opens a menu. Its insert entry emits
 * insertRequested. For user templates only, it also offers rename and remove, which go through the
 * template library and show any error in a message box.
 */
#include "host/window/libraryview.h"

#include "host/edit/canvasview.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "host/window/objectnames.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>

LibraryView::LibraryView(Editor *editor, QWidget *parent)
    : QGraphicsView(editor->libraryScene(), parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::LibraryView));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
}

void LibraryView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    m_pressPos = event->pos();
    // m_pressed stays -1 when the press hits no tile, and mouseMoveEvent then starts no drag.
    m_pressed = templateAt(event->pos());
}

int LibraryView::templateAt(const QPoint &pos) const
{
    // Only the topmost item at pos is compared with each tile in turn. A press that lands on some
    // other item drawn above a tile finds no template and returns -1.
    for (int i = 0; i < m_editor->templateCount(); ++i)
        if (itemAt(pos) == m_editor->templateTile(i))
            return i;
    return -1;
}

void LibraryView::contextMenuEvent(QContextMenuEvent *event)
{
    const int i = templateAt(event->pos());
    if (i < 0)
        return;
    TemplateLibrary *library = m_editor->library();
    QMenu menu;
    QAction *insert = menu.addAction(tr("Insert Caption at Playhead"));
    insert->setObjectName(QLatin1String(ObjectName::InsertFromTemplateAction));
    QAction *rename = nullptr;
    QAction *remove = nullptr;
    // Built-in templates offer only the insert entry; their rename and remove stay null, and a
    // cancelled menu returns before any comparison with them.
    if (library->origin(i) == TemplateLibrary::Origin::User) {
        menu.addSeparator();
        rename = menu.addAction(tr("Rename Template..."));
        rename->setObjectName(QLatin1String(ObjectName::RenameTemplateAction));
        remove = menu.addAction(tr("Remove Template"));
        remove->setObjectName(QLatin1String(ObjectName::RemoveTemplateAction));
    }
    QAction *chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == insert)
        emit insertRequested(i);
    else if (chosen == rename)
        renameTemplate(i);
    else if (chosen == remove)
        removeTemplate(i);
}

void LibraryView::renameTemplate(int i)
{
    TemplateLibrary *library = m_editor->library();
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Rename Template"), tr("Name of the template:"),
                              QLineEdit::Normal, m_editor->templateTile(i)->dataObject()->name, &ok)
            .trimmed();
    // Cancelling, or a name made only of blanks, leaves the template as it was.
    if (!ok || name.isEmpty())
        return;
    QString error;
    if (!library->renameUserTemplate(i, name, &error))
        QMessageBox::critical(this, tr("Rename Template"),
                              tr("The template cannot be renamed:\n%1").arg(error));
}

void LibraryView::removeTemplate(int i)
{
    QString error;
    if (!m_editor->library()->removeUserTemplate(i, &error))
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
    // The index travels as decimal text: template 3 is sent as the bytes "3".
    mime->setData(QLatin1String(TemplateMimeType), QByteArray::number(m_pressed));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QRectF tile = m_editor->templateTile(m_pressed)->sceneBoundingRect();
    // The tile's scene rectangle is mapped into view coordinates, so the picture is the tile as
    // the view shows it at its current scroll and scale.
    drag->setPixmap(grab(mapFromScene(tile).boundingRect()));
    // The press is used up before exec, which does not return until the drop; later moves of the
    // same press then start no second drag.
    m_pressed = -1;
    drag->exec(Qt::CopyAction);
}
