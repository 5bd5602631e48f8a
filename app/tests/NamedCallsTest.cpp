#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace test_NamedCallsTest {

namespace {

// One program source: its path from the source root, the layer it belongs to
// (empty outside the layers) and its text.
struct Source {
    QString path;
    QString layer;
    QByteArray bytes;
    QString text;
};

QString at(const QString& path, const QString& text, int offset)
{
    return QStringLiteral("%1:%2").arg(path).arg(text.leftRef(offset).count(QLatin1Char('\n')) + 1);
}

// The invokeMethod calls of a source text whose method is a string literal:
// "file:line" each. The first argument may hold calls of its own.
QStringList namedCalls(const QString& path, const QByteArray& text)
{
    static const QByteArray call("invokeMethod(");
    QStringList found;
    for (int at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
        int depth = 0;
        int i = at + call.size();
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth-- == 0)
                break;
            else if (c == ',' && depth == 0)
                break;
        }
        if (i >= text.size() || text[i] != ',')
            continue;
        while (++i < text.size() && QChar(text[i]).isSpace()) {
        }
        if (i < text.size() && text[i] == '"')
            found.append(QStringLiteral("%1:%2").arg(path).arg(text.left(at).count('\n') + 1));
    }
    return found;
}

// The connections made by signal and slot names (the SIGNAL and SLOT macros),
// which the compiler never checks: "file:line" each.
QStringList namedConnections(const QString& path, const QString& text)
{
    static const QRegularExpression macro(QStringLiteral("\\b(?:SIGNAL|SLOT)\\("));
    QStringList found;
    if (!text.contains(QLatin1String("SIGNAL(")) && !text.contains(QLatin1String("SLOT(")))
        return found;
    for (auto it = macro.globalMatch(text); it.hasNext();)
        found.append(at(path, text, it.next().capturedStart()));
    return found;
}

// Property names declared with Q_PROPERTY in the text.
QStringList declaredProperties(const QString& text)
{
    static const QRegularExpression declaration(
        QStringLiteral("\\bQ_PROPERTY\\([^)]*?\\s(\\w+)\\s+(?:READ|MEMBER)\\b"));
    QStringList names;
    if (!text.contains(QLatin1String("Q_PROPERTY(")))
        return names;
    for (auto it = declaration.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

// Names of the classes the text defines.
QStringList definedClasses(const QString& text)
{
    static const QRegularExpression definition(QStringLiteral("\\b(?:class|struct)\\s+(\\w+)\\s*(?:final\\s*)?[:{]"));
    QStringList names;
    for (auto it = definition.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

// What the script interface reads by name on purpose: the source, the
// property's name and the reason.
struct Allowed {
    const char* path;
    const char* name;
    const char* reason;
};
const Allowed allowed[] = {
    {"actions/PaletteProvider.cpp", "length", "the length of the array a palette script answered, a script value"},
};

bool isAllowed(const QString& path, const QString& name)
{
    for (const Allowed& entry : allowed) {
        if (path == QLatin1String(entry.path) && name == QLatin1String(entry.name))
            return true;
    }
    return false;
}

// Reads of a property some class of another layer declares, by its name:
// "file:line" each. A layer's own properties and dynamic ones (style marks,
// values a widget keeps on itself) are its own business; the script
// interface keeps the names above.
QStringList namedProperties(const Source& source, const QHash<QString, QSet<QString>>& declaredIn)
{
    static const QRegularExpression call(
        QStringLiteral("\\b(?:setProperty|property)\\(\\s*(?:QStringLiteral\\(|QLatin1String\\()?\"(\\w+)\""));
    QStringList found;
    if (!source.text.contains(QLatin1String("roperty(")))
        return found;
    for (auto it = call.globalMatch(source.text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QSet<QString> layers = declaredIn.value(match.captured(1));
        if (!layers.isEmpty() && !layers.contains(source.layer) && !isAllowed(source.path, match.captured(1)))
            found.append(at(source.path, source.text, match.capturedStart()));
    }
    return found;
}

// Class tests by a name of the program's own classes (QObject::inherits),
// which a renamed class passes silently: "file:line" each.
QStringList namedClassTests(const QString& path, const QString& text, const QSet<QString>& classes)
{
    static const QRegularExpression test(QStringLiteral("\\binherits\\(\\s*\"(\\w+)\"\\s*\\)"));
    QStringList found;
    if (!text.contains(QLatin1String("inherits(")))
        return found;
    for (auto it = test.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (classes.contains(match.captured(1)))
            found.append(at(path, text, match.capturedStart()));
    }
    return found;
}

// The layers in build order, as the top CMakeLists.txt lists them.
QStringList layersOf(const QDir& root)
{
    const QString text = QString::fromUtf8(TestSupport::readFile(root.filePath(QStringLiteral("CMakeLists.txt"))));
    static const QRegularExpression list(QStringLiteral("set\\(ARDVANE_LAYERS([^)]*)\\)"));
    return list.match(text).captured(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString layerOf(const QString& path, const QStringList& layers)
{
    QString best;
    for (const QString& layer : layers) {
        if (path.startsWith(layer + QLatin1Char('/')) && layer.size() > best.size())
            best = layer;
    }
    return best;
}

// The program's sources under the folder, skipping build trees, tests and
// the shared test support.
void collectSources(const QDir& root, const QString& relative, const QStringList& layers, QList<Source>* sources)
{
    const QDir folder(root.filePath(relative));
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = entry.fileName();
        const QString path = relative.isEmpty() ? name : relative + '/' + name;
        if (entry.isDir()) {
            const bool skipped = name.startsWith('.') || name == QLatin1String("tests")
                || (relative.isEmpty() && (name.startsWith(QLatin1String("build")) || name == QLatin1String("testing")));
            if (!skipped)
                collectSources(root, path, layers, sources);
        } else if (name.endsWith(QLatin1String(".cpp")) || name.endsWith(QLatin1String(".h"))) {
            const QByteArray bytes = TestSupport::readFile(entry.filePath());
            sources->append({path, layerOf(path, layers), bytes, QString::fromUtf8(bytes)});
        }
    }
}

// The program's sources, with their layers.
QList<Source> programSources(const QDir& root, const QStringList& layers)
{
    QList<Source> sources;
    collectSources(root, QString(), layers, &sources);
    return sources;
}

// Kits named by their text where the code asks which kit it is or looks one
// up: a misspelt name compares false for ever. KitKind names them once.
QStringList kitNameTexts(const QString& path, const QString& text)
{
    static const QString name = QStringLiteral("(?:QLatin1String\\(|QStringLiteral\\()?\"(?:Editor|Terminal)\"");
    static const QRegularExpression use(QStringLiteral("(?:[=!]=\\s*%1|\\b(?:findKit|findViews|findView|views|addKit|"
                                                       "registerWindow<\\w+>|registerView<\\w+>)\\(\\s*%1)")
                                            .arg(name));
    QStringList found;
    if (path == QLatin1String("app/KitKind.h"))
        return found;
    for (auto it = use.globalMatch(text); it.hasNext();)
        found.append(at(path, text, it.next().capturedStart()));
    return found;
}

QDir sourceRoot()
{
    return QDir(QDir::cleanPath(TestSupport::sourcePath(QString())));
}

} // namespace

// A method named by a string reaches nothing when the name is wrong, and
// nobody is told: the program's own layers call each other through
// interfaces the compiler checks. Tests and scripts may still use names.
TEST(NamedCalls, NoProgramSourceCallsAMethodByAStringName)
{
    const QDir root = sourceRoot();
    ASSERT_TRUE(root.exists(QStringLiteral("CMakeLists.txt"))) << root.path().toStdString();
    const QList<Source> sources = programSources(root, layersOf(root));
    EXPECT_GT(sources.size(), 100);
    QStringList found;
    for (const Source& source : sources)
        found += namedCalls(source.path, source.bytes);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// The same holds for signals and slots joined by name, for properties one
// layer reads of another by name and for tests of the program's own classes
// by name: each fails silently after a rename.
TEST(NamedCalls, NoProgramSourceConnectsReadsOrTestsByAStringName)
{
    const QDir root = sourceRoot();
    const QStringList layers = layersOf(root);
    ASSERT_TRUE(layers.contains(QStringLiteral("kit")) && layers.contains(QStringLiteral("editor"))) << "layer list";
    const QList<Source> sources = programSources(root, layers);
    EXPECT_GT(sources.size(), 100);

    QHash<QString, QSet<QString>> propertyLayers;
    QSet<QString> classes;
    for (const Source& source : sources) {
        if (source.layer.isEmpty())
            continue;
        for (const QString& name : declaredProperties(source.text))
            propertyLayers[name].insert(source.layer);
        for (const QString& name : definedClasses(source.text))
            classes.insert(name);
    }
    QStringList connections;
    QStringList properties;
    QStringList classTests;
    for (const Source& source : sources) {
        connections += namedConnections(source.path, source.text);
        classTests += namedClassTests(source.path, source.text, classes);
        if (!source.layer.isEmpty())
            properties += namedProperties(source, propertyLayers);
    }
    EXPECT_TRUE(connections.isEmpty()) << "connections by name:\n" << connections.join('\n').toStdString();
    EXPECT_TRUE(properties.isEmpty()) << "properties of another layer by name:\n" << properties.join('\n').toStdString();
    EXPECT_TRUE(classTests.isEmpty()) << "own classes tested by name:\n" << classTests.join('\n').toStdString();
}

TEST(NamedCalls, NoProgramSourceTellsOrFindsAKitByItsNameText)
{
    const QDir root = sourceRoot();
    const QList<Source> sources = programSources(root, layersOf(root));
    EXPECT_GT(sources.size(), 100);
    QStringList found;
    for (const Source& source : sources)
        found += kitNameTexts(source.path, source.text);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(NamedCalls, TheScanFindsKitNamesComparedAndLookedUp)
{
    EXPECT_EQ(kitNameTexts("a", "if (kit == QLatin1String(\"Editor\"))\n"
                                "k = w->findKit(QStringLiteral(\"Terminal\"), true);\n"
                                "v = g->views(\"Terminal\", false);\nname != \"Editor\";"),
              (QStringList{"a:1", "a:2", "a:3", "a:4"}));
    EXPECT_TRUE(kitNameTexts("b", "page(QStringLiteral(\"Terminal\"));\nkit == KitKind::Editor;\n"
                                  "findKit(kitNameOf(KitKind::Terminal));").isEmpty());
}

TEST(NamedCalls, TheScanFindsANameAfterAnArgumentWithCallsAndOnALaterLine)
{
    EXPECT_EQ(namedCalls("a", "x;\nQMetaObject::invokeMethod(self->window(), \"show\");\n"), QStringList{"a:2"});
    EXPECT_EQ(namedCalls("b", "QMetaObject::invokeMethod(\n    pane,\n    \"run\", Q_ARG(int, 1));"), QStringList{"b:1"});
    EXPECT_TRUE(namedCalls("c", "QMetaObject::invokeMethod(this, [this] { f(\"x\"); });").isEmpty());
    EXPECT_TRUE(namedCalls("d", "QMetaObject::invokeMethod(this, &A::f, Qt::QueuedConnection);").isEmpty());
}

TEST(NamedCalls, TheScanFindsConnectionsPropertiesAndClassTestsByName)
{
    EXPECT_EQ(namedConnections("a", "x;\nconnect(a, SIGNAL(ready()), b,\n SLOT(go()));"), (QStringList{"a:2", "a:3"}));
    EXPECT_TRUE(namedConnections("b", "Q_SIGNALS:\n void ready();\n Q_SIGNAL void go();\n"
                                      "connect(a, &A::ready, b, &B::go);").isEmpty());

    const QString pane = QStringLiteral("class Pane : public QWidget {\n"
                                        "    Q_PROPERTY(QSharedPointer<Request> request READ request)\n"
                                        "    Q_PROPERTY(int mode MEMBER mode_ NOTIFY changed)\n};");
    EXPECT_EQ(declaredProperties(pane), (QStringList{"request", "mode"}));
    EXPECT_EQ(definedClasses(pane + "\nstruct Row;\nstruct Cell final {};"), (QStringList{"Pane", "Cell"}));

    const QHash<QString, QSet<QString>> declaredIn{{"mode", {"panes"}}, {"state", {"kit"}}};
    const Source window{"editor/W.cpp", "editor", {},
                        "a->property(\"mode\");\nb->setProperty(QStringLiteral(\"mode\"), 1);\n"
                        "c->setProperty(\"state\", 2);\nd->property(\"History\");\nproperty(\"mode\");"};
    EXPECT_EQ(namedProperties(window, declaredIn), (QStringList{"editor/W.cpp:1", "editor/W.cpp:2", "editor/W.cpp:3",
                                                                "editor/W.cpp:5"}));
    const Source own{"panes/P.cpp", "panes", {}, "setProperty(\"mode\", 1);"};
    EXPECT_TRUE(namedProperties(own, declaredIn).isEmpty()) << "a layer's own property";

    EXPECT_EQ(namedClassTests("c", "w->inherits(\"QMenu\");\nw->inherits(\"EditorView\");", {"EditorView"}),
              QStringList{"c:2"});
}

} // namespace test_NamedCallsTest
