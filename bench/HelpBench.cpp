// SPDX-License-Identifier: GPL-3.0-or-later
// The help window's time to show a file, laid out and scrolled to a topic:
// the program's own help file, files at each limit the viewer accepts
// (HelpFileLimits), and one at all of them at once. Any file accepted must
// take well under a second; a refused one takes only the check.

#include "shell/HelpFileCheck.h"
#include "shell/HelpViewer.h"
#include "shell/RadioGroup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace HelpFileLimits;

std::string times(const std::string& text, std::size_t n)
{
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

const std::string Head = "<html><body><h1 id=\"t\">T</h1>";
const std::string Tail = "</body></html>";

// Text of whole paragraphs up to about \a bytes, with every word as long
// as the limit allows, and \a bold of its words in <b>.
std::string paragraphs(std::size_t bytes, std::size_t bold)
{
    const std::string longWord(LongestWord, 'w');
    std::string text;
    std::size_t boldLeft = bold;
    while (text.size() + 600 < bytes) {
        text += "<p>" + longWord + " " + times("some words of a help text ", 10);
        for (int k = 0; k < 4 && boldLeft > 0; ++k, --boldLeft)
            text += "<b>bold</b> ";
        text += longWord + "</p>\n";
    }
    return text;
}

// Tables two deep: an outer table whose cells each hold a table of two
// columns, MostTableCells cells in all.
std::string nestedTables()
{
    const std::size_t inner = 20;
    const std::size_t outer = MostTableCells / (inner + 1);
    return "<table>" + times("<tr><td><table>" + times("<tr><td>cell</td><td>text</td></tr>", inner / 2) + "</table></td></tr>", outer)
        + "</table>";
}

struct Case {
    const char* name;
    std::string html;
};

std::vector<Case> cases()
{
    QFile own(QStringLiteral(OSTREL_HELP_SOURCE));
    own.open(QIODevice::ReadOnly);
    std::string pictures;
    for (int k = 0; k < MostPictures; ++k)
        pictures += "<img src=\"big" + std::to_string(k) + ".png\">";
    return {
        {"own help file", own.readAll().toStdString()},
        {"largest file of words", Head + paragraphs(LargestFile - 100, 0) + Tail},
        {"most table cells, two deep", Head + nestedTables() + Tail},
        {"most elements", Head + times("a<br>", MostElements - 3) + Tail},
        {"most pictures, largest (four read)", Head + pictures + Tail},
        {"all limits at once", Head + nestedTables() + pictures + paragraphs(LargestFile - 12000, 2400) + Tail},
        {"refused: 32 nested tables", Head + times("<table><tr><td>", 32) + "x" + times("</td></tr></table>", 32) + Tail},
    };
}

void BM_ShowHelpFile(benchmark::State& state, const Case& c, const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("case%1.hlp").arg(state.range(0)));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(c.html.data(), static_cast<qint64>(c.html.size()));
    file.close();
    const bool refused = !CheckHelpFile(c.html).empty();
    for (auto _ : state) {
        THelpViewer viewer;
        const bool shown = viewer.ShowTopic(path, QStringLiteral("t"));
        if (shown == refused) {
            state.SkipWithError(refused ? "shown though refused" : "refused");
            break;
        }
        benchmark::DoNotOptimize(viewer.Browser->document());
    }
    state.SetLabel(std::to_string(c.html.size() / 1024) + " KB");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ApplyClassicStyle(argc, argv);
    QTemporaryDir folder;
    // Pictures as large as taken, each its own file, so that each is read.
    for (int k = 0; k < MostPictures; ++k) {
        QImage big(LargestPictureSide, LargestPictureSide, QImage::Format_RGB32);
        big.fill(QColor::fromHsv(k * 20, 200, 200));
        big.save(QDir(folder.path()).filePath(QStringLiteral("big%1.png").arg(k)));
    }
    static const std::vector<Case> all = cases();
    for (std::size_t k = 0; k < all.size(); ++k) {
        benchmark::RegisterBenchmark(all[k].name, BM_ShowHelpFile, all[k], folder.path())
            ->Arg(static_cast<int>(k))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
