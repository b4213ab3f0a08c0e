#pragma once
// How many bytes entries of a folder hold, folders by their whole trees:
// the room an import needs and the size the properties dialog shows. On a
// slow stick a big tree takes seconds, so the callers walk it on a worker,
// never on the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The bytes of the entries `names` of `folder` (ending in "\"): a file by
// its size, a folder by the files of its tree (links are neither counted
// nor followed), an entry that is gone as 0. Stops early, with what it has
// counted, once `goOn` reads false.
uint64_t EntriesSize(const std::string& folder, const std::vector<std::string>& names,
                     const std::atomic<bool>* goOn = nullptr);

// Tests: called on the walking thread before each entry is measured, so a
// test can hold the walk there.
void SetSizeWalkHookForTest(std::function<void(const std::string& cePath)> hook);
