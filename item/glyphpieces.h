#pragma once

class QPainter;
class QTextDocument;

namespace kx {

// Draws the document's glyphs with the painter's pen, a piece at a time: the same pixels as the
// document drawing itself, for less. Large glyphs are filled as outlines, and the rasteriser
// walks a whole text item's outline again for each band of rows it fits in memory, so that a
// long line of large glyphs costs its width times its height. Here a few glyphs at a time are
// drawn, each piece in a few bands; pieces share no column of pixels, so what each adds is what
// the whole would have added there. Only for plain glyphs the painter fills as outlines
// under a scale and a move (no underline, strike-out, overline, background or inline object);
// returns false otherwise, having drawn nothing.
bool drawGlyphsInPieces(QPainter *painter, const QTextDocument *doc);

} // namespace kx
