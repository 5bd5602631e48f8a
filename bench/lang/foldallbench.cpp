// foldallbench [DEPTH ...]: the display lines' part of Fold All on folds
// nested DEPTH deep (default 4000, 16000 and 50000): the time of one call
// that hides every region, as the fold command makes it, and the hide layers
// it leaves. The time must grow about linearly with the depth.
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/MonospaceWrapMeasurer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    setUpProcess();
    std::vector<int> depths;
    for (int i = 1; i < argc; ++i)
        depths.push_back(std::atoi(argv[i]));
    if (depths.empty())
        depths = {4000, 16000, 50000};
    BenchContext::print(QStringLiteral("generated nested braces"), QString());
    for (const int depth : depths) {
        // "{" lines nested DEPTH deep, then their "}" lines: each fold hides
        // from the end of its "{" line to the end of the line before its "}".
        std::string text = "void f(void)\n";
        for (int i = 0; i < depth; ++i)
            text += "{\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        Document document;
        document.insertString(0, text);
        DisplayLineModel lines(&document, std::make_unique<MonospaceWrapMeasurer>(10.0, 4));
        std::vector<HiddenRegion> regions;
        for (int i = 0; i < depth; ++i)
            regions.push_back(HiddenRegion{document.lineEnd(1 + i), document.lineEnd(2 * depth - i), 0});
        const auto start = std::chrono::steady_clock::now();
        lines.hideRegions(regions);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("fold_all_nested_%d_ms %.1f\n", depth, ms);
        std::printf("fold_all_nested_%d_layers %d\n", depth, lines.hideLayerCount());
        std::printf("fold_all_nested_%d_rows %lld\n", depth, static_cast<long long>(lines.displayLineCount()));
    }
    return 0;
}
