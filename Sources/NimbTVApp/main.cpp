// nimbtv: the thin executable. All logic lives in the libraries.
#include "NimbTVMain.h"

int main(int argc, char *argv[])
{
    return NimbTVMain::main(argc, argv);
}
