// The symbol stage of the outline engine, second half: nests the symbols of
// the item layer being built into a new tree model by the outline type
// (token structure, heading level or indentation), titles every item and
// publishes model and layer as pending.
#include "lang/features/DocumentOutline.h"

#include "lang/features/Outline.h"
#include "lang/features/OutlineItemLayer.h"
#include "lang/features/OutlineLayers.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"
#include "text/editor/SnippetTemplate.h"
#include "widgets/TreeItem.h"

#include <QCoreApplication>
#include <QThread>

namespace Lang {

namespace {

// Titles read at most this many bytes per capture, and plain titles this many in all.
constexpr int64_t kTitleBudget = 400;
// Clears bits 5 to 18, the only ones in which a capture differs from the part it lies in.
// Comparing what remains, together with the serial, tells whether two runs belong to one part.
constexpr uint32_t kTreeOutsideRuleAndCapture = ~(0x3FFFu << 5);

int treeLanguage(uint32_t code)
{
    return static_cast<int>(code & 0x1F);
}
int treeRule(uint32_t code)
{
    return static_cast<int>((code >> 5) & 0x1FF);
}
// Item codes keep the region in bits 19 to 27, where token codes keep kind and slot, so the two
// sorts of code must not be read with each other's helpers.
int treeRegion(uint32_t code)
{
    return static_cast<int>((code >> 19) & 0x1FF);
}
// Pairing 0 is a symbol of one part, 1 an opening and a closing part with the same serial, and 2 a
// branched block whose tokens each have a serial of their own.
uint32_t treePairing(uint32_t code)
{
    return (code >> 28) & 3;
}
uint32_t treeRole(uint32_t code)
{
    return (code >> 30) & 3;
}

// Whether the run starts a symbol part: a serial, and a value other than the run's before it.
bool startsTreePart(const OutlineItemLayer& layer, int32_t run)
{
    const OutlineItemValue item = layer.itemAt(run);
    if (item.serial == 0)
        return false;
    if (run == 0)
        return true;
    // The role stays in the comparison, so the two parts of an empty "{}" are told apart although
    // they touch and share a serial.
    const OutlineItemValue before = layer.itemAt(run - 1);
    return before.serial != item.serial ||
           (before.code & kTreeOutsideRuleAndCapture) != (item.code & kTreeOutsideRuleAndCapture);
}

// Extends a part over its captures: an item with one capture in the middle is stored as three
// runs, and this returns the third. Run should be a part start, because nothing before it is
// looked at.
int32_t lastRunOfTreePart(const OutlineItemLayer& layer, int32_t run)
{
    const OutlineItemValue item = layer.itemAt(run);
    while (run + 1 < layer.runCount()) {
        const OutlineItemValue next = layer.itemAt(run + 1);
        if (next.serial != item.serial ||
            (next.code & kTreeOutsideRuleAndCapture) != (item.code & kTreeOutsideRuleAndCapture))
            break;
        ++run;
    }
    return run;
}

// Models are read on the GUI thread: one that was never handed out may be
// dropped on the worker, which then leaves the deleting to the GUI thread.
void dropOutlineModel(OutlineTreeModel* model)
{
    if (model->thread() == QThread::currentThread())
        delete model;
    else
        model->deleteLater();
}

} // namespace

// Builds a new model from the finished item layer and publishes both together. On cancellation it
// returns false, the new model is dropped by its deleter, and the pending one stays as it was.
bool DocumentOutline::buildTree()
{
    auto* raw = new OutlineTreeModel(document_, *this);
    // A QObject can be pushed to another thread only from the one it lives in, so the move happens
    // here, where it was created. Living on the application's thread also gives deleteLater() an
    // event loop to run in.
    if (QCoreApplication* application = QCoreApplication::instance())
        raw->moveToThread(application->thread());
    std::shared_ptr<OutlineTreeModel> model(raw, dropOutlineModel);
    // The stack of open items is kept across language stretches, so an outer language goes on
    // nesting where it stood before an embedded piece, and embedded items hang under the outer
    // item open at that point.
    std::vector<TreeEntry> stack;
    for (int32_t run = 0; run < languageRunCount(); ++run) {
        if (cancelled())
            return false;
        int index = 0;
        int64_t start = 0;
        int64_t end = 0;
        languageRun(run, &index, &start, &end);
        // Items of higher language numbers end when a lower one resumes; nothing in this stretch
        // may become their child.
        while (!stack.empty() && treeLanguage(stack.back().code) > index)
            stack.pop_back();
        Outline* rules = rulesOf(index);
        if (!rules || start >= end)
            continue;
        switch (rules->type) {
        case FeatureLevel:
            treeByLevel(*rules, index, start, end, model->rootItem(), &stack);
            break;
        case FeatureIndent:
        case FeatureParagraph:
            treeByLines(*rules, index, start, end, model->rootItem(), &stack, rules->type == FeatureParagraph);
            break;
        default:
            treeBySyntax(*rules, index, start, end, model->rootItem(), &stack);
            break;
        }
    }
    // The tree functions return nothing, and treeByLines() may have stopped halfway, so the flag
    // is checked again before an incomplete tree could be published.
    if (cancelled())
        return false;
    // Declared outside the locked block so that the replaced model is released after the spin lock
    // is free, not while others wait for it.
    std::shared_ptr<OutlineTreeModel> replaced;
    {
        SpinLockGuard guard(lock());
        // Model and layer change under one lock, so a reader holding it cannot see the new tree
        // with the old items.
        replaced = std::move(pendingModel_);
        pendingModel_ = std::move(model);
        layers_->publishBuilding();
    }
    return true;
}

// Nests by token structure: opening parts and middle tokens go on the stack, closing ones take
// entries off. Symbols without a role are added as leaves.
void DocumentOutline::treeBySyntax(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                                   std::vector<TreeEntry>* stack)
{
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Building);
    for (int32_t run = layer.runFromPosition(start); run < layer.runCount() && layer.runStart(run) < end; ++run) {
        if (!startsTreePart(layer, run))
            continue;
        const OutlineItemValue item = layer.itemAt(run);
        if (treeLanguage(item.code) != languageIndex)
            continue;
        const uint32_t role = treeRole(item.code);
        const uint32_t pairing = treePairing(item.code);
        // Searches from the innermost entry outwards and drops the match with everything above it,
        // so unclosed inner items end with their parent. If nothing matches, the stack is left
        // alone.
        if (role == 2 || role == 3) {
            for (size_t k = stack->size(); k-- > 0;) {
                const TreeEntry& entry = (*stack)[k];
                if (treeLanguage(entry.code) != languageIndex)
                    continue;
                // Branched tokens carry different serials and are matched by rule, whereas the two
                // parts of a pair are matched by their common serial.
                const bool closes = pairing == 2 ? treeRule(entry.code) == treeRule(item.code)
                                                 : pairing == 1 && entry.serial == item.serial;
                if (closes) {
                    stack->resize(k);
                    break;
                }
            }
        }
        // The closing part of a pair has done its work by ending the entry; its text can still
        // appear in the opening item's title.
        if (pairing == 1 && role == 3)
            continue;
        TreeItem* treeItem = makeTreeItem(rules, run);
        (stack->empty() ? root : stack->back().item)->appendChild(treeItem);
        // With begin, middle and end tokens, the middle first pops the begin and becomes its
        // sibling, then opens a level itself. The end pops the middle and is added beside it
        // without opening anything.
        if (role == 1 || role == 2)
            stack->push_back(TreeEntry{-1, item.code, item.serial, treeItem});
    }
}

// Nests by heading level, for which the rule number serves: a lower number stands higher in the
// tree. Only symbols with role 0 take part.
void DocumentOutline::treeByLevel(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                                  std::vector<TreeEntry>* stack)
{
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Building);
    for (int32_t run = layer.runFromPosition(start); run < layer.runCount() && layer.runStart(run) < end; ++run) {
        if (!startsTreePart(layer, run))
            continue;
        const OutlineItemValue item = layer.itemAt(run);
        if (treeLanguage(item.code) != languageIndex || treeRole(item.code) != 0)
            continue;
        // An equal level is popped too, so headings of rules 1, 2, 2 and 1 give two children under
        // the first item and then a new sibling of it.
        while (!stack->empty() && treeLanguage(stack->back().code) == languageIndex &&
               treeRule(stack->back().code) >= treeRule(item.code))
            stack->pop_back();
        if (!stack->empty() && treeLanguage(stack->back().code) == languageIndex) {
            const size_t region = static_cast<size_t>(treeRegion(stack->back().code));
            // After the popping, the top is a heading of a higher rank, and if its region is
            // opaque the deeper heading is left out of the tree.
            if (region < rules.regions.size() && rules.regions[region] && rules.regions[region]->opaque())
                continue;
        }
        TreeItem* treeItem = makeTreeItem(rules, run);
        (stack->empty() ? root : stack->back().item)->appendChild(treeItem);
        stack->push_back(TreeEntry{-1, item.code, item.serial, treeItem});
    }
}

// Nests by the indentation of lines, or of paragraphs when the flag is set. With regions a line
// needs a symbol to become an item; without them the line itself is made one.
void DocumentOutline::treeByLines(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                                  std::vector<TreeEntry>* stack, bool paragraphs)
{
    OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Building);
    const bool withRegions = rules.hasRegions();
    const int64_t firstLine = document_.lineFromPosition(start);
    // The end is exclusive and may already be the start of the next line, so the line of the last
    // byte is used.
    const int64_t lastLine = document_.lineFromPosition(std::max(start, end - 1));
    // Starts as true so that the first line of a stretch can begin a paragraph without a blank
    // line before it.
    bool afterBlank = true;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        if ((line & 0xFF) == 0 && cancelled())
            return;
        const int64_t lineStart = document_.positionFromLine(line);
        const int64_t lineEnd = document_.lineEnd(line);
        const int64_t next = line + 1 < document_.lineCount() ? document_.positionFromLine(line + 1) : document_.length();
        // Blank lines neither close an item nor make one; they only mark that a new paragraph may
        // begin.
        if (document_.skipSpaces(lineStart, next, true) >= next) {
            afterBlank = true;
            continue;
        }
        if (paragraphs && !afterBlank)
            continue;
        afterBlank = false;
        int32_t symbol = -1;
        int64_t symbolLastLine = line;
        if (withRegions)
            symbol = regionSymbolOnLine(layer, lineStart, lineEnd, &symbolLastLine);
        // A symbol is the nesting whatever it starts with: a YAML key is a
        // string. Other lines that start in a comment or a string do not say.
        if (!paragraphs && symbol < 0 && withRegions && carriesNoIndentation(lineStart, next))
            continue;
        int indent = document_.lineIndentation(line);
        // Points into the stack and is null if the top belongs to another language. popTo() may
        // remove that entry, so it must not be read after the popping.
        const TreeEntry* top = !stack->empty() && treeLanguage(stack->back().code) == languageIndex ? &stack->back()
                                                                                                     : nullptr;
        auto opaqueTop = [&] {
            const size_t region = static_cast<size_t>(treeRegion(top->code));
            return region < rules.regions.size() && rules.regions[region] && rules.regions[region]->opaque();
        };
        // With items open at indentations 0, 4 and 8, a line at 4 removes the last two and becomes
        // a child of the first. Entries of other languages are a floor this does not go below.
        auto popTo = [&](int level) {
            while (!stack->empty() && treeLanguage(stack->back().code) == languageIndex && stack->back().indent >= level)
                stack->pop_back();
        };
        // By indentation every line that is not blank ends the items it is
        // not indented under, whether or not it holds a symbol itself: a
        // statement back at the left margin closes the class above it.
        if (!paragraphs) {
            // Without regions, a line as deep as the item on top continues that item's block, so
            // only the first line of a block becomes an item.
            if (!withRegions && top && top->indent == indent)
                continue;
            // Deeper lines under an opaque item belong to its hidden contents and must not change
            // the nesting.
            if (withRegions && top && top->indent < indent && opaqueTop())
                continue;
            popTo(indent);
        }
        if (!withRegions) {
            // The item layer is still empty here, as no symbols were collected for these rules.
            // The bare language number serves as code, and setItem() adds the serial that makes it
            // a part start.
            setItem(lineStart, lineEnd - lineStart, static_cast<uint32_t>(languageIndex));
            symbol = layer.runFromPosition(lineStart);
        } else if (symbol < 0) {
            continue;
        }
        if (paragraphs) {
            // A paragraph symbol can span several lines, and it is the indentation of its last
            // line that sets the level.
            indent = document_.lineIndentation(symbolLastLine);
            if (withRegions && top && top->indent < indent && opaqueTop()) {
                line = symbolLastLine;
                continue;
            }
            popTo(indent);
        }
        const OutlineItemValue item = layer.itemAt(symbol);
        TreeItem* treeItem = makeTreeItem(rules, symbol);
        (stack->empty() ? root : stack->back().item)->appendChild(treeItem);
        stack->push_back(TreeEntry{indent, item.code, item.serial, treeItem});
        // Continues after the last line of the symbol, so its further lines are not read as items
        // of their own.
        line = symbolLastLine;
    }
}

// The first part start with a region that begins inside the line (its end
// included), and the line where that part ends; -1 when there is none.
int32_t DocumentOutline::regionSymbolOnLine(const OutlineItemLayer& layer, int64_t lineStart, int64_t lineEnd,
                                            int64_t* lastLine) const
{
    // Starts in the run that covers the line start, which may have begun on an earlier line and is
    // then skipped. lastLine is taken from the last byte of the part, so a part ending in a line
    // break does not reach into the next line; without a result it is left unchanged.
    for (int32_t run = layer.runFromPosition(lineStart); run < layer.runCount(); ++run) {
        const int64_t at = layer.runStart(run);
        if (at > lineEnd)
            break;
        if (at < lineStart || !startsTreePart(layer, run) || treeRegion(layer.itemAt(run).code) == 0)
            continue;
        *lastLine = document_.lineFromPosition(std::max(at, layer.runEnd(lastRunOfTreePart(layer, run)) - 1));
        return run;
    }
    return -1;
}

// A line that starts inside a comment or a string (the rest of a docstring,
// a comment at the margin) says nothing about the nesting of the code around it.
bool DocumentOutline::carriesNoIndentation(int64_t lineStart, int64_t next) const
{
    // Without token classes each line is taken at its indentation.
    if (!tokenClasses_)
        return false;
    int64_t start = 0;
    int64_t end = 0;
    // The class is read at the first character that is not blank, and its kind sits in bits 5 and
    // 6 of the class byte.
    const uint8_t kind = (tokenClasses_->classRunAt(document_.skipSpaces(lineStart, next, true), &start, &end) >> 5) & 3;
    return kind == TokenClassStore::Comment || kind == TokenClassStore::String;
}

TreeItem* DocumentOutline::makeTreeItem(Outline& rules, int32_t run)
{
    const OutlineItemValue item = layers_->slot(OutlineLayers::Building)->itemAt(run);
    auto* treeItem = new TreeItem(itemTitle(rules, run, item.code, item.serial));
    // Packs the code into the low half and the serial into the high half: code 0x62 with serial 5
    // is stored as 0x0000000500000062. Both are unsigned, so a role in the top bits of the code
    // does not spill into the serial.
    treeItem->setData(QVariant::fromValue<qulonglong>(item.code | static_cast<uint64_t>(item.serial) << 32),
                      OutlineTreeModel::kItemRole);
    return treeItem;
}

// Builds the title from the region's template if there is one, otherwise from the plain text of
// the symbol's parts. The result is a single line.
QString DocumentOutline::itemTitle(Outline& rules, int32_t run, uint32_t code, uint32_t serial)
{
    if (serial == 0)
        return QString();
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Building);
    PartRange parts[2];
    parts[0] = PartRange{run, lastRunOfTreePart(layer, run)};
    // Only an opening part has a partner. The first later run with the same serial is its closing
    // part, because the captures of the opening part already lie within parts[0].
    if (rules.type == FeatureSyntax && treePairing(code) == 1 && treeRole(code) == 1) {
        for (int32_t next = parts[0].last + 1; next < layer.runCount(); ++next) {
            if (layer.itemAt(next).serial == serial) {
                parts[1] = PartRange{next, lastRunOfTreePart(layer, next)};
                break;
            }
        }
    }
    auto boundedText = [&](int64_t start, int64_t end, int64_t budget, bool* cut) {
        *cut = end - start > budget;
        if (*cut)
            end = start + budget;
        // A cut may land inside a character of several bytes, so both ends move outwards to whole
        // characters, and the text may exceed the budget by a few bytes.
        start = document_.movePositionOutsideChar(start, -1, false);
        end = document_.movePositionOutsideChar(end, 1, false);
        return document_.textRange(start, end);
    };
    QString text;
    bool overBudget = false;
    const size_t region = static_cast<size_t>(treeRegion(code));
    const OutlineRegionRule* regionRule = region < rules.regions.size() ? rules.regions[region].get() : nullptr;
    if (regionRule && !regionRule->title.isEmpty()) {
        SnippetTemplate::NameMap variables;
        for (const PartRange& part : parts) {
            for (int32_t j = part.first; j >= 0 && j <= part.last; ++j) {
                const OutlineItemValue item = layer.itemAt(j);
                const int group = static_cast<int>((item.code >> 14) & 0x1F);
                // Text outside captures has group 0 and gives the template no variable.
                if (group == 0)
                    continue;
                const size_t rule = static_cast<size_t>(treeRule(item.code));
                const QByteArray name = rule < rules.rules.size() ? rules.rules[rule]->captureName(group) : QByteArray();
                bool cut = false;
                std::string value = boundedText(layer.runStart(j), layer.runEnd(j), kTitleBudget, &cut);
                if (cut)
                    value += "...";
                variables.emplace(name.toStdString(), value);
            }
        }
        SnippetTemplate title(regionRule->title.toStdString());
        text = QString::fromStdString(title.instantiate(variables));
        // Each capture is bounded on its own, but several together can still make a long title, so
        // the result is limited again.
        if (text.size() > kTitleBudget) {
            text.truncate(static_cast<int>(kTitleBudget));
            overBudget = true;
        }
    } else {
        int64_t budget = kTitleBudget;
        // Both parts share one budget: an opening part of 150 bytes leaves 250 for the closing
        // one, and one of 500 is cut to 400 and leaves the closing part out.
        for (int i = 0; i < 2 && budget >= 1; ++i) {
            if (parts[i].first < 0)
                continue;
            // Stands for the body between the parts, so a block of bare braces reads "{...}".
            if (i == 1)
                text += QStringLiteral("...");
            const int64_t start = layer.runStart(parts[i].first);
            const int64_t end = layer.runEnd(parts[i].last);
            bool cut = false;
            text += document_.decodeText(boundedText(start, end, budget, &cut));
            if (cut)
                overBudget = true;
            budget -= end - start;
        }
    }
    // An empty title becomes "..." so that the item stays visible, and a cut one gets the dots
    // once, even if the text already ends in them.
    if ((text.isEmpty() || overBudget) && !text.endsWith(QStringLiteral("...")))
        text += QStringLiteral("...");
    // Turns line breaks and runs of spaces into single spaces, which lets a part of several lines
    // fit one tree row.
    return text.simplified();
}

} // namespace Lang
