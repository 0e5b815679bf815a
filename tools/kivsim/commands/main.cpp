// kivsim: boots the Kiv driver on a simulated board and reports what it did.
#include "entry.h"

int main(int argc, char** argv) {
    return kivsim::KivsimMain(argc, argv);
}
