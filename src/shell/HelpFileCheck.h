// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the help viewer accepts as a help file: the few HTML tags and
// attributes a help file of ours uses, every element closed in order, and
// limits on what makes laying a document out slow (nested tables, table
// cells, elements, long words, pictures), so that any file it accepts is
// laid out in well under a second. Plain code, no Qt.

#include <string>
#include <string_view>

/// The limits of a help file the viewer shows.
namespace HelpFileLimits {
inline constexpr std::size_t LargestFile = 256 * 1024;
/// Tables inside tables: every level multiplies the layout's work.
inline constexpr int DeepestTables = 2;
inline constexpr int DeepestElements = 16;
inline constexpr int MostElements = 4000;
inline constexpr int MostTableCells = 500;
inline constexpr int MostPictures = 16;
/// Width and height of a picture, in its file and as the document asks.
inline constexpr int LargestPictureSide = 1024;
/// Pixels of all pictures of a file together: four of the largest.
inline constexpr long long MostPicturePixels = 4LL * LargestPictureSide * LargestPictureSide;
/// Bytes of a word, or of a line of preformatted text, which is not wrapped.
inline constexpr std::size_t LongestWord = 200;
inline constexpr std::size_t LongestStyleSheet = 8 * 1024;
inline constexpr int LargestSpan = 16; ///< colspan, rowspan
} // namespace HelpFileLimits

/// Why \a html is not shown as a help file, as a phrase ("tables nest deeper
/// than 2"); empty when it is accepted. Accepted are the tags html, head,
/// meta, title, style, body, h1 to h3, p, br, hr, b, i, em, strong, code,
/// pre, a, table, tr, th, td, ul, ol, li and img, with the attributes id and
/// class and, where they belong, name, href, colspan, rowspan, src, alt,
/// width, height, charset and lang; comments and a document type. A style
/// sheet may not load anything (no "@" rule, no "url(") nor hold a number of
/// four digits or more.
std::string CheckHelpFile(std::string_view html);
