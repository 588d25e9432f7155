// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpFileCheck.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace HelpFileLimits;

// What one tag may do. Each tag has a single row, so a pointer to the row also identifies the
// element on the checker's stack.
struct TagRule {
    std::string_view name;
    bool bare;                   ///< no content and no closing tag (br, img, ...)
    bool inline_;                ///< inside a word: "a<b>b</b>c" is one word
    std::string_view attributes; ///< besides id and class, one space apart
};

// Names and attributes must be in lower case, because the checker lowers what it reads before
// comparing. The array size must follow the rows: too many fail to compile, too few leave rows
// with an empty name.
constexpr std::array<TagRule, 27> Tags{{
    {"html", false, false, "lang"},
    {"head", false, false, ""},
    {"meta", true, false, "charset"},
    {"title", false, false, ""},
    {"style", false, false, ""},
    {"body", false, false, ""},
    {"h1", false, false, ""},
    {"h2", false, false, ""},
    {"h3", false, false, ""},
    {"p", false, false, ""},
    {"br", true, false, ""},
    {"hr", true, false, ""},
    {"b", false, true, ""},
    {"i", false, true, ""},
    {"em", false, true, ""},
    {"strong", false, true, ""},
    {"code", false, true, ""},
    {"pre", false, false, ""},
    {"a", false, true, "name href"},
    {"table", false, false, ""},
    {"tr", false, false, ""},
    {"th", false, false, "colspan rowspan"},
    {"td", false, false, "colspan rowspan"},
    {"ul", false, false, ""},
    {"ol", false, false, ""},
    {"li", false, false, ""},
    {"img", true, true, "src alt width height"},
}};

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass
// unchanged.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Empty text is refused too, so a colspan without a value does not count as a number.
bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives null for an unknown tag; otherwise a pointer into the constant table, valid for as long as
// the program runs.
const TagRule* ruleOf(std::string_view name)
{
    const auto found = std::find_if(Tags.begin(), Tags.end(), [&](const TagRule& r) { return r.name == name; });
    return found == Tags.end() ? nullptr : &*found;
}

// Compares whole names, not parts of the list: for "name href" it tries "name", then "href", so
// "ref" is refused. At the last name find() gives npos, and substr then takes all that is left.
bool allows(const TagRule& rule, std::string_view attribute)
{
    if (attribute == "id" || attribute == "class")
        return true;
    std::string_view list = rule.attributes;
    while (!list.empty()) {
        const auto space = list.find(' ');
        if (list.substr(0, space) == attribute)
            return true;
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
}

// Where "</name" starts in \a html from \a from on, in any case; npos if nowhere.
std::size_t findClosing(std::string_view html, std::size_t from, std::string_view name)
{
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        // Only the beginning of the name is compared, so "</titles" also ends a search for
        // "title". The main loop then reads the full name and refuses it as unknown.
        if (lowered(html.substr(at + 2, name.size())) == name)
            return at;
    }
    return std::string_view::npos;
}

// Why the style sheet \a css is refused, or nothing.
std::string checkStyleSheet(std::string_view css)
{
    if (css.size() > LongestStyleSheet)
        return "the style sheet is longer than " + std::to_string(LongestStyleSheet) + " bytes";
    if (css.find('@') != std::string_view::npos)
        return "the style sheet holds an @ rule";
    // Lowered first, so that "URL(" is found as well.
    if (lowered(css).find("url(") != std::string::npos)
        return "the style sheet loads a resource";
    // Each round steps over a colour, a single other character or a run of digits. In "12.3456"
    // the run "12" passes, the point is stepped over, and "3456" is refused.
    for (std::size_t i = 0; i < css.size();) {
        if (css[i] == '#' || (!isLetterOrDigit(css[i]) && css[i] != '.')) {
            // A colour such as #004000 is no number.
            const bool colour = css[i] == '#';
            ++i;
            while (colour && i < css.size() && isLetterOrDigit(css[i]))
                ++i;
            continue;
        }
        std::size_t end = i;
        while (end < css.size() && css[end] >= '0' && css[end] <= '9')
            ++end;
        // The digits are counted, not the value: 999 passes, and 0001 is refused just as 1000 is.
        if (end - i >= 4)
            return "the style sheet holds the number " + std::string(css.substr(i, end - i));
        // A letter or a point starts a run of no digits, so end equals i; the step of at least one
        // keeps the loop moving.
        i = std::max(end, i + 1);
    }
    return {};
}

// Why the value of \a attribute is refused, or nothing.
std::string checkValue(std::string_view attribute, std::string_view value)
{
    const bool span = attribute == "colspan" || attribute == "rowspan";
    const bool side = attribute == "width" || attribute == "height";
    if (!span && !side)
        return {};
    const int largest = span ? LargestSpan : LargestPictureSide;
    // The order matters: std::stoi throws on text without digits and on numbers too large for an
    // int. By then the value has one to five digits, at most 99999. "00016" is accepted as a span
    // of 16, while "000016" is refused for its length.
    if (!isDigits(value) || value.size() > 5 || std::stoi(std::string(value)) < 1
        || std::stoi(std::string(value)) > largest)
        return "the " + std::string(attribute) + " \"" + std::string(value) + "\" is not a number from 1 to "
            + std::to_string(largest);
    return {};
}

} // namespace

// Reads the text once from front to back, building no document, and returns at the first thing it
// refuses. Each round of the loop starts at i and takes one byte of text, one comment, one
// declaration or one tag.
std::string CheckHelpFile(std::string_view html)
{
    if (html.size() > LargestFile)
        return "it is larger than " + std::to_string(LargestFile / 1024) + " KB";
    // The elements not yet closed, the innermost last. A closing tag must match the last one.
    std::vector<const TagRule*> open;
    int elements = 0;
    int pictures = 0;
    int cells = 0;
    int tables = 0;
    int preformatted = 0;
    std::size_t word = 0; // bytes of the word, or preformatted line, so far
    const std::size_t n = html.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = html[i];
        if (c != '<') {
            // In preformatted text only a line end starts the count again, so spaces count too.
            // Bytes are counted: the 200th passes, the 201st is refused, and a UTF-8 character may
            // take several.
            if (preformatted > 0 ? c == '\n' : isSpace(c)) {
                word = 0;
            } else if (++word > LongestWord) {
                return std::string(preformatted > 0 ? "a line of preformatted text" : "a word") + " is longer than "
                    + std::to_string(LongestWord) + " characters";
            }
            ++i;
            continue;
        }
        // The word count is left alone, so "a<!-- x -->b" is one word of two bytes.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos)
                return "a comment is not closed";
            i = end + 3;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                return "a declaration is not closed";
            i = end + 1;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == '/';
        const std::size_t nameStart = i + 1 + (closing ? 1 : 0);
        std::size_t j = nameStart;
        while (j < n && isLetterOrDigit(html[j]))
            ++j;
        // A "<" with no letter or digit after it is text, as in "1 < 2"; "</" without a name is
        // refused.
        if (j == nameStart) {
            if (closing)
                return "a closing tag has no name";
            ++word; // a "<" of the text
            ++i;
            continue;
        }
        const std::string name = lowered(html.substr(nameStart, j - nameStart));
        const TagRule* rule = ruleOf(name);
        if (!rule)
            return "the tag <" + name + "> is not one a help file may use";

        bool selfClosed = false;
        // Each round skips spaces, then either finds the end of the tag or reads one attribute
        // with its value. On leaving, j is just behind the ">".
        for (;;) {
            while (j < n && isSpace(html[j]))
                ++j;
            if (j >= n)
                return "the tag <" + name + "> is not closed";
            if (html[j] == '>') {
                ++j;
                break;
            }
            if (html[j] == '/' && j + 1 < n && html[j + 1] == '>') {
                selfClosed = true;
                j += 2;
                break;
            }
            // Spaces were skipped above, so "</p >" passes, while an attribute in a closing tag is
            // refused here.
            if (closing)
                return "the closing tag </" + name + "> holds more than its name";
            const std::size_t attributeStart = j;
            while (j < n && (isLetterOrDigit(html[j]) || html[j] == '-'))
                ++j;
            if (j == attributeStart)
                return "the tag <" + name + "> holds a stray character";
            const std::string attribute = lowered(html.substr(attributeStart, j - attributeStart));
            if (!allows(*rule, attribute))
                return "the attribute " + attribute + " of <" + name + "> is not one a help file may use";
            // Stays empty when no "=" follows. That is accepted for most attributes, but
            // checkValue refuses it for spans and picture sides.
            std::string_view value;
            while (j < n && isSpace(html[j]))
                ++j;
            if (j < n && html[j] == '=') {
                ++j;
                while (j < n && isSpace(html[j]))
                    ++j;
                if (j < n && (html[j] == '"' || html[j] == '\'')) {
                    // Searches for the same kind of quote that opened the value, so the other
                    // kind, and a ">", may stand inside it.
                    const std::size_t end = html.find(html[j], j + 1);
                    if (end == std::string_view::npos)
                        return "a value of <" + name + "> is not closed";
                    value = html.substr(j + 1, end - j - 1);
                    j = end + 1;
                } else {
                    const std::size_t valueStart = j;
                    // A slash does not end an unquoted value: in "width=10/>" the value is "10/",
                    // which is refused as no number.
                    while (j < n && !isSpace(html[j]) && html[j] != '>')
                        ++j;
                    value = html.substr(valueStart, j - valueStart);
                }
            }
            if (const std::string refused = checkValue(attribute, value); !refused.empty())
                return refused;
        }
        i = j;
        // Inline tags leave the count running, so "ab<b>cd</b>" is a word of four bytes; any other
        // tag breaks the word.
        if (!rule->inline_)
            word = 0;

        if (closing) {
            if (rule->bare)
                return "</" + name + "> closes nothing: <" + name + "> has no closing tag";
            // Comparing rows is enough, as each name has just one. In "<b><i></b>" the last open
            // element is i, so the closing b is refused and the message names <i>.
            if (open.empty() || open.back() != rule)
                return "</" + name + "> does not close the element opened last"
                    + (open.empty() ? std::string() : " (<" + std::string(open.back()->name) + ">)");
            open.pop_back();
            // The comparison counts as 1 or 0. The tag has just matched an open element, which was
            // counted when it opened, so neither depth falls below zero.
            tables -= name == "table";
            preformatted -= name == "pre";
            continue;
        }
        if (selfClosed && !rule->bare)
            return "<" + name + "/> is not closed: it needs its closing tag";
        // Elements, pictures and cells are totals for the whole file and never go down; tables and
        // preformatted are depths, lowered by closing tags. Each limit itself is still allowed:
        // element 4000 passes, 4001 is refused.
        if (++elements > MostElements)
            return "it holds more than " + std::to_string(MostElements) + " elements";
        if (name == "img" && ++pictures > MostPictures)
            return "it holds more than " + std::to_string(MostPictures) + " pictures";
        if ((name == "td" || name == "th") && ++cells > MostTableCells)
            return "it holds more than " + std::to_string(MostTableCells) + " table cells";
        if (name == "table" && ++tables > DeepestTables)
            return "tables nest deeper than " + std::to_string(DeepestTables);
        preformatted += name == "pre";
        // A bare tag has no closing tag to remove it, so it must not go on the stack; it adds
        // nothing to the depth either.
        if (rule->bare)
            continue;
        open.push_back(rule);
        // Checked after the push, so sixteen open elements pass and the seventeenth is refused.
        if (open.size() > static_cast<std::size_t>(DeepestElements))
            return "elements nest deeper than " + std::to_string(DeepestElements);
        if (name == "style" || name == "title") {
            // Their text is not laid out; the closing tag is read as any other.
            const std::size_t end = findClosing(html, i, name);
            if (end == std::string_view::npos)
                return "<" + name + "> is not closed";
            if (name == "style") {
                if (const std::string refused = checkStyleSheet(html.substr(i, end - i)); !refused.empty())
                    return refused;
            }
            // Continues at the "</", not behind it, so the main loop takes the element off the
            // stack. The text skipped here is not held to the word limit.
            i = end;
        }
    }
    // Whatever is still on the stack at the end was never closed; the innermost is named.
    if (!open.empty())
        return "<" + std::string(open.back()->name) + "> is not closed";
    return {};
}
