#pragma once

// The readability limits by name, as settings and project files keep them; the fields that edit
// them carry the same names.
namespace readability::key {
constexpr char MaxCharsPerSecond[] = "maxCharsPerSecond";
constexpr char MaxWordsPerMinute[] = "maxWordsPerMinute";
constexpr char MaxLineLength[] = "maxLineLength";
constexpr char MaxLines[] = "maxLines";
constexpr char MinSeconds[] = "minSeconds";
constexpr char MaxSeconds[] = "maxSeconds";
constexpr char MinGapFrames[] = "minGapFrames";
} // namespace readability::key
