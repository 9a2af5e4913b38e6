// Runs a fuzz target on files, for compilers without libFuzzer: each argument
// is a file or a folder whose files (sorted, not recursive) are fed one by
// one. A finding aborts, as under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> Files;
    for (int I = 1; I < argc; ++I) {
        const fs::path Path = argv[I];
        if (fs::is_directory(Path)) {
            std::vector<fs::path> In;
            for (const auto& Entry : fs::directory_iterator(Path))
                if (Entry.is_regular_file())
                    In.push_back(Entry.path());
            std::sort(In.begin(), In.end());
            Files.insert(Files.end(), In.begin(), In.end());
        } else if (fs::is_regular_file(Path)) {
            Files.push_back(Path);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[I]);
            return 2;
        }
    }
    if (Files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    for (const fs::path& File : Files) {
        std::ifstream In(File, std::ios::binary);
        const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), {}};
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs passed\n", Files.size());
    return 0;
}
