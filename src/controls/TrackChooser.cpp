#include "TrackChooser.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

TTrackChooser::TTrackChooser(QComboBox* combo) : QObject(combo), combo_(combo) {
    // Installed after the combo's own list handling, so that it sees the clicks first.
    combo->view()->viewport()->installEventFilter(this);
    combo->view()->installEventFilter(this);
}

bool TTrackChooser::Toggle(int index) {
    const QModelIndex item = combo_->model()->index(index, combo_->modelColumn(), combo_->rootModelIndex());
    const QVariant state = item.data(Qt::CheckStateRole);
    if (!item.isValid() || !state.isValid()) return false;
    const bool ticked = state.value<Qt::CheckState>() != Qt::Checked;
    combo_->model()->setData(item, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    if (OnTicked) OnTicked(index, ticked);
    return true;
}

bool TTrackChooser::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick;
    // Nothing else is looked at: the list's events also come while the combo box is being destroyed.
    if (type != QEvent::KeyPress && !mouse) return false;
    QAbstractItemView* view = combo_->view();
    if (watched == view && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return Toggle(view->currentIndex().row());
    if (watched != view->viewport() || !mouse) return false;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex item = view->indexAt(pos);
    if (!item.isValid() || !item.data(Qt::CheckStateRole).isValid() ||
        pos.x() - view->visualRect(item).left() >= BoxWidth)
        return false;
    // The whole click belongs to the box: the list neither chooses the item nor closes.
    if (type == QEvent::MouseButtonRelease) Toggle(item.row());
    return true;
}
