// SPDX-License-Identifier: MIT
#pragma once
// Qt's warnings while the library is started: to the host's log callback
// (colvane_set_log_callback) when it set one; otherwise to the message handler the process
// had before when the host made the Qt application object itself (its own choice stays),
// and nowhere when the library made it. Debug and info messages are dropped, and so are Qt's
// notes that a face has no shaping tables for a script ("OpenType support missing for ..."):
// the library reports the characters that no face has itself.
namespace colvane {

// Installs the routing; `hostOwnsApplication` says whether the application object existed
// before colvane_init. Called first in colvane_init, so that the application's own start-up
// warnings are routed too.
void startLogRouting(bool hostOwnsApplication);
// Gives Qt back the handler it had, so that nothing in Qt points into the library once it is
// unloaded.
void stopLogRouting();

} // namespace colvane
