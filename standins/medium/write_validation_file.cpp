// Writes the validation file that the maker would publish beside a download.
#include <iostream>

#include "download/records.h"
#include "sessions/install/validator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: write-validation-file DATA_FILE VALIDATION_FILE\n";
    return 2;
  }
  if (miravel::MD5Validator().createSignatureFile(argv[1], argv[2], miravel::DLEPrefStruct().segmentSize)) return 0;
  std::cerr << "write-validation-file: cannot read " << argv[1] << " or write " << argv[2] << '\n';
  return 1;
}
