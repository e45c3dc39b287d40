// A note record with every member set, for tests of the record's readers and writers.
#pragma once

#include "vault/model/entry.h"

namespace velto::testing {

// Every optional member present, texts that need escaping or are not ASCII, numbers at
// their limits and properties of every JSON kind.
vault::VaultEntry fully_populated_entry();

}  // namespace velto::testing
