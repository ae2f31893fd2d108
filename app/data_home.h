#pragma once
// The folder the desktop entry keeps the store and the log in: $XDG_DATA_HOME/zarvex, where
// XDG_DATA_HOME defaults to ~/.local/share (and a relative value counts as unset, as the XDG base
// directory rules say). Started from a terminal without --data-home, the program keeps them in
// the current folder instead.

#include <QString>
#include <optional>

namespace app {

// The folder for the environment `xdgDataHome` and `home` (the values of XDG_DATA_HOME and HOME);
// nullopt when neither gives an absolute path.
std::optional<QString> dataHomeFolder(const QString& xdgDataHome, const QString& home);

// Creates the folder of this process's environment where missing (new folders readable by the
// user alone) and makes it the current folder. False, with the reason in `error`, when that
// cannot be done.
bool enterDataHome(QString* folder, QString* error);

} // namespace app
