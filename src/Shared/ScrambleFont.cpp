// Build tool: stores a TrueType font scrambled with the private font's key, so
// that the program carries it among its resources as CEmbeddedFont expects.
// Usage: scramble_font <font.ttf> <output>
#include "EmbeddedFontKey.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scramble_font <font.ttf> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scramble_font: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] ^= static_cast<unsigned char>(EmbeddedFontKey >> (8 * k));
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "scramble_font: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
