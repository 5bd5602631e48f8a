// paintbench [--frames N] [--png DIR]
//
// Frame time of the text area: a generated C-like file whose tokens carry many
// different styles (colours, bold, italic, backgrounds) is painted a full
// screen of 120 columns × 50 rows at a time by a text view's own paint
// offscreen, scrolling one screen further each frame. A scroll repaints every
// row; nothing is moved as pixels. Then the same for the document's
// hexadecimal rows. Prints the median and the 95th percentile
// frame time of each, one figure per line; the budget is 16 ms a frame.
#include "ViewSetup.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "lang/grammar/ColorScheme.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 50;
constexpr int kLines = 20000;
constexpr int kWarmUpFrames = 5;

// A small deterministic generator, so every run paints the same text.
class Random {
public:
    // A 32-bit xorshift step. It maps no nonzero state to 0, so the nonzero seed keeps the
    // sequence from sticking at 0.
    uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // The remainder gives 0 to n - 1; n must not be 0. Adding or removing a call shifts each later
    // draw, and with it the rest of the generated text.
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint32_t state_ = 2463534242u;
};

// Terminal attribute words as the document keeps them: a 24-bit foreground
// and background each with its RGB flag, bold in bit 2, italic in bit 4.
uint64_t attributeWord(uint32_t foreground, uint32_t background, bool bold, bool italic)
{
    // The foreground is split over the two 32-bit halves: its low 18 bits go to bits 14 to 31
    // here, the upper six to the bottom of the high half. For 0x8000A0 these are 0x000A0 and 0x20.
    uint64_t low = static_cast<uint64_t>(foreground & 0x3FFFFu) << 14;
    // 0x40 is the foreground's RGB flag, just above its six bits, so 0x20 becomes 0x60.
    uint64_t high = ((foreground >> 18) & 0x3Fu) | 0x40u;
    // 0 stands for no background, so a black one cannot be asked for. Other colours fill bits 7 to
    // 30 of the high half, with their flag in bit 31.
    if (background != 0)
        high |= (static_cast<uint64_t>(background & 0xFFFFFFu) << 7) | 0x80000000u;
    if (bold)
        low |= 1u << 2;
    if (italic)
        low |= 1u << 4;
    return low | (high << 32);
}

// The order must match the rows of the colour table in applyStyles, which is indexed by kind;
// KindCount stays last because it gives the number of rows.
enum Kind { Keyword, Type, Identifier, Number, String, Comment, Operator, Preprocessor, KindCount };

// A range of bytes in the generated text. It also serves as a range in the document because the
// text is inserted whole at position 0.
struct Token {
    int64_t start;
    int64_t length;
    Kind kind;
};

// C-like lines of 60 to 160 columns: indentation, keywords, types, calls,
// numbers, strings, operators and trailing comments.
std::string generate(std::vector<Token>* tokens)
{
    static const char* const keywords[] = {"static", "const",  "return", "if",   "for",
                                           "while",  "switch", "case",   "break"};
    static const char* const types[] = {"int", "char", "double", "size_t", "uint64_t", "struct node", "bool"};
    static const char* const operators[] = {" = ", " + ", " * ", " == ", " != ", " && ", "->", ", ", "(", ") ", "; "};
    static const char* const words[] = {"count", "buffer", "length", "offset",       "result",      "table", "entry",
                                        "value", "first",  "last",   "parse_header", "write_block", "index", "cursor"};
    Random random;
    std::string text;
    text.reserve(static_cast<size_t>(kLines) * 120);
    // The start is taken before the piece is appended, so the range covers exactly that piece.
    // Indentation and separating blanks bypass this and stay unstyled.
    auto add = [&](const std::string& piece, Kind kind) {
        tokens->push_back({static_cast<int64_t>(text.size()), static_cast<int64_t>(piece.size()), kind});
        text += piece;
    };
    for (int line = 0; line < kLines; ++line) {
        const size_t lineStart = text.size();
        // 60 to 159 columns. The line stops at the first piece that reaches the target, so it can
        // run a little past it.
        const size_t target = 60 + random.below(100);
        // About one line in twenty is a single short directive, which ignores the target length.
        if (random.below(20) == 0) {
            add("#define NAME_" + std::to_string(line) + " " + std::to_string(random.below(100000)), Preprocessor);
        } else {
            // Indents by 0, 4, 8 or 12 blanks, which count towards the target.
            text.append(4 * random.below(4), ' ');
            while (text.size() - lineStart < target) {
                switch (random.below(8)) {
                case 0: add(keywords[random.below(std::size(keywords))], Keyword); break;
                case 1: add(types[random.below(std::size(types))], Type); break;
                case 2: add(std::to_string(random.below(1000000)), Number); break;
                case 3: add("\"" + std::string(words[random.below(std::size(words))]) + " %d\\n\"", String); break;
                // Goes straight to the next piece without the blank added below, since operators
                // bring their own spacing; "->" and "(" thus touch the following token.
                case 4: add(operators[random.below(std::size(operators))], Operator); continue;
                // Draws 5, 6 and 7 all land here, making identifiers three pieces in eight.
                default: add(words[random.below(std::size(words))], Identifier); break;
                }
                text += ' ';
            }
            // Added after the target is reached, so about a third of the indented lines grow by a
            // comment.
            if (random.below(3) == 0)
                add("// " + std::string(words[random.below(std::size(words))]) + " note " + std::to_string(line),
                    Comment);
        }
        text += '\n';
    }
    return text;
}

void applyStyles(Document& document, const std::vector<Token>& tokens)
{
    // Several shades per kind, so that neighbouring tokens rarely share a style.
    static const uint32_t colours[KindCount][3] = {{0x0000C0, 0x1010A0, 0x2020E0}, {0x007000, 0x108010, 0x006040},
                                                   {0x202020, 0x303030, 0x402010}, {0xA05000, 0xB06010, 0x904000},
                                                   {0xA00000, 0xC01010, 0x800020}, {0x707070, 0x606080, 0x508050},
                                                   {0x000000, 0x400040, 0x404000}, {0x8000A0, 0x6000C0, 0xA00080}};
    // Counts on over all tokens rather than per kind, so two tokens of the same kind in a row
    // still get different shades.
    uint32_t shade = 0;
    for (const Token& token : tokens) {
        const uint32_t fore = colours[token.kind][shade++ % 3];
        const bool bold = token.kind == Keyword || token.kind == Preprocessor;
        const bool italic = token.kind == Comment;
        const uint32_t back = token.kind == String ? 0xFFF4E0 : (token.kind == Comment ? 0xF0F0FF : 0);
        document.setAttributeRange(token.start, token.length, attributeWord(fore, back, bold, italic));
    }
}

struct Figures {
    double median = 0.0;
    double p95 = 0.0;
};

// Nearest-rank percentile. The values are taken by copy so that sorting leaves the caller's list
// in frame order; the list must not be empty, or size() - 1 would wrap.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // The rank counts from 1 and the index from 0: for 200 values, 0.95 gives rank 190 and index
    // 189, and 0.5 gives index 99.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(std::ceil(fraction * values.size())) - 1);
    return values[index];
}

// Measures one view of the document, as text or as hexadecimal rows. The view lives only for this
// call, so the two measurements share the document but no widget.
Figures run(const std::shared_ptr<Document>& document, ColorScheme& scheme, bool hex, int frames, const QString& pngDir)
{
    // Opened at a first guess of the size, then made exactly 120 × 50 cells
    // of the text area.
    std::unique_ptr<TextView> view = ViewSetup::openView(document, scheme, hex, 1200, 800);
    EditorPlatform* editor = view->edit()->editor();
    QWidget* viewport = view->edit()->viewport();
    const ViewStyle& style = editor->viewStyle();
    // The text area also holds the space before the text and the right margin, so both are added
    // to the 120 columns.
    const int textWidth = style.textStart + static_cast<int>(std::ceil(kColumns * style.averageCharWidth))
                          + style.rightMarginWidth;
    const int textHeight = kRows * editor->lineHeight();
    // Only the outer view can be sized from here, so it changes by what the viewport lacks or has
    // too much. With a view 1200 wide, a viewport of 1150 and 1000 wanted, the view becomes 1050
    // wide.
    view->resize(view->width() + textWidth - viewport->width(), view->height() + textHeight - viewport->height());
    // Lets pending layout and resize events run before the viewport's size is taken for the image.
    QCoreApplication::processEvents();

    // One image serves all frames, so its allocation is not timed. Premultiplied ARGB is a format
    // Qt's raster painter draws into efficiently.
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    const int64_t count = editor->displayLineModel()->displayLineCount();
    int64_t top = 0;
    std::vector<double> times;
    // Warm-up frames scroll and paint like the rest but are not recorded: with 200 frames asked
    // for, 205 are painted and the first recorded one starts 250 rows down, if the document is
    // long enough.
    for (int frame = 0; frame < kWarmUpFrames + frames; ++frame) {
        const auto began = std::chrono::steady_clock::now();
        editor->setTopDisplayLine(top);
        // Paints synchronously into the image, so the clock is read after the drawing is done.
        viewport->render(&image);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (frame >= kWarmUpFrames)
            times.push_back(ms);
        top += kRows;
        // Goes back to the top when a full screen no longer fits. With 120 rows the tops are 0,
        // 50, 0, 50, so no frame is cheap for being partly empty.
        if (top + kRows > count)
            top = 0;
    }
    // Saves the last frame painted, after the timing has ended.
    if (!pngDir.isEmpty())
        image.save(
            QDir(pngDir).filePath(hex ? QStringLiteral("paintbench-hex.png") : QStringLiteral("paintbench-text.png")));
    return Figures{percentile(times, 0.5), percentile(times, 0.95)};
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // Must precede the QApplication, which chooses its platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int frames = 200;
    QString pngDir;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        // An option given last, without its value, fails this test and ends in the usage message.
        if (arguments.at(i) == QLatin1String("--frames") && i + 1 < arguments.size()) {
            // Text that is no number converts to 0 and is raised to 1, so percentile gets at least
            // one time.
            frames = std::max(1, arguments.at(++i).toInt());
        } else if (arguments.at(i) == QLatin1String("--png") && i + 1 < arguments.size()) {
            pngDir = arguments.at(++i);
        } else {
            std::fprintf(stderr, "usage: paintbench [--frames N] [--png DIR]\n");
            return 2;
        }
    }

    BenchContext::print(QStringLiteral("generated styled text and hexadecimal rows"), QString());
    ColorScheme scheme;
    const QString path = ViewSetup::schemePath(QStringLiteral("light"));
    if (!scheme.load(path)) {
        std::fprintf(stderr, "paintbench: cannot load the scheme %s\n", qPrintable(path));
        return 1;
    }
    std::vector<Token> tokens;
    const std::string text = generate(&tokens);
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    document->insertBytes(0, text.data(), static_cast<int64_t>(text.size()));
    // The token ranges refer to the inserted text, so styling has to follow the insertion.
    applyStyles(*document, tokens);

    StandardLayoutFactory factory;
    // The factory is installed before the first view opens and taken out after both runs, whose
    // views are gone by then.
    LayoutFactory::install(&factory);
    const Figures textFigures = run(document, scheme, false, frames, pngDir);
    const Figures hexFigures = run(document, scheme, true, frames, pngDir);
    LayoutFactory::install(nullptr);

    std::printf("screen %dx%d\n", kColumns, kRows);
    std::printf("text_frame_ms_median %.3f\n", textFigures.median);
    std::printf("text_frame_ms_p95 %.3f\n", textFigures.p95);
    std::printf("hex_frame_ms_median %.3f\n", hexFigures.median);
    std::printf("hex_frame_ms_p95 %.3f\n", hexFigures.p95);
    std::fflush(stdout);
    return 0;
}
