#pragma once
// What the motion driver is told of a software upgrade.

// A new system image is in place (command 0xf5, which a restart of the
// system sends too).
void SendUpgradeFinished();
