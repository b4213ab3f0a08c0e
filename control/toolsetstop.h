#pragma once
// The stop of a surface measurement's probing move.

// Stops the Z axis at once: the probe has reached its bound, or the operator
// stops the measurement. A stop is never refused.
void StopToolSettingZ();
