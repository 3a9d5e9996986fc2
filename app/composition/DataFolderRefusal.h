#pragma once

class QApplication;
class QString;

namespace kestrow {

class AlertDialog;

// The alert that tells a copy started on a data folder another copy holds
// why it ends. It comes before the program's window, so it sets the
// program's look first, as every other alert has it. GUI thread.
AlertDialog* dataFolderRefusal(QApplication& application, const QString& message);

} // namespace kestrow
