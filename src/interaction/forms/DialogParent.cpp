/*
 * Picks the parent for dialogs from the modal dialog, the active window and the start-up splash,
 * in that order; g_startup is a QPointer, so a destroyed splash reads as null.
 */
#include "interaction/forms/DialogParent.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace zol {
namespace {

QPointer<QWidget> g_startup;

} // namespace

QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (g_startup && g_startup->isVisible())
        return g_startup;
    return nullptr;
}

void setStartupWindow(QWidget* window)
{
    g_startup = window;
}

} // namespace zol
