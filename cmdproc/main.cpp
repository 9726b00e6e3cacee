#include "cmdproc/zepracmd.h"

int main(int argc, char** argv) { return zepra::cmd::ZepracmdMain(argc, argv); }
