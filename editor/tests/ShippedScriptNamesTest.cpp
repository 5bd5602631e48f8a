// Every member that a shipped action or key binding script reaches on the
// program's objects exists on their classes. A script that calls a name no
// class has fails without a word at run time, and a `typeof x === 'function'`
// guard turns it into an entry that is simply never enabled; so the scripts
// run here against stand-ins built from the real classes' meta-objects, which
// record each name asked for, whatever the guard does with the answer.
#include "actions/FunctionText.h"
#include "app/JsonFile.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "panes/ExplorerPane.h"
#include "panes/FilerPane.h"
#include "panes/OutlinePane.h"
#include "panes/OutputPane.h"
#include "panes/SearchPane.h"
#include "panes/SenderPane.h"
#include "panes/SessionPane.h"
#include "panes/ShellPane.h"
#include "panes/TransferPane.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextEdit.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <QAction>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>

namespace test_ShippedScriptNamesTest {

// The classes whose objects the scripts meet: the window, the application,
// the actions, both kits with their views, groups and panes, and the text
// views.
const QMetaObject* const kClasses[] = {
    &MainWindow::staticMetaObject,   &SuperApplication::staticMetaObject, &QAction::staticMetaObject,
    &TerminalWindow::staticMetaObject, &EditorWindow::staticMetaObject,   &KitGroup::staticMetaObject,
    &TextView::staticMetaObject,     &TextEdit::staticMetaObject,         &TerminalView::staticMetaObject,
    &EditorView::staticMetaObject,   &ExplorerPane::staticMetaObject,     &FilerPane::staticMetaObject,
    &OutlinePane::staticMetaObject,  &OutputPane::staticMetaObject,       &SearchPane::staticMetaObject,
    &SenderPane::staticMetaObject,   &SessionPane::staticMetaObject,      &ShellPane::staticMetaObject,
    &TransferPane::staticMetaObject,
};

// Each class with its ancestors, and the methods (result type and number of
// parameters of each overload) and properties of the whole chain.
QJsonObject describe(const QMetaObject* meta)
{
    // The chain starts at the class itself, so a class is its own first ancestor. The checker
    // relies on this when it looks for the classes a declared type may stand for: a type matches
    // the class of that name and each listed class derived from it.
    QJsonArray ancestors;
    for (const QMetaObject* m = meta; m; m = m->superClass())
        ancestors.append(QString::fromLatin1(m->className()));
    // The number of methods counts inherited ones too, and the loop begins at 0 instead of the
    // class's own offset, so a member of a base class is found on the derived class without
    // walking the ancestors again. Signals, slots and invokable methods are all in it; a plain C++
    // method that the meta-object does not know is missing, as it is for a script.
    QJsonObject methods;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        // One name can stand for several entries, since inserting into the object replaces what
        // was there: the list so far is read back, extended and stored again. A name not met yet
        // gives an empty array. A method with a default argument has an entry for each number of
        // parameters it can be called with, so f(int a, int b = 0) gives the counts 2 and 1, and
        // the checker accepts calls with one or two arguments.
        QJsonArray overloads = methods.value(name).toArray();
        // The checker takes the result type from the first entry of a name, and the allowed number
        // of arguments from the smallest and the largest count of all its entries.
        overloads.append(QJsonObject{{"type", QString::fromLatin1(method.typeName())},
                                     {"parameters", method.parameterCount()}});
        methods.insert(name, overloads);
    }
    // Properties are keyed by name alone. Indexes run from the base class to the derived one, so
    // where a class declares a property again, its own declaration replaces the inherited one.
    // Whether it is writable matters when a script assigns to it.
    QJsonObject properties;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        properties.insert(QString::fromLatin1(property.name()),
                          QJsonObject{{"type", QString::fromLatin1(property.typeName())},
                                      {"writable", property.isWritable()}});
    }
    return {{"ancestors", ancestors}, {"methods", methods}, {"properties", properties}};
}

// The keys of all the enums in one flat map, without the enum's name, because the scripts write
// Tovik.Key. If two enums had a key of the same name, the later one would replace the earlier.
QJsonObject enumKeys(const QMetaObject* meta)
{
    QJsonObject keys;
    for (int i = 0; i < meta->enumeratorCount(); ++i) {
        const QMetaEnum e = meta->enumerator(i);
        for (int k = 0; k < e.keyCount(); ++k)
            keys.insert(QString::fromLatin1(e.key(k)), e.value(k));
    }
    return keys;
}

// The stand-ins. A typed stand-in holds the classes its object may be of; a
// member none of them has is reported. Answers are made from the declared
// types, true or false, empty or not, null or an object by the bits of the
// run's seed, so that over the runs each script takes its branches. What the
// declared types do not tell (which pane `pane` gives, which view
// `activeView` gives) the hints say.
const char* const kChecker = R"JS(
(function (types, tovikKeys) {
    var problems = {};
    var seed = 0, drawn = 0;
    function bit() { var i = drawn++; return (seed >> (i % 7)) & 1; }
    function report(text) { problems[text] = true; }

    function candidatesOf(typeName) {
        var name = typeName.replace(/^const /, '').replace(/[*&\s]/g, '').replace(/^.*::/, '');
        return Object.keys(types).filter(function (c) { return types[c].ancestors.indexOf(name) >= 0; });
    }
    var hints = {
        'MainWindow.editor': function () { return ['EditorWindow']; },
        'MainWindow.terminal': function () { return ['TerminalWindow']; },
        'TerminalWindow.activeView': function () { return ['TerminalView']; },
        'EditorWindow.activeView': function () { return ['EditorView']; },
        'KitWindow.activeView': function () { return ['TerminalView', 'EditorView']; },
        'KitWindow.pane': function (args) {
            if (types[args[0]])
                return [args[0]];
            report('pane(' + JSON.stringify(args[0]) + ') names no pane class');
            return [];
        }
    };
    function hintFor(classes, member, args) {
        var found = null;
        classes.forEach(function (c) {
            types[c].ancestors.forEach(function (a) {
                var hint = hints[a + '.' + member];
                if (hint && !found)
                    found = hint(args);
            });
        });
        return found;
    }

    function untyped() {
        return new Proxy(function () {}, {
            get: function (t, key) {
                if (typeof key === 'symbol')
                    return undefined;
                if (key === 'toString' || key === 'valueOf')
                    return function () { return 'x'; };
                return untyped();
            },
            apply: function () { return untyped(); }
        });
    }
    function answer(typeName, hinted) {
        if (hinted)
            return hinted.length && bit() ? typed(hinted) : null;
        var t = typeName.replace(/^const /, '').replace(/&$/, '');
        if (t === 'void' || t === '')
            return undefined;
        if (t === 'bool')
            return bit() === 1;
        if (/^(int|uint|qlonglong|qulonglong|qint64|double|float|long|short)$/.test(t))
            return bit() ? 1 : 0;
        if (t === 'QString' || t === 'QByteArray')
            return bit() ? 'x' : '';
        if (t === 'QStringList' || t === 'QByteArrayList' || t === 'QList<QByteArray>')
            return bit() ? ['x'] : [];
        if (t === 'QVariantList' || t === 'QList<QVariant>')
            return bit() ? [untyped()] : [];
        if (t === 'QVariant' || t === 'QJSValue')
            return bit() ? untyped() : undefined;
        if (/\*$/.test(t)) {
            var classes = candidatesOf(t);
            if (!bit())
                return null;
            return classes.length ? typed(classes) : untyped();
        }
        if (/::/.test(t))
            return bit();
        return untyped();
    }
    function lookUp(classes, kind, member) {
        var all = [];
        classes.forEach(function (c) {
            var entry = types[c][kind][member];
            if (entry)
                all = all.concat(entry);
        });
        return all.length ? all : null;
    }
    function typed(classes) {
        var label = classes.join('|');
        return new Proxy({}, {
            get: function (t, key) {
                if (typeof key === 'symbol' || key === 'toJSON')
                    return undefined;
                var overloads = lookUp(classes, 'methods', key);
                if (overloads) {
                    return function () {
                        var args = Array.prototype.slice.call(arguments);
                        var counts = overloads.map(function (o) { return o.parameters; });
                        if (args.length < Math.min.apply(null, counts) || args.length > Math.max.apply(null, counts))
                            report(label + '.' + key + ' called with ' + args.length + ' arguments');
                        return answer(overloads[0].type, hintFor(classes, key, args));
                    };
                }
                var property = lookUp(classes, 'properties', key);
                if (property)
                    return answer(property[0].type, hintFor(classes, key, []));
                report(label + ' has no member ' + key);
                return undefined;
            },
            set: function (t, key, value) {
                var property = lookUp(classes, 'properties', key);
                if (!property || !property.some(function (p) { return p.writable; }))
                    report(label + ' has no writable property ' + String(key));
                return true;
            },
            has: function (t, key) {
                var found = !!(lookUp(classes, 'methods', key) || lookUp(classes, 'properties', key));
                if (!found)
                    report(label + ' has no member ' + String(key));
                return found;
            }
        });
    }
    var tovik = new Proxy({}, {
        get: function (t, key) {
            if (typeof key === 'symbol')
                return undefined;
            if (!(key in tovikKeys))
                report('Tovik has no value ' + key);
            return tovikKeys[key];
        }
    });

    // Runs the script text, as the program evaluates it, over every seed;
    // a function it gives is called with the arguments: an action's script
    // gets its action, a key binding's the named groups of its keys.
    return function (where, text, binding) {
        if (!text)
            return '';
        problems = {};
        // Seeds past two to the number of answers drawn take no new branch.
        var seeds = 1;
        for (seed = 0; seed < seeds; ++seed) {
            drawn = 0;
            var window = typed(['MainWindow']);
            var application = typed(['SuperApplication']);
            var run;
            try {
                run = new Function('window', 'application', 'Tovik', 'editor', 'terminal',
                                   "'use strict'; return (" + text + ');');
            } catch (e) {
                report(e.name + ': ' + e.message);
                break;
            }
            try {
                var value = run(window, application, tovik, window.editor, window.terminal);
                if (typeof value === 'function')
                    value(binding ? untyped() : typed(['QAction']), untyped());
            } catch (e) {
                // Only a name that is nowhere to be found is the script's
                // fault: the stand-ins' answers need not fit together.
                if (e instanceof ReferenceError)
                    report(e.name + ': ' + e.message);
            }
            seeds = Math.max(seeds, 1 << Math.min(drawn, 7));
        }
        return Object.keys(problems).map(function (p) { return where + ': ' + p; }).join('\n');
    };
})
)JS";

// Holds a script engine and the checker function made in it. A new fixture is built for each test,
// so no test sees the script state of another; within a test, the checker empties its list of
// problems at the start of each script that is not empty.
class ShippedScriptNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A class missing from kClasses is missing here too. The checker's hint for pane() looks
        // its argument up in this map, so a new pane class has to be added to kClasses before a
        // shipped script may ask for it by name.
        QJsonObject types;
        for (const QMetaObject* meta : kClasses)
            types.insert(QString::fromLatin1(meta->className()), describe(meta));
        // The source is one function expression in parentheses, so evaluating it gives that
        // function and runs nothing yet. A syntax error gives an error object instead, which is
        // not callable and whose text says what went wrong. A failed assertion here also keeps the
        // test's body from running with an empty checker.
        QJSValue make = engine_.evaluate(QString::fromLatin1(kChecker));
        ASSERT_TRUE(make.isCallable()) << qPrintable(make.toString());
        // This call binds the class descriptions and the enum values, and returns the inner
        // function that takes a script's label, its text and the binding flag. The JSON objects go
        // over as variant maps, which the engine turns into plain script objects, so that
        // Object.keys and indexOf work on them.
        check_ = make.call({engine_.toScriptValue(QVariant(types.toVariantMap())),
                            engine_.toScriptValue(QVariant(enumKeys(&Tovik::staticMetaObject).toVariantMap()))});
        ASSERT_TRUE(check_.isCallable()) << qPrintable(check_.toString());
    }

    // What the checker found wrong in the script, one line a problem.
    QString problems(const QString& where, const QString& script, bool binding = false)
    {
        // An empty script comes back as an empty string at once, so callers may pass a member that
        // is absent. If the checker itself threw, the call would return the error, and its text
        // would show up as a problem and not pass for a sound script. With binding set, the
        // script's function gets an untyped argument in place of an action, and nothing it reads
        // from that is reported.
        return check_.call({where, script, binding}).toString();
    }

    // Reads one of the shipped JSON files. The expectation is not fatal, because a fatal one can't
    // be used in a function that returns a value; the caller's check of the size stops the test
    // when nothing usable came back.
    static QVariant shipped(const char* relative)
    {
        Json::Value root;
        EXPECT_TRUE(readJsonFile(TestSupport::shippedPath(relative), root)) << relative;
        return variantFromJson(root);
    }

    // Declared before check_, so it is destroyed after it: the function value is released while
    // its engine still exists.
    QJSEngine engine_;
    QJSValue check_;
};

// Tests the checker itself: if it reported nothing at all, the test of the shipped scripts would
// pass whatever they contain. Each script but the last has one wrong use, and the last has none.
TEST_F(ShippedScriptNames, TheCheckerFindsAMissingNameBehindATypeofGuard)
{
    // The guard reads the member before it decides, and that read is what gets reported. With seed
    // 0 each pointer answers null, so the guard is reached only in a later run. The number of
    // seeds grows with the answers drawn: after three answers it is 1 << 3 = 8, and seed 4 has the
    // bit that turns the third answer into an object. The limit is 7 bits, or 128 runs.
    EXPECT_TRUE(problems("guarded",
                         "(function (action) { var v = window.activeText; if (v && typeof v.undoNames === 'function') "
                         "v.undoNames(); })")
                    .contains("undoNames"));
    // The pane's class comes from the argument of pane(), not from the declared result type. The
    // misspelt call then throws a TypeError, which the checker ignores; the name was reported when
    // it was read, before the call.
    EXPECT_TRUE(problems("pane", "(function () { var p = window.activeKit.pane('FilerPane'); if (p) p.downlaod(); })")
                    .contains("downlaod"));
    EXPECT_TRUE(problems("property", "(function (action) { action.enable = true; })").contains("enable"));
    // Values of Tovik are checked by name against the map from enumKeys, since a missing one would
    // otherwise be just undefined.
    EXPECT_TRUE(problems("enum", "(function () { return Tovik.CommandMod; })").contains("CommandMod"));
    // Existing is not enough for a method: a call is also reported when its number of arguments
    // lies outside the range of the declared overloads.
    EXPECT_TRUE(problems("arity", "(function () { window.activeKit.activateView(); })").contains("activateView"));
    // The null answers for the terminal and its view are taken in some of the runs, and none of
    // the branches may give a false report. An empty result is what marks a script as sound.
    EXPECT_EQ(problems("sound", "(function (action) { var k = window.terminal; var v = k ? k.activeView() : null; "
                                "action.enabled = !!v && v.isLoggerStarted(); })"),
              QString());
}

TEST_F(ShippedScriptNames, EveryNameTheShippedActionsAndKeyBindingsReachExists)
{
    // Problems are collected over both files and checked once at the end, so a single run lists
    // every wrong name instead of stopping at the first.
    QStringList found;
    const QVariantMap actions = shipped("global/orvo.actions").toMap();
    // Without this bound a file that is empty or could not be read would give no scripts to check,
    // and the test would pass. The same holds for the key bindings below.
    ASSERT_GT(actions.size(), 50);
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it) {
        for (const char* member : {"script", "state", "text"}) {
            // A member the action does not have gives an empty string, for which the checker
            // returns nothing.
            const QString script = it.value().toMap().value(QLatin1String(member)).toString();
            // A plain text labels the action; only a function text is a script.
            if (qstrcmp(member, "text") != 0 || isFunctionLike(script))
                found.append(problems(it.key() + QLatin1Char(' ') + QLatin1String(member), script));
        }
    }
    const QVariantList bindings = shipped("global/orvo.keymaps").toList();
    ASSERT_GT(bindings.size(), 50);
    // Both members of a binding are checked as binding scripts, and a problem is labelled with the
    // binding's keys, since a binding is an entry of a list and has no name of its own.
    for (const QVariant& binding : bindings) {
        for (const char* member : {"script", "when"}) {
            const QString script = binding.toMap().value(QLatin1String(member)).toString();
            found.append(problems(binding.toMap().value("keys").toString() + QLatin1Char(' ') + QLatin1String(member),
                                  script, true));
        }
    }
    // Each sound or absent script has added an empty string. These go first, so that an empty list
    // means no problems.
    found.removeAll(QString());
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join('\n'));
}

} // namespace test_ShippedScriptNamesTest
