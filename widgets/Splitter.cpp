/*
 * Collapses and restores panes by moving the handle on the side that faces the main pane.
 * hideIndex() stores the pane's share of the total before the move and showIndex() reads it back
 * to work out the new position. Double-clicks reach both through the event filter that
 * createHandle() installs on each handle.
 */
#include "widgets/Splitter.h"

#include <QEvent>
#include <QSplitterHandle>

#include <numeric>

namespace {

const char* const RatioProperty = "ratio";
const float DefaultRatio = 0.18f;

int sumBefore(const QList<int>& sizes, int end)
{
    return std::accumulate(sizes.begin(), sizes.begin() + qBound(0, end, sizes.size()), 0);
}

} // namespace

Splitter::Splitter()
    : QSplitter(nullptr)
{
}

bool Splitter::isIndexVisible(int index) const
{
    if (index < 0 || index >= count())
        return false;
    return sizes().at(index) > 0;
}

void Splitter::setIndexVisible(int index, bool visible)
{
    if (visible)
        showIndex(index);
    else
        hideIndex(index);
}

void Splitter::hideIndex(int index)
{
    if (index < 0 || !isIndexVisible(index))
        return;
    emit hideIndexRequested(index);
    const QList<int> current = sizes();
    const int total = sumBefore(current, current.size());
    // Taken before the move, which brings the size down to 0: with sizes 200, 600, 200 pane 2
    // stores 0.2.
    if (QSplitterHandle* h = handle(index))
        h->setProperty(RatioProperty, total > 0 ? float(current.at(index)) / float(total) : 0.0f);
    // For those sizes and main pane 1, pane 0 closes by moving handle 1 to 0, pane 2 by moving
    // handle 2 to 1000.
    if (mainIndex_ >= index)
        moveSplitter(sumBefore(current, index), index + 1);
    else
        moveSplitter(sumBefore(current, index + 1), index);
}

void Splitter::showIndex(int index)
{
    if (index >= 0 && isIndexVisible(index))
        return;
    if (index >= 0 && index >= count())
        return;
    emit showIndexRequested(index);
    QSplitterHandle* h = handle(index);
    if (!h)
        return;
    const QList<int> current = sizes();
    float ratio = h->property(RatioProperty).toFloat();
    // Zero also stands for a missing property, as on a pane that hideIndex() has not collapsed
    // yet.
    if (ratio == 0.0f)
        ratio = DefaultRatio;
    const int target = static_cast<int>(ratio * float(sumBefore(current, current.size())));
    // Pane 2 of 200, 800, 0 with ratio 0.2 has target 200, so handle 2 goes to 1000 - 200 = 800.
    const int position = index == 0 ? target : sumBefore(current, index) - target;
    if (mainIndex_ >= index)
        moveSplitter(position, index + 1);
    else
        moveSplitter(position, index);
}

QSplitterHandle* Splitter::createHandle()
{
    QSplitterHandle* h = QSplitter::createHandle();
    h->installEventFilter(this);
    return h;
}

bool Splitter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int k = 0; k < count(); ++k) {
            if (handle(k) != watched)
                continue;
            // With main pane 1, handle 1 toggles pane 0 and handle 2 toggles pane 2.
            int pane = k;
            if (mainIndex_ >= k && k > 0)
                pane = k - 1;
            if (pane < 0 || !isIndexVisible(pane))
                showIndex(pane);
            else
                hideIndex(pane);
            break;
        }
    }
    return QSplitter::eventFilter(watched, event);
}
