#pragma once
// The operator's stop of a surface measurement.

// Stops the Z axis at once and asks the running tool setting to end. A stop
// is never refused.
void RequestToolSettingStop();
