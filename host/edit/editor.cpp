#include "host/edit/editor.h"

#include "host/edit/caption.h"
#include "host/edit/captioncommands.h"

#include "host/edit/canvasview.h"
#include "host/project/tracks.h"
#include "host/edit/templatelibrary.h"
#include "host/edit/translate.h"
#include "host/project/moduleloader.h"
#include "host/subtitles/inlinetags.h"
#include "kxalib/configlistener.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"
#include "kxalib/kxobjectitem.h"
#include "kxalib/markup.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QGraphicsRectItem>
#include <QPen>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

Editor::Editor(const ModuleLoader &module, QObject *parent) : QObject(parent), m_module(module)
{
    const QSize canvas = m_video.size;
    m_canvasScene.setSceneRect(-200, -200, canvas.width() + 400, canvas.height() + 400);
    m_canvas = m_canvasScene.addRect(QRectF(QPointF(0, 0), QSizeF(canvas)), QPen(Qt::NoPen),
                                     QColor(32, 32, 40));
    m_canvas->setZValue(-1000);

    // Captions float on the desktop relative to this canvas.
    if (share::AppConfig *config = share::AppConfig::published())
        config->setCanvas(m_canvas, m_canvas->rect());

    // The cursor stands at the play position before anyone else hears of it.
    connect(&m_playhead, &Playhead::timeChanged, this, [this] {
        if (m_clipView)
            m_clipView->placeCursor();
    });

    m_canvasPrototype.reset(m_module.newCanvasPrototype());
    m_canvasPrototypeObject.reset(m_canvasPrototype->dataObject());
    m_tilePrototype.reset(m_module.newLibraryPrototype());
    m_tilePrototypeObject.reset(m_tilePrototype->dataObject());
    m_library = std::make_unique<TemplateLibrary>(&m_model, m_tilePrototype.get(),
                                                  m_canvasPrototypeObject->user);

    m_model.setRecordKeeper(this);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &Editor::releaseLoose);

    connect(m_model.undoStack(), &QUndoStack::indexChanged, this, &Editor::scheduleLayout);
    connect(&m_model, &kxa::SceneModel::spanChanged, this, &Editor::onSpanChanged);
    connect(&m_model, &kxa::SceneModel::recordSpanChanged, this, &Editor::onRecordSpanChanged);
    // Any edit, undo or redo may move a caption in time.
    connect(m_model.undoStack(), &QUndoStack::indexChanged, this, [this] { timesChanged(); });
    connect(&m_model, &kxa::SceneModel::snapshotTaken, this, [this] { timesChanged(); });
    // The timeline has its size before any project: a scene left to grow to its items would ask
    // the waveform, which spans the scene, for its bounds without end.
    layoutClips();
}

Editor::~Editor()
{
    // Removed captions live in the history; they go first, while the scenes still exist.
    m_model.undoStack()->clear();
    clearProject();
    m_clipView.reset();
    m_library.reset();
}

void Editor::setClipView(std::unique_ptr<ClipView> view)
{
    m_clipView = std::move(view);
    if (m_clipView && m_laidOut)
        m_clipView->layoutClips();
}

Editor::Caption *Editor::record(int i) const
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)].get() : nullptr;
}

void Editor::newProject()
{
    m_model.undoStack()->clear();
    clearProject();
    applyFrameRate(DefaultFrameRate);
    m_library->setProjectTemplates({});
    applyVideo(ProjectVideo());
    m_guidelines.reset();
    emit guidelinesChanged();
    m_spellingLanguage.clear();
    m_words.clear();
    emit spellingChanged();
    m_playhead.seek(0);
    emit projectChanged();
}

bool Editor::open(const QString &path, QString *error)
{
    ProjectData data;
    if (!projectfile::load(path, m_canvasPrototypeObject->user, &data, error))
        return false;
    adopt(std::move(data));
    return true;
}

bool Editor::openBytes(const QByteArray &bytes, QString *error)
{
    ProjectData data;
    if (!projectfile::read(bytes, m_canvasPrototypeObject->user, &data, error))
        return false;
    adopt(std::move(data));
    return true;
}

void Editor::adopt(ProjectData data)
{
    m_model.undoStack()->clear();
    clearProject();
    // A film has thousands of captions: each is bound on its own, the clips are laid out once.
    m_captions.reserve(data.captions.size());
    for (auto &object : data.captions) {
        m_captions.push_back(bind(std::move(object)));
    }
    orderChanged();
    timesChanged();
    layoutClips();
    m_library->setProjectTemplates(std::move(data.templates));
    applyFrameRate(data.frameRate);
    applyVideo(ProjectVideo{data.video});
    m_guidelines = data.guidelines;
    emit guidelinesChanged();
    m_spellingLanguage = data.spellingLanguage;
    m_words = data.words;
    emit spellingChanged();
    m_playhead.seek(0);
    playFrame();
    emit projectChanged();
}

bool Editor::save(const QString &path, QString *error)
{
    return projectfile::save(path, projectData(), error);
}

ProjectData Editor::projectData() const
{
    ProjectData data;
    data.frameRate = m_frameRate;
    data.video = m_video.path;
    for (const auto &c : m_captions)
        data.captions.push_back(std::make_unique<kxa::DObject>(*c->object));
    data.templates = m_library->projectTemplates();
    data.guidelines = m_guidelines;
    data.spellingLanguage = m_spellingLanguage;
    data.words = m_words;
    return data;
}

QString Editor::text(int i) const
{
    const kxa::DObject *o = captionObject(i);
    return o ? QString::fromUtf8(
                   o->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes())
             : QString();
}

int Editor::setTexts(const QList<QPair<int, QString>> &texts, const QString &stepName)
{
    // By record: a caption the canvas does not show gets no item for it.
    QList<quintptr> keys;
    QList<QPair<Caption *, QString>> changes;
    std::unordered_set<Caption *> seen;
    for (const auto &t : texts)
        if (t.first >= 0 && t.first < captionCount() && text(t.first) != t.second) {
            Caption *c = m_captions[size_t(t.first)].get();
            if (seen.insert(c).second) {
                keys.append(quintptr(c));
                changes.append({c, t.second});
            }
        }
    if (keys.isEmpty())
        return 0;
    m_model.snapshotRecords(keys, kxa::Undo_Property, kxa::Undo_Text, kxa::SceneModel::Merge::Never,
                            stepName);
    for (const auto &change : changes) {
        Caption &c = *change.first;
        c.object->properties.insert_data(kxa::Key::Content,
                                         kxa::Value::text(change.second.toUtf8()), true);
        if (c.canvas) {
            c.canvas->applyValues();
            c.canvas->update();
        }
    }
    m_model.settle();
    return int(keys.size());
}

kxa::KXObjectItem *Editor::caption(int i)
{
    return i >= 0 && i < captionCount() ? itemOf(*m_captions[size_t(i)]) : nullptr;
}

kxa::KXObjectItem *Editor::keepCaption(int i)
{
    Caption *c = i >= 0 && i < captionCount() ? m_captions[size_t(i)].get() : nullptr;
    if (m_kept && m_kept != c && m_kept->canvas && !m_kept->canvas->scene())
        loosen(*m_kept);
    m_kept = c;
    return c ? itemOf(*c) : nullptr;
}

int Editor::canvasItemCount() const
{
    return int(std::count_if(m_captions.begin(), m_captions.end(),
                             [](const auto &c) { return bool(c->canvas); }));
}

Editor::CaptionId Editor::captionId(int i) const
{
    return i >= 0 && i < captionCount() ? CaptionId(m_captions[size_t(i)].get()) : 0;
}

int Editor::indexOfId(CaptionId id) const
{
    auto *c = reinterpret_cast<Caption *>(id);
    if (!c)
        return -1;
    if (!m_numbersValid) {
        for (size_t i = 0; i < m_captions.size(); ++i)
            m_captions[i]->at = int(i);
        m_numbersValid = true;
    }
    // A caption taken out of the project (it lives in the history) keeps a stale place.
    return c->at >= 0 && size_t(c->at) < m_captions.size() && m_captions[size_t(c->at)].get() == c
               ? c->at
               : -1;
}

quintptr Editor::keyOf(const kxa::ObjectItem *item) const
{
    auto *c = reinterpret_cast<Caption *>(item->data(CaptionKey).value<quintptr>());
    return c && c->canvas.get() == item ? quintptr(c) : 0;
}

kxa::DObject *Editor::record(quintptr key) const
{
    return reinterpret_cast<Caption *>(key)->object.get();
}

kxa::ObjectItem *Editor::itemOf(quintptr key) const
{
    return reinterpret_cast<Caption *>(key)->canvas.get();
}

void Editor::loosen(Caption &c)
{
    m_loose.insert(&c);
    m_releaseTimer.start();
}

// Lets go of the canvas items the canvas no longer shows, but for the one kept for the panels:
// the history names captions by their records, and the item is made again when needed.
void Editor::releaseLoose()
{
    std::unordered_set<Caption *> loose;
    loose.swap(m_loose);
    for (Caption *c : loose) {
        if (c == m_kept || !c->canvas || c->canvas->scene())
            continue;
        if (c->clip)
            c->clip->setPeerItem(nullptr);
        c->canvas.reset();
    }
}

kxa::KXObjectItem *Editor::shownCaption(int i) const
{
    if (i < 0 || i >= captionCount())
        return nullptr;
    kxa::KXObjectItem *item = m_captions[size_t(i)]->canvas.get();
    return item && item->scene() ? item : nullptr;
}

const kxa::DObject *Editor::captionObject(int i) const
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)]->object.get() : nullptr;
}

kxa::DObject *Editor::captionObject(int i)
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)]->object.get() : nullptr;
}

void Editor::recordChanged(int i)
{
    if (kxa::KXObjectItem *item =
            i >= 0 && i < captionCount() ? m_captions[size_t(i)]->canvas.get() : nullptr) {
        item->applyValues();
        item->update();
    }
}

int Editor::indexOf(const QGraphicsItem *item) const
{
    // Captions not yet on the canvas have no item there: nothing matches null.
    if (!item)
        return -1;
    auto *c = reinterpret_cast<Caption *>(item->data(CaptionKey).value<quintptr>());
    if (!c || (c->canvas.get() != item && c->clip.get() != item))
        return -1;
    return indexOfId(CaptionId(c));
}

QGraphicsScene *Editor::libraryScene()
{
    return m_library->scene();
}

int Editor::templateCount() const
{
    return m_library->count();
}

kxa::KXObjectItem *Editor::templateTile(int i) const
{
    return m_library->tile(i);
}

// A new caption of the template, starting now and lasting as long as the template's drag
// payload says; null when there is no such template.
std::unique_ptr<kxa::DObject> Editor::newCaptionObject(int templateIndex) const
{
    kxa::KXObjectItem *tile = templateTile(templateIndex);
    share::DragData *drag = tile ? tile->dragPayload() : nullptr;
    if (!drag)
        return nullptr;

    auto object = std::make_unique<kxa::DObject>(*m_canvasPrototypeObject);
    object->id = QUuid::createUuid();
    object->name = tile->dataObject()->name;
    object->properties = drag->properties;
    shapeFromTemplate(*object, templateIndex);
    delete object->user;
    object->user = m_canvasPrototypeObject->user->clone();
    object->user->initBy(drag);
    object->user->startPts = currentTime();
    return object;
}

kxa::KXObjectItem *Editor::addFromTemplate(int templateIndex, const QPointF &canvasPos)
{
    std::unique_ptr<kxa::DObject> object = newCaptionObject(templateIndex);
    if (!object)
        return nullptr;
    object->position = canvasPos;
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    objects.push_back(std::move(object));
    return insertCaptions(std::move(objects), QString()).value(0);
}

kxa::KXObjectItem *Editor::insertAtPlayhead(int templateIndex)
{
    const int now = currentTime();
    std::unique_ptr<kxa::DObject> object = newCaptionObject(templateIndex);
    if (!object)
        object = newCaptionObject(templateIndex = 0);
    if (!object)
        return nullptr;
    if (!fitsCanvas(templateIndex))
        object->position = QPointF(m_video.size.width() / 2.0, m_video.size.height() * 5.0 / 6.0);
    // Two seconds from the playhead: where frame times vary, as many frames as they hold.
    object->user->duration =
        m_frameRate.isVariable()
            ? qint32(qMax<qint64>(
                  1,
                  m_frameRate.frameAtMs(m_frameRate.msAt(now) + QuickCaptionSeconds * 1000) - now))
            : qint32(m_frameRate.frameAtMs(QuickCaptionSeconds * 1000));
    object->user->startPts = qMin(now, INT_MAX - object->user->duration);
    // Under a video the caption ends with it at the latest: cut short near the end, ending
    // there when the playhead is at the end.
    if (m_video.frames > 0 && object->user->startPts + object->user->duration > m_video.frames) {
        if (object->user->startPts < m_video.frames)
            object->user->duration = m_video.frames - object->user->startPts;
        else
            object->user->startPts = qMax(0, m_video.frames - object->user->duration);
        object->user->duration = qMin(object->user->duration, m_video.frames);
    }
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    objects.push_back(std::move(object));
    return insertCaptions(std::move(objects), editroom::tr("Insert Caption")).value(0);
}

// The indexes of the captions (canvas items or clips) in the editor's order, without repeats.
static QList<int> sortedIndexes(const Editor *editor, const QList<kxa::KXObjectItem *> &captions)
{
    QList<int> indexes;
    for (kxa::KXObjectItem *c : captions)
        if (const int i = editor->indexOf(c); i >= 0)
            indexes.append(i);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// The same for caption indexes: those in the project, in order, without repeats.
static QList<int> sortedIndexes(const Editor *editor, QList<int> indexes)
{
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                 [editor](int i) { return i < 0 || i >= editor->captionCount(); }),
                  indexes.end());
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

QList<kxa::KXObjectItem *> Editor::duplicate(const QList<kxa::KXObjectItem *> &captions)
{
    return duplicate(sortedIndexes(this, captions));
}

QList<kxa::KXObjectItem *> Editor::duplicate(const QList<int> &captions)
{
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    for (int i : sortedIndexes(this, captions)) {
        const kxa::Span s = span(i);
        if (s.end() + qMax(1, s.duration) > INT_MAX)
            continue;
        auto object = std::make_unique<kxa::DObject>(*m_captions[size_t(i)]->object);
        object->id = QUuid::createUuid();
        object->user->startPts = qint32(s.end());
        object->leading = quint32(trackOf(i));
        objects.push_back(std::move(object));
    }
    return insertCaptions(std::move(objects), editroom::tr("Duplicate"));
}

// The word boundary of text nearest to share of its length with words on both sides; -1 when
// there is none.
static int wordCut(const QString &text, double share)
{
    const double wanted = share * text.size();
    int best = -1;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    for (int at = words.toNextBoundary(); at > 0 && at < text.size(); at = words.toNextBoundary()) {
        if (text.left(at).trimmed().isEmpty() || text.mid(at).trimmed().isEmpty())
            continue;
        if (best < 0 || qAbs(at - wanted) < qAbs(best - wanted))
            best = at;
    }
    return best;
}

// The text cut at the word boundary nearest to share of its length, both parts trimmed; a text
// that has no such boundary with words on both sides stays whole in both. With markup the words
// are those a person reads, and each part keeps the tags as typed: an italic that runs across the
// cut closes before it and opens again after it.
static std::pair<QString, QString> splitText(const QString &text, double share, bool markup)
{
    const QString visible = markup ? kxa::markup::visibleText(text) : text;
    const int best = wordCut(visible, share);
    if (best < 0)
        return {text, text};
    if (visible == text)
        return {text.left(best).trimmed(), text.mid(best).trimmed()};
    return inlinetags::cut(text, best);
}

QList<kxa::KXObjectItem *> Editor::split(const QList<kxa::KXObjectItem *> &captions)
{
    return split(sortedIndexes(this, captions));
}

QList<kxa::KXObjectItem *> Editor::split(const QList<int> &captions)
{
    const int now = currentTime();
    QList<int> inside;
    for (int i : sortedIndexes(this, captions)) {
        const kxa::Span s = span(i);
        if (s.start < now && now < s.end())
            inside.append(i);
    }
    if (inside.isEmpty())
        return {};
    QList<kxa::KXObjectItem *> seconds;
    QUndoStack *stack = m_model.undoStack();
    stack->beginMacro(editroom::tr("Split"));
    // From the last, so that an inserted part does not move the ones still to split.
    for (auto it = inside.crbegin(); it != inside.crend(); ++it) {
        const int i = *it;
        const kxa::Span s = span(i);
        kxa::KXObjectItem *first = caption(i);
        const QString text = QString::fromUtf8(
            first->dataObject()->get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
        const bool markup = first->dataObject()
                                ->get_data(kxa::Key::Markup, kxa::Value::boolean(false), false)
                                .toBool();
        const auto [before, after] = splitText(text, double(now - s.start) / s.duration, markup);
        if (before != text) {
            m_model.snapshot(first, kxa::Undo_Property, kxa::Undo_Text,
                             kxa::SceneModel::Merge::Never);
            first->dataObject()->properties.insert_data(kxa::Key::Content,
                                                        kxa::Value::text(before.toUtf8()), true);
            first->applyValues();
            first->update();
            m_model.settle();
        }
        auto second = std::make_unique<kxa::DObject>(*m_captions[size_t(i)]->object);
        second->properties.insert_data(kxa::Key::Content, kxa::Value::text(after.toUtf8()), true);
        second->id = QUuid::createUuid();
        second->user->startPts = now;
        second->user->duration = qint32(s.end() - now);
        second->leading = quint32(trackOf(i));
        m_model.setRecordSpan(captionId(i), {s.start, now - s.start, quint32(trackOf(i))},
                              editroom::tr("Split"));
        stack->push(new AddCaption(this, i + 1, bind(std::move(second)), editroom::tr("Split")));
        seconds.prepend(caption(i + 1));
    }
    stack->endMacro();
    return seconds;
}

QByteArray Editor::copy(const QList<kxa::KXObjectItem *> &captions) const
{
    return copy(sortedIndexes(this, captions));
}

QByteArray Editor::copy(const QList<int> &captions) const
{
    ProjectData data;
    data.frameRate = m_frameRate;
    for (int i : sortedIndexes(this, captions)) {
        data.captions.push_back(std::make_unique<kxa::DObject>(*m_captions[size_t(i)]->object));
        data.captions.back()->leading = quint32(trackOf(i));
    }
    if (data.captions.empty())
        return QByteArray();
    return projectfile::write(data);
}

QList<kxa::KXObjectItem *> Editor::paste(const QByteArray &bytes)
{
    ProjectData data;
    QString error;
    if (!projectfile::read(bytes, m_canvasPrototypeObject->user, &data, &error) ||
        data.captions.empty())
        return {};
    // Captions copied from a project at another frame rate keep their length in seconds.
    auto frames = [&](qint64 n) { return m_frameRate.framesFrom(n, data.frameRate); };
    qint64 earliest = LLONG_MAX;
    for (const auto &o : data.captions)
        earliest = qMin<qint64>(earliest, o->user ? o->user->startPts : 0);
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    for (auto &o : data.captions) {
        if (!o->user)
            o->user = m_canvasPrototypeObject->user->clone();
        qint64 start = currentTime() + frames(o->user->startPts - earliest);
        qint64 duration = qMax<qint64>(1, frames(o->user->duration));
        // Where frames do not last alike, as many of them as cover those seconds from the
        // playhead on.
        if (m_frameRate.isVariable() && m_frameRate.fraction() != data.frameRate) {
            const FrameRate &from = data.frameRate;
            const qint64 at = m_frameRate.msAt(currentTime()) + from.msAt(o->user->startPts) -
                              from.msAt(earliest);
            start = m_frameRate.frameAtMs(at);
            duration = qMax<qint64>(
                1, m_frameRate.frameAtMs(at + from.msAt(o->user->startPts + o->user->duration) -
                                         from.msAt(o->user->startPts)) -
                       start);
        }
        if (start + duration > INT_MAX)
            continue;
        o->id = QUuid::createUuid();
        o->user->startPts = qint32(start);
        o->user->duration = qint32(duration);
        objects.push_back(std::move(o));
    }
    return insertCaptions(std::move(objects), editroom::tr("Paste"));
}

// Adds the objects as captions in one undo step, each on a track where it overlaps nothing.
QList<kxa::KXObjectItem *>
Editor::insertCaptions(std::vector<std::unique_ptr<kxa::DObject>> objects, const QString &stepName)
{
    QList<kxa::KXObjectItem *> made;
    if (objects.empty())
        return made;
    QUndoStack *stack = m_model.undoStack();
    const bool macro = objects.size() > 1;
    if (macro)
        stack->beginMacro(stepName);
    for (auto &object : objects) {
        const kxa::Span s = kxa::spanOf(*object);
        object->leading =
            quint32(freeTrack(s.start, s.duration, int(qMin<quint32>(s.track, INT_MAX))));
        const int at = captionCount();
        stack->push(new AddCaption(this, at, bind(std::move(object)), stepName));
        made.append(caption(at));
    }
    if (macro)
        stack->endMacro();
    return made;
}

std::unique_ptr<kxa::DObject> Editor::captionFromTemplate(int templateIndex) const
{
    auto object = std::make_unique<kxa::DObject>(*m_canvasPrototypeObject);
    object->id = QUuid::createUuid();
    object->rect = QRectF(0, 0, 480, 120);
    delete object->user;
    object->user = m_canvasPrototypeObject->user->clone();
    kxa::KXObjectItem *tile = templateTile(templateIndex);
    if (const share::DragData *drag = tile ? tile->dragPayload() : nullptr) {
        object->name = tile->dataObject()->name;
        object->properties = drag->properties;
        shapeFromTemplate(*object, templateIndex);
    }
    return object;
}

bool Editor::fitsCanvas(int templateIndex) const
{
    kxa::KXObjectItem *tile = templateTile(templateIndex);
    const share::DragData *drag = tile ? tile->dragPayload() : nullptr;
    if (!drag || !m_library->box(templateIndex).isEmpty())
        return false;
    const kxa::Value *wrap = drag->properties.find(kxa::Key::TextWrap);
    return wrap && wrap->toBool();
}

// A template saved with a box gives its captions that box. One that wraps and has none fits its
// captions to the canvas: as wide as the title-safe area, the font in proportion to the canvas's
// height, two lines high and sitting on the title-safe area's bottom edge.
void Editor::shapeFromTemplate(kxa::DObject &object, int templateIndex) const
{
    object.rect = QRectF(0, 0, 480, 120);
    const QSizeF box = m_library->box(templateIndex);
    if (!box.isEmpty()) {
        object.rect = QRectF(QPointF(0, 0), box);
        return;
    }
    if (!fitsCanvas(templateIndex))
        return;
    const QSizeF canvas(m_video.size);
    QFont font;
    const kxa::Value stored = object.get_data(kxa::Key::Font, kxa::Value(), false);
    if (stored.type() == kxa::Value::None)
        font.setPointSize(kxa::DefaultFontPointSize);
    else
        font.fromString(QString::fromUtf8(stored.bytes()));
    font.setPointSizeF(
        qMax(1.0, font.pointSizeF() * canvas.height() / ProjectVideo::DefaultSize.height()));
    object.properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    // A line is as high as the font, or its line spacing when that is more.
    const QFontMetricsF fm(font);
    const qreal height =
        2 * qMax(fm.height(), fm.lineSpacing()) + 2 * QTextDocument().documentMargin();
    object.rect = QRectF(0, 0, canvas.width() * CanvasView::TitleSafe, height);
    object.position =
        QPointF(canvas.width() / 2, canvas.height() * (1 + CanvasView::TitleSafe) / 2 - height / 2);
}

int Editor::addCaptions(std::vector<std::unique_ptr<kxa::DObject>> objects, const QString &stepName)
{
    std::vector<std::unique_ptr<Caption>> captions;
    captions.reserve(objects.size());
    for (auto &object : objects)
        captions.push_back(bind(std::move(object)));
    if (captions.empty())
        return 0;
    auto *command = new InsertCaptions(this, std::move(captions), stepName);
    const int added = int(command->count());
    m_model.undoStack()->push(command);
    return added;
}

void Editor::removeCaption(kxa::KXObjectItem *canvasItem)
{
    removeCaptions({canvasItem});
}

void Editor::removeCaptions(const QList<kxa::KXObjectItem *> &items, const QString &stepName)
{
    QList<int> indexes;
    for (kxa::KXObjectItem *item : items)
        if (const int i = indexOf(item); i >= 0 && m_captions[size_t(i)]->canvas.get() == item)
            indexes.append(i);
    removeCaptionsAt(indexes, stepName);
}

void Editor::removeCaptionsAt(QList<int> indexes, const QString &stepName)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<std::pair<int, std::unique_ptr<Caption>>> removed;
    for (int at : qAsConst(indexes))
        if (at >= 0 && at < captionCount())
            removed.emplace_back(at, nullptr);
    if (!removed.empty())
        m_model.undoStack()->push(new RemoveCaptions(this, std::move(removed), stepName));
}

void Editor::setFrameTimes(const QString &videoPath, const FrameRate &rate,
                           std::shared_ptr<const FrameTimes> times)
{
    m_frameTimes.set(videoPath, rate, std::move(times));
    attachFrameTimes();
}

// The project's frames are the same; what they stand for in time is not.
void Editor::attachFrameTimes()
{
    const FrameRate rate = m_frameTimes.applyTo(m_frameRate, m_video);
    if (rate == m_frameRate)
        return;
    m_frameRate = rate;
    emit frameRateChanged();
    emit timeFormatChanged();
}

void Editor::applyFrameRate(const FrameRate &given)
{
    const FrameRate rate = m_frameTimes.applyTo(given, m_video);
    if (rate == m_frameRate)
        return;
    m_frameRate = rate;
    emit frameRateChanged();
    emit timeFormatChanged();
    emit projectChanged();
}

void Editor::setTimecodeStyle(timecode::Style style)
{
    if (style == m_timecodeStyle)
        return;
    m_timecodeStyle = style;
    emit timeFormatChanged();
}

QString Editor::timecode(qint64 frames) const
{
    return timecode::format(frames, m_frameRate, m_timecodeStyle);
}

std::optional<qint32> Editor::parseTime(const QString &text) const
{
    return timecode::parse(text, m_frameRate);
}

QString Editor::durationText(qint64 start, qint64 frames) const
{
    if (!m_frameRate.isVariable() && m_timecodeStyle != timecode::Style::Milliseconds)
        return timecode(frames);
    return timecode::format(m_frameRate.msAt(start + frames) - m_frameRate.msAt(start),
                            FrameRate(1000), timecode::Style::Milliseconds);
}

std::optional<qint32> Editor::parseDuration(qint64 start, const QString &text) const
{
    if (!m_frameRate.isVariable())
        return parseTime(text);
    const std::optional<qint32> ms = timecode::parse(text, FrameRate(1000));
    if (!ms)
        return std::nullopt;
    const qint64 frames = m_frameRate.frameAtMs(m_frameRate.msAt(start) + *ms) - start;
    if (frames > INT_MAX)
        return std::nullopt;
    return qint32(frames);
}

void Editor::setVideoFormat(QSize size, int frames)
{
    applyVideo(m_video.withFormat(size, frames));
}

void Editor::applyVideo(const ProjectVideo &video)
{
    if (video == m_video)
        return;
    const bool resized = video.size != m_video.size;
    m_video = video;
    if (resized) {
        const QSizeF size(m_video.size);
        m_canvasScene.setSceneRect(-200, -200, size.width() + 400, size.height() + 400);
        m_canvas->setRect(QRectF(QPointF(0, 0), size));
        if (share::AppConfig *config = share::AppConfig::published())
            config->setCanvas(m_canvas, m_canvas->rect());
    }
    layoutClips();
    attachFrameTimes();
    emit videoChanged();
    emit projectChanged();
}

const std::vector<Editor::TimeEntry> &Editor::byStart() const
{
    if (m_timesValid)
        return m_byStart;
    m_byStart.clear();
    m_byStart.reserve(m_captions.size());
    m_longestSpan = 0;
    m_lastEnd = 0;
    for (const auto &c : m_captions) {
        if (!c->object->user)
            continue;
        const qint32 start = c->object->user->startPts;
        const qint32 duration = c->object->user->duration;
        m_byStart.push_back({start, c.get()});
        m_longestSpan = qMax<qint64>(m_longestSpan, duration);
        m_lastEnd = qMax(m_lastEnd, qint64(start) + duration);
    }
    // Captions starting together keep the project's order.
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [](const TimeEntry &a, const TimeEntry &b) { return a.start < b.start; });
    m_timesValid = true;
    return m_byStart;
}

int Editor::endTime() const
{
    byStart();
    // An empty project still has ten seconds to move in.
    const qint64 end =
        std::max({qint64(m_frameRate.frameAtMs(10000)), qint64(m_video.frames), m_lastEnd});
    return int(qMin<qint64>(end, INT_MAX));
}

void Editor::playFrame()
{
    // The canvas shows what plays at the current time: the captions shown until now, and those
    // whose span holds it, found by start among the ones starting at most the longest span ago.
    const std::vector<Caption *> shown(m_onCanvas.begin(), m_onCanvas.end());
    for (Caption *c : shown)
        playFrame(*c);
    const std::vector<TimeEntry> &index = byStart();
    auto first = std::upper_bound(index.begin(), index.end(), qint64(currentTime()) - m_longestSpan,
                                  [](qint64 t, const TimeEntry &e) { return t < e.start; });
    for (auto e = first; e != index.end() && e->start <= currentTime(); ++e)
        if (!m_onCanvas.count(e->caption))
            playFrame(*e->caption);
    emit framePlayed();
}

// Captions outside the play position leave the canvas scene, so that a frame costs what the
// shown ones cost however many the project holds.
void Editor::show(Caption &c, bool shown)
{
    kxa::KXObjectItem *item = c.canvas.get();
    // A selected caption that hides is deselected on the way and then counts as having no
    // contents, so the views would keep its highlight; they repaint its area here.
    if (!shown && item->scene() && item->isVisible() && item->isSelected())
        m_canvasScene.update(
            item->mapRectToScene(item->boundingRect() | item->childrenBoundingRect()));
    if (shown && !item->scene()) {
        m_canvasScene.addItem(item);
        m_onCanvas.insert(&c);
    }
    item->setVisible(shown);
    if (!shown && item->scene()) {
        m_canvasScene.removeItem(item);
        m_onCanvas.erase(&c);
    }
    if (shown)
        m_loose.erase(&c);
    else
        loosen(c);
}

// A caption's canvas item is made when it is first shown or asked for, and its clip when the
// timeline comes near it, so that opening a film binds only what plays at the start.
std::unique_ptr<Editor::Caption> Editor::bind(std::unique_ptr<kxa::DObject> object)
{
    auto c = std::make_unique<Caption>();
    c->object = std::move(object);
    if (!c->object->user)
        c->object->user = m_canvasPrototypeObject->user->clone();
    return c;
}

// A caption back in the project brings back the clip it had.
void Editor::rejoin(Caption &c)
{
    if (m_clipView)
        m_clipView->rejoin(c);
}

kxa::KXObjectItem *Editor::itemOf(Caption &c)
{
    if (c.canvas)
        return c.canvas.get();
    c.canvas.reset(static_cast<kxa::KXObjectItem *>(m_canvasPrototype->clone()));
    c.canvas->setSceneModel(&m_model, c.object.get());
    c.canvas->setData(CaptionKey, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
    c.canvas->applyValues();
    c.canvas->update();
    for (auto flag : {QGraphicsItem::ItemIsSelectable, QGraphicsItem::ItemIsMovable,
                      QGraphicsItem::ItemIsFocusable})
        c.canvas->setFlag(flag);
    // Off the canvas until a played frame shows it.
    c.canvas->setVisible(false);
    if (c.clip) {
        c.canvas->setPeerItem(c.clip.get());
        c.clip->setPeerItem(c.canvas.get());
    }
    loosen(c);
    return c.canvas.get();
}

// Plays the current frame on one caption. One without a canvas item yet is only looked at when
// the frame lies in its span; it has no floating copy to remove.
void Editor::playFrame(Caption &c)
{
    if (!c.canvas && !kxa::spanContains(c.object->user, currentTime()))
        return;
    kxa::PlayCtx ctx;
    ctx.frame = currentTime();
    ctx.pts = currentTime();
    show(c, itemOf(c)->playFrame(ctx));
}

void Editor::insertCaption(int at, std::unique_ptr<Caption> caption)
{
    playFrame(*caption);
    rejoin(*caption);
    m_captions.insert(m_captions.begin() + at, std::move(caption));
    orderChanged();
    timesChanged();
    layoutClips();
    emit projectChanged();
}

std::unique_ptr<Editor::Caption> Editor::takeCaption(int at)
{
    // Out of the list first: detaching deselects, and whoever hears of it sees the list whole.
    std::unique_ptr<Caption> caption = std::move(m_captions[size_t(at)]);
    m_captions.erase(m_captions.begin() + at);
    orderChanged();
    timesChanged();
    caption = detach(std::move(caption));
    layoutClips();
    emit projectChanged();
    return caption;
}

std::unique_ptr<Editor::Caption> Editor::detach(std::unique_ptr<Caption> caption)
{
    // Out of the project, a caption keeps its item in the history until it comes back.
    m_loose.erase(caption.get());
    if (m_kept == caption.get())
        m_kept = nullptr;
    if (caption->canvas) {
        // A caption taken off the canvas must not keep floating on the desktop.
        kxa::PlayCtx outside;
        outside.pts = INT_MIN;
        caption->canvas->playFrame(outside);
        caption->canvas->setSelected(false);
        if (caption->canvas->scene())
            m_canvasScene.removeItem(caption->canvas.get());
        m_onCanvas.erase(caption.get());
    }
    if (m_clipView)
        m_clipView->detach(*caption);
    return caption;
}

void Editor::clearProject()
{
    orderChanged();
    timesChanged();
    for (Caption *c : m_onCanvas)
        m_canvasScene.removeItem(c->canvas.get());
    m_onCanvas.clear();
    m_loose.clear();
    m_kept = nullptr;
    if (m_captions.empty())
        return;
    // Whoever hears of the selection going sees the project whole; then it is empty.
    if (m_clipView)
        m_clipView->clearSelection();
    m_canvasScene.clearSelection();
    std::vector<std::unique_ptr<Caption>> captions;
    captions.swap(m_captions);
    if (m_clipView)
        m_clipView->clear(captions);
}

void Editor::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutPending = false;
        layoutClips();
    });
}

// Each caption takes the track it asks for unless a caption laid out before it is there; the
// clips follow.
void Editor::layoutClips()
{
    timesChanged();
    Tracks tracks;
    const int n = captionCount();
    for (auto &c : m_captions) {
        const kxa::Span s = kxa::spanOf(*c->object);
        const int wanted = int(qMin<quint32>(s.track, quint32(n)));
        c->track = tracks.place(wanted, s.start, qint64(s.start) + qMax(1, s.duration));
    }
    m_trackCount = tracks.count();
    m_laidOut = true;
    if (m_clipView)
        m_clipView->layoutClips();
}

kxa::Span Editor::span(int i) const
{
    if (i < 0 || i >= captionCount())
        return {};
    return kxa::spanOf(*m_captions[size_t(i)]->object);
}

int Editor::trackOf(int i) const
{
    return i >= 0 && i < captionCount() ? m_captions[size_t(i)]->track : -1;
}

int Editor::freeTrack(qint64 start, qint64 duration, int wanted, int except) const
{
    Tracks tracks;
    for (size_t i = 0; i < m_captions.size(); ++i) {
        if (int(i) == except)
            continue;
        const kxa::Span s = kxa::spanOf(*m_captions[i]->object);
        tracks.place(m_captions[i]->track, s.start, qint64(s.start) + qMax(1, s.duration));
    }
    // Asked for a track below all others, a clip takes the next new one.
    return tracks.nearestFree(qMin(wanted, qMax(tracks.count(), m_trackCount)), start,
                              start + qMax<qint64>(1, duration));
}

void Editor::setSpan(int i, kxa::Span span, const QString &stepName)
{
    if (i < 0 || i >= captionCount())
        return;
    span.duration = qMax(1, span.duration);
    span.start = qMin(span.start, INT_MAX - span.duration);
    span.track =
        quint32(freeTrack(span.start, span.duration, int(qMin<quint32>(span.track, INT_MAX)), i));
    m_model.setRecordSpan(captionId(i), span, stepName);
}

std::pair<qint64, qint64> Editor::room(int i) const
{
    if (i < 0 || i >= captionCount())
        return {0, INT_MAX};
    const kxa::Span own = span(i);
    qint64 before = 0;
    qint64 after = INT_MAX;
    for (size_t j = 0; j < m_captions.size(); ++j) {
        if (int(j) == i || m_captions[j]->track != trackOf(i))
            continue;
        const kxa::Span s = kxa::spanOf(*m_captions[j]->object);
        if (s.start < own.start)
            before = qMax(before, qMin(s.end(), qint64(own.start)));
        else
            after = qMin(after, qMax(qint64(s.start), own.end()));
    }
    return {before, after};
}

int Editor::previousStart(int time) const
{
    const std::vector<TimeEntry> &index = byStart();
    auto at = std::lower_bound(index.begin(), index.end(), time,
                               [](const TimeEntry &e, int t) { return e.start < t; });
    return at == index.begin() ? time : std::prev(at)->start;
}

int Editor::nextStart(int time) const
{
    const std::vector<TimeEntry> &index = byStart();
    auto at = std::upper_bound(index.begin(), index.end(), time,
                               [](int t, const TimeEntry &e) { return t < e.start; });
    return at == index.end() ? time : at->start;
}

std::vector<qint64> Editor::edgesBetween(qint64 from, qint64 to, int except) const
{
    std::vector<qint64> out;
    const Caption *skip =
        except >= 0 && except < captionCount() ? m_captions[size_t(except)].get() : nullptr;
    const std::vector<TimeEntry> &index = byStart();
    // A caption that ends in range starts at most the longest span before it.
    auto e = std::lower_bound(index.begin(), index.end(), from - m_longestSpan,
                              [](const TimeEntry &entry, qint64 t) { return entry.start < t; });
    for (; e != index.end() && e->start <= to; ++e) {
        if (e->caption == skip)
            continue;
        const qint64 start = e->start;
        const qint64 end = start + e->caption->object->user->duration;
        if (start >= from)
            out.push_back(start);
        if (end >= from && end <= to)
            out.push_back(end);
    }
    return out;
}

void Editor::onSpanChanged(kxa::ObjectItem *item)
{
    timesChanged();
    captionSpanChanged(indexOf(item));
}

void Editor::onRecordSpanChanged(quintptr key)
{
    timesChanged();
    captionSpanChanged(indexOfId(key));
}

void Editor::captionSpanChanged(int i)
{
    if (i < 0)
        return;
    layoutClips();
    // The desktop copy follows the new span at once.
    playFrame(*m_captions[size_t(i)]);
    emit framePlayed();
    emit spanChanged(i);
    emit projectChanged();
}
