// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/RasterCanvas.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Text rendering needs a font database, hence a QGuiApplication; the
// offscreen platform keeps the test headless.
class GuiEnvironment : public testing::Environment {
public:
    // googletest runs this once before the first test, so the application exists by the time any
    // test body calls textOut or textSize.
    void SetUp() override
    {
        // Qt allows one application object per process. If there is one already, m_app stays empty
        // and TearDown's reset() does nothing, so the object is left to its owner.
        if (QCoreApplication::instance() != nullptr)
            return;
        // Must come before the constructor below, which reads the variable to choose the platform
        // plugin; set later, it has no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QGuiApplication takes argc by reference and keeps using argv, so both must outlive it.
    // Members are destroyed in reverse order, so these stay declared before m_app.
    int m_argc = 1;
    char m_name[32] = "RasterCanvasTest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};

// The call runs during static initialisation, before the tests start. googletest takes ownership
// of the environment and deletes it, so the pointer is kept only to give the call a place to run.
[[maybe_unused]] testing::Environment* const guiEnvironment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

using Point = std::pair<int, int>;
using PointSet = std::set<Point>;

constexpr Rgb Trace = rgb(0, 255, 0);
constexpr Rgb Black = rgb(0, 0, 0);

// Start and end of a line in canvas coordinates, which may lie far outside the bitmap, up to the
// limits of int.
struct Segment {
    int x0, y0, x1, y1;
};

// The opaque pixels of the given colour.
PointSet pixelsOf(const RasterCanvas& canvas, Rgb color)
{
    // pixel() gives the key colour back even for a transparent pixel, so the colour alone does not
    // prove that something opaque was painted; isTransparent has to be asked too.
    PointSet points;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!canvas.isTransparent(x, y) && canvas.pixel(x, y) == color)
                points.insert({x, y});
    return points;
}

// Each call draws on a new canvas without a key colour, so every Trace pixel in the result comes
// from this one line.
PointSet drawLine(int width, int height, Segment s, PenStyle style = PenStyle::Solid)
{
    RasterCanvas canvas(width, height);
    canvas.setPenColor(Trace);
    canvas.setPenStyle(style);
    canvas.moveTo(s.x0, s.y0);
    canvas.lineTo(s.x1, s.y1);
    return pixelsOf(canvas, Trace);
}

// The step is the pixel's distance from the line start along the longer axis, starting at 0. Dash
// has a period of 24: steps 0 to 17 are painted, 18 to 23 are not, and 24 is painted again. The
// step must not be negative, since % would then give a negative remainder that always passes the
// Dash comparison.
bool patternOn(PenStyle style, long long step)
{
    switch (style) {
    case PenStyle::Dot:
        return step % 2 == 0;
    case PenStyle::Dash:
        return step % 24 < 18;
    case PenStyle::Solid:
        break;
    }
    return true;
}

// The plain error-term Bresenham loop over every step of the segment, end
// point excluded, keeping what lands inside width x height.
PointSet referenceLine(int width, int height, Segment s, PenStyle style)
{
    // Widened before subtracting, because the difference of two ints can exceed the range of int.
    const long long dx = std::llabs(static_cast<long long>(s.x1) - s.x0);
    const long long dy = std::llabs(static_cast<long long>(s.y1) - s.y0);
    const int sx = s.x1 < s.x0 ? -1 : 1;
    const int sy = s.y1 < s.y0 ? -1 : 1;
    // The axis with more steps is the major one and advances on every step; the other follows the
    // error term. On an exact diagonal x is the major axis, which gives the same pixels as y
    // would.
    const bool steep = dy > dx;
    const long long major = steep ? dy : dx;
    const long long minor = steep ? dx : dy;
    long long x = s.x0;
    long long y = s.y0;
    // From (20,20) to (33,25), major is 13 and minor 5, so decision starts at -3. Step 0 paints
    // (20,20) and raises it to 7; step 1 paints (21,20), then moves y and leaves -9; step 2 paints
    // (22,21).
    long long decision = 2 * minor - major;
    PointSet points;
    // Runs exactly major times, so the end point is never reached and a line of zero length paints
    // nothing. Steps outside the bitmap are walked as well, which keeps the pattern phase and
    // error term right where the line enters, at a cost that grows with its length.
    for (long long step = 0; step < major; ++step) {
        if (patternOn(style, step) && x >= 0 && x < width && y >= 0 && y < height)
            points.insert({static_cast<int>(x), static_cast<int>(y)});
        // On a tie (decision 0) the minor axis stays put, so the result depends on direction:
        // (0,0) to (2,1) passes through (1,0), but (2,1) to (0,0) passes through (1,1). A clipped
        // line must keep this.
        if (decision > 0) {
            (steep ? x : y) += steep ? sx : sy;
            decision -= 2 * major;
        }
        decision += 2 * minor;
        (steep ? y : x) += steep ? sy : sx;
    }
    return points;
}

const PenStyle AllStyles[] = {PenStyle::Solid, PenStyle::Dot, PenStyle::Dash};

TEST(RasterCanvasLine, PaintsFromStartUpToButExcludingEnd)
{
    // The centre of the 41 x 41 canvas, so none of the ends below is clipped and the pixel counts
    // are exact. The last end equals the start and must paint nothing, not even the start.
    const Point start{20, 20};
    const Point ends[] = {{30, 20}, {10, 20}, {20, 30}, {20, 10}, {30, 30}, {10, 10}, {30, 10},
                          {10, 30}, {33, 25}, {7, 16}, {24, 35}, {17, 3},  {20, 20}};
    for (const auto& end : ends) {
        SCOPED_TRACE(testing::Message() << "to " << end.first << "," << end.second);
        const Segment segment{start.first, start.second, end.first, end.second};
        const PointSet painted = drawLine(41, 41, segment);
        // One pixel per step of the longer axis: to (33,25) the distances are 13 and 5, hence 13
        // pixels.
        const int steps = std::max(std::abs(end.first - start.first), std::abs(end.second - start.second));
        EXPECT_EQ(painted.size(), static_cast<std::size_t>(steps));
        EXPECT_EQ(painted.count(start), steps > 0 ? 1u : 0u);
        EXPECT_EQ(painted.count(end), 0u);
        EXPECT_EQ(painted, referenceLine(41, 41, segment, PenStyle::Solid));
    }
}

TEST(RasterCanvasLine, RowLinesReachTheEdgeColumnAndNoFurther)
{
    struct Case {
        Segment segment;
        int firstX, lastX;
    };
    const Case cases[] = {
        {{0, 3, 442, 3}, 0, 441},   // the end point lies just past the last column
        {{442, 5, 0, 5}, 1, 441},   // reversed: the start is clipped, x = 0 is the end
        {{-10, 7, 500, 7}, 0, 441}, // both ends outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from x " << c.segment.x0 << " to " << c.segment.x1);
        PointSet expected;
        for (int x = c.firstX; x <= c.lastX; ++x)
            expected.insert({x, c.segment.y0});
        EXPECT_EQ(drawLine(442, 8, c.segment), expected);
    }
}

TEST(RasterCanvasLine, PenPositionMovesToEachEndPoint)
{
    RasterCanvas canvas(10, 10);
    canvas.setPenColor(Trace);
    canvas.moveTo(2, 2);
    canvas.lineTo(6, 2);
    canvas.lineTo(6, 6);
    canvas.moveTo(0, 8);
    canvas.lineTo(2, 8);
    // (6,2) is excluded as the end of the first line but painted as the start of the second. (6,6)
    // stays empty because the moveTo after it paints nothing.
    const PointSet expected{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3},
                            {6, 4}, {6, 5}, {0, 8}, {1, 8}};
    EXPECT_EQ(pixelsOf(canvas, Trace), expected);
}

TEST(RasterCanvasLine, PatternCountsPixelsFromEachLineStart)
{
    struct Case {
        PenStyle style;
        int fromY, toY;
    };
    // The upward lines end at -1 so that row 0 is still painted. The line from -30 enters the
    // bitmap at step 30, which is 6 into the dash period: rows 0 to 11 are on and 12 to 17 off. A
    // pattern restarted at the clip edge would give rows 0 to 17 instead.
    const Case cases[] = {
        {PenStyle::Solid, 0, 401}, {PenStyle::Dot, 0, 401},  {PenStyle::Dash, 0, 401},
        {PenStyle::Dot, 400, -1},  {PenStyle::Dash, 400, -1}, {PenStyle::Dash, -30, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(c.style) << " from y "
                                        << c.fromY << " to " << c.toY);
        PointSet expected;
        // On a vertical line the step number is the row's distance from the start row, in either
        // direction.
        for (int y = 0; y < 401; ++y)
            if (patternOn(c.style, std::abs(y - c.fromY)))
                expected.insert({2, y});
        EXPECT_EQ(drawLine(5, 401, {2, c.fromY, 2, c.toY}, c.style), expected);
    }

    // A polyline restarts the pattern at every vertex.
    RasterCanvas canvas(8, 8);
    canvas.setPenColor(Trace);
    canvas.setPenStyle(PenStyle::Dot);
    // The first line paints steps 0 and 2, leaving out (1,0). The second begins again at step 0,
    // so (3,0) is on; a pattern carried over would be at step 3 there and leave it off.
    canvas.moveTo(0, 0);
    canvas.lineTo(3, 0);
    canvas.lineTo(3, 4);
    const PointSet expected{{0, 0}, {2, 0}, {3, 0}, {3, 2}};
    EXPECT_EQ(pixelsOf(canvas, Trace), expected);
}

TEST(RasterCanvasLine, ClippedLinesPaintWhatTheFullWalkPaintsInside)
{
    constexpr int Width = 64;
    constexpr int Height = 48;
    std::vector<Segment> segments = {
        {0, 2000, 10, 2000},                         // far below
        {-3000, 48, 3000, 48},                       // just below the last row
        {-3000, 47, 3000, 47},                       // along the last row
        {32, -3000, 32, 3000},                       // vertical
        {-3000, -2000, 3000, 2500},                  // shallow
        {3000, 2500, -3000, -2000},                  // shallow, reversed
        {-100, -3000, 90, 3000},                     // steep
        {90, 3000, -100, -3000},                     // steep, reversed
        {-3000, -2990, 3000, 3010},                  // diagonal
        {-2999, -3000, 3000, 2998},                  // nearly diagonal, steep
        {3000, -2990, -3000, 3010},                  // anti-diagonal
        {63, -3000, 0, 3000},                        // steep across a corner
        {10, 10, 3000, 1500},                        // starts inside
        {3000, 1500, 10, 10},                        // ends inside
        {-1000000, -999999, 1000000, 1000001},       // very far out
    };
    // Segments with one end around the bitmap and the other far away probe
    // the clip arithmetic at every edge and slope.
    std::mt19937 random(12345);
    // These reach 80 pixels past each edge, so the near end falls inside, beside or diagonally off
    // the bitmap.
    std::uniform_int_distribution<int> nearX(-80, Width + 80);
    std::uniform_int_distribution<int> nearY(-80, Height + 80);
    std::uniform_int_distribution<int> far(-3000, 3000);
    for (int i = 0; i < 400; ++i) {
        // A braced list is evaluated from left to right, so the four draws keep their order, and
        // the fixed seed gives the same random numbers on each run.
        const Segment s{nearX(random), nearY(random), far(random), far(random)};
        // Every second segment is reversed, so the far end becomes the start and many steps have
        // to be skipped before the bitmap is reached.
        segments.push_back(i % 2 == 0 ? s : Segment{s.x1, s.y1, s.x0, s.y0});
    }

    for (const auto& s : segments) {
        for (const PenStyle style : AllStyles) {
            SCOPED_TRACE(testing::Message() << "(" << s.x0 << "," << s.y0 << ") to (" << s.x1 << ","
                                            << s.y1 << ") style " << static_cast<int>(style));
            // ASSERT ends the test at the first mismatch, as one wrong rule would otherwise print
            // large pixel sets for many of the 415 segments.
            ASSERT_EQ(drawLine(Width, Height, s, style), referenceLine(Width, Height, s, style));
        }
    }
}

TEST(RasterCanvasLine, ExtremeCoordinatesDoNotOverflow)
{
    constexpr int Width = 64;
    constexpr int Height = 48;
    // Expected pixels are built by hand here: referenceLine would need over four billion steps for
    // the longest of these lines.
    PointSet row5, row1, column7, diagonal;
    for (int x = 0; x < Width; ++x) {
        row5.insert({x, 5});
        row1.insert({x, 1});
    }
    for (int y = 0; y < Height; ++y) {
        column7.insert({7, y});
        diagonal.insert({y, y});
    }
    struct Case {
        Segment segment;
        PointSet expected;
    };
    // For the line to (INT_MAX, 1), major is 4294967295 and minor is 1. The error term first
    // exceeds 0, with the value 1, at step 2147483647, painted at x = -1 on row 0; x = 0 is
    // therefore the first pixel on row 1. The half-range diagonal has a length of 2147483647,
    // which just fits an int, while its double does not.
    const Case cases[] = {
        {{INT_MIN, 5, INT_MAX, 5}, row5},
        {{7, INT_MAX, 7, INT_MIN}, column7},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, diagonal},
        {{-1073741824, -1073741824, 1073741823, 1073741823}, diagonal},
        // y steps from 0 to 1 halfway, at x = 0.
        {{INT_MIN, 0, INT_MAX, 1}, row1},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MAX}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.segment.x0 << "," << c.segment.y0 << ") to ("
                                        << c.segment.x1 << "," << c.segment.y1 << ")");
        EXPECT_EQ(drawLine(Width, Height, c.segment), c.expected);
    }
}

TEST(RasterCanvasFill, FillsTheRectangleClippedToTheBitmap)
{
    struct Rect {
        int left, top, right, bottom; // half-open
    };
    // The expected set comes from testing each pixel against the four edges, so empty and inverted
    // rectangles match no pixel. The last case has a width and height that do not fit an int.
    const Rect cases[] = {
        {2, 3, 7, 8},        // inside
        {-5, -5, 4, 3},      // over the top-left corner
        {15, 6, 40, 30},     // over the bottom-right corner
        {-100, -100, 100, 100},
        {25, 2, 30, 5},      // right of the bitmap
        {2, -9, 6, 0},       // above the bitmap
        {5, 5, 5, 9},        // empty
        {8, 2, 3, 6},        // inverted
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    for (const auto& r : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << r.left << "," << r.top << " - " << r.right << ","
                                        << r.bottom);
        RasterCanvas canvas(20, 10);
        canvas.setBrushColor(Trace);
        canvas.fillRect(r.left, r.top, r.right, r.bottom);
        PointSet expected;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    expected.insert({x, y});
        EXPECT_EQ(pixelsOf(canvas, Trace), expected);
    }
}

TEST(RasterCanvasTransparency, OnlyTheKeyColourIsStoredTransparent)
{
    constexpr Rgb Magenta = rgb(255, 0, 255);
    struct Case {
        // No value means that no colour is transparent, so even black is stored opaque.
        std::optional<Rgb> key;
        Rgb paint;
        std::uint32_t stored;
        // What pixel() returns: for a transparent pixel the key colour, although the stored word
        // is 0.
        Rgb readBack;
    };
    const Case cases[] = {
        {std::nullopt, Black, 0xFF000000u, Black},
        {std::nullopt, Magenta, 0xFFFF00FFu, Magenta},
        {Black, Black, 0x00000000u, Black},
        {Black, Trace, 0xFF00FF00u, Trace},
        {Magenta, Magenta, 0x00000000u, Magenta},
        {Magenta, Black, 0xFF000000u, Black},
    };
    for (const auto& c : cases) {
        // The key must act the same whether given to the constructor or set afterwards, before
        // anything is painted.
        for (const bool keyFromConstructor : {true, false}) {
            SCOPED_TRACE(testing::Message() << "key " << (c.key ? int(*c.key) : -1) << " paint " << c.paint
                                            << (keyFromConstructor ? " (constructor)" : " (setter)"));
            RasterCanvas canvas(6, 4, keyFromConstructor ? c.key : std::nullopt);
            if (!keyFromConstructor)
                canvas.setTransparentColor(c.key);
            // The canvas is first covered with a colour other than the one under test, so the
            // checked values must come from the painting below and not from the initial contents.
            canvas.setBrushColor(c.paint == Trace ? Black : Trace);
            canvas.fillRect(0, 0, 6, 4);
            canvas.setBrushColor(c.paint);
            canvas.fillRect(0, 0, 6, 2);
            canvas.setPenColor(c.paint);
            canvas.moveTo(0, 3);
            canvas.lineTo(3, 3);
            // The first two points were painted by fillRect, the last two by lineTo, whose end
            // (3,3) is excluded; both ways of painting must apply the key.
            for (const Point& p : {Point{0, 0}, Point{5, 1}, Point{0, 3}, Point{2, 3}}) {
                const auto [x, y] = p;
                EXPECT_EQ(canvas.bits()[y * canvas.width() + x], c.stored);
                // QImage::pixel converts from premultiplied form, but with alpha 0 or 255 that
                // leaves these values unchanged, so they can be compared with the stored words.
                EXPECT_EQ(canvas.image().pixel(x, y), c.stored);
                EXPECT_EQ(canvas.pixel(x, y), c.readBack);
                EXPECT_EQ(canvas.isTransparent(x, y), c.stored == 0);
            }
        }
    }
}

TEST(RasterCanvasImage, WrapsThePixelMemory)
{
    RasterCanvas canvas(442, 401, Black);
    // Held as a reference across the drawing below, which must show up in it without asking for
    // the image again.
    const QImage& image = canvas.image();
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(canvas.bits()));
    EXPECT_EQ(image.size(), QSize(442, 401));
    // Rows have no padding, so a pixel can be found in bits() at y * width + x.
    EXPECT_EQ(image.bytesPerLine(), 442 * 4);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // With a key colour set, a new canvas starts fully transparent.
    EXPECT_EQ(image.pixel(100, 200), 0x00000000u);

    canvas.setPenColor(rgb(0x12, 0x34, 0x56));
    canvas.moveTo(100, 200);
    canvas.lineTo(101, 200);
    EXPECT_EQ(image.pixel(100, 200), 0xFF123456u);
}

// Text tests draw on a canvas filled with Paper and check the box textOut
// claims to fill, measured with textSize.
constexpr Rgb Paper = rgb(10, 20, 30);

QFont testFont()
{
    QFont font;
    // A size in pixels does not depend on the screen's resolution, unlike one in points.
    font.setPixelSize(14);
    return font;
}

TEST(RasterCanvasText, FillsItsBoxWithBrushAndGlyphsOnly)
{
    RasterCanvas canvas(160, 60);
    canvas.setBrushColor(Paper);
    canvas.fillRect(0, 0, 160, 60);
    canvas.setFont(testFont());
    canvas.setBrushColor(rgb(0, 0, 255));
    canvas.setTextColor(rgb(255, 255, 0));
    const QString text = QStringLiteral("Ch1 5 mV/div");
    canvas.textOut(20, 10, text);

    // textSize measures with the font set on the canvas, so setFont has to come before it.
    const QRect box(QPoint(20, 10), canvas.textSize(text));
    // Guards against a vacuous pass: with an empty box, or one running off the right edge, the
    // pixel checks below would prove little.
    ASSERT_GT(box.width(), 20);
    ASSERT_GT(box.height(), 8);
    ASSERT_LT(box.right() + 3, canvas.width());
    // Glyphs may reach up to 2 pixels beyond the measured box, but the brush may not. Inside the
    // box only the two exact colours are accepted, so smoothed glyph edges with blended colours
    // would fail.
    const QRect overhang = box.adjusted(-2, -2, 2, 2);
    int glyphPixels = 0;
    int backgroundPixels = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgb color = canvas.pixel(x, y);
            glyphPixels += color == rgb(255, 255, 0);
            backgroundPixels += color == rgb(0, 0, 255);
            if (box.contains(x, y))
                EXPECT_TRUE(color == rgb(0, 0, 255) || color == rgb(255, 255, 0)) << x << "," << y;
            else if (overhang.contains(x, y))
                EXPECT_TRUE(color == Paper || color == rgb(255, 255, 0)) << x << "," << y;
            else
                EXPECT_EQ(color, Paper) << x << "," << y;
        }
    }
    EXPECT_GT(glyphPixels, 20);
    EXPECT_GT(backgroundPixels, glyphPixels);
}

TEST(RasterCanvasText, IsClippedAtTheEdges)
{
    const QString text = QStringLiteral("Trig 1.25 V");
    const Point origins[] = {{-5, -4}, {150, 55}, {-30, 40}, {-100000, -100000}, {INT_MAX, INT_MAX},
                             {INT_MIN, 20}, {20, INT_MIN}};
    for (const auto& origin : origins) {
        // Widened because inBox adds the text size and margin to the origin, which would overflow
        // int at INT_MAX.
        const long long x = origin.first;
        const long long y = origin.second;
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        RasterCanvas canvas(160, 60);
        canvas.setBrushColor(Paper);
        canvas.fillRect(0, 0, 160, 60);
        canvas.setFont(testFont());
        canvas.setBrushColor(rgb(0, 0, 255));
        canvas.textOut(origin.first, origin.second, text);

        const QSize size = canvas.textSize(text);
        const auto inBox = [&](int px, int py, int margin) {
            return px >= x - margin && px < x + size.width() + margin && py >= y - margin
                && py < y + size.height() + margin;
        };
        bool boxVisible = false;
        int changed = 0;
        for (int py = 0; py < canvas.height(); ++py) {
            for (int px = 0; px < canvas.width(); ++px) {
                boxVisible = boxVisible || inBox(px, py, 0);
                if (canvas.pixel(px, py) != Paper) {
                    ++changed;
                    EXPECT_TRUE(inBox(px, py, 2)) << px << "," << py;
                }
            }
        }
        // Checks both directions: a box that overlaps the canvas must leave a mark, and one wholly
        // outside must change nothing, even at the limits of int where a wrapped coordinate could
        // land inside.
        EXPECT_EQ(changed > 0, boxVisible);
    }
}

TEST(RasterCanvasText, KeyColouredBrushOrTextIsTransparent)
{
    struct Case {
        Rgb brush, text;
    };
    // The key colour is the brush in the first case and the text in the second, so first the
    // background and then the glyphs turn transparent.
    const Case cases[] = {{Black, rgb(255, 255, 255)}, {rgb(128, 128, 128), Black}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "brush " << c.brush << " text " << c.text);
        RasterCanvas canvas(160, 40, Black);
        canvas.setFont(testFont());
        canvas.setBrushColor(c.brush);
        canvas.setTextColor(c.text);
        const QString text = QStringLiteral("X 10 ms");
        canvas.textOut(4, 4, text);

        const QRect box(QPoint(4, 4), canvas.textSize(text));
        int transparent = 0;
        int opaque = 0;
        // QRect's bottom() and right() are the last row and column inside the box, hence <=.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (canvas.isTransparent(x, y)) {
                    ++transparent;
                } else {
                    ++opaque;
                    // An opaque pixel must have whichever of the two colours is not the key.
                    EXPECT_EQ(canvas.pixel(x, y), c.brush == Black ? c.text : c.brush) << x << "," << y;
                }
            }
        }
        // Both kinds must occur: without glyph pixels, or with the whole box transparent, the loop
        // above could pass without testing the key.
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 0);
    }
}

} // namespace
