// Entry of the game. The application object, its window and the game come
// later; until then the program says what this build holds.
#include <cstdio>

int main() {
    std::printf(
        "Tessmere 1.0\n"
        "This build holds the framework's foundation only: the bit buffer, the string,\n"
        "path and text utilities, random numbers, timing and profiling, and the\n"
        "platform layer's files, folders, clock and threads. There is no window and\n"
        "no game yet. Run ./check to run the tests.\n");
    return 0;
}
