// The pop-up menu and its items are Qt's own: the program needs nothing of them beyond Qt's
// behaviour.
#pragma once

#include <QAction>
#include <QMenu>

using TPopupMenu = QMenu;
using TMenuItem = QAction;
