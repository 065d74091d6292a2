#pragma once
// Word splitting and word wrapping of wide texts against a font's measured
// widths, justified paragraphs, and the tool-tip background strip. Widths
// come from Font::StringWidth of the font the caller gives.
//
// Lines keep the spaces that follow their words, so the next line starts
// where the lines so far end; a line ends early at a line break (U+000A),
// which it keeps. A word wider than the width goes on a line of its own
// (wider than the width) and the text goes on after it.
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

class Font;
class GameServicesHost;
class Graphics;

// The characters before the first space (the whole text when there is none).
std::u16string FirstWord(std::u16string_view text);
// The words between spaces, appended to words: runs of spaces give no empty
// words; a leading space gives one empty first word.
void SplitWords(std::u16string_view text, std::vector<std::u16string>& words);
// The word at start: a single space before it is dropped, runs of two or
// more are kept (they are part of the layout); a line break is taken and
// ends the word. Empty at the end of the text.
std::u16string NextWord(std::u16string_view text, size_t start);
// The longest run of words from start whose width is at most width.
std::u16string TakeLine(std::u16string_view text, size_t start, Font* font, int width);
// The text broken into lines of at most width (see TakeLine).
std::vector<std::u16string> WrapLines(std::u16string_view text, Font* font, int width);
// Draws the text wrapped to width and justified, line k at (x, y + k x step)
// with the font (set as g's font); every paragraph's last line is drawn as
// it is. The number of lines; with a null g only that is worked out.
int DrawTextInRect(Graphics* g, std::u16string_view text, int x, int y, int step, int width, Font* font);
// The tool-tip background at (x, y) in design pixels: the images
// "IMAGE_TIPS_BACK_LEFT", enough "IMAGE_TIPS_BACK_CENTER" pieces to fill
// width (window pixels) and "IMAGE_TIPS_BACK_RIGHT", all scaled by the UI
// scale. Nothing is drawn while one of the images is missing.
void DrawTipsBack(Graphics* g, GameServicesHost& host, int width, int x, int y);

}  // namespace Vorn
