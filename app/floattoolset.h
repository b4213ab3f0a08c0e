#pragma once
// The floating tool setting and surface measurement, a worker of the
// tool-setting page (run state 21).

// Placeholder until the tool-setting page comes: the thread ends at once
// without moving. To be replaced by that page's issue.
void FloatToolSetThread();
