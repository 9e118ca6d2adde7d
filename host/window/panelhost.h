#pragma once

#include <QPointer>
#include <QWidget>

// Holds the selected item's property panel at the top of the Properties dock, at the panel's
// natural size: a panel that scrolls its own rows shows all of them, and the dock scrolls
// instead when it is too small. The panel belongs to the module and outlives this widget.
class PanelHost final : public QWidget
{
    Q_OBJECT
public:
    explicit PanelHost(QWidget *parent = nullptr);
    ~PanelHost() override;

    // Shows panel; null hides the one shown.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    // The size at which the panel's rows need no scrolling.
    static QSize naturalSize(QWidget *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitPanel();
    void release();

    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_content;
    bool m_fitPending = false;
};
