#pragma once

// libass playing one script into frames of a fixed size, at a new time each frame as playback
// asks. render() is libass's own work, what the libass rows count; compose() lays the images it
// hands back onto a picture with a tight loop, kept out of the count (a player's blend is not
// libass's cost, and a slow one would stand for it).
#include "bench/counted.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <ass/ass.h>
#include <cstdarg>

namespace bench {

class LibassPlayer
{
public:
    LibassPlayer(const QByteArray &script, QSize size) : m_size(size)
    {
        m_library = ass_library_init();
        ass_set_message_cb(
            m_library, [](int, const char *, va_list, void *) {}, nullptr);
        m_renderer = ass_renderer_init(m_library);
        ass_set_frame_size(m_renderer, size.width(), size.height());
        ass_set_storage_size(m_renderer, size.width(), size.height());
        ass_set_fonts(m_renderer, nullptr, "DejaVu Sans", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
        QByteArray bytes = script;
        m_track = ass_read_memory(m_library, bytes.data(), size_t(bytes.size()), nullptr);
    }
    ~LibassPlayer()
    {
        ass_free_track(m_track);
        ass_renderer_done(m_renderer);
        ass_library_done(m_library);
    }
    LibassPlayer(const LibassPlayer &) = delete;
    LibassPlayer &operator=(const LibassPlayer &) = delete;

    // Empties libass's outline, bitmap and composite caches (any changed setting does; this one
    // moves nothing aligned to the top); its fonts stay loaded, as ours do.
    void forget()
    {
        m_flip = !m_flip;
        ass_set_line_position(m_renderer, m_flip ? 1e-9 : 0);
    }

    // The next frame's images, valid until the next call.
    ASS_Image *render()
    {
        int changed = 0;
        return ass_render_frame(m_renderer, m_track, 1000 + (m_time++ % 50000), &changed);
    }

    // The images over a transparent premultiplied frame (source over, in 8-bit integers).
    QImage compose(const ASS_Image *images) const
    {
        QImage frame(m_size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        for (const ASS_Image *img = images; img; img = img->next) {
            const uint rgba = img->color;
            const uint opacity = 255 - (rgba & 0xff);
            const uint r = rgba >> 24, g = (rgba >> 16) & 0xff, b = (rgba >> 8) & 0xff;
            const int w = qMin(img->w, m_size.width() - img->dst_x);
            const int h = qMin(img->h, m_size.height() - img->dst_y);
            for (int y = 0; y < h; ++y) {
                auto *line = reinterpret_cast<uint *>(frame.scanLine(img->dst_y + y)) + img->dst_x;
                const unsigned char *src = img->bitmap + y * img->stride;
                for (int x = 0; x < w; ++x) {
                    const uint a = (src[x] * opacity + 127) / 255;
                    const uint keep = 255 - a;
                    const uint d = line[x];
                    line[x] = ((a + ((d >> 24) * keep + 127) / 255) << 24) |
                              ((r * a + ((d >> 16) & 0xff) * keep + 127) / 255) << 16 |
                              ((g * a + ((d >> 8) & 0xff) * keep + 127) / 255) << 8 |
                              ((b * a + (d & 0xff) * keep + 127) / 255);
                }
            }
        }
        return frame;
    }

    QImage frame() { return compose(render()); }

private:
    QSize m_size;
    ASS_Library *m_library = nullptr;
    ASS_Renderer *m_renderer = nullptr;
    ASS_Track *m_track = nullptr;
    long long m_time = 0;
    bool m_flip = false;
};

// A render that draws nothing would be fast for the wrong reason.
inline bool drewSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// The libass rows: libass's own rendering counted, warm or with its caches emptied each time.
inline void libassRows(benchmark::State &state, LibassPlayer &libass, bool cold, const char *name)
{
    libass.frame();
    for (auto _ : counted(state, name)) {
        if (cold)
            libass.forget();
        benchmark::DoNotOptimize(libass.render());
    }
    if (!drewSomething(libass.frame()))
        state.SkipWithError("libass rendered nothing");
}

} // namespace bench
