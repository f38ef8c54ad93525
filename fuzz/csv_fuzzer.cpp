// Fuzz target: CSV bytes as a spreadsheet chosen for a batch — encoding,
// delimiter, quoting, the reader's bounds, row analysis and naming.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/sheet_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumora::fuzzing::checkSheet("Tabelle.csv", lumora::fuzzing::asText(data, size));
  return 0;
}
