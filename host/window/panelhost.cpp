/*
 * Keeps one panel in a vertical layout above a stretch, at the size its rows need. setPanel
 * inserts the panel. When the panel's rows sit in a resizable scroll area, it also watches that
 * content for layout requests, and a burst of requests becomes one queued fitPanel. fitPanel fixes
 * the panel's height and the host's minimum width from naturalSize. release removes the watch and
 * the fixed height, and returns the panel unparented.
 */
#include "host/window/objectnames.h"
#include "host/window/panelhost.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The scroll area that fills the panel, if its rows scroll inside it.
QScrollArea *ownScrollArea(QWidget *panel)
{
    auto *scroll = panel->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    // The content counts only when it resizes with the area. Otherwise it keeps its own size, and
    // naturalSize falls back to the panel's size hint.
    return scroll && scroll->widget() && scroll->widgetResizable() ? scroll : nullptr;
}

} // namespace

PanelHost::PanelHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QLatin1String(ObjectName::PanelHost));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The space below the panel goes here, not between the panel's rows.
    layout->addStretch(1);
}

PanelHost::~PanelHost()
{
    release();
}

QSize PanelHost::naturalSize(QWidget *panel)
{
    QScrollArea *scroll = ownScrollArea(panel);
    if (!scroll)
        return panel->sizeHint();
    const QMargins margins = panel->layout() ? panel->layout()->contentsMargins() : QMargins();
    const int frame = 2 * scroll->frameWidth();
    const QWidget *content = scroll->widget();
    // Width comes from the content's minimum hint and height from its full hint. Each adds the
    // scroll frame on both sides and the panel layout's margins. For example, content at 300 wide
    // by 800 high, frame 1 and margins 6 give 314×814.
    return QSize(content->minimumSizeHint().width() + frame + margins.left() + margins.right(),
                 content->sizeHint().height() + frame + margins.top() + margins.bottom());
}

void PanelHost::setPanel(QWidget *panel)
{
    if (panel && panel != m_panel) {
        release();
        m_panel = panel;
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, panel);
        // The rows settle their sizes once shown, and again when a group shows or hides.
        if (QScrollArea *scroll = ownScrollArea(panel)) {
            m_content = scroll->widget();
            m_content->installEventFilter(this);
        }
    }
    if (m_panel) {
        m_panel->setVisible(panel != nullptr);
        fitPanel();
    }
}

bool PanelHost::eventFilter(QObject *watched, QEvent *event)
{
    // m_fitPending lets the many layout requests of one event-loop pass cause a single fit, which
    // runs after they settle. Returning false leaves each event to the content.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            fitPanel();
        });
    }
    return false;
}

void PanelHost::fitPanel()
{
    if (!m_panel)
        return;
    const QSize natural = naturalSize(m_panel);
    m_panel->setFixedHeight(natural.height());
    setMinimumWidth(natural.width());
}

void PanelHost::release()
{
    if (!m_panel)
        return;
    if (m_content)
        m_content->removeEventFilter(this);
    m_panel->hide();
    layout()->removeWidget(m_panel);
    m_panel->setMinimumHeight(0);
    m_panel->setMaximumHeight(QWIDGETSIZE_MAX);
    m_panel->setParent(nullptr);
    m_panel = nullptr;
    m_content = nullptr;
}
