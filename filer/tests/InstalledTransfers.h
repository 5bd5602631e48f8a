/*
 * Installs the transfer hooks when an object is made and takes them out when it is destroyed, so
 * they last for its scope.
 */
#pragma once

#include "panes/PaneServices.h"
#include "session/SuperSession.h"
#include "terminal/view/Modem.h"
#include "terminal/view/TerminalServices.h"
#include "transfer/LocalTransfer.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferInstall.h"

// The program's transfer hooks for one test, dropped again after it.
class InstalledTransfers {
public:
    // The members copy the current pane services and bar maker before the body replaces them. The
    // destructor puts these two back; the other hooks are reset to null.
    InstalledTransfers() : panes_(PaneServices::services()), bars_(TerminalServices::barMaker()) { installTransfers(); }
    ~InstalledTransfers()
    {
        LocalTransfer::setOpenLocalFile(nullptr);
        TransferCenter::setEditorOpener(nullptr);
        TerminalServices::setTransferCenter(nullptr);
        TerminalServices::setBarMaker(bars_);
        PaneServices::install(panes_);
        Modem::setFactory(nullptr);
        SuperSession::setTransferFactory(nullptr);
        SuperTransfer::setTempRootSource(nullptr);
    }

private:
    PaneServices::Services panes_;
    TerminalServices::BarMaker bars_;
};
