// Without libFuzzer: each file named on the command line (or each file of a
// folder named there) goes through the target once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

void rejouer(const std::filesystem::path &chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    const std::vector<char> octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(octets.data()), octets.size());
}

} // namespace

int main(int argc, char **argv)
{
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path chemin(argv[i]);
        if (!std::filesystem::exists(chemin)) {
            std::fprintf(stderr, "%s: introuvable\n", argv[i]);
            return 1;
        }
        if (std::filesystem::is_directory(chemin)) {
            for (const auto &e : std::filesystem::recursive_directory_iterator(chemin))
                if (e.is_regular_file()) {
                    rejouer(e.path());
                    ++n;
                }
        } else {
            rejouer(chemin);
            ++n;
        }
    }
    std::printf("%d entree(s) rejouee(s)\n", n);
    // Nothing replayed is a wrong path, not a pass.
    return n > 0 ? 0 : 1;
}
