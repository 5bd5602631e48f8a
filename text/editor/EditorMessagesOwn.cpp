// The program's own editing, selection, decoration and language commands
// (20001 to 20229) whose operations exist; key commands are routed before
// this table and the selection commands go on to selectionMessage.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/MotionUnit.h"
#include "text/storage/UndoModel.h"

#include <QAbstractItemModel>
#include <QByteArrayList>
#include <QSharedPointer>

namespace {

// A decoration layer's name: bytes, or empty for any other variant.
QByteArray layerName(const QVariant& value)
{
    QByteArray name;
    Editor::bytesOf(value, &name);
    return name;
}

} // namespace

// Reads wParam once as a number for the cases that need one and leaves lParam for each case to
// convert. Commands and setters answer with an invalid QVariant, and so does an unknown number, so
// the reply alone does not tell a caller whether the message was recognised. Find and selection
// messages are passed on whole, with their original variants.
QVariant Editor::ownCommandMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // A variant that is not a number gives 0 here, so cases that use w treat it exactly like an
    // explicit zero.
    const int64_t w = wParam.toLongLong();
    // The run index of a decoration query, when the layer has that run.
    const auto validRun = [&](const QByteArray& name, int64_t run) {
        // The index is tested while still 64 bits wide, before callers narrow it to int32_t;
        // otherwise 4294967296 would wrap round to run 0. With 3 runs, 0 to 2 pass, while -1 and 3
        // are refused.
        return run >= 0 && run < doc_->decorationRunCount(name);
    };
    switch (message) {
    // ---- Editing commands
    case 20005:
        return QVariant(formatLines(w, lParam.toLongLong(), 500));
    case 20006:
        return QVariant(autoFormat());
    case 20014:
    case 20015:
        changeLineIndent(message == 20014, w);
        return QVariant();
    case 20023:
    case 20024:
        // The second number of this pair sets the flag: 20024 passes true and 20023 false. The
        // pairs 20014/20015, 20195/20196 and 20197/20198 do it the other way round.
        trimLines(message == 20024, w, lParam.toLongLong());
        return QVariant();
    case 20041:
        // The three comment commands differ only in this number, which does not follow message
        // order: 20041 gives 1, 20042 gives 2 and 20043 gives 0.
        commentSelection(1);
        return QVariant();
    case 20042:
        commentSelection(2);
        return QVariant();
    case 20043:
        commentSelection(0);
        return QVariant();
    case 20044:
        uncommentSelection();
        return QVariant();
    case 20229:
        toggleCommentSelection();
        return QVariant();
    case 20195:
    case 20196:
        return QVariant(tabifyLines(message == 20195));
    case 20197:
    case 20198:
        convertRangeWhitespace(message == 20197);
        return QVariant();

    // ---- Motion units
    case 20226: {
        QByteArray name;
        // An argument that holds no bytes answers 0 without a lookup.
        return QVariant(bytesOf(wParam, &name) ? MotionUnit::fromName(name) : 0);
    }

    case 20003:
        // The switch is flipped first, so the test below sees the new state. Turning the list off
        // clears the positions and the present flag together; turning it on leaves both alone.
        doc_->setMarkListOn(!doc_->markListOn());
        if (!doc_->markListOn()) {
            doc_->markedPositions().clear();
            doc_->setMarksPresent(false);
        }
        return QVariant();
    case 20007:
        if (isDocumentPosition(w)) {
            // The guard lives until the block closes, so the edits made by autoFormatAt fall
            // inside the group. A refused position opens no group at all.
            UndoGroupGuard group(doc_, "Auto Format", 2);
            doc_->autoFormatAt(w);
        }
        return QVariant();
    case 20008:
        return QVariant(doc_->hasIndentRulesAt(-1));
    case 20108:
        return QVariant(foldCommands_->dropStaleFolds());
    case 20162:
        return QVariant(doc_->hasCompleteEngine());
    case 20163: {
        // A copy of the engine's word list rather than its address: the list
        // lives in the engine, and no caller may hold a raw address into it.
        QByteArrayList words;
        // The reply is a QByteArrayList in every case: a refused position or a null list from the
        // document gives an empty one.
        if (isDocumentPosition(w)) {
            if (const std::vector<QByteArray>* list = doc_->completionWordsAt(w)) {
                for (const QByteArray& word : *list)
                    words.append(word);
            }
        }
        return QVariant::fromValue(words);
    }
    case 20165:
        preeditActive_ = wParam.toBool();
        return QVariant();
    case 20166:
        return QVariant(preeditActive_);
    case 20167:
        // The position of the test matters: a line outside the document answers false and does not
        // reach the state lookup.
        return QVariant(isDocumentLine(w) && doc_->lineStateBit0(w));
    case 20168:
        return QVariant(isDocumentLine(w) && doc_->lineStateBit1(w));
    case 20169: {
        // The caller shares the model rather than owning a bare address.
        std::unique_ptr<UndoModel> model = doc_->createUndoModel(wParam.toBool());
        // release() hands sole ownership to the shared pointer, which deletes the model when its
        // last copy goes. The variant is typed on the base class, so a receiver has to ask for
        // QSharedPointer<QAbstractItemModel>.
        return QVariant::fromValue(QSharedPointer<QAbstractItemModel>(model.release()));
    }
    case 20202: {
        const QByteArray name = layerName(wParam);
        if (name.isEmpty() || lParam.userType() != QMetaType::QVariantList)
            return QVariant();
        const QVariantList items = lParam.toList();
        // The list holds position, length and value, then optionally the run's name and its text.
        // Entries after the fifth are ignored.
        if (items.size() < 3)
            return QVariant();
        const int64_t position = items.at(0).toLongLong();
        const int64_t length = items.at(1).toLongLong();
        // The limit is written as a subtraction so that a huge length cannot overflow position +
        // length. In a text of length 100, position 90 accepts lengths 0 to 10 and refuses 11.
        if (!isDocumentPosition(position) || length < 0 || length > doc_->length() - position)
            return QVariant();
        QByteArray runName;
        QByteArray runText;
        if (items.size() > 3)
            bytesOf(items.at(3), &runName);
        if (items.size() > 4)
            bytesOf(items.at(4), &runText);
        // Only the low eight bits are passed on: 300 becomes 44 and -1 becomes 255.
        const uint32_t value = static_cast<uint32_t>(items.at(2).toInt()) & 0xFFu;
        doc_->decorate(doc_->decorationLayer(name, true), position, length, value, runName, runText, true);
        return QVariant();
    }
    case 20203:
        doc_->removeDecorationLayer(layerName(wParam));
        return QVariant();
    case 20204:
        return QVariant(doc_->decorationRunCount(layerName(wParam)));
    case 20205: {
        const int64_t position = lParam.toLongLong();
        if (!isDocumentPosition(position))
            return QVariant();
        return QVariant(doc_->decorationRunFromPosition(layerName(wParam), position));
    }
    case 20206:
    case 20207: {
        const QByteArray name = layerName(wParam);
        const int64_t run = lParam.toLongLong();
        if (!validRun(name, run))
            return QVariant();
        const int32_t index = static_cast<int32_t>(run);
        return QVariant(static_cast<qlonglong>(message == 20206 ? doc_->decorationRunStart(name, index)
                                                                : doc_->decorationRunEnd(name, index)));
    }
    case 20208: {
        const QByteArray name = layerName(wParam);
        const int64_t run = lParam.toLongLong();
        if (!validRun(name, run))
            return QVariant(0);
        // Answers only the low six bits, so a run value of 200 reads as 8. A run that does not
        // exist gives 0 as well, which a caller cannot tell from a real 0.
        return QVariant(static_cast<int32_t>(doc_->decorationRunValue(name, static_cast<int32_t>(run)) & 0x3Fu));
    }
    case 20209:
    case 20210: {
        // Both numbers give the same reply, the run's text. A missing run gives a zero-length byte
        // string, not an invalid variant.
        const QByteArray name = layerName(wParam);
        const int64_t run = lParam.toLongLong();
        if (!validRun(name, run))
            return byteString(nullptr, 0);
        const std::string text = doc_->decorationRunText(name, static_cast<int32_t>(run));
        return byteString(text.data(), static_cast<int64_t>(text.size()));
    }
    // ---- Find and match highlighting (EditorFindMessages.cpp)
    case 20211: case 20212: case 20213: case 20214: case 20215: case 20216: case 20217:
    case 20222: case 20223: case 20224: case 20225: {
        // findMessage needs somewhere to report whether it knew the number; the flag is dropped
        // here and only its reply goes back.
        bool handled = false;
        return findMessage(message, wParam, lParam, &handled);
    }
    case 20218:
        return QVariant(doc_->hasLexer());
    case 20219:
        return QVariant(doc_->hasRegionBuilder());
    case 20220:
        return QVariant(doc_->hasFoldEngine());
    case 20221:
        return QVariant(doc_->hasOutlineEngine());
    case 20170: case 20171: case 20172: case 20173: case 20174: case 20175: case 20176: case 20177:
    case 20178: case 20179: case 20180: case 20181: case 20200: case 20201: case 20228:
        return selectionMessage(message, wParam, lParam);
    default:
        return QVariant();
    }
}
