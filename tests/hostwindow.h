#pragma once
// The host's main window with the module loaded and a project of captions at given spans; the
// library holds the sample project's templates.

#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/window/mainwindow.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/span.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>

// What a table row types into a field it finds by name: "name=text".
inline QString typedInto(const char *name, const QString &text)
{
    return QString::fromLatin1(name) + QLatin1Char('=') + text;
}

struct HostWindow
{
    explicit HostWindow(const ModuleLoader &module) : editor(module), window(&editor) {}
    Editor editor;
    MainWindow window;
};

inline const ModuleLoader &loadedModule()
{
    static ModuleLoader module;
    static const bool loaded = [] {
        QString error;
        const bool ok = module.load(QStringLiteral(TEXTITEM_MODULE_PATH), &error);
        if (!ok)
            qFatal("cannot load the module: %s", qPrintable(error));
        return ok;
    }();
    Q_UNUSED(loaded)
    return module;
}

// The sample project's file as it is.
inline QByteArray sampleFile()
{
    QFile f(QStringLiteral(":/sample/sample.textitem"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample project with its first caption copied at each span (start, duration, track), each
// copy then given to shape with its index (a name, a place, a size); the library holds the
// sample's templates. Empty when the sample cannot be read.
inline QByteArray sampleProject(const QVector<kxa::Span> &spans,
                                const FrameRate &frameRate = DefaultFrameRate,
                                const std::function<void(kxa::DObject &, int)> &shape = {})
{
    const ModuleLoader &module = loadedModule();
    const QByteArray sample = sampleFile();
    if (sample.isEmpty())
        return QByteArray();
    std::unique_ptr<kxa::KXObjectItem> prototype(module.newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    QString error;
    if (!projectfile::read(sample, prototypeObject->user, &data, &error))
        return QByteArray();
    ProjectData project;
    project.frameRate = frameRate;
    project.templates = std::move(data.templates);
    for (int i = 0; i < spans.size(); ++i) {
        auto o = std::make_unique<kxa::DObject>(*data.captions.front());
        o->id = QUuid::createUuid();
        kxa::setSpanOf(*o, spans[i]);
        if (shape)
            shape(*o, i);
        project.captions.push_back(std::move(o));
    }
    return projectfile::write(project);
}

// The window over a project, shown and active at the given size; null when either fails.
inline std::unique_ptr<HostWindow> showHost(const QByteArray &project, const QSize &size)
{
    auto host = std::make_unique<HostWindow>(loadedModule());
    QString error;
    if (project.isEmpty() || !host->editor.openBytes(project, &error))
        return nullptr;
    host->window.resize(size);
    host->window.show();
    QApplication::setActiveWindow(&host->window);
    if (!QTest::qWaitForWindowActive(&host->window))
        return nullptr;
    return host;
}

// Captions made from the sample's first caption, one per span (start, duration, track), named
// "c0", "c1", ...; the window shown and active at 1200 x 800.
inline std::unique_ptr<HostWindow> openHost(const QVector<kxa::Span> &spans,
                                            const FrameRate &frameRate = DefaultFrameRate)
{
    return showHost(
        sampleProject(spans, frameRate,
                      [](kxa::DObject &o, int i) { o.name = QStringLiteral("c%1").arg(i); }),
        QSize(1200, 800));
}

// One mouse event on a view's viewport, with the buttons held during it.
inline void sendMouse(QGraphicsView *view, QEvent::Type type, const QPoint &pos,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton(int(Qt::LeftButton));
    QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(view->viewport(), &event);
}

// Press at from, move in two steps to to, release there.
inline void dragOnView(QGraphicsView *view, const QPoint &from, const QPoint &to,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    if (to != from) {
        sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
        sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    }
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}
