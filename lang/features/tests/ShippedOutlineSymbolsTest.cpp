// The outline files shipped for C, C++ and Python on code written as real
// headers, sources and modules write it: every definition is a symbol of its
// kind titled by its name; declarations, macros, calls inside bodies and
// imports are not symbols.
#include "FeatureFixture.h"

#include "lang/features/OutlineTreeModel.h"
#include "text/document/Document.h"
#include "widgets/TreeItem.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace test_ShippedOutlineSymbolsTest {

// The tree as "title(child,child),title".
std::string outlineText(const TreeItem* item)
{
    // Walks the tree depth first and calls itself for each child that has children, so a leaf gets
    // no brackets: a namespace holding a class holding one method gives "namespace std(class
    // vector(size))". The item passed in is not printed itself, which is why the root can be
    // given; with no children the result is empty.
    std::string out;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem* child = item->child(i);
        out += (i ? "," : "") + child->data(Qt::DisplayRole).toString().toStdString();
        if (child->childCount())
            out += "(" + outlineText(child) + ")";
    }
    return out;
}

// Compares the whole tree as one string, so a missing, extra, misplaced or reordered symbol fails
// its sample. A kind shows only where the title carries it, as in "class vec" or "struct panel";
// functions and Python classes appear by bare name.
TEST(ShippedOutlineSymbols, DefinitionsAreSymbolsOfTheirKind)
{
    // Each outline is as telling for what it lacks. In the ns sample the reserve declared in the
    // class is absent, while its definition further down is listed as "vec<T>::reserve" beside the
    // class, not under it. In the Python sample other stays inside Base although a comment and a
    // string line stand at the margin before and within it, and conditional is top level because
    // the if around it is no symbol.
    const struct {
        const char* what;
        const char* folder;
        const char* scope;
        QByteArray text;
        const char* outline;
    } samples[] = {
        {"C: a name made by a macro, attributes after the parameters", "c", "source.c",
         "void\nTRANS(FreeConnInfo) (XtransConnInfo ciptr)\n{\n    free(ciptr);\n}\n\n"
         "static inline int\nget_flags(const struct item *it) __attribute__((pure))\n{\n    return it->flags;\n}\n",
         "TRANS,get_flags"},
        {"C: preprocessor lines and macro bodies are no definitions", "c", "source.c",
         "static Xtransport_table Xtransports[] = {\n#if defined(TCPCONN)\n    { &TRANS(SocketTCPFuncs), 1 },\n"
         "#endif\n};\n#define CLEAR(x) { (x) = 0; }\n#define LIST_HEAD(name) struct name { int first; }\n"
         "int main(void)\n{\n    return 0;\n}\n",
         "main"},
        {"C: a block in a function body is not a function", "c", "source.c",
         "void run(struct list *list)\n{\n    FOREACH(item, list) {\n        use(item);\n    }\n}\n", "run"},
        {"C: a structure whose brace follows a preprocessor line", "c", "source.c",
         "typedef struct panel\n#if !NCURSES_OPAQUE_PANEL\n{\n    int x;\n}\n#endif\nPANEL;\n", "struct panel"},
        {"C: a C++ header, named as C headers are", "c", "source.c",
         "namespace std _GLIBCXX_VISIBILITY(default)\n{\n  template<typename _Tp>\n"
         "    class vector : protected _Vector_base<_Tp>\n    {\n    public:\n      vector() = default;\n"
         "      size_type\n      size() const _GLIBCXX_NOEXCEPT\n      { return 0; }\n    };\n}\n",
         "namespace std(class vector(size))"},
        {"C++: classes with bases, specialisations, constructors, operators, trailing returns", "cpp", "source.cpp",
         "namespace ns _GLIBCXX_VISIBILITY(default)\n{\ntemplate<typename T>\nclass vec : public base<T>, private other\n{\n"
         "public:\n    explicit vec(int n) : size_(n), data_{nullptr} { }\n    ~vec() { }\n"
         "    auto size() const -> decltype(size_) { return size_; }\n"
         "    bool operator==(const vec& o) const noexcept { return size_ == o.size_; }\n"
         "    void reserve(int);\n    int size_;\n};\n\ntemplate<>\nstruct hash<bool> : public unary<bool, size_t>\n{\n"
         "    size_t operator()(bool b) const noexcept { return b; }\n};\n\ntemplate<typename T>\n"
         "void vec<T>::reserve(int n)\n{\n    data_ = {decltype(n){n}};\n}\n\ninline int later() { return 0; }\n}\n",
         "namespace ns(class vec(vec,~vec,size,operator==),struct hash<bool>(operator()),vec<T>::reserve,later)"},
        {"C++: export macros and preprocessor lines in class heads", "cpp", "source.cpp",
         "class Q_CORE_EXPORT QObject : public QBase\n{\n};\nclass\n#if QT_VERSION < 6\nQ_CORE_EXPORT\n#endif\n"
         "QByteRef {\n    int i;\n};\ntemplate<typename _Tp>\n  class reference_wrapper\n#if __cplusplus <= 201703L\n"
         "  : public _Reference_wrapper_base<_Tp>\n#endif\n  {\n  };\n",
         "class QObject,class QByteRef,class reference_wrapper"},
        {"C++: a constraint between a function's head and its body", "cpp", "source.cpp",
         "template<typename _To, typename _From>\n  [[nodiscard]]\n  constexpr _To\n  bit_cast(const _From& __from) noexcept\n"
         "#ifdef __cpp_concepts\n  requires (sizeof(_To) == sizeof(_From))\n#endif\n  {\n"
         "    return __builtin_bit_cast(_To, __from);\n  }\n",
         "bit_cast"},
        {"Python: imports are no symbols; heads over several lines; margins inside", "python", "source.python",
         "import os\nfrom collections import (namedtuple,\n                         OrderedDict)\n\nclass Base(\n    object,\n):\n"
         "    \"\"\"Doc.\"\"\"\n\n    def method(\n        self, a, b=(1, 2)\n    ):\n        def helper():\n"
         "            pass\n        return helper\n\n# A comment at the margin\n    async def other(self):\n"
         "        text = \"\"\"\na line of the string at the margin\n\"\"\"\n        return text\n\nif os.name:\n"
         "    def conditional():\n        pass\n",
         "Base(method(helper),other),conditional"},
    };
    // Ends in a slash because the sample's folder name is appended directly.
    const QString schemes = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/";
    // One fixture serves all samples, several of which ask for the same folder and scope again.
    FeatureFixture fixture;
    for (const auto& sample : samples) {
        // Adds the sample's description to any failure inside this round, since the outline alone
        // does not say which case it belongs to.
        SCOPED_TRACE(sample.what);
        Lang::Language* language = fixture.language(schemes + sample.folder, sample.scope);
        // A failed ASSERT leaves the whole test, so later samples are not run; the comparison at
        // the end is an EXPECT and lets the loop go on.
        ASSERT_NE(language, nullptr);
        auto document = fixture.document(language, sample.text);
        // Blocks without a time limit until the document's pool has no work left, so the tree is
        // not compared while a worker is still busy. No events are run here, unlike a wait that
        // polls the event loop.
        document->threadPool()->waitForDone();
        // The cast gives null both when there is no model and when it is of another type, so the
        // next check covers the two cases.
        auto* model = dynamic_cast<Lang::OutlineTreeModel*>(document->outlineModel());
        ASSERT_NE(model, nullptr);
        // A std::string is compared with a C string here, so the contents are compared, not the
        // pointers. Titles must match to the letter, including template arguments such as
        // "hash<bool>".
        EXPECT_EQ(outlineText(model->rootItem()), sample.outline);
    }
}

} // namespace test_ShippedOutlineSymbolsTest
