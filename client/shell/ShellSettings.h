#pragma once
// The client's installation settings (QSettings, organisation and application
// "Quenby"; on Linux ~/.config/Quenby/Quenby.conf). Nothing here has a value built
// into the code except the start-up pause.
#include <QString>

namespace ShellSettings {
// Milliseconds the About window's creation pauses at start-up, while the splash
// shows. Key "startup/pauseMs", default 300; 0 skips the pause.
int startupPauseMs();
// Text pre-filled into the login dialog's password box. Key "login/defaultPassword";
// empty when not set. It is stored in the settings file as typed, so only an
// installation that accepts that sets it.
QString defaultLoginPassword();
// The About window's author, telephone and e-mail values. Keys "about/author",
// "about/telephone", "about/email"; empty when not set.
QString aboutAuthor();
QString aboutTelephone();
QString aboutEmail();
} // namespace ShellSettings
