#pragma once

#include <QString>

class Editor;
class FrameRate;
struct MediaInfo;

namespace videofile {

// Reads the project's video file and gives the editor its picture size and length. A missing
// or unusable file fails with a reason; the editor then keeps a dark canvas of its own size.
bool describe(Editor *editor, QString *error);

// Puts the video under the captions as one undo step: the canvas takes its size and the
// timeline its length; with takeFrameRate the project takes its frame rate too.
void open(Editor *editor, const QString &path, const MediaInfo &info, bool takeFrameRate);

// Reads the file and opens it as above; the project takes the video's frame rate when it has no
// captions yet. A file that is no usable video fails with a reason and changes nothing.
bool openFile(Editor *editor, const QString &path, QString *error);

// Finds whether the project's video keeps to its frame rate and gives the editor its frame
// times when it does not, at once (for headless use). Fails with a reason.
bool readFrameTimes(Editor *editor, QString *error);

// The video's length in frames at a frame rate.
int framesAt(const MediaInfo &info, const FrameRate &frameRate);

} // namespace videofile

namespace videofile {

// "42% · 37.5 fps · 0:12 left"
QString progressText(qint64 frames, qint64 totalFrames, double framesPerSecond, double secondsLeft);

} // namespace videofile
