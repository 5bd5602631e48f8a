#pragma once

// What the script-interface tables share: an editor widget that records both
// parameters of every message, a view over a real document, and a call
// through the meta-object the way the script engine makes it.
#include "testing/TestProfile.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/widgets/tests/TextViewFixture.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QVariantList>

#include <memory>
#include <vector>

class FullRecordingEdit : public EditorWidget {
public:
    struct Sent {
        int message;
        QVariant wParam;
        QVariant lParam;
    };
    using EditorWidget::EditorWidget;
    QVariant send(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        sent.push_back(Sent{message, wParam, lParam});
        return EditorWidget::send(message, wParam, lParam);
    }
    std::vector<Sent> sent;
};

// Numbers compare by value whatever their width; anything else must have the
// type the core reads (a byte name is not a string).
inline bool sameValue(const QVariant& a, const QVariant& b)
{
    const auto numeric = [](const QVariant& v) {
        switch (v.userType()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::Double:
            return true;
        default:
            return false;
        }
    };
    const auto isEnum = [](const QVariant& v) {
        return (QMetaType::typeFlags(v.userType()) & QMetaType::IsEnumeration) != 0;
    };
    const auto enumValue = [&](const QVariant& v) {
        return isEnum(v) ? QVariant(*static_cast<const int*>(v.constData())) : v;
    };
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (isEnum(a) || isEnum(b))
        return sameValue(enumValue(a), enumValue(b));
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    if (a.userType() == QMetaType::QVariantList && b.userType() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i) {
            if (!sameValue(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    return a.userType() == b.userType() && a == b;
}

// Calls a method by name as a script does: the overload whose parameters take
// the arguments best, each argument converted to its parameter's type.
// Fails the test when the method is not script-visible.
inline QVariant scriptCall(QObject* object, const char* name, const QVariantList& args)
{
    const QMetaObject* meta = object->metaObject();
    int best = -1;
    int bestScore = -1;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Method || method.name() != name ||
            method.parameterCount() != args.size())
            continue;
        int score = 0;
        for (int p = 0; p < args.size() && score >= 0; ++p) {
            const int type = method.parameterType(p);
            if (args.at(p).userType() == type || type == QMetaType::QVariant)
                score += 2;
            else if (args.at(p).canConvert(type) || (QMetaType::typeFlags(type) & QMetaType::IsEnumeration))
                score += 1;
            else
                score = -1;
        }
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    EXPECT_GE(best, 0) << "no script-visible " << name << " taking " << args.size() << " arguments";
    if (best < 0)
        return QVariant();
    const QMetaMethod method = meta->method(best);
    QVariantList converted;
    for (int p = 0; p < args.size(); ++p) {
        const int type = method.parameterType(p);
        QVariant value = args.at(p);
        if (type == QMetaType::QVariant) {
            value = QVariant(QMetaType::QVariant, &args.at(p));
        } else if (QMetaType::typeFlags(type) & QMetaType::IsEnumeration) {
            const int number = value.toInt();
            value = QVariant(type, &number);
        } else if (value.userType() != type) {
            value.convert(type);
        }
        converted.push_back(value);
    }
    QGenericArgument a[10];
    for (int p = 0; p < converted.size(); ++p)
        a[p] = QGenericArgument(converted[p].typeName(), converted[p].constData());
    const int returnType = method.returnType();
    QVariant result = returnType == QMetaType::Void ? QVariant() : QVariant(returnType, nullptr);
    const QGenericReturnArgument ret =
        returnType == QMetaType::Void ? QGenericReturnArgument()
                                      : QGenericReturnArgument(method.typeName(), result.data());
    EXPECT_TRUE(method.invoke(object, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                              a[8], a[9]))
        << name;
    return result;
}

// One row of a family's table: the call, the message it must end in and,
// when given, what the script gets back.
struct ScriptRow {
    const char* method;
    QVariantList args;
    int message;
    QVariant wParam;
    QVariant lParam;
    QVariant result = QVariant();
};

struct ScriptViewFixture {
    ScriptViewFixture(const QByteArray& text = QByteArray())
    {
        view.reset(new TextView(1, nullptr, [](QWidget* p) { return new FullRecordingEdit(p); }));
        view->resize(400, 300);
        if (!text.isEmpty()) {
            std::shared_ptr<Document> document = Editor::documentOf(view->send(2357));
            const bool readOnly = document->isReadOnly();
            document->setReadOnly(false);
            document->insertBytes(0, text.constData(), text.size());
            document->setReadOnly(readOnly);
        }
        edit()->sent.clear();
    }
    FullRecordingEdit* edit() const { return static_cast<FullRecordingEdit*>(view->edit()); }
    // The last message of that number the call sent, null when none.
    const FullRecordingEdit::Sent* last(int message) const
    {
        for (auto it = edit()->sent.rbegin(); it != edit()->sent.rend(); ++it) {
            if (it->message == message)
                return &*it;
        }
        return nullptr;
    }
    int count(int message) const
    {
        int n = 0;
        for (const auto& s : edit()->sent)
            n += s.message == message;
        return n;
    }

    // Runs each row on a fresh record and checks message, parameters and result.
    void runTable(const std::vector<ScriptRow>& rows)
    {
        for (const ScriptRow& row : rows) {
            SCOPED_TRACE(row.method);
            edit()->sent.clear();
            const QVariant result = scriptCall(view.get(), row.method, row.args);
            const FullRecordingEdit::Sent* sent = last(row.message);
            ASSERT_NE(sent, nullptr) << "message " << row.message;
            EXPECT_TRUE(sameValue(sent->wParam, row.wParam))
                << "w of " << row.message << ": " << sent->wParam.toString().toStdString();
            EXPECT_TRUE(sameValue(sent->lParam, row.lParam))
                << "l of " << row.message << ": " << sent->lParam.toString().toStdString();
            if (row.result.isValid())
                EXPECT_TRUE(sameValue(result, row.result))
                    << "result " << result.typeName() << " " << result.toString().toStdString();
        }
    }

    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view;
};
