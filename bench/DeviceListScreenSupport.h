#pragma once

// What the benchmarks of the device list on screen share: finding the list in
// the shell and counting the mixers it shows.
#include "composition/CompositionRoot.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "shell/PrimaryNavigationController.h"

namespace kestrow::bench {

// The device list at the bottom of the primary column, once shown.
inline DeviceListScreen* deviceListScreen(CompositionRoot& root)
{
    DeviceSplitView* split = root.shell().splitView();
    return split ? split->primaryNavigationController()->findChild<DeviceListScreen*>() : nullptr;
}

// The mixer rows of every section of the list; none before it shows.
inline int rowsListed(CompositionRoot& root)
{
    const DeviceListScreen* screen = deviceListScreen(root);
    if (!screen)
        return 0;
    int rows = 0;
    const DeviceListItemModel& items = *screen->itemModel();
    for (int section = 0; section < items.rowCount(); ++section)
        rows += items.rowCount(items.index(section, 0));
    return rows;
}

} // namespace kestrow::bench
