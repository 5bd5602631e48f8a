// A text view of a document in a shipped language paints the grammar's scopes
// in the colours of the shipped theme, as the text is lexed and as it changes.
#include "GrammarFixture.h"

#include "app/CGlobalConfig.h"
#include "lang/grammar/ColorScheme.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/TextStyle.h"
#include "text/widgets/TextView.h"
#include "testing/TestProfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace test_ViewColouringTest {

namespace {

QSet<QRgb> coloursOf(TextView& view)
{
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFFu);
    }
    return colours;
}

// Paints until the colour shows, the document being lexed meanwhile.
bool shows(TextView& view, QRgb colour)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (coloursOf(view).contains(colour & 0xFFFFFFu))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

} // namespace

// The shipped C language and light theme, painted by the standard layout; the
// factory installed before goes back even where a test stops half way.
class ViewColouring : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayoutFactory::install(&factory);
        globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
        const QString resources = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources";
        c = fixture.language(resources + "/editor/schemes/c", "source.c");
        fixture.load(c);
        ASSERT_TRUE(scheme.load(resources + "/global/themes/light/scheme.theme"));
        comment = scheme.styleForScopeNames("source.c comment.block.c")->foreground(0).rgb();
    }
    void TearDown() override { LayoutFactory::install(previous); }

    StandardLayoutFactory factory;
    LayoutFactory* previous = LayoutFactory::installed();
    TestProfile profile;
    GrammarFixture fixture;
    Lang::Language* c = nullptr;
    ColorScheme scheme;
    QRgb comment = 0;
};

TEST_F(ViewColouring, AViewPaintsScopesAsTheyAreLexedAndEdited)
{
    const QRgb text = scheme.defaultStyle()->foreground(0).rgb();
    ASSERT_NE(comment, text);

    auto document = std::make_shared<Document>();
    const QByteArray code = "int main(void)\n{\n    return 0;\n}\n";
    document->insertBytes(0, code.constData(), code.size());
    document->setLanguage(c);
    TextView view(1);
    view.setDocumentPointer(Editor::documentHandle(document));
    view.send(20085, QVariant::fromValue<ThemeColorScheme*>(&scheme));
    view.resize(600, 200);
    view.show();
    EXPECT_FALSE(coloursOf(view).contains(comment & 0xFFFFFFu));
    // Typing a comment colours it once the lexer has been through it.
    const QByteArray typed = "/* WWWWWWWWWW */";
    document->insertBytes(document->length(), typed.constData(), typed.size());
    EXPECT_TRUE(shows(view, comment));
    view.hide();
}

// Opened far down a long text (Ctrl+End), the view shows its text coloured
// before the lexer, working from the top, has got there; and the lexer then
// leaves the words a plain lex from the top gives.
TEST_F(ViewColouring, TheTextOnScreenIsColouredBeforeTheLexerComesFromTheTop)
{
    // Lexing ahead on other cores would only bring the lexer there sooner.
    const bool ahead = Lang::LexingDriver::lexesAhead;
    Lang::LexingDriver::lexesAhead = false;

    QByteArray text = "#ifndef LONG_H\n#define LONG_H\n\n";
    for (int i = 0; text.size() < 2000000; ++i)
        text += "static int f" + QByteArray::number(i) + "(int a)\n{\n    return a + " + QByteArray::number(i)
                + ";\n}\n\n";
    const int64_t commentAt = text.size();
    text += "/* WWWWWWWWWW */\n#endif\n";
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(c);
    TextView view(1);
    view.setDocumentPointer(Editor::documentHandle(document));
    view.send(20085, QVariant::fromValue<ThemeColorScheme*>(&scheme));
    view.resize(600, 200);
    view.show();
    view.gotoPosition(document->length());
    EXPECT_TRUE(shows(view, comment));
    EXPECT_LT(document->styledEnd(), commentAt);

    while (document->styledEnd() < document->length())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(scopeRuns(*document), scopeRuns(*lexedDocument(c, text)));
    Lang::LexingDriver::lexesAhead = ahead;
    view.hide();
}

} // namespace test_ViewColouringTest
