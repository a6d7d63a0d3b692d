// Runs one fuzz target's entry point over every file of its seed folders,
// without libFuzzer, so the hand-made seeds and the corpus that fuzzing has
// grown are checked in every build, the sanitizer build too.
//   <target>_seeds FOLDER...
// A folder that does not exist counts as empty (a target whose corpus has
// not been grown yet); no input at all is an error. A seed that trips the
// target's checks aborts; the line before names it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (!fs::exists(argv[i], error)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "%s: no seeds to run\n", argv[1]);
    return 1;
  }
  std::sort(seeds.begin(), seeds.end());
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "%s: cannot read\n", seed.c_str());
      return 1;
    }
    std::fprintf(stderr, "seed %s\n", seed.c_str());
    // An empty vector's data() may be null; the entry point gets a real pointer.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  }
  std::printf("%zu seeds, no finding\n", seeds.size());
  return 0;
}
