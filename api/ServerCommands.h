#pragma once

class CPacket;

/// The one way up from the daemon link to the server object; server/ defines it. Called on the
/// worker, with the connection manager's mutex held, once for each line that the daemon sent. The
/// packet holds that line alone.
void HandleServerCommand(const CPacket& packet);
