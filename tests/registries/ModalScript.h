#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QQueue>
#include <QTimer>

#include <functional>

// Plays the user on the modal dialogs that open one after another (the kind chooser, then the
// editor; an editor shown again after a refused save): every time a dialog is shown, the next
// handler in the queue acts on it, once its event loop runs. A dialog shown with no handler left
// is closed (rejected) and counted, so that a test never hangs and sees the extra dialog.
class ModalScript : public QObject
{
public:
    using Handler = std::function<void(QDialog*)>;
    ModalScript() { qApp->installEventFilter(this); }
    ~ModalScript() override { qApp->removeEventFilter(this); }
    ModalScript& then(Handler h)
    {
        m_handlers.enqueue(std::move(h));
        return *this;
    }
    QStringList shown; // the object names of the dialogs shown, in order
    int unexpected = 0;
    bool done() const { return m_handlers.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dlg = qobject_cast<QDialog*>(watched);
            if (dlg && dlg->isModal() && dlg->isWindow()) {
                shown << dlg->objectName();
                QPointer<QDialog> guard(dlg);
                Handler h;
                if (!m_handlers.isEmpty())
                    h = m_handlers.dequeue();
                QTimer::singleShot(0, this, [this, guard, h] {
                    if (!guard)
                        return;
                    if (h) {
                        h(guard);
                    } else {
                        ++unexpected;
                        guard->reject();
                    }
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QQueue<Handler> m_handlers;
};
