/*
 * Draws the audio under the timeline's clips: a peak waveform or a spectrogram, speech regions, a
 * selected frame range and cut marks, across the whole scene rect. Painting works in device
 * pixels: paint resets the transform and stores the audio time at each device column edge in
 * m_edges, which both the peak lookup and paintSpectrogram read, so paintSpectrogram runs only
 * after they are filled. The setters store their data and ask for a repaint. Left presses and
 * drags on the item seek the playhead and set the range.
 */
#include "host/timeline/waveformitem.h"

#include "host/edit/editor.h"
#include "host/timeline/objectnames.h"
#include "host/timeline/timelinescene.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

WaveformItem::WaveformItem(Editor *editor, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::Waveform));
    // Under the clips and the playhead.
    setZValue(-1);
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::LeftButton);
    // boundingRect follows the scene rect, so its changes are announced through
    // prepareGeometryChange.
    connect(TimelineScene::of(editor)->scene(), &QGraphicsScene::sceneRectChanged, this,
            [this] { prepareGeometryChange(); });
    // The sound is placed by time and the range and cuts by frame, so a new frame rate moves one
    // against the other.
    connect(editor, &Editor::frameRateChanged, this, [this] { update(); });
}

void WaveformItem::setAnalysis(std::shared_ptr<const audio::Analysis> analysis)
{
    m_analysis = std::move(analysis);
    update();
}

void WaveformItem::setSpectrogramShown(bool shown)
{
    if (shown == m_spectrogramShown)
        return;
    m_spectrogramShown = shown;
    update();
}

void WaveformItem::setSpeech(std::vector<audio::Region> regions)
{
    m_speech = std::move(regions);
    update();
}

void WaveformItem::setCuts(std::vector<int> frames)
{
    m_cuts = std::move(frames);
    // Sorted so paint can binary-search the first cut in sight.
    std::sort(m_cuts.begin(), m_cuts.end());
    update();
}

void WaveformItem::setRange(std::optional<std::pair<int, int>> range)
{
    // An empty or reversed range counts as none, e.g. (10, 10); rangeChanged is emitted only when
    // the stored range changes.
    if (range && range->second <= range->first)
        range.reset();
    if (range == m_range)
        return;
    m_range = range;
    update();
    emit rangeChanged();
}

QRectF WaveformItem::boundingRect() const
{
    return scene() ? scene()->sceneRect() : QRectF();
}

int WaveformItem::frameAt(qreal sceneX) const
{
    // Rounded to the nearest frame and never below 0: scene x 5 is 2.5 frames, which lround makes
    // 3.
    return qMax(0, int(std::lround(sceneX / TimelineScene::PixelsPerFrame)));
}

void WaveformItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF bounds = boundingRect();
    const QRectF exposed = option->exposedRect.intersected(bounds);
    if (exposed.isEmpty())
        return;
    // In device pixels: one peak per column on screen, whatever the zoom.
    const QTransform toDevice = painter->worldTransform();
    const QRectF device = toDevice.mapRect(exposed);
    const QRectF all = toDevice.mapRect(bounds);
    const double scaleX = toDevice.m11();
    // A mirrored or zero horizontal scale draws nothing.
    if (scaleX <= 0)
        return;
    painter->save();
    painter->resetTransform();
    // After the transform is reset, the exposed area in device pixels limits the drawing.
    painter->setClipRect(device, Qt::IntersectClip);
    // The sound is drawn where the clips stand: at the frames' own times, also where they do
    // not last alike.
    const FrameRate &rate = m_editor->frameRate();
    const double perFrame = TimelineScene::PixelsPerFrame * scaleX;
    // deviceX maps seconds through the frame rate's placeAtSeconds, and secondsAt maps back
    // through secondsAtPlace; toDevice.dx() is where scene x 0 lands on the device.
    auto deviceX = [&](double seconds) {
        return toDevice.dx() + rate.placeAtSeconds(seconds) * perFrame;
    };
    auto secondsAt = [&](double x) { return rate.secondsAtPlace((x - toDevice.dx()) / perFrame); };

    const double firstSecond = secondsAt(device.left());
    const int x0 = int(std::floor(device.left()));
    const int x1 = int(std::ceil(device.right()));
    const int count = qMax(0, x1 - x0);
    // The time at each device column's left edge, and at the last one's right.
    m_edges.resize(size_t(count) + 1);
    // count + 1 edges bound count columns: device x from 100.4 to 103.2 gives x0 100, x1 104, 4
    // columns and 5 edges.
    for (int i = 0; i <= count; ++i)
        m_edges[size_t(i)] = secondsAt(x0 + i);
    // The spectrogram is drawn only when it is asked for and the analysis has a non-empty one;
    // otherwise the peak waveform is drawn further down.
    const bool spectrogram = m_spectrogramShown && m_analysis && m_analysis->spectrogram &&
                             m_analysis->spectrogram->columnCount() > 0;
    // Past the end of the sound the track stays as it is.
    const int heard =
        spectrogram ? qBound(0, int(std::ceil(deviceX(m_analysis->seconds()))) - x0, count) : 0;
    if (spectrogram)
        paintSpectrogram(painter, QRectF(x0, all.top(), heard, all.height()), heard);

    // Speech shading is fainter over a spectrogram.
    const QColor speech(60, 150, 80, spectrogram ? 60 : 110);
    // Regions are in order and apart: the first in sight is found, the rest follow it.
    auto region =
        std::lower_bound(m_speech.begin(), m_speech.end(), firstSecond,
                         [](const audio::Region &r, double seconds) { return r.end < seconds; });
    for (; region != m_speech.end(); ++region) {
        const double a = deviceX(region->start), b = deviceX(region->end);
        // Stops at the first region that starts past the right edge.
        if (a > device.right())
            break;
        painter->fillRect(QRectF(a, all.top(), b - a, all.height()), speech);
    }
    if (m_range) {
        // The range is in frames, placed at 2 scene pixels a frame, unlike the speech regions,
        // which are placed by time.
        const double a = toDevice.dx() + m_range->first * TimelineScene::PixelsPerFrame * scaleX;
        const double b = toDevice.dx() + m_range->second * TimelineScene::PixelsPerFrame * scaleX;
        painter->fillRect(QRectF(a, all.top(), b - a, all.height()), QColor(90, 140, 230, 80));
    }

    if (!spectrogram && m_analysis && m_analysis->sampleRate > 0) {
        // The edges become sample positions, and peaks.columns fills m_columns with one peak for
        // each device column between them.
        m_sampleEdges.resize(m_edges.size());
        for (size_t i = 0; i < m_edges.size(); ++i)
            m_sampleEdges[i] = m_edges[i] * m_analysis->sampleRate;
        m_columns.resize(size_t(count));
        m_analysis->peaks.columns(m_sampleEdges.data(), count, m_columns.data());
        const double mid = all.center().y();
        const double half = all.height() / 2 - 2;
        QVector<QLineF> lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i) {
            const audio::Peak &p = m_columns[size_t(i)];
            // All-zero columns draw nothing.
            if (p.min == 0 && p.max == 0)
                continue;
            const double x = x0 + i + 0.5;
            // Values are scaled from the 16-bit range to half the height less 2 pixels, louder
            // upward: a max of 32767 reaches 2 pixels below the top.
            lines.append(QLineF(x, mid - p.max / 32767.0 * half, x, mid - p.min / 32767.0 * half));
        }
        painter->setPen(QPen(QColor(95, 165, 180), 1));
        painter->drawLines(lines);
    }

    if (!m_cuts.empty()) {
        painter->setPen(QPen(QColor(230, 120, 60), 1));
        // Searching from a frame before the left edge's frame keeps a cut at the edge drawn.
        const int first = frameAt((device.left() - toDevice.dx()) / scaleX) - 1;
        for (auto it = std::lower_bound(m_cuts.begin(), m_cuts.end(), first); it != m_cuts.end();
             ++it) {
            const double x = toDevice.dx() + *it * TimelineScene::PixelsPerFrame * scaleX;
            // The cuts are sorted, so the loop stops once past the right edge plus a pixel.
            if (x > device.right() + 1)
                break;
            painter->drawLine(QLineF(x, all.top(), x, all.bottom()));
        }
    }
    painter->restore();
}

namespace {

// Quiet to loud: black, deep blue, purple, orange, pale yellow; brightness rises all the way.
const QVector<QRgb> &spectrogramColours()
{
    // Built once: 256 entries, each linear between the two stops around it; entry 64 (t about
    // 0.251) falls just into the second stretch and gives almost exactly (20, 10, 90).
    static const QVector<QRgb> colours = [] {
        const struct
        {
            double at;
            QColor colour;
        } stops[] = {{0.0, QColor(0, 0, 0)},
                     {0.25, QColor(20, 10, 90)},
                     {0.5, QColor(130, 20, 130)},
                     {0.75, QColor(235, 100, 40)},
                     {1.0, QColor(255, 245, 170)}};
        QVector<QRgb> out(256);
        for (int i = 0; i < 256; ++i) {
            const double t = i / 255.0;
            int s = 0;
            // s goes no further than the last stretch, so s + 1 is always in bounds, and t = 1
            // uses the last stretch with f = 1.
            while (s + 2 < int(std::size(stops)) && t > stops[s + 1].at)
                ++s;
            const double f = (t - stops[s].at) / (stops[s + 1].at - stops[s].at);
            const QColor &a = stops[s].colour, &b = stops[s + 1].colour;
            out[i] = qRgb(int(a.red() + (b.red() - a.red()) * f),
                          int(a.green() + (b.green() - a.green()) * f),
                          int(a.blue() + (b.blue() - a.blue()) * f));
        }
        return out;
    }();
    return colours;
}

} // namespace

void WaveformItem::paintSpectrogram(QPainter *painter, const QRectF &rect, int count) const
{
    const audio::Spectrogram &s = *m_analysis->spectrogram;
    constexpr int Rows = audio::Spectrogram::Rows;
    if (count <= 0)
        return;
    // The image is reused between paints and only grows; its height is the band count.
    if (m_spectrogramImage.width() < count)
        m_spectrogramImage = QImage(count, Rows, QImage::Format_RGB32);
    const QVector<QRgb> &colours = spectrogramColours();
    // E.g. a sample rate of 48000 with a hop of 480 gives 100 spectrogram columns per second.
    const double columnsPerSecond = double(s.sampleRate()) / s.hop();
    const int columns = s.columnCount();
    // Zoomed far out a screen column spans many of the spectrogram's: a few of them, evenly
    // spread, stand for the rest, so a repaint costs the same at any zoom.
    constexpr int MostPerColumn = 8;
    uint8_t loudest[Rows];
    for (int x = 0; x < count; ++x) {
        const double a = m_edges[size_t(x)] * columnsPerSecond;
        const double b = m_edges[size_t(x) + 1] * columnsPerSecond;
        const int first = int(std::floor(a));
        const int span = qMax(1, int(std::floor(b)) - first);
        // A device column covering 40 spectrogram columns gets step 5, so eight of them are read;
        // at least one is always read.
        const int step = qMax(1, span / MostPerColumn);
        std::fill(std::begin(loudest), std::end(loudest), uint8_t(0));
        for (int c = first; c < first + span; c += step) {
            // Columns outside the spectrogram add nothing, so a column with none leaves every band
            // black.
            if (c < 0 || c >= columns)
                continue;
            const uint8_t *column = s.column(c);
            for (int row = 0; row < Rows; ++row)
                loudest[row] = std::max(loudest[row], column[row]);
        }
        // Row 0, the lowest band, at the bottom.
        for (int row = 0; row < Rows; ++row)
            reinterpret_cast<QRgb *>(m_spectrogramImage.scanLine(Rows - 1 - row))[x] =
                colours[loudest[row]];
    }
    // With fewer pixels than bands, smoothly, so that a band is not simply dropped.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, rect.height() < Rows);
    // Only the first count columns of the image are drawn, stretched over rect.
    painter->drawImage(rect, m_spectrogramImage, QRectF(0, 0, count, Rows));
}

void WaveformItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Other buttons are ignored and left to the rest of the scene.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // As a click on empty space: nothing stays selected, and the playhead goes there.
    if (scene())
        scene()->clearSelection();
    // The press frame anchors a possible range; m_dragged stays false until the pointer reaches
    // another frame.
    m_pressFrame = frameAt(event->scenePos().x());
    m_dragged = false;
    m_editor->playhead()->seek(*m_pressFrame);
    m_editor->playFrame();
    event->accept();
}

void WaveformItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pressFrame)
        return;
    const int at = frameAt(event->scenePos().x());
    // Before any drag, moves within the pressed frame are ignored, so a still click makes no
    // range.
    if (!m_dragged && at == *m_pressFrame)
        return;
    m_dragged = true;
    // The range runs from the smaller to the larger frame, so dragging left works too; coming back
    // to the pressed frame gives an empty range, which setRange drops.
    setRange(std::make_pair(qMin(at, *m_pressFrame), qMax(at, *m_pressFrame)));
}

void WaveformItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A click with no drag clears any range.
    if (m_pressFrame && !m_dragged)
        setRange(std::nullopt);
    m_pressFrame.reset();
    event->accept();
}
