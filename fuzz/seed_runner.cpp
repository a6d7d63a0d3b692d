// Runs one fuzz target's entry point over every file of a seed folder, without
// libFuzzer, so the seeds are checked in every build, the sanitizer build too.
//   <target>_seeds SEED_FOLDER
// A seed that trips the target's checks aborts; the line before names it.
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  std::error_code error;
  std::vector<fs::path> seeds;
  for (const fs::directory_entry& entry : fs::directory_iterator(argv[1], error))
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  if (error || seeds.empty()) {
    std::fprintf(stderr, "%s: no seeds to run%s%s\n", argv[1], error ? ": " : "", error.message().c_str());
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
    std::fprintf(stderr, "seed %s\n", seed.filename().c_str());
    // An empty vector's data() may be null; the entry point gets a real pointer.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  }
  std::printf("%zu seeds, no finding\n", seeds.size());
  return 0;
}
