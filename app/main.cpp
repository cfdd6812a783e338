#include "Zelqor.h"

int main(int argc, char** argv) { return app::ZelqorMain(argc, argv); }
